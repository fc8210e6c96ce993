// Fuzz target: read any bytes as a message, write it, and read the result again. The library's own
// errors (unreadable top-level headers, a paragraph too large to write) are normal outcomes; any other
// exception, a crash, a hang or undefined behaviour is a find.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mail/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  TmsMessage first;
  MemoryStream input(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    first.LoadFromStream(input);
  } catch (const Exception&) {
    return 0;
  }
  MemoryStream composed;
  try {
    first.SaveToStream(composed);
  } catch (const Exception&) {
    return 0;
  }
  TmsMessage second;
  try {
    second.LoadFromStream(composed);
  } catch (const Exception&) {
  }
  return 0;
}
