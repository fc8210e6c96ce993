/*
 * Formats result codes as eight-digit hexadecimal text, so S_FALSE becomes "0x00000001".
 */
#include "platform/ComResult.h"

#include <cstdio>

namespace tesser {

std::string ResultHex(HRESULT result) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(result));
  return text;
}

}  // namespace tesser
