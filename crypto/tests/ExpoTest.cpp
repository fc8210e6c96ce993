/*
 * Checks powers in GF(2^n) by computing the same power along two routes and comparing the words.
 * Exponents and field elements share one layout, in which place j sits at state bit (j + k) mod n,
 * so a test that needs a chosen exponent sets rotated bits. Small known powers come from stepping
 * a register, others from the register-based routes of TExpo or from repeated reference
 * multiplication. A zero exponent is an error for a general base but gives 1 for the generator.
 * Some comparisons cover whole words with their tail bits, others just the first n bits.
 */
#include <gtest/gtest.h>

#include <thread>

#include "crypto/DataBits.h"
#include "crypto/PTHsq.h"
#include "crypto/ShiftReg.h"
#include "crypto/chunk.h"
#include "crypto/expo.h"
#include "crypto/tests/CryptoTestUtil.h"
#include "crypto/tests/FieldReference.h"

namespace tesser {
namespace {

using testing::ExpectError;
using testing::RandomWords;
using testing::Words;
using testing::WordsOf;

// The exponent 2^j: state bit (j + k) mod n.
Words PowerOfTwo(int n, int k, int j) {
  Words e(static_cast<std::size_t>(DataWords(n)), 0u);
  testing::SetWordBit(e, (j + k) % n, true);
  return e;
}

// x^e by plain stepping: the register starts at 1 and each step multiplies by x. Whole words come
// back, so EXPECT_EQ against this result also compares the bits past n.
Words Power(int n, int k, int e) {
  TShiftReg reg(n, k);
  reg.SetToOne();
  reg.Step(e);
  return WordsOf(reg.State());
}

TEST(Expo, GeneratorPowersOfTwo) {
  for (TGeneratorSize gs : testing::AllGeneratorSizes) {
    const TTrinomial t = Trinomial(gs);
    const int w = ChunkWindowSize(t.N, ChunkUseGenerator);
    Words r(static_cast<std::size_t>(DataWords(t.N)));

    TExpo::ExponentiateGenerator(t.N, t.K, PowerOfTwo(t.N, t.K, 0).data(), r.data());
    EXPECT_EQ(r, Power(t.N, t.K, 1)) << t.N << ": E = 1 gives x";

    // E = 2^w: one table pass over x and no register step, so the result is table entry 1 exactly.
    TExpo::ExponentiateGenerator(t.N, t.K, PowerOfTwo(t.N, t.K, w).data(), r.data());
    EXPECT_EQ(r, Power(t.N, t.K, 1 << w)) << t.N;
    EXPECT_EQ(r, WordsOf(THyperSquareTable::Shared(t.N, t.K, w)->Entry(1))) << t.N;

    // r still holds x^(2^w) from the call above, so the 1 has to be written and cannot be left
    // over.
    Words zero(r.size(), 0u);
    TExpo::ExponentiateGenerator(t.N, t.K, zero.data(), r.data());
    EXPECT_EQ(r, Power(t.N, t.K, 0)) << t.N << ": E = 0 gives 1";
  }
}

TEST(Expo, GeneratorPowerOfASmallExponent) {
  // 5000 = 4096 + 512 + 256 + 128 + 8: several digits with register steps between the table passes.
  TBitArray e(607);
  // The window for 607 is 10 bits, so the low digit is 512 + 256 + 128 + 8 = 904 and the next is
  // 4, since 4 x 1024 = 4096. Exponent bit 3 goes to state bit 276, bit 12 to state bit 285.
  for (int j : {3, 7, 8, 9, 12}) e.SetBit((j + 273) % 607, true);
  Words r(19);
  TExpo::ExponentiateGenerator(607, 273, e.Words().data(), r.data());
  EXPECT_TRUE(DataBitsEqual(r.data(), Power(607, 273, 5000).data(), 607));
}

using ExponentiateFn = void (*)(int, int, const std::uint32_t*, const std::uint32_t*, std::uint32_t*);
// Both ways to raise a general base, behind one signature (n, k, exponent, base, result), so that
// the edge cases below run on each.
const std::pair<const char*, ExponentiateFn> kGeneralPaths[] = {{"polynomial", TExpo::Exponentiate},
                                                                {"register", TExpo::ExponentiateByRegister}};

TEST(Expo, ZeroExponentIsRefused) {
  for (auto [name, exponentiate] : kGeneralPaths) {
    Words zero(19, 0u), base = Power(607, 273, 1);
    // A recognisable fill: a path that wrote to R before it threw would change it.
    Words r(19, 0xA5A5A5A5u);
    zero.back() = 1u;  // a tail bit is no exponent bit
    ExpectError<EExponentiator>([&] { exponentiate(607, 273, zero.data(), base.data(), r.data()); },
                                "Zero Exponent");
    EXPECT_EQ(r, Words(19, 0xA5A5A5A5u)) << name << ": R untouched";
  }
}

TEST(Expo, PolynomialPathAgreesWithTheRegisterPath) {
  std::mt19937 rng(5);
  for (TGeneratorSize gs : testing::AllGeneratorSizes) {
    const TTrinomial t = Trinomial(gs);
    const Words e = RandomWords(rng, t.N), b = RandomWords(rng, t.N);
    Words fast(e.size()), reference(e.size());
    TExpo::Exponentiate(t.N, t.K, e.data(), b.data(), fast.data());
    TExpo::ExponentiateByRegister(t.N, t.K, e.data(), b.data(), reference.data());
    // The comparison stops at bit n; the tail bits are checked separately below, and for the
    // polynomial path alone.
    EXPECT_TRUE(DataBitsEqual(fast.data(), reference.data(), t.N)) << t.N;
    EXPECT_EQ(fast.back() & ~DataMask(t.N), 0u) << t.N << ": tail bits zero";
  }
}

// Public keys and ephemeral keys carry the tail bits into their IDs and onto the wire: the polynomial
// path of the generator power gives every word of the register path.
TEST(Expo, GeneratorPathsGiveTheSameWords) {
  std::mt19937 rng(6);
  for (TGeneratorSize gs : testing::AllGeneratorSizes) {
    const TTrinomial t = Trinomial(gs);
    const int w = ChunkWindowSize(t.N, ChunkUseGenerator);
    // Builds an exponent from the places of its one bits. For 607/273, place w + 3 = 13 lands on
    // state bit 286.
    const auto exponent = [&](std::initializer_list<int> bits) {
      Words e(static_cast<std::size_t>(DataWords(t.N)), 0u);
      for (int j : bits) testing::SetWordBit(e, (j + t.K) % t.N, true);
      return e;
    };
    std::vector<Words> exponents = {
        exponent({w}),                                                 // two digits, the last zero
        exponent({0, w}),                                              // the last digit 1
        exponent({w, w + 1, w + 2, w + 3}),                            // a digit of 15 above a zero digit
        exponent({t.N - 1}),                                           // the top bit alone
        Words(static_cast<std::size_t>(DataWords(t.N)), 0xFFFFFFFFu),  // every digit at its largest
    };
    for (int i = 0; i < 8; ++i) exponents.push_back(RandomWords(rng, t.N));
    for (const Words& e : exponents) {
      // The two buffers start with different fills, so a word that either path fails to write
      // shows up as a mismatch.
      Words fast(e.size(), 0x5A5A5A5Au), reference(e.size(), 0xA5A5A5A5u);
      TExpo::ExponentiateGenerator(t.N, t.K, e.data(), fast.data());
      TExpo::ExponentiateGeneratorByRegister(t.N, t.K, e.data(), reference.data());
      ASSERT_EQ(fast, reference) << t.N;
    }
  }
}

TEST(Expo, PowersOfXAgreeWithTheGeneratorPath) {
  std::mt19937 rng(1);
  for (TGeneratorSize gs : testing::AllGeneratorSizes) {
    const TTrinomial t = Trinomial(gs);
    // The base is x itself, passed as an ordinary element, so the general path has to arrive at
    // the generator's power without knowing the base is special.
    const Words e = RandomWords(rng, t.N), x = Power(t.N, t.K, 1);
    Words general(e.size()), generator(e.size());
    TExpo::Exponentiate(t.N, t.K, e.data(), x.data(), general.data());
    TExpo::ExponentiateGenerator(t.N, t.K, e.data(), generator.data());
    EXPECT_TRUE(DataBitsEqual(general.data(), generator.data(), t.N)) << t.N;
  }
}

TEST(Expo, SmallExponentsMatchRepeatedMultiplication) {
  std::mt19937 rng(2);
  const Words b = RandomWords(rng, 127);
  Words expected = b;
  for (int e = 1; e <= 40; ++e) {
    TBitArray exponent(127);
    // Seven bits are enough for exponents up to 40. For e = 5, places 0 and 2 are set, which are
    // state bits 97 and 99.
    for (int j = 0; j < 7; ++j) exponent.SetBit((j + 97) % 127, (e >> j) & 1);
    Words r(4);
    TExpo::Exponentiate(127, 97, exponent.Words().data(), b.data(), r.data());
    ASSERT_TRUE(DataBitsEqual(r.data(), expected.data(), 127)) << e;
    // expected holds b^e when it is compared and moves on to b^(e + 1) for the next round.
    expected = testing::ReferenceMultiply(expected, b, 127, 97);
  }
}

TEST(Expo, SharedSecretsAgree) {
  std::mt19937 rng(3);
  for (TGeneratorSize gs : {gs127_97, gs521_158, gs607_273, gs1279_418}) {
    const TTrinomial t = Trinomial(gs);
    const Words b = RandomWords(rng, t.N), e1 = RandomWords(rng, t.N), e2 = RandomWords(rng, t.N);
    Words b1(b.size()), b2(b.size()), b12(b.size()), b21(b.size());
    TExpo::Exponentiate(t.N, t.K, e1.data(), b.data(), b1.data());
    TExpo::Exponentiate(t.N, t.K, e2.data(), b.data(), b2.data());
    // Key agreement: (b^e1)^e2 here and (b^e2)^e1 below must both be b^(e1 x e2).
    TExpo::Exponentiate(t.N, t.K, e2.data(), b1.data(), b12.data());
    TExpo::Exponentiate(t.N, t.K, e1.data(), b2.data(), b21.data());
    EXPECT_TRUE(DataBitsEqual(b12.data(), b21.data(), t.N)) << t.N;
    // The two intermediate powers must differ, or the agreement above would also hold for a
    // function that ignores its exponent.
    EXPECT_FALSE(DataBitsEqual(b1.data(), b2.data(), t.N)) << t.N;
  }
}

TEST(Expo, ZeroBaseGivesZero) {
  std::mt19937 rng(4);
  const Words e = RandomWords(rng, 607);
  for (auto [name, exponentiate] : kGeneralPaths) {
    // r starts with all bits set, so the zero result has to be stored in every word, tail bit
    // included.
    Words zero(19, 0u), r(19, 0xFFFFFFFFu);
    exponentiate(607, 273, e.data(), zero.data(), r.data());
    EXPECT_EQ(r, zero) << name;
  }
}

TEST(Expo, ThreadsShareTheHyperSquareTables) {
  // Proxy threads make public keys and shared secrets at once; the first of them builds the table.
  std::mt19937 rng(6);
  const Words e = RandomWords(rng, 521);
  Words expected(e.size());
  // One result buffer per thread. The vector keeps its size from here on, so the references
  // captured by the threads stay valid; the exponent is shared but only read.
  std::vector<Words> results(4, Words(e.size()));
  std::vector<std::thread> threads;
  for (Words& r : results)
    threads.emplace_back([&e, &r] { TExpo::ExponentiateGenerator(521, 158, e.data(), r.data()); });
  for (std::thread& t : threads) t.join();
  // Computed after the join, so that this call cannot build the table ahead of the threads.
  TExpo::ExponentiateGenerator(521, 158, e.data(), expected.data());
  for (const Words& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace tesser
