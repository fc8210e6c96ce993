#include "crypto/OldPoly.h"

#include <vector>

#include "crypto/DataBits.h"

namespace tesser::oldgen {
namespace {

std::uint32_t Reverse(std::uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

}  // namespace

TGFPolyField::Poly PolyOfElement(int n, int k, const std::uint32_t* words) {
  const std::size_t limbs = static_cast<std::size_t>((n - 1) / 64 + 1);
  // State bit i at bit i mod 64 of limb i div 64: the words bit-reversed, tail bits cleared.
  std::vector<std::uint64_t> state(limbs + 1, 0);
  const int data_words = DataWords(n);
  for (int w = 0; w < data_words; ++w) {
    std::uint32_t v = words[w];
    if (w == data_words - 1) v &= DataMask(n);
    state[static_cast<std::size_t>(w / 2)] |= std::uint64_t{Reverse(v)} << (32 * (w % 2));
  }
  // Coefficient j is state bit (j + k) mod n: the state shifted down by k, its low k bits moved up to n - k.
  TGFPolyField::Poly p(limbs, 0);
  const std::size_t down_limbs = static_cast<std::size_t>(k / 64);
  const int down_bits = k % 64;
  for (std::size_t i = 0; i + down_limbs < limbs; ++i) {
    p[i] = state[i + down_limbs] >> down_bits;
    if (down_bits != 0) p[i] |= state[i + down_limbs + 1] << (64 - down_bits);
  }
  const int up = n - k;
  const std::size_t up_limbs = static_cast<std::size_t>(up / 64);
  const int up_bits = up % 64;
  for (std::size_t i = up_limbs; i < limbs; ++i) {
    p[i] |= state[i - up_limbs] << up_bits;
    if (up_bits != 0 && i > up_limbs) p[i] |= state[i - up_limbs - 1] >> (64 - up_bits);
  }
  if (n % 64 != 0) p[limbs - 1] &= (std::uint64_t{1} << (n % 64)) - 1;
  return p;
}

}  // namespace tesser::oldgen
