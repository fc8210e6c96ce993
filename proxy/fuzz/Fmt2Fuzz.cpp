// Fuzz target: any bytes as the recipient blocks of an "FMT2" message after its marker, read as the
// opener reads them until the end tag. A block that breaks the layout raises EEnvelopeFormat; a crash, a
// hang, a read past the input or another exception is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Stream.h"
#include "proxy/EnvelopeBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  MemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    TEnvelopeRecipientBlock block;
    while (ReadEnvelopeRecipientBlock(stream, block)) {
      if (block.RecipientAddress.size() > TEnvelopeLayout::MaxAddressLength ||
          block.SenderAddress.size() > TEnvelopeLayout::MaxAddressLength || block.SealedBlock.empty() ||
          block.SealedBlock.size() > TEnvelopeLayout::MaxSealedLength)
        std::abort();
      block = {};
    }
  } catch (const EEnvelopeFormat&) {
  }
  return 0;
}
