#pragma once
// The plain text of a rich-text (RTF) document, for showing the licence agreement: paragraphs and line
// breaks become line ends, tabs stay, font, colour, style and information tables and pictures are left
// out, and \'hh and \uN characters become UTF-8. Bounded: only kRtfCap bytes are read, and groups nest at
// most kRtfDepth deep (deeper ones are skipped). Never raises for any input.
#include <cstddef>
#include <string>
#include <string_view>

namespace tesser {

inline constexpr std::size_t kRtfCap = 1024 * 1024;
inline constexpr int kRtfDepth = 256;

std::string RtfToText(std::string_view rtf);

// The text of the file's first kRtfCap bytes; false, text untouched, when it cannot be opened.
bool ReadRtfFile(const std::string& path, std::string& text);

}  // namespace tesser
