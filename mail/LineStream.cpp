#include "mail/LineStream.h"

#include <algorithm>

namespace tesser {

const std::string TLineStream::kEndSentinel(4, '\xFF');

std::string TLineStream::NextLine() {
  const auto& data = Bytes();
  if (next_ >= data.size()) {
    endReached_ = true;
    return kEndSentinel;
  }
  const auto begin = data.begin() + static_cast<std::ptrdiff_t>(next_);
  const auto lf = std::find(begin, data.end(), static_cast<std::uint8_t>('\n'));
  auto end = lf;
  if (end != begin && end != data.end() && *(end - 1) == '\r') --end;
  std::string line(begin, end);
  next_ = lf == data.end() ? data.size() : static_cast<std::size_t>(lf - data.begin()) + 1;
  return line;
}

void TLineStream::Reset() {
  next_ = 0;
  endReached_ = false;
  SetPosition(0);
}

}  // namespace tesser
