#include "setup/CommandText.h"

namespace tesser {

std::string CommandTextArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
    return std::string(argument);
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // Backslashes before a quote are doubled, and the quote itself takes one.
      text.append(backslashes * 2 + 1, '\\');
      backslashes = 0;
    } else {
      text.append(backslashes, '\\');
      backslashes = 0;
    }
    if (c != '\\') text += c;
  }
  // Backslashes before the closing quote are doubled as well.
  text.append(backslashes * 2, '\\');
  text += '"';
  return text;
}

}  // namespace tesser
