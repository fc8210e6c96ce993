/*
 * Computes powers in two ways, in polynomial form and with the register and its tables. Both cut
 * the exponent into w-bit digits, start from the highest nonzero one, and for each lower digit
 * raise the accumulator to the power 2^w and multiply in that digit's power. ExponentiateGenerator
 * joins the two: polynomial form down to digit 1, then a table pass and register steps for digit
 * 0.
 */
#include "crypto/expo.h"

#include <algorithm>
#include <vector>

#include "crypto/GFMult.h"
#include "crypto/GFPoly.h"
#include "crypto/PTAccq.h"
#include "crypto/PTHsq.h"
#include "crypto/chunk.h"

namespace tesser {
namespace {

// The highest digit that is not zero (digit 0 when all are).
int TopDigit(const TChunkArray& digits) {
  // The search stops at digit 0, so a zero result at that index tells the caller that the whole
  // exponent is zero.
  int i = digits.DigitCount() - 1;
  while (digits.Digit(i) == 0 && i > 0) --i;
  return i;
}

}  // namespace

void TExpo::Exponentiate(int n, int k, const std::uint32_t* e, const std::uint32_t* b, std::uint32_t* r) {
  const TChunkArray digits(n, e, ChunkUseGeneralBase, k);
  int i = TopDigit(digits);
  int d = digits.Digit(i);
  if (d == 0) throw EExponentiator("Zero Exponent");

  // The method of ExponentiateByRegister, with w squarings in place of a hyper-square pass.
  const TGFPolyField field(n, k);
  // Entry j holds b^(j+1), so digit d is looked up at d - 1. A zero digit has no entry, which is
  // why the loop below skips its multiplication.
  std::vector<TGFPolyField::Poly> powers(static_cast<std::size_t>(digits.DigitValues()));
  powers[0] = field.FromElement(b);
  for (std::size_t j = 1; j < powers.size(); ++j) field.Multiply(powers[j], powers[j - 1], powers[0]);
  TGFPolyField::Poly acc = powers[static_cast<std::size_t>(d - 1)];
  // With w = 4 and exponent 53, the digits are 3 and 5: acc starts as b^3, four squarings give
  // b^48, and the product with b^5 is b^53.
  while (i > 0) {
    for (int s = 0; s < digits.Window(); ++s) field.Square(acc);
    d = digits.Digit(--i);
    if (d != 0) field.Multiply(acc, acc, powers[static_cast<std::size_t>(d - 1)]);
  }
  field.ToElement(acc, r);
}

void TExpo::ExponentiateByRegister(int n, int k, const std::uint32_t* e, const std::uint32_t* b,
                                   std::uint32_t* r) {
  const TChunkArray digits(n, e, ChunkUseGeneralBase, k);
  int i = TopDigit(digits);
  int d = digits.Digit(i);
  if (d == 0) throw EExponentiator("Zero Exponent");

  const int w = digits.Window();
  const auto squares = THyperSquareTable::Shared(n, k, w);
  const auto powers = TPowerTableAccQ::Make(n, k, b, w);
  TGF2NMultiplier multiplier(n, k);
  const int words = powers->EntryWords();
  std::vector<std::uint32_t> t(static_cast<std::size_t>(words));

  std::copy_n(powers->Entry(d - 1).data(), words, r);
  while (i > 0) {
    // The accumulator goes from r into t here and must be back in r before the next pass, so a
    // zero digit still needs the copy.
    squares->Apply(t.data(), r);
    d = digits.Digit(--i);
    if (d != 0)
      multiplier.Multiply(r, t.data(), powers->Entry(d - 1).data());
    else
      std::copy_n(t.data(), words, r);
  }
}

void TExpo::ExponentiateGenerator(int n, int k, const std::uint32_t* e, std::uint32_t* r) {
  const TChunkArray digits(n, e, ChunkUseGenerator, k);
  int i = TopDigit(digits);
  // One digit: the table is not needed before the last steps anyway.
  if (i == 0) return ExponentiateGeneratorByRegister(n, k, e, r);

  // x to the digits above the last, by squarings and shifts.
  const int w = digits.Window();
  const TGFPolyField field(n, k);
  TGFPolyField::Poly acc = field.PowerOfX(digits.Digit(i));
  // Stops with digit 0 still to do. With w = 8 and exponent 66051, the digits are 1, 2, 3: this
  // loop makes x^258, the table pass below raises it to x^66048, and three steps give x^66051.
  while (i > 1) {
    for (int s = 0; s < w; ++s) field.Square(acc);
    field.MultiplyByPowerOfX(acc, digits.Digit(--i));
  }

  // The last table pass and steps as the register path makes them.
  const auto squares = THyperSquareTable::Shared(n, k, w);
  TGF2NMultiplier g(n, k);
  const int words = g.State().WordCount();
  std::vector<std::uint32_t> t(static_cast<std::size_t>(words));
  field.ToElement(acc, r);
  squares->Apply(t.data(), r);
  g.LoadWords(t.data());
  if (const int d = digits.Digit(0); d != 0) g.Step(d);
  std::copy_n(g.State().Words().data(), words, r);
}

void TExpo::ExponentiateGeneratorByRegister(int n, int k, const std::uint32_t* e, std::uint32_t* r) {
  const TChunkArray digits(n, e, ChunkUseGenerator, k);
  const auto squares = THyperSquareTable::Shared(n, k, digits.Window());
  TGF2NMultiplier g(n, k);
  const int words = g.State().WordCount();
  std::vector<std::uint32_t> t(static_cast<std::size_t>(words));

  int i = TopDigit(digits);
  int d = digits.Digit(i);
  // SetToPower reduces its argument mod n, so it can set x^d directly for d < n alone. With n =
  // 127 and d = 200 it sets x^126, and 74 steps do the rest. A zero exponent arrives here as d = 0
  // and yields x^0.
  if (d < n) {
    g.SetToPower(d);
  } else {
    g.SetToPower(n - 1);
    g.Step(d - n + 1);
  }
  std::copy_n(g.State().Words().data(), words, r);
  while (i > 0) {
    squares->Apply(t.data(), r);
    g.LoadWords(t.data());
    d = digits.Digit(--i);
    if (d != 0) g.Step(d);
    std::copy_n(g.State().Words().data(), words, r);
  }
}

}  // namespace tesser
