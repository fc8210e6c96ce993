#pragma once
// The field multiplier of the older generation: a register (n, k) with one owned result array, whose
// Multiply gives the product there. Products are those of crypto/GFPoly.h, so bits 0..n-1 agree with the
// shared register multiplier and the tail bits are zero; a zero multiplier gives zero.
#include "crypto/GFPoly.h"
#include "crypto/OldBitArray.h"
#include "crypto/ShiftReg.h"

namespace tesser::oldgen {

class TGF2NMultiplier : public TShiftReg {
 public:
  // EShiftRegNoCreate for n < 2 or k outside 1..n-1.
  TGF2NMultiplier(int n, int k) : TShiftReg(n, k), field_(n, k), result_(n) {}

  // result := a x b; both need n bits, else EBitArrayInvalidOperation "Attempt to assign TBitArrays of
  // different lengths".
  const TBitArray& Multiply(const TBitArray& a, const TBitArray& b);
  const TBitArray& Result() const { return result_; }

 private:
  TGFPolyField field_;
  TBitArray result_;
};

}  // namespace tesser::oldgen
