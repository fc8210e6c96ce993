/*
 * Turns a memo's text into lines, the lines into the quoted or the HTML form of a warning, and the
 * quoted form back into text for display.
 */
#include "manager/WarningCodec.h"

namespace tesser {

std::vector<std::string> MemoLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Added before the end is tested, so a final LF leaves an empty last line: "a\r\nb\n" gives
    // "a", "b" and "".
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string EncodeWarningPlain(const std::vector<std::string>& lines) {
  std::string plain;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) plain += ',';
    plain += '"' + lines[i] + '"';
  }
  if (lines.empty()) plain = "\"\"";
  if (plain.find(',') == std::string::npos) plain += ',';
  return plain;
}

std::string EncodeWarningHTML(const std::vector<std::string>& lines) {
  std::string html;
  for (const std::string& line : lines) html += "<DIV>" + line + "</DIV>";
  return html;
}

std::string DecodeWarning(std::string_view plain) {
  std::string text;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain.substr(i, 3) == "\",\"") {
      text += '\n';
      // Two steps here and one by the loop pass the three-character mark: "a","b" becomes a, a
      // line break and b.
      i += 2;
    } else if (plain[i] != '"') {
      text += plain[i];
    }
  }
  return text;
}

}  // namespace tesser
