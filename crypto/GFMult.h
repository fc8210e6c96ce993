#pragma once
// Multiplication in GF(2^n) by a shift register: an element is an n-bit array whose state bit
// (j + k) mod n carries x^j, so one single step of the register (n, k) multiplies by x, and a product
// is the sum of A x x^j over the set terms x^j of the multiplier.
#include <cstdint>

#include "crypto/ShiftReg.h"

namespace tesser {

class TGFMultiplier : public TShiftReg {
 public:
  using TShiftReg::TShiftReg;

  // R := A x B; each buffer holds WordCount words. R may be A or B. The register keeps A stepped to
  // the highest term of B. A multiplier that is zero in bits 0..n-1 gives zero.
  void Multiply(std::uint32_t* r, const std::uint32_t* a, const std::uint32_t* b);
};

class TGF2NMultiplier : public TGFMultiplier {
 public:
  using TGFMultiplier::TGFMultiplier;
};

}  // namespace tesser
