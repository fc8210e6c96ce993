#include "platform/TextWidth.h"

namespace tesser {

std::string CutToWidth(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  std::size_t end = width;
  // Step back over at most three continuation bytes (10xxxxxx) so the cut falls before a lead byte.
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
  if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = width;  // not UTF-8: plain byte cut
  return std::string(text.substr(0, end));
}

}  // namespace tesser
