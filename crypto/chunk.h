#pragma once
// An exponent cut into w-bit digits for the left-to-right 2^w-ary method. An n-bit exponent array
// stands for the sum of 2^j over the set state bits (j + k) mod n: the rotation of the field elements.
#include <cstdint>
#include <vector>

namespace tesser {

// Window uses: a general base (with a table of its powers) or the generator x (multiplied by steps).
inline constexpr int ChunkUseGeneralBase = 1;
inline constexpr int ChunkUseGenerator = 2;

// The window w by register length and use; 5 for every other length.
int ChunkWindowSize(int n, int use);
// (n - 1) div w + 1
int ChunkCount(int n, int use);
// 2^w
int ChunkValues(int n, int use);

class TChunkArray {
 public:
  // The exponent: the words of an n-bit array, for the register size (n, k).
  TChunkArray(int n, const std::uint32_t* exponent, int use, int k);

  // Exponent bits i x w .. i x w + w - 1, bit j mod w of digit j div w being exponent bit j.
  int Digit(int i) const { return digits_[static_cast<std::size_t>(i)]; }
  int DigitCount() const { return static_cast<int>(digits_.size()); }
  int Window() const { return window_; }
  int DigitValues() const { return 1 << window_; }

 private:
  int window_;
  std::vector<std::uint16_t> digits_;
};

}  // namespace tesser
