// Fuzz target: any bytes as a "SPIS" container at the start of an opened message body. Expanding either
// refuses with the container error or gives exactly the stated size. A crash, a hang, another exception
// or an allocation out of proportion to the input (the 2 GiB limit of the fuzz run) is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/SpisContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  const std::span<const std::uint8_t> bytes(data, size);
  std::vector<std::uint8_t> out;
  try {
    const TSpisHeader header = ReadSpisHeader(bytes);
    // The cap of the proxy is 128 MiB; the input alone must bound what an expansion costs.
    const std::size_t used = SpisExpand(bytes, std::size_t{128} << 20, out);
    if (out.size() != header.OriginalSize || used != TSpisHeader::Size + header.CodedSize) std::abort();
  } catch (const ESpisContainer&) {
    if (!out.empty()) std::abort();
  }
  return 0;
}
