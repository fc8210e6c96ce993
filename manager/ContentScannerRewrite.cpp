#include "manager/ContentScannerRewrite.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tesser {
namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::string_view kRemove = "REMOVE";
constexpr std::string_view kText = "TEXT";

// A copy of the input's bytes [from, to), then text.
struct TStep {
  std::int64_t from;
  std::int64_t to;
  std::string text;
};

std::optional<std::int64_t> OffsetOf(std::string_view mark) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(mark.data(), mark.data() + mark.size(), value);
  if (mark.empty() || error != std::errc() || end != mark.data() + mark.size() || value < 0)
    return std::nullopt;
  return value;
}

// The bytes of the line end that finishes just before position (CR LF, LF, or none).
std::string LineEndBefore(Stream& input, std::int64_t position) {
  if (position <= 0) return {};
  const std::int64_t from = std::max<std::int64_t>(0, position - 2);
  char bytes[2] = {};
  input.SetPosition(from);
  const std::size_t count = static_cast<std::size_t>(position - from);
  input.ReadBuffer(bytes, count);
  if (bytes[count - 1] != '\n') return {};
  return count == 2 && bytes[0] == '\r' ? "\r\n" : "\n";
}

// The notice's lines end as the input's do; its texts hold CR LF where they break a header line.
void AppendNoticeLine(std::string& text, std::string_view line, std::string_view line_end) {
  for (std::size_t at = 0;;) {
    const std::size_t crlf = line.find("\r\n", at);
    text.append(line.substr(at, crlf == std::string_view::npos ? std::string_view::npos : crlf - at));
    if (crlf == std::string_view::npos) break;
    text.append(line_end);
    at = crlf + 2;
  }
  text.append(line_end);
}

[[noreturn]] void Refuse(std::size_t index, const std::string& why) {
  throw EContentScanError("Part mark " + std::to_string(index) + " " + why);
}

// Offsets rise through the input; "REMOVE" follows an offset and "TEXT" lines follow it.
std::vector<std::optional<std::int64_t>> CheckMarks(const std::vector<std::string>& marks,
                                                    std::int64_t size) {
  std::vector<std::optional<std::int64_t>> offsets(marks.size());
  std::int64_t last = -1;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const std::string& mark = marks[k];
    if (const std::optional<std::int64_t> offset = OffsetOf(mark)) {
      if (*offset <= last || *offset > size) Refuse(k, "does not lead forwards through the message.");
      last = *offset;
      offsets[k] = offset;
    } else if (mark == kRemove) {
      if (k == 0 || !offsets[k - 1]) Refuse(k, "removes no part.");
    } else if (mark.starts_with(kText)) {
      if (k == 0 || (marks[k - 1] != kRemove && !marks[k - 1].starts_with(kText)))
        Refuse(k, "belongs to no removed part.");
    } else {
      Refuse(k, "is not a part mark.");
    }
  }
  return offsets;
}

std::vector<TStep> Plan(const std::vector<std::string>& marks, Stream& input) {
  const std::int64_t size = input.Size();
  const std::vector<std::optional<std::int64_t>> offsets = CheckMarks(marks, size);
  std::vector<TStep> steps;
  std::int64_t position = 0;
  std::size_t i = 0;  // an offset's entry, or past the end
  while (position < size) {
    const std::int64_t target = i < marks.size() ? *offsets[i] : size;
    steps.push_back({position, target, {}});
    position = target;
    if (i >= marks.size()) break;
    if (i + 1 < marks.size() && marks[i + 1] == kRemove) {
      const std::string line_end = LineEndBefore(input, position);
      std::size_t next = i + 2;
      for (; next < marks.size() && marks[next].starts_with(kText); ++next)
        AppendNoticeLine(steps.back().text, std::string_view(marks[next]).substr(kText.size()),
                         line_end.empty() ? "\r\n" : line_end);
      if (next >= marks.size()) break;  // no boundary ended the removed part
      // The line end before the next boundary belongs to that boundary. The next entry is left to the
      // loop, so a removed part may follow.
      const std::int64_t end = *offsets[next];
      const std::int64_t resume = end - static_cast<std::int64_t>(LineEndBefore(input, end).size());
      if (resume < position) Refuse(next, "does not lead forwards through the message.");
      position = resume;
      i = next;
    } else {
      ++i;
    }
  }
  return steps;
}

}  // namespace

void CheckPartMarks(const std::vector<std::string>& marks, Stream& input) { Plan(marks, input); }

void RewriteByPartMarks(const std::vector<std::string>& marks, Stream& input, Stream& output) {
  const std::vector<TStep> steps = Plan(marks, input);
  char chunk[kChunk];
  for (const TStep& step : steps) {
    input.SetPosition(step.from);
    for (std::int64_t left = step.to - step.from; left > 0;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
      input.ReadBuffer(chunk, want);
      output.WriteBuffer(chunk, want);
      left -= static_cast<std::int64_t>(want);
    }
    if (!step.text.empty()) output.WriteBuffer(step.text.data(), step.text.size());
  }
}

}  // namespace tesser
