// Fuzz target: any 172 bytes as the session record another program left in the shared block. The record
// reads without fault and writes back to a form that reads the same. A crash or a record that changes on
// the way round is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/SessionRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  if (size < TSessionRecord::Size) return 0;
  const std::span<const std::uint8_t, TSessionRecord::Size> bytes(data, TSessionRecord::Size);
  const TSessionRecord record = TSessionRecord::FromBytes(bytes);
  const auto written = record.ToBytes();
  const TSessionRecord again = TSessionRecord::FromBytes(written);
  // The name and password are cut at a UTF-8 boundary on writing, so only a second round is exact;
  // bytes are compared, as a stored time may be NaN.
  const auto twice = again.ToBytes();
  if (TSessionRecord::FromBytes(twice).ToBytes() != twice) std::abort();
  return 0;
}
