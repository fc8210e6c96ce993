/*
 * Turns a print job title into a single file name by cutting it, replacing unfit bytes and adding
 * the extension.
 */
#include "viewer/PdfFileName.h"

#include "platform/TextWidth.h"

namespace tesser {

std::string PdfFileName(std::string_view job_title) {
  constexpr std::string_view kExtension = ".pdf";
  constexpr std::size_t kMaxName = 255;
  // Leaves 251 bytes for the title; the later replacements are byte for byte, so the total stays
  // within 255.
  std::string name = CutToWidth(job_title, kMaxName - kExtension.size());
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "Message";
  return name + std::string(kExtension);
}

}  // namespace tesser
