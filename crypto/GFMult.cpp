#include "crypto/GFMult.h"

#include <algorithm>
#include <vector>

#include "crypto/DataBits.h"

namespace tesser {

void TGFMultiplier::Multiply(std::uint32_t* r, const std::uint32_t* a, const std::uint32_t* b) {
  const int n = Length();
  const int k = MidTap();
  // R is written while B is read: keep B apart when they share a buffer.
  std::vector<std::uint32_t> multiplier;
  if (r == b) {
    multiplier.assign(b, b + word_count_);
    b = multiplier.data();
  }
  LoadWords(a);
  int steps = 0;
  bool first = true;
  for (int j = 0; j < n; ++j) {
    if (!WordBit(b, (j + k) % n)) continue;
    Step(j - steps);
    steps = j;
    const std::uint32_t* state = State().Words().data();
    if (first)
      std::copy_n(state, word_count_, r);
    else
      for (int w = 0; w < word_count_; ++w) r[w] ^= state[w];
    first = false;
  }
  // A zero multiplier (a hostile base may be zero): the product is zero.
  if (first) std::fill_n(r, word_count_, 0u);
}

}  // namespace tesser
