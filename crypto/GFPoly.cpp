/*
 * Does field arithmetic in two stages: a product of up to twice the element's length is built in
 * the shared scratch product_, then ReduceInto folds it back below x^n and copies it to the
 * result. Callers convert with FromElement, chain operations on the limb form and return with
 * ToElement, so the bit reordering is paid once at each end. Multiplication and squaring choose
 * between processor and portable loops at each call, and both kinds fill the scratch with the same
 * bits.
 */
#include "crypto/GFPoly.h"

#include <algorithm>

#include "crypto/DataBits.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tesser {
namespace {

using Limbs = std::vector<std::uint64_t>;
using ProductLoop = void (*)(std::uint64_t* p, const std::uint64_t* a, const std::uint64_t* b, int limbs);
using SquareLoop = void (*)(std::uint64_t* p, const std::uint64_t* a, int limbs);

// Adds into p, so the caller must clear its 2 x limbs words first.
void MultiplyLimbsPortable(std::uint64_t* p, const std::uint64_t* a, const std::uint64_t* b, int limbs) {
  for (int i = 0; i < limbs; ++i)
    for (int j = 0; j < limbs; ++j) {
      const TCarrylessProduct c = CarrylessMultiplyPortable(a[i], b[j]);
      p[i + j] ^= c.low;
      p[i + j + 1] ^= c.high;
    }
}

// Over GF(2) the cross terms a[i] x a[j] occur twice and cancel, leaving one product per limb.
// Each result limb is stored, not added, so p needs no clearing.
void SquareLimbsPortable(std::uint64_t* p, const std::uint64_t* a, int limbs) {
  for (int i = 0; i < limbs; ++i) {
    const TCarrylessProduct c = CarrylessMultiplyPortable(a[i], a[i]);
    p[2 * i] = c.low;
    p[2 * i + 1] = c.high;
  }
}

#if defined(__x86_64__)
// The target attribute lets this one function use the instruction even when the rest is built for
// plainer processors; it may run only after HasHardware has said yes.
__attribute__((target("pclmul,sse2"))) TCarrylessProduct CarrylessMultiplyHardware(std::uint64_t a,
                                                                                   std::uint64_t b) {
  const __m128i c = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                         _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00);
  return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(c)),
          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(c, c)))};
}

__attribute__((target("pclmul,sse2"))) void MultiplyLimbsHardware(std::uint64_t* p, const std::uint64_t* a,
                                                                  const std::uint64_t* b, int limbs) {
  for (int i = 0; i < limbs; ++i) {
    const __m128i ai = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
    for (int j = 0; j < limbs; ++j) {
      const __m128i c = _mm_clmulepi64_si128(ai, _mm_cvtsi64_si128(static_cast<long long>(b[j])), 0x00);
      p[i + j] ^= static_cast<std::uint64_t>(_mm_cvtsi128_si64(c));
      p[i + j + 1] ^= static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(c, c)));
    }
  }
}

__attribute__((target("pclmul,sse2"))) void SquareLimbsHardware(std::uint64_t* p, const std::uint64_t* a,
                                                                int limbs) {
  for (int i = 0; i < limbs; ++i) {
    const __m128i ai = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
    const __m128i c = _mm_clmulepi64_si128(ai, ai, 0x00);
    p[2 * i] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(c));
    p[2 * i + 1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(c, c)));
  }
}

bool HasHardware() {
  // The processor is asked once, and later calls reuse the answer.
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}
#else
bool HasHardware() { return false; }
#endif

ProductLoop ProductLoopInUse() {
#if defined(__x86_64__)
  if (HasHardware()) return MultiplyLimbsHardware;
#endif
  return MultiplyLimbsPortable;
}

SquareLoop SquareLoopInUse() {
#if defined(__x86_64__)
  if (HasHardware()) return SquareLimbsHardware;
#endif
  return SquareLimbsPortable;
}

// p ^= v placed at bit position pos (the bits past the last limb are dropped).
inline void XorAt(std::uint64_t* p, std::int64_t limbs, std::int64_t pos, std::uint64_t v) {
  const std::int64_t i = pos >> 6;
  const int s = static_cast<int>(pos & 63);
  p[i] ^= v << s;
  // With s = 0 nothing spills over, and a shift by 64 would be undefined. For pos = 70 the word
  // goes to limb 1 shifted by 6, and its top 6 bits go to limb 2.
  if (s != 0 && i + 1 < limbs) p[i + 1] ^= v >> (64 - s);
}

}  // namespace

TCarrylessProduct CarrylessMultiplyPortable(std::uint64_t a, std::uint64_t b) {
  std::uint64_t low = 0, high = 0;
  for (int i = 0; i < 64; ++i) {
    // The mask is all ones when bit i of b is set and zero otherwise, so the additions need no
    // branch on b. For 3 x 3 the terms 3 and 6 are XORed to 5.
    const std::uint64_t mask = 0 - ((b >> i) & 1u);
    low ^= (a << i) & mask;
    // Bits that a << i pushes out of the low word; i = 0 pushes none out and would need an
    // undefined shift by 64.
    if (i != 0) high ^= (a >> (64 - i)) & mask;
  }
  return {low, high};
}

TCarrylessProduct CarrylessMultiply(std::uint64_t a, std::uint64_t b) {
#if defined(__x86_64__)
  if (HasHardware()) return CarrylessMultiplyHardware(a, b);
#endif
  return CarrylessMultiplyPortable(a, b);
}

bool CarrylessMultiplyInHardware() { return HasHardware(); }

TGFPolyField::TGFPolyField(int n, int k)
    : n_(n), k_(k), limbs_((n - 1) / 64 + 1), product_(2 * static_cast<std::size_t>(limbs_)) {}

TGFPolyField::Poly TGFPolyField::FromElement(const std::uint32_t* words) const {
  Poly p(static_cast<std::size_t>(limbs_), 0);
  for (int j = 0; j < n_; ++j)
    if (WordBit(words, (j + k_) % n_)) p[static_cast<std::size_t>(j / 64)] |= std::uint64_t{1} << (j % 64);
  return p;
}

void TGFPolyField::ToElement(const Poly& p, std::uint32_t* words) const {
  std::fill_n(words, DataWords(n_), 0u);
  for (int j = 0; j < n_; ++j)
    if ((p[static_cast<std::size_t>(j / 64)] >> (j % 64)) & 1u) {
      // With n = 127 and k = 63, the term x^100 goes to state bit 163 mod 127 = 36, which is bit
      // 27 of word 1.
      const int i = (j + k_) % n_;
      words[i / 32] |= 1u << (31 - i % 32);
    }
}

void TGFPolyField::Multiply(Poly& r, const Poly& a, const Poly& b) const {
  // The product loops XOR into the scratch, so leftovers of the previous operation must go. The
  // result is written after both factors have been read, which is what allows r to be a or b.
  std::fill(product_.begin(), product_.end(), 0);
  ProductLoopInUse()(product_.data(), a.data(), b.data(), limbs_);
  ReduceInto(r);
}

void TGFPolyField::Square(Poly& a) const {
  SquareLoopInUse()(product_.data(), a.data(), limbs_);
  ReduceInto(a);
}

TGFPolyField::Poly TGFPolyField::PowerOfX(std::int64_t e) const {
  Poly one(static_cast<std::size_t>(limbs_), 0);
  one[0] = 1;
  MultiplyByPowerOfX(one, e);
  return one;
}

void TGFPolyField::MultiplyByPowerOfX(Poly& a, std::int64_t e) const {
  // At most n places at a time, so that the shifted element stays below x^(2n).
  while (e > 0) {
    // For n = 127 and e = 300 the steps are 127, 127 and 46, with a reduction after each.
    const std::int64_t step = std::min<std::int64_t>(e, n_);
    std::fill(product_.begin(), product_.end(), 0);
    for (std::int64_t i = 0; i < limbs_; ++i)
      XorAt(product_.data(), static_cast<std::int64_t>(product_.size()), 64 * i + step,
            a[static_cast<std::size_t>(i)]);
    ReduceInto(a);
    e -= step;
  }
}

void TGFPolyField::ReduceInto(Poly& a) const {
  // x^n = x^(n-k) + 1: the bits at and above n fold down by n and by k. With k >= 64 every fold lands
  // in a lower limb than its source, so one sweep from the top limb down clears them all.
  std::uint64_t* p = product_.data();
  const auto size = static_cast<std::int64_t>(product_.size());
  const std::int64_t top = n_ / 64;
  const int r = n_ % 64;
  if (k_ >= 64) {
    // Handles the limbs that lie wholly at or above x^n; the limb top is one of them only when n
    // is a multiple of 64. For n = 127 and k = 64 these are limbs 3 and 2, and limb 2 folds down
    // to bits 1 and 64.
    for (std::int64_t j = size - 1; j > top || (j == top && r == 0); --j) {
      const std::uint64_t v = p[j];
      if (v == 0) continue;
      p[j] = 0;
      XorAt(p, size, 64 * j - n_, v);
      XorAt(p, size, 64 * j - k_, v);
    }
    // The limb that x^n cuts through: its upper 64 - r bits fold down and its lower r bits stay.
    // As k is at least 64, the fold ends below this limb, so no second round is needed.
    if (r != 0) {
      const std::uint64_t v = p[top] >> r;
      p[top] &= (std::uint64_t{1} << r) - 1;
      XorAt(p, size, 0, v);
      XorAt(p, size, n_ - k_, v);
    }
  } else {
    // A tap inside the top limb: a bit at a time.
    for (std::int64_t bit = 64 * size - 1; bit >= n_; --bit) {
      // The order from the top down matters, since a fold by k can land at or above n again. With
      // n = 127 and k = 63, bit 200 goes to 73 and 137, and 137 is met later and goes to 10 and
      // 74.
      if (!((p[bit >> 6] >> (bit & 63)) & 1u)) continue;
      p[bit >> 6] ^= std::uint64_t{1} << (bit & 63);
      XorAt(p, size, bit - n_, 1);
      XorAt(p, size, bit - k_, 1);
    }
  }
  a.assign(product_.begin(), product_.begin() + limbs_);
}

}  // namespace tesser
