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

void MultiplyLimbsPortable(std::uint64_t* p, const std::uint64_t* a, const std::uint64_t* b, int limbs) {
  for (int i = 0; i < limbs; ++i)
    for (int j = 0; j < limbs; ++j) {
      const TCarrylessProduct c = CarrylessMultiplyPortable(a[i], b[j]);
      p[i + j] ^= c.low;
      p[i + j + 1] ^= c.high;
    }
}

void SquareLimbsPortable(std::uint64_t* p, const std::uint64_t* a, int limbs) {
  for (int i = 0; i < limbs; ++i) {
    const TCarrylessProduct c = CarrylessMultiplyPortable(a[i], a[i]);
    p[2 * i] = c.low;
    p[2 * i + 1] = c.high;
  }
}

#if defined(__x86_64__)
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

// dst := src shifted down by bits (dst has as many limbs as src).
void ShiftDown(const Limbs& src, int bits, Limbs& dst) {
  const int q = bits / 64, r = bits % 64;
  const int size = static_cast<int>(src.size());
  for (int i = 0; i < size; ++i) {
    const int from = i + q;
    std::uint64_t v = from < size ? src[static_cast<std::size_t>(from)] >> r : 0;
    if (r != 0 && from + 1 < size) v |= src[static_cast<std::size_t>(from + 1)] << (64 - r);
    dst[static_cast<std::size_t>(i)] = v;
  }
}

// dst ^= src shifted up by bits, cut at dst's size.
void XorShiftedUp(Limbs& dst, const Limbs& src, int bits) {
  const int q = bits / 64, r = bits % 64;
  const int size = static_cast<int>(dst.size());
  for (int i = 0; i < static_cast<int>(src.size()) && i + q < size; ++i) {
    const std::uint64_t v = src[static_cast<std::size_t>(i)];
    dst[static_cast<std::size_t>(i + q)] ^= v << r;
    if (r != 0 && i + q + 1 < size) dst[static_cast<std::size_t>(i + q + 1)] ^= v >> (64 - r);
  }
}

}  // namespace

TCarrylessProduct CarrylessMultiplyPortable(std::uint64_t a, std::uint64_t b) {
  std::uint64_t low = 0, high = 0;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t mask = 0 - ((b >> i) & 1u);
    low ^= (a << i) & mask;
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

TGFPolyField::TGFPolyField(int n, int k) : n_(n), k_(k), limbs_((n - 1) / 64 + 1) {}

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
      const int i = (j + k_) % n_;
      words[i / 32] |= 1u << (31 - i % 32);
    }
}

void TGFPolyField::Multiply(Poly& r, const Poly& a, const Poly& b) const {
  Limbs product(2 * static_cast<std::size_t>(limbs_), 0);
  ProductLoopInUse()(product.data(), a.data(), b.data(), limbs_);
  Reduce(product, r);
}

void TGFPolyField::Square(Poly& a) const {
  Limbs product(2 * static_cast<std::size_t>(limbs_), 0);
  SquareLoopInUse()(product.data(), a.data(), limbs_);
  Reduce(product, a);
}

void TGFPolyField::Reduce(Limbs& product, Poly& r) const {
  // x^n = x^(n-k) + 1: fold the part from x^n down until none is left; each fold lowers the degree by k.
  Limbs high(product.size());
  const std::size_t top = static_cast<std::size_t>(n_ / 64);
  const std::uint64_t keep = n_ % 64 == 0 ? 0 : (std::uint64_t{1} << (n_ % 64)) - 1;
  for (;;) {
    ShiftDown(product, n_, high);
    if (std::all_of(high.begin(), high.end(), [](std::uint64_t v) { return v == 0; })) break;
    product[top] &= keep;
    std::fill(product.begin() + static_cast<std::ptrdiff_t>(top) + 1, product.end(), 0);
    XorShiftedUp(product, high, 0);
    XorShiftedUp(product, high, n_ - k_);
  }
  r.assign(product.begin(), product.begin() + limbs_);
}

}  // namespace tesser
