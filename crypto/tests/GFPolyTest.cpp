/*
 * Checks polynomial arithmetic over GF(2), from the 64-bit carryless product up to multiplying,
 * squaring and shifting in the field. Elements go in through FromElement and come back through
 * ToElement, and the results are compared with the reference multiplication or with register
 * steps.
 */
#include <gtest/gtest.h>

#include "crypto/DataBits.h"
#include "crypto/GFPoly.h"
#include "crypto/ShiftReg.h"
#include "crypto/tests/CryptoTestUtil.h"
#include "crypto/tests/FieldReference.h"

namespace tesser {
namespace {

using testing::RandomWords;
using testing::Words;

TEST(GFPoly, CarrylessMultiply) {
  const std::uint64_t top = std::uint64_t{1} << 63;
  // (x + 1)^2 = x^2 + 1, so 3 times 3 is 5 without carries. The low half of the product comes
  // first.
  EXPECT_EQ(CarrylessMultiplyPortable(3, 3), (TCarrylessProduct{5, 0}));
  // x^63 times x is x^64, the lowest bit of the high half.
  EXPECT_EQ(CarrylessMultiplyPortable(top, 2), (TCarrylessProduct{0, 1}));
  // Squaring spreads the bits to the even places, so 64 ones become 5555... in both halves.
  EXPECT_EQ(CarrylessMultiplyPortable(~0ull, ~0ull),
            (TCarrylessProduct{0x5555555555555555ull, 0x5555555555555555ull}));
  // The processor's instruction (where there is one) and the portable code agree.
  std::mt19937_64 rng(1);
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t a = rng(), b = rng();
    ASSERT_EQ(CarrylessMultiply(a, b), CarrylessMultiplyPortable(a, b)) << a << " " << b;
  }
}

TEST(GFPoly, MultiplyAndSquareMatchTheDefinition) {
  std::mt19937 rng(2);
  for (TGeneratorSize gs : testing::AllGeneratorSizes) {
    const TTrinomial t = Trinomial(gs);
    const TGFPolyField field(t.N, t.K);
    const Words a = RandomWords(rng, t.N), b = RandomWords(rng, t.N);
    TGFPolyField::Poly pa = field.FromElement(a.data());
    TGFPolyField::Poly product;
    field.Multiply(product, pa, field.FromElement(b.data()));
    // Filled with ones because whole words are compared: ToElement must also clear the tail bits,
    // which the reference leaves zero.
    Words r(a.size(), 0xFFFFFFFFu);
    field.ToElement(product, r.data());
    EXPECT_EQ(r, testing::ReferenceMultiply(a, b, t.N, t.K)) << t.N;

    field.Square(pa);
    field.ToElement(pa, r.data());
    EXPECT_EQ(r, testing::ReferenceMultiply(a, a, t.N, t.K)) << t.N;
  }
}

// Shifts by powers of x, also past 2n, reduce as register steps do.
TEST(GFPoly, PowersOfXMatchRegisterSteps) {
  std::mt19937 rng(3);
  for (TGeneratorSize gs : testing::AllGeneratorSizes) {
    const TTrinomial t = Trinomial(gs);
    const TGFPolyField field(t.N, t.K);
    const Words a = RandomWords(rng, t.N);
    // The exponents lie around a word boundary, around n and around 2n, with one far beyond most
    // sizes.
    for (const int e : {0, 1, 63, 64, t.N - 1, t.N, t.N + 1, 2 * t.N - 1, 2 * t.N + 5, 8191}) {
      TShiftReg reg(t.N, t.K);
      reg.LoadWords(a.data());
      reg.Step(e);
      TGFPolyField::Poly p = field.FromElement(a.data());
      field.MultiplyByPowerOfX(p, e);
      Words r(a.size());
      field.ToElement(p, r.data());
      EXPECT_TRUE(DataBitsEqual(r.data(), reg.State().Words().data(), t.N)) << t.N << " by x^" << e;

      reg.SetToPower(0);
      reg.Step(e);
      field.ToElement(field.PowerOfX(e), r.data());
      EXPECT_TRUE(DataBitsEqual(r.data(), reg.State().Words().data(), t.N)) << t.N << ": x^" << e;
    }
  }
}

}  // namespace
}  // namespace tesser
