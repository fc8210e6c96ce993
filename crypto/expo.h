#pragma once
// Powers in GF(2^n) by the left-to-right 2^w-ary method: the accumulator is raised to the power 2^w by
// one pass of a hyper-square table, then multiplied by the base's power for the next digit. For the
// generator x that multiplication is a count of register steps.
//
// Every element, exponent and result is a word buffer of (n - 1) div 32 + 1 words in the rotated
// representation (state bit (j + k) mod n carries x^j, respectively 2^j), for the register size (n, k).
#include <cstdint>

#include "crypto/CryptoErrors.h"

namespace tesser {

class TExpo {
 public:
  // R := B^E. A zero exponent raises EExponentiator "Zero Exponent" and leaves R untouched.
  // Computed in polynomial form with carry-less multiplication: bits 0..n-1 are those of
  // ExponentiateByRegister, the tail bits are zero. The result only keys generator register 1, and no
  // register step moves a tail bit below position n.
  static void Exponentiate(int n, int k, const std::uint32_t* e, const std::uint32_t* b, std::uint32_t* r);
  // The same power by the register multiplier, the hyper-square table and the table of the base's
  // powers; the tail bits are those the word operations leave. The reference for Exponentiate.
  static void ExponentiateByRegister(int n, int k, const std::uint32_t* e, const std::uint32_t* b,
                                     std::uint32_t* r);
  // R := x^E (x^0 = 1 for a zero exponent). The tail bits of R are those the word operations of
  // ExponentiateGeneratorByRegister leave: public keys carry them into their key IDs. The power up to
  // the last digit is made in polynomial form, which gives the same bits 0..n-1 and which the last table
  // pass reads alone; that pass and the last digit's steps are the register's, tail bits and all.
  static void ExponentiateGenerator(int n, int k, const std::uint32_t* e, std::uint32_t* r);
  // The same by the hyper-square table and register steps alone. The reference for
  // ExponentiateGenerator.
  static void ExponentiateGeneratorByRegister(int n, int k, const std::uint32_t* e, std::uint32_t* r);
};

}  // namespace tesser
