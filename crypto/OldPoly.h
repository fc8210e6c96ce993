#pragma once
// Field elements of the register form (state bit (j + k) mod n carries x^j) in the polynomial form of
// crypto/GFPoly.h, a word at a time: the older generation converts every table entry it multiplies
// or checks. Tail bits are ignored.
#include <cstdint>

#include "crypto/GFPoly.h"

namespace tesser::oldgen {

// The same polynomial as TGFPolyField (n, k).FromElement (words).
TGFPolyField::Poly PolyOfElement(int n, int k, const std::uint32_t* words);

}  // namespace tesser::oldgen
