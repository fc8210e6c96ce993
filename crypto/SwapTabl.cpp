#include "crypto/SwapTabl.h"

#include <utility>

namespace tesser {

TSwapTable::TSwapTable(int length, TAbstractGenerator& generator)
    : generator_(generator), length_(length <= 0 || length > MaxLength ? MaxLength : length) {
  Shuffle();
}

void TSwapTable::Shuffle() {
  for (int j = 0; j < length_; ++j) cells_[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(j);
  // i + m stays L, so i + r <= L - 1.
  for (int i = 1, m = length_ - 1; m > 1; i += 2, m -= 2) {
    const int r = static_cast<int>((generator_.GetBits(16) & 0xFFFFu) % static_cast<std::uint32_t>(m));
    if (r != 0) std::swap(cells_[static_cast<std::size_t>(i)], cells_[static_cast<std::size_t>(i + r)]);
  }
}

}  // namespace tesser
