/*
 * Compares the bit counts before copying, so a refused source leaves the owned bits untouched.
 */
#include "crypto/OldBitArray.h"

namespace tesser::oldgen {

void TBitArray::Assign(const tesser::TBitArray& source) {
  if (source.BitCount() != BitCount())
    throw EBitArrayInvalidOperation("Attempt to assign TBitArrays of different lengths");
  bits_.Assign(source);
}

}  // namespace tesser::oldgen
