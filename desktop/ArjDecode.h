#pragma once
// ARJ's packed data: methods 1 to 3 (LZ77 over Huffman-coded blocks, a 26624-byte window) and 4 (the
// fastest method, with its own length and distance codes). Decoding stops at the declared size.
//
// Failure contract: EArchiveError on an incomplete or oversubscribed code table, a distance before the
// output's start or beyond the window, or packed data that ends early; TEntryOutput::Refused passes.
#include <cstdint>

#include "desktop/ArchiveCodec.h"

namespace tesser {

void ArjDecode(int method, TPackedInput& in, std::uint64_t size, TEntryOutput& out);

}  // namespace tesser
