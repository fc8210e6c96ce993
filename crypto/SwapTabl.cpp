#include "crypto/SwapTabl.h"

#include <typeinfo>
#include <utility>

#include "crypto/MixGen.h"

namespace tesser {
namespace {

// r mod m for 16-bit r and m by one multiplication: floor(2^32 / m) + 1 is exact for numerators and
// divisors below 2^16 (Lemire, Kaser and Kurz, "Faster remainder by direct computation").
struct TRemainders {
  std::uint32_t inverse[TSwapTable::MaxLength]{};
};

constexpr TRemainders MakeRemainders() {
  TRemainders t;
  for (std::uint32_t m = 1; m < TSwapTable::MaxLength; ++m) t.inverse[m] = 0xFFFFFFFFu / m + 1;
  return t;
}

constexpr TRemainders kRemainders = MakeRemainders();

constexpr std::uint32_t Remainder(std::uint32_t r, std::uint32_t m) {
  const std::uint32_t low = kRemainders.inverse[m] * r;
  return static_cast<std::uint32_t>((std::uint64_t{low} * m) >> 32);
}

static_assert(Remainder(65535, 255) == 65535 % 255 && Remainder(65534, 253) == 65534 % 253 &&
              Remainder(12345, 3) == 12345 % 3);

}  // namespace

TSwapTable::TSwapTable(int length, TAbstractGenerator& generator)
    : generator_(generator), length_(length <= 0 || length > MaxLength ? MaxLength : length) {
  Shuffle();
}

void TSwapTable::Shuffle() {
  for (int j = 0; j < length_; ++j) cells_[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(j);
  // One value per m = L - 1, L - 3, ... while m > 1: consecutive 16-bit draws, which the mixture
  // generator itself makes in one batch (a subclass gets every draw through its own GetBits).
  const int draws = length_ > 2 ? (length_ - 1) / 2 : 0;
  std::array<std::uint8_t, MaxLength> bits;
  const bool batch = typeid(generator_) == typeid(TS3MixtureGenerator);
  if (batch) static_cast<TS3MixtureGenerator&>(generator_).KeyBytes(std::span(bits).first(2 * draws), gBit);
  // i + m stays L, so i + r <= L - 1.
  for (int t = 0, i = 1, m = length_ - 1; m > 1; ++t, i += 2, m -= 2) {
    const std::uint32_t value = batch ? bits[static_cast<std::size_t>(2 * t)] |
                                            std::uint32_t{bits[static_cast<std::size_t>(2 * t + 1)]} << 8
                                      : generator_.GetBits(16) & 0xFFFFu;
    // r = 0 exchanges a cell with itself.
    const int r = static_cast<int>(Remainder(value, static_cast<std::uint32_t>(m)));
    std::swap(cells_[static_cast<std::size_t>(i)], cells_[static_cast<std::size_t>(i + r)]);
  }
}

}  // namespace tesser
