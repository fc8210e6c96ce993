#pragma once
// Small helpers shared by the mail tests.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/QuotedPrintable.h"
#include "platform/Stream.h"

namespace tesser::testing {

// The result of run, or "error: " + the text of what it raised.
inline std::string Outcome(const std::function<std::string()>& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

inline std::string Join(const std::vector<std::string>& lines, std::string_view separator = "|") {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += separator;
    text += lines[i];
  }
  return text;
}

inline std::vector<std::string> QPEncode(std::string_view text) {
  MemoryStream stream(text);
  std::vector<std::string> lines;
  TQuotedPrintable(stream, lines).Encode();
  return lines;
}

inline std::string QPDecode(std::vector<std::string> lines) {
  MemoryStream stream;
  TQuotedPrintable(stream, lines).Decode();
  return stream.ToString();
}

}  // namespace tesser::testing
