#pragma once
// A generator-shuffled permutation of 0..L-1 (L up to 256): the combiner exchanges the bytes of a chunk
// in the pairs it names.
#include <array>
#include <cstdint>

#include "crypto/AbstGen.h"

namespace tesser {

class TSwapTable {
 public:
  static constexpr int MaxLength = 256;

  // A length of 0, below 0 or above 256 is taken as 256. Shuffles at once.
  TSwapTable(int length, TAbstractGenerator& generator);

  // Cells j := j, then for i = 1, 3, 5, ... and m = L - 1, L - 3, ... while m > 1: r := GetBits (16) mod
  // m; exchange cells i and i + r when r is not 0.
  void Shuffle();

  int Length() const { return length_; }
  std::uint8_t operator[](int j) const { return cells_[static_cast<std::size_t>(j)]; }

 private:
  TAbstractGenerator& generator_;
  int length_;
  std::array<std::uint8_t, MaxLength> cells_{};
};

}  // namespace tesser
