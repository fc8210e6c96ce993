/*
 * Removes or adds the extra leading dots of mail data in one pass, remembering whether the last
 * character ended a line.
 */
#include "mail/DotStuffing.h"

namespace tesser {

std::string UnstuffSmtpData(std::string_view data) {
  // Without text before it the end marker lacks the "\r\n" that the next test needs.
  if (data == ".\r\n") return {};
  if (data.ends_with("\r\n.\r\n")) data.remove_suffix(5);
  std::string text;
  text.reserve(data.size());
  bool line_start = true;
  for (const char c : data) {
    if (!(line_start && c == '.')) text += c;
    line_start = c == '\n';
  }
  return text;
}

std::string StuffDots(std::string_view text) {
  std::string data;
  data.reserve(text.size() + text.size() / 64 + 1);
  bool line_start = true;
  for (const char c : text) {
    if (line_start && c == '.') data += '.';
    data += c;
    line_start = c == '\n';
  }
  return data;
}

}  // namespace tesser
