// Fuzz target: any bytes as one record of a previous-version key file. A short record gives nothing;
// every field of a parsed one stays within its kept width. A crash, a read past the record or a field
// beyond its width is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/OldKeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  const auto record = ParseOldKeyRecord(std::span<const std::uint8_t>(data, size));
  if (!record) return 0;
  if (record->OwnerName.size() > 64 || record->DisplayName.size() > 80 || record->KeyId.size() > 20 ||
      record->Version.size() > 40 || record->Addresses.size() > 400 || record->Signature.size() > 200 ||
      record->Block1.size() > size || record->Block2.size() > size || record->DSAKeyText.size() > size)
    std::abort();
  return 0;
}
