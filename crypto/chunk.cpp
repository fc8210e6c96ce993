#include "crypto/chunk.h"

#include "crypto/DataBits.h"

namespace tesser {

int ChunkWindowSize(int n, int use) {
  struct Row {
    int n;
    int general;
    int generator;
  };
  // Wider windows for larger fields; wider still for x, whose powers cost register steps, not a table.
  constexpr Row rows[] = {{127, 4, 8}, {521, 6, 8}, {607, 6, 10}, {1279, 7, 11}, {2281, 7, 13}};
  for (const Row& row : rows)
    if (row.n == n)
      return use == ChunkUseGenerator ? row.generator : use == ChunkUseGeneralBase ? row.general : 5;
  return 5;
}

int ChunkCount(int n, int use) { return (n - 1) / ChunkWindowSize(n, use) + 1; }

int ChunkValues(int n, int use) { return 1 << ChunkWindowSize(n, use); }

TChunkArray::TChunkArray(int n, const std::uint32_t* exponent, int use, int k)
    : window_(ChunkWindowSize(n, use)), digits_(static_cast<std::size_t>(ChunkCount(n, use)), 0) {
  for (int j = 0; j < n; ++j)
    if (WordBit(exponent, (j + k) % n))
      digits_[static_cast<std::size_t>(j / window_)] |= std::uint16_t(1u << (j % window_));
}

}  // namespace tesser
