/*
 * Checks a generator built from three shift registers, in which a bit from register 1 selects
 * whether register 3 (bit 1) or register 2 (bit 0) supplies the output. The usual method is to
 * copy a register before a draw, clock the copy directly and compare the result with what the
 * generator returns. Bit draws pass through a 32-bit buffer for each register, while byte and
 * double-word draws buffer only the selector. Because of those buffers the register states alone
 * do not fix the next output, so tests that compare sequences load a key first.
 */
#include <gtest/gtest.h>

#include <bit>

#include "crypto/MixGen.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace tesser {
namespace {

using testing::ExpectError;
using testing::RandomWords;
using testing::Words;
using testing::WordsOf;

const TGeneratorSizes kStrong{gs127_97, gs521_158, gs607_273};

TKey RandomKey(TGeneratorSizes sizes, std::uint32_t seed) {
  // The key depends only on the seed and the sizes, so equal arguments give equal keys.
  std::mt19937 rng(seed);
  TKey key(sizes);
  for (int i = 1; i <= key.SubkeyCount(); ++i)
    key.GetSubKey(i)->LoadWords(RandomWords(rng, key.GetSubKey(i)->BitCount()).data());
  return key;
}

// A mixed run of every kind of draw, as the combiner and the random generator make them.
std::vector<std::uint32_t> MixedDraws(TS3MixtureGenerator& gen, int rounds) {
  std::vector<std::uint32_t> out;
  for (int r = 0; r < rounds; ++r) {
    // Widths run from 1 to 32, so draws start at changing places in the buffers and often cross a
    // refill.
    out.push_back(gen.GetBits(r % 32 + 1));
    out.push_back(gen.GetByte());
    out.push_back(gen.GetBits(16));
    out.push_back(gen.GetDWord());
  }
  return out;
}

// A snapshot of the three bit buffers and their fill counts, with register 1 at index 0. The
// defaulted comparison covers every element.
struct Buffers {
  std::uint32_t bits[3];
  int left[3];
  friend bool operator==(const Buffers&, const Buffers&) = default;
};

Buffers BuffersOf(const TS3MixtureGenerator& gen) {
  return {{gen.BitBuffer(1), gen.BitBuffer(2), gen.BitBuffer(3)},
          {gen.BitsLeft(1), gen.BitsLeft(2), gen.BitsLeft(3)}};
}

TEST(MixGen, CreateOrdersRegistersLargestFirst) {
  TS3MixtureGenerator gen(3, {gs87_74, gs89_51, gs127_97});
  EXPECT_EQ(gen.Size(), 303);
  EXPECT_EQ(gen.RegisterCount(), 3);
  const int lengths[] = {127, 89, 87};
  const int taps[] = {97, 51, 74};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(gen.Register(i).Length(), lengths[i - 1]);
    EXPECT_EQ(gen.Register(i).MidTap(), taps[i - 1]);
    EXPECT_EQ(gen.ChunkSize(i), 32);
    EXPECT_EQ(gen.BitsLeft(i), 0);
  }
  // 607 + 521 + 127 = 1255.
  EXPECT_EQ(TMixtureGenerator::TotalSize(kStrong), 1255);
  EXPECT_FALSE(gen.GetBit(1));
}

TEST(MixGen, CreateNeedsExactlyThreeRegisters) {
  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type. The cases are a wrong count with three sizes, then a count of 3 with two sizes
  // and with four.
  for (auto make : {+[] {
                      TS3MixtureGenerator(2, {gs89_51, gs127_97, gs607_273});
                    },
                    +[] {
                      TS3MixtureGenerator(3, {gs89_51, gs607_273});
                    },
                    +[] {
                      TS3MixtureGenerator(3, {gs87_74, gs89_51, gs127_97, gs607_273});
                    }})
    ExpectError<ES3MixGenCreateBadCount>(make, "Exactly 3 subgenerators required.");
}

TEST(MixGen, SameKeySameSequence) {
  const TKey key = RandomKey(kStrong, 1);
  TS3MixtureGenerator a(3, kStrong), b(3, kStrong);
  a.LoadKey(key);
  b.LoadKey(key);
  const auto first = MixedDraws(a, 200);
  EXPECT_EQ(first, MixedDraws(b, 200));

  // Loading the key again starts the sequence over, whatever was buffered.
  a.LoadKey(key);
  EXPECT_EQ(MixedDraws(a, 200), first);
  // Another key gives another sequence.
  b.LoadKey(RandomKey(kStrong, 2));
  EXPECT_NE(MixedDraws(b, 200), first);
}

TEST(MixGen, ReseedMakesTheOutputDependOnSubkeyOneAlone) {
  const TKey key = RandomKey(kStrong, 3);
  TKey other = RandomKey(kStrong, 4);
  // The two keys now share subkey 1 and differ in the rest.
  other.SetSubKey(1, *key.GetSubKey(1));
  TS3MixtureGenerator a(3, kStrong), b(3, kStrong);
  a.LoadKey(key);
  b.LoadKey(other);
  EXPECT_NE(MixedDraws(a, 50), MixedDraws(b, 50));

  // The draws above moved all the registers, so both keys are loaded again before Reseed is tried.
  a.LoadKey(key);
  b.LoadKey(other);
  a.Reseed();
  b.Reseed();
  EXPECT_EQ(MixedDraws(a, 500), MixedDraws(b, 500));
}

TEST(MixGen, ReseedFillsRegistersTwoAndThreeFromRegisterOne) {
  const TKey key = RandomKey(kStrong, 5);
  TS3MixtureGenerator gen(3, kStrong);
  gen.LoadKey(key);
  gen.GetBits(20);  // something in the buffers
  const Buffers before = BuffersOf(gen);
  const Words first_state = WordsOf(gen.Register(1).State());
  // The copy is taken after the 20-bit draw and before Reseed, so it starts from the state that
  // Reseed will find.
  TStutterShiftReg source(gen.Register(1));

  gen.Reseed();
  // Reseed leaves register 1 and the buffers untouched, so bits buffered earlier still come out
  // first.
  EXPECT_EQ(WordsOf(gen.Register(1).State()), first_state);
  EXPECT_EQ(BuffersOf(gen), before);
  // Register 2 takes the next 521 bits leaving register 1 through its checked draw, register 3 the
  // following 127; bit 1 of both is then set.
  for (int r = 2; r <= 3; ++r) {
    const TStutterShiftReg& reg = gen.Register(r);
    for (int i = 1; i <= reg.Length(); ++i) {
      // A bit is drawn for i = 1 as well, although it is then overridden; skipping that draw would
      // shift all later bits by one.
      const bool drawn = source.GetBits(1) & 1u;
      ASSERT_EQ(reg.GetBit(i), i == 1 || drawn) << r << " " << i;
    }
  }
}

TEST(MixGen, FirstDrawFillsRegisterOnesBufferOnce) {
  TS3MixtureGenerator gen(3, kStrong);
  gen.LoadKey(RandomKey(kStrong, 6));
  TStutterShiftReg first(gen.Register(1));
  const std::uint32_t selectors = first.GetBits(32);

  gen.GetBits(8);
  EXPECT_EQ(gen.BitsLeft(1), 24);
  // Selectors are used from the low end, so eight draws shift the buffer right by eight.
  EXPECT_EQ(gen.BitBuffer(1), selectors >> 8);
  EXPECT_EQ(WordsOf(gen.Register(1).State()), WordsOf(first.State())) << "one refill of 32 bits";
  // Registers 2 and 3 were filled when their first bit was needed.
  const int from_three = std::popcount(selectors & 0xFFu);
  EXPECT_EQ(gen.BitsLeft(2), from_three == 8 ? 0 : 32 - (8 - from_three));
  EXPECT_EQ(gen.BitsLeft(3), from_three == 0 ? 0 : 32 - from_three);
}

TEST(MixGen, GetBitsPicksBufferedBitsBySelector) {
  TS3MixtureGenerator gen(3, kStrong);
  gen.LoadKey(RandomKey(kStrong, 7));
  TStutterShiftReg r1(gen.Register(1)), r2(gen.Register(2)), r3(gen.Register(3));
  const std::uint32_t sel = r1.GetBits(32), b2 = r2.GetBits(32), b3 = r3.GetBits(32);
  std::uint32_t expected = 0;
  int used2 = 0, used3 = 0;
  for (int t = 0; t < 32; ++t) {
    // Only the chosen register's counter advances, so the other keeps its next bit for a later
    // turn.
    const std::uint32_t bit = (sel >> t) & 1u ? (b3 >> used3++) & 1u : (b2 >> used2++) & 1u;
    expected |= bit << t;
  }
  EXPECT_EQ(gen.GetBits(32), expected);
}

TEST(MixGen, GetByteDrawsStraightFromTheChosenRegister) {
  TS3MixtureGenerator gen(3, kStrong);
  gen.LoadKey(RandomKey(kStrong, 8));
  gen.GetBits(8);  // register 1 holds 24 buffered selector bits
  for (int round = 0; round < 100; ++round) {
    const Buffers before = BuffersOf(gen);
    const std::uint32_t selector = gen.BitBuffer(1) & 1u;  // register 1's buffer is not empty here
    // The source is copied before the draw, so eight bits clocked from the copy are the byte to
    // expect.
    TStutterShiftReg expected_source(gen.Register(selector ? 3 : 2));
    const Words untouched = WordsOf(gen.Register(selector ? 2 : 3).State());

    const std::uint8_t byte = gen.GetByte();
    // The byte comes fresh from the register and skips any bits waiting in that register's own
    // buffer.
    EXPECT_EQ(byte, expected_source.GetBits(8) & 0xFFu);
    EXPECT_EQ(WordsOf(gen.Register(selector ? 3 : 2).State()), WordsOf(expected_source.State()));
    EXPECT_EQ(WordsOf(gen.Register(selector ? 2 : 3).State()), untouched);
    // Only the selector left a buffer.
    Buffers after = before;
    after.bits[0] >>= 1;
    after.left[0] -= 1;
    ASSERT_EQ(BuffersOf(gen), after) << round;
    // An empty buffer would not show the next selector in advance, and the prediction above
    // depends on seeing it. This draw refills 32 selectors and uses one, leaving 31 rounds before
    // the next refill.
    if (gen.BitsLeft(1) == 0) gen.GetBits(1);  // refill register 1's buffer for the next round
  }
}

TEST(MixGen, GetDWordDrawsThirtyTwoBits) {
  TS3MixtureGenerator gen(3, kStrong);
  gen.LoadKey(RandomKey(kStrong, 9));
  TStutterShiftReg r1(gen.Register(1)), r2(gen.Register(2)), r3(gen.Register(3));
  // The refill brings 32 selectors, but the whole double word needs only the first.
  const std::uint32_t selector = r1.GetBits(32) & 1u;
  EXPECT_EQ(gen.GetDWord(), (selector ? r3 : r2).GetBits(32));
}

TEST(MixGen, StepDiscardsMixtureBits) {
  const TKey key = RandomKey(kStrong, 10);
  TS3MixtureGenerator a(3, kStrong), b(3, kStrong);
  a.LoadKey(key);
  b.LoadKey(key);
  a.Step(45);
  // 32 + 13 makes the 45 bits that Step throws away.
  b.GetBits(32);
  b.GetBits(13);
  EXPECT_EQ(MixedDraws(a, 20), MixedDraws(b, 20));
}

TEST(MixGen, SaveKeyAndLoadKey) {
  TS3MixtureGenerator gen(3, kStrong);
  gen.LoadKey(RandomKey(kStrong, 11));
  gen.GetBits(32);
  TKey saved(kStrong);
  gen.SaveKey(saved);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(WordsOf(*saved.GetSubKey(i)), WordsOf(gen.Register(i).State()));

  TS3MixtureGenerator copy(3, kStrong);
  copy.LoadKey(saved);
  // A saved key holds register states but not buffered bits. The generator must load it too, or it
  // would first hand out what is left in its buffers.
  gen.LoadKey(saved);
  EXPECT_EQ(MixedDraws(gen, 20), MixedDraws(copy, 20));

  // A key of other sizes: a subkey too short for its register, or one that is missing.
  ExpectError<EBitArrayInvalidOperation>(
      [&] {
        // Subkey 2 of this key has 127 bits, too few for the 521-bit register.
        gen.LoadKey(TKey({gs89_51, gs127_97, gs607_273}));
      },
      "TBitArray.Assign: source too short ");
  ExpectError<EKeyIncompatibleAssignment>(
      [&] {
        // Both subkeys are long enough for registers 1 and 2, so the failure comes from the
        // missing third one.
        gen.LoadKey(TKey({gs607_273, gs1279_418}));
      },
      "Incompatible key assignment.");
}

}  // namespace
}  // namespace tesser
