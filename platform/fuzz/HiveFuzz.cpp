// Fuzz target: any bytes as a registry hive file. Parsing either refuses with the registry error or
// gives a hive whose text parses to the same text again (text -> parse -> text is stable). A crash, a
// hang, another exception or an unstable text is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "platform/RegistryHive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string once;
  try {
    const RegistryHive hive = RegistryHive::Parse(text, "HKEY_CURRENT_USER", "fuzz.reg");
    once = hive.Text();
    hive.SubkeyNames("");
  } catch (const ERegistryException&) {
    return 0;
  }
  const RegistryHive again = RegistryHive::Parse(once, "HKEY_CURRENT_USER", "fuzz.reg");
  if (again.Text() != once) std::abort();
  return 0;
}
