/*
 * Serves an in-memory byte stream line by line through its own offset, next_. ReadTransmissionForm
 * scans the data without moving that offset; when it recognises the dotted form it sets end_ and
 * unstuff_, which NextLine then obeys, so it belongs before the first read. Reset rewinds but
 * keeps both settings.
 */
#include "mail/LineStream.h"

#include <algorithm>

namespace tesser {

const std::string TLineStream::kEndSentinel(4, '\xFF');

std::string TLineStream::NextLine() {
  const auto& data = Bytes();
  // The last line is returned with endReached_ still false; the call after it sets the flag.
  if (next_ >= data.size() || next_ >= end_) {
    endReached_ = true;
    return kEndSentinel;
  }
  const auto begin = data.begin() + static_cast<std::ptrdiff_t>(next_);
  const auto lf = std::find(begin, data.end(), static_cast<std::uint8_t>('\n'));
  auto end = lf;
  // A CR goes only when an LF follows: a final "abc\r" without LF keeps it.
  if (end != begin && end != data.end() && *(end - 1) == '\r') --end;
  std::string line(begin, end);
  next_ = lf == data.end() ? data.size() : static_cast<std::size_t>(lf - data.begin()) + 1;
  if (unstuff_ && line.starts_with("..")) line.erase(0, 1);
  return line;
}

void TLineStream::Reset() {
  next_ = 0;
  endReached_ = false;
  SetPosition(0);
}

bool TLineStream::ReadTransmissionForm() {
  const auto& data = Bytes();
  std::size_t singleDots = 0;  // lines beginning with "." but not ".."
  std::size_t lastStart = 0;
  bool lastIsDot = false;
  for (std::size_t from = 0; from < data.size();) {
    const auto begin = data.begin() + static_cast<std::ptrdiff_t>(from);
    const auto lf = std::find(begin, data.end(), static_cast<std::uint8_t>('\n'));
    auto end = lf;
    if (end != begin && end != data.end() && *(end - 1) == '\r') --end;
    const std::size_t length = static_cast<std::size_t>(end - begin);
    if (length > 0) {
      const bool dot = *begin == '.';
      if (dot && (length == 1 || begin[1] != '.')) ++singleDots;
      lastStart = from;
      // The end line of the form has its line end; text taken out of the form may end in a bare ".".
      lastIsDot = dot && length == 1 && lf != data.end();
    }
    from = lf == data.end() ? data.size() : static_cast<std::size_t>(lf - data.begin()) + 1;
  }
  // The count includes the end line itself, so 1 means no other line has a lone leading dot.
  // "a\r\n..b\r\n.\r\n" gives end_ 8 and reads as "a", ".b".
  if (!lastIsDot || singleDots != 1) return false;
  end_ = lastStart;
  unstuff_ = true;
  return true;
}

}  // namespace tesser
