/*
 * Builds consecutive powers of one base in memory, each from the one before.
 */
#include "crypto/PTAccq.h"

#include <algorithm>

#include "crypto/GFMult.h"

namespace tesser {

TPowerTableAccQ::TPowerTableAccQ(int n, const std::uint32_t* base, int w, int k)
    : TAbstractPowerTable(n, k), w_(w) {
  Allocate();
  // Compute starts from entry 0, so the base goes in first.
  std::copy_n(base, EntryWords(), RawEntry(0));
  Compute();
}

void TPowerTableAccQ::Compute() {
  Allocate();
  TGF2NMultiplier multiplier(n_, k_);
  // With w = 2 the entries become b, b^2, b^3, b^4.
  for (int j = 1; j < EntryCount(); ++j) multiplier.Multiply(RawEntry(j), RawEntry(j - 1), RawEntry(0));
  computed_ = true;
}

std::unique_ptr<TPowerTableAccQ> TPowerTableAccQ::Make(int n, int k, const std::uint32_t* base, int w) {
  return std::make_unique<TPowerTableAccQ>(n, base, w, k);
}

}  // namespace tesser
