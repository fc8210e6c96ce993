/*
 * Splits the text at the separator, puts the filler in place of the second part and drops the
 * parts after it until the result fits or three remain.
 */
#include "engine/ui/ShortenPath.h"

#include <vector>

namespace tesser {

namespace {

std::vector<std::string_view> SplitParts(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Needs at least one part, as SplitParts() gives, or the unsigned subtraction wraps.
std::size_t JoinedLength(const std::vector<std::string_view>& parts) {
  std::size_t length = parts.size() - 1;  // the separators
  for (std::string_view part : parts) length += part.size();
  return length;
}

}  // namespace

std::string ShortenPath(std::string_view text, char separator, std::string_view filler, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::vector<std::string_view> parts = SplitParts(text, separator);
  if (parts.size() <= 2) return std::string(text);
  // With a limit of 12, C:/aaa/bbb/ccc (14) becomes C:/.../bbb/ccc (14), then C:/.../ccc (10). A
  // long last part can still exceed the limit.
  parts[1] = filler;
  while (JoinedLength(parts) > limit && parts.size() > 3) parts.erase(parts.begin() + 2);
  std::string result;
  result.reserve(JoinedLength(parts));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += separator;
    result += parts[i];
  }
  return result;
}

}  // namespace tesser
