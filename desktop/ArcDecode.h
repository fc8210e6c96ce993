#pragma once
// ARC's packed data: packed (run-length with 0x90), squeezed (Huffman over run-length), crunched
// (run-length, then LZW with codes of 9 to 12 bits) and squashed (LZW with codes of 9 to 13 bits).
//
// Failure contract: EArchiveError on a bad Huffman tree, an LZW code beyond the next free code, or
// output past the declared size; TEntryOutput::Refused passes.
#include "desktop/ArchiveCodec.h"

namespace tesser {

// method: 3 packed, 4 squeezed, 8 crunched, 9 squashed.
void ArcDecode(int method, TPackedInput& in, TEntryOutput& out);

}  // namespace tesser
