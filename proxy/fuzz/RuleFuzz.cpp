// Fuzz target: any bytes as a rule record of the control table. The entry reads without fault and writes
// back to a record that reads as the same entry. A crash or an entry that changes on the way round is a
// find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "proxy/ControlEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  const TControlEntry entry = ReadRuleRecord(std::span<const std::uint8_t>(data, size));
  const auto record = WriteRuleRecord(entry);
  if (ReadRuleRecord(record) != entry) std::abort();
  return 0;
}
