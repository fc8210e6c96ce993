/*
 * Turns both elements from the registers' rotated bit order into polynomials, multiplies those and
 * converts back.
 */
#include "crypto/OldGFMult.h"

#include "crypto/OldPoly.h"

namespace tesser::oldgen {

const TBitArray& TGF2NMultiplier::Multiply(const TBitArray& a, const TBitArray& b) {
  const int n = Length();
  if (a.BitCount() != n || b.BitCount() != n)
    throw EBitArrayInvalidOperation("Attempt to assign TBitArrays of different lengths");
  TGFPolyField::Poly product = PolyOfElement(n, MidTap(), a.Words().data());
  field_.Multiply(product, product, PolyOfElement(n, MidTap(), b.Words().data()));
  field_.ToElement(product, result_.Words().data());
  // The reference is to the one owned array, which the next Multiply overwrites.
  return result_;
}

}  // namespace tesser::oldgen
