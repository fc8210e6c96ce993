/*
 * Checks the shift registers against ReferenceSteps, mostly by comparing whole state words, the
 * bits past the register's end included. Each step puts s[n-1] xor s[k-1] into s[0] and moves the
 * other bits one place up, and s[n-1] is the next output bit. SetBit counts positions from 1,
 * State().GetBit from 0. The stutter register adds one step before a checked batch when s[10] and
 * s[17] are both zero; its plain Step does not.
 */
#include <gtest/gtest.h>

#include "crypto/ShiftReg.h"
#include "crypto/StutGen.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace tesser {
namespace {

using testing::ExpectError;
using testing::RandomWords;
using testing::ReferenceSteps;
using testing::WordBit;
using testing::Words;
using testing::WordsOf;

// Every trinomial of the system, plus short registers whose windows begin before bit 0 and a tap
// narrower than a word.
std::vector<TTrinomial> Registers() {
  std::vector<TTrinomial> all;
  for (TGeneratorSize gs : testing::AllGeneratorSizes) all.push_back(Trinomial(gs));
  all.push_back({2, 1});
  all.push_back({31, 3});
  all.push_back({40, 20});
  return all;
}

TEST(ShiftReg, StepsMatchTheSingleStepRule) {
  std::mt19937 rng(1);
  for (const TTrinomial t : Registers()) {
    TShiftReg reg(t.N, t.K);
    // The counts lie on both sides of one word; 45 needs a partial batch and a word, and 1000
    // makes 8 steps and 31 words.
    for (int count : {1, 31, 32, 33, 45, 1000}) {
      SCOPED_TRACE(::testing::Message() << t.N << "/" << t.K << " count " << count);
      Words expected = RandomWords(rng, t.N);  // random tail bits too
      reg.LoadWords(expected.data());
      reg.Step(count);
      ReferenceSteps(expected, t.N, t.K, count);
      ASSERT_EQ(WordsOf(reg.State()), expected);

      // The same count in random batches of StepBits.
      Words batched = RandomWords(rng, t.N);
      reg.LoadWords(batched.data());
      for (int left = count; left > 0;) {
        // Gives 1 to StepWidth() steps, cut to what is left. A wider batch would need feedback
        // bits that do not exist yet.
        const int a = std::min(left, static_cast<int>(rng() % reg.StepWidth()) + 1);
        reg.StepBits(a);
        ReferenceSteps(batched, t.N, t.K, a);
        left -= a;
      }
      ASSERT_EQ(WordsOf(reg.State()), batched);
    }
    // A tap narrower than 32 cannot supply a full word of feedback at once, so StepWord is tried
    // only at full width.
    if (reg.StepWidth() == 32) {
      Words words = RandomWords(rng, t.N);
      reg.LoadWords(words.data());
      reg.StepWord();
      ReferenceSteps(words, t.N, t.K, 32);
      EXPECT_EQ(WordsOf(reg.State()), words) << t.N;
    }
  }
}

TEST(ShiftReg, OneBitTravelsToTheTap) {
  TShiftReg reg(127, 97);
  reg.Clear();
  reg.SetBit(1, true);  // s[0]
  // No feedback arises during these 96 steps, because the single bit arrives at the tap position
  // s[96] only with the last of them.
  reg.Step(96);
  for (int i = 0; i < 127; ++i) ASSERT_EQ(reg.State().GetBit(i), i == 96) << i;
  reg.Step(1);  // s[126] xor s[96] = 1
  for (int i = 0; i < 127; ++i) ASSERT_EQ(reg.State().GetBit(i), i == 0 || i == 97) << i;
}

TEST(ShiftReg, StepIsStepBitsThenStepWord) {
  std::mt19937 rng(2);
  const Words start = RandomWords(rng, 607);
  TShiftReg a(607, 273), b(607, 273);
  a.LoadWords(start.data());
  b.LoadWords(start.data());
  a.Step(45);
  b.StepBits(13);
  b.StepWord();
  EXPECT_EQ(WordsOf(a.State()), WordsOf(b.State()));
}

TEST(ShiftReg, OutputWordHoldsTheNextBitsLowestFirst) {
  TShiftReg reg(127, 97);
  reg.Clear();
  reg.SetBit(127, true);  // s[n-1]
  EXPECT_EQ(reg.GetBits(8) & 0xFFu, 0x01u);
  reg.Clear();
  // s[119] leaves as the eighth bit, so it lands in bit 7 of the byte, which is 0x80.
  reg.SetBit(120, true);  // s[n-8]
  EXPECT_EQ(reg.GetByte(), 0x80);

  // GetBits (a) returns the bits that a single steps move past position n - 1, in order.
  std::mt19937 rng(3);
  Words words = RandomWords(rng, 521);
  TShiftReg big(521, 158);
  big.LoadWords(words.data());
  const std::uint32_t bits = big.GetBits(20);
  for (int j = 0; j < 20; ++j) {
    // Position 520 is n - 1, read before the reference steps, so bit j of the draw is the bit that
    // step j + 1 pushes out.
    EXPECT_EQ((bits >> j) & 1u, WordBit(words, 520)) << j;
    ReferenceSteps(words, 521, 158, 1);
  }
  EXPECT_EQ(WordsOf(big.State()), words);
}

TEST(ShiftReg, CreateChecksLengthAndMidTap) {
  ExpectError<EShiftRegNoCreate>([] { TShiftReg(87, 87); }, "Shift register mid-tap invalid: 87");
  // Both arguments are invalid here, and the message shows that the length is checked first.
  ExpectError<EShiftRegNoCreate>([] { TShiftReg(1, 1); }, "Shift register length invalid: 1");
  ExpectError<EShiftRegNoCreate>([] { TShiftReg(87, 0); }, "Shift register mid-tap invalid: 0");
  EXPECT_THROW(TStutterShiftReg(127, 127), EShiftReg);

  const TShiftReg reg(127, 97);
  EXPECT_EQ(reg.Size(), 127);
  EXPECT_EQ(reg.StepWidth(), 32);
  EXPECT_EQ(TShiftReg(40, 20).StepWidth(), 20);
  for (std::uint32_t w : reg.State().Words()) EXPECT_EQ(w, 0u) << "a new register starts zeroed";
}

TEST(ShiftReg, CopyCarriesStateAndTail) {
  std::mt19937 rng(4);
  TShiftReg reg(89, 51);
  // 89 bits fill two words and 25 bits of a third, so 7 tail bits remain that the copy must carry
  // as well.
  reg.LoadWords(RandomWords(rng, 89).data());
  const TShiftReg copy(reg);
  EXPECT_EQ(copy.MidTap(), 51);
  EXPECT_EQ(WordsOf(copy.State()), WordsOf(reg.State()));
}

TEST(ShiftReg, PowersOfX) {
  TShiftReg reg(607, 273);
  // x^j sits at s[k + j] while that is below n: 1 at s[273], x at s[274], x^333 at s[606]. The
  // next step pushes that bit out and feeds it back, which leaves x^334 as s[0] alone.
  reg.SetToPower(607 - 273);
  for (int i = 0; i < 607; ++i) ASSERT_EQ(reg.State().GetBit(i), i == 0) << i;
  reg.SetToOne();
  EXPECT_TRUE(reg.State().GetBit(273));
  reg.SetToX();
  EXPECT_TRUE(reg.State().GetBit(274));
  // Stepping multiplies by x: x^(n-k-1) steps to x^(n-k).
  reg.SetToPower(607 - 273 - 1);
  reg.Step(1);
  for (int i = 0; i < 607; ++i) ASSERT_EQ(reg.State().GetBit(i), i == 0) << i;
}

TEST(ShiftReg, RotateIsCyclicInTheDataBits) {
  std::mt19937 rng(5);
  for (const TTrinomial t : Registers()) {
    const Words start = RandomWords(rng, t.N);
    TShiftReg reg(t.N, t.K);
    for (int a : {1, 30, 31, 32, 100, t.N - 1, t.N + 5}) {
      SCOPED_TRACE(::testing::Message() << t.N << " by " << a);
      reg.LoadWords(start.data());
      reg.Rotate(a);
      // Bit i comes from position i - a, wrapped; adding N lifts a negative C++ remainder back
      // into range. With N = 31 and a = 100, bit 0 comes from -7 + 31 = 24.
      for (int i = 0; i < t.N; ++i)
        ASSERT_EQ(reg.State().GetBit(i), WordBit(start, ((i - a) % t.N + t.N) % t.N)) << i;
    }
    reg.LoadWords(start.data());
    reg.Rotate(t.N);
    for (int i = 0; i < t.N; ++i) ASSERT_EQ(reg.State().GetBit(i), WordBit(start, i)) << t.N << " " << i;
  }
}

// ---- stutter register

// s[10] and s[17] are zero, every other bit of the first words set.
TStutterShiftReg StutteringRegister() {
  TStutterShiftReg reg(127, 97);
  // s[i] is bit 31 - i of the first word, so s[10] and s[17] are bits 21 and 14, the zeros of
  // 0xFFDFBFFF. The low bit of the last word is s[127], past the register's end.
  const Words words = {0xFFDFBFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu};
  reg.LoadWords(words.data());
  return reg;
}

TEST(StutterShiftReg, GetBitsOfItsOwnStuttersThePlainOneDoesNot) {
  TStutterShiftReg checked = StutteringRegister();
  TStutterShiftReg plain = StutteringRegister();
  int stutters = 0;
  checked.OnStutter = [&](TStutterShiftReg& sender) {
    ++stutters;
    EXPECT_EQ(&sender, &checked);
  };
  Words reference = WordsOf(checked.State());

  const std::uint32_t own = checked.GetBits(32);
  // One stutter step and then the 32 steps asked for.
  ReferenceSteps(reference, 127, 97, 33);
  EXPECT_EQ(WordsOf(checked.State()), reference);
  EXPECT_EQ(stutters, 1);

  // The qualified name bypasses the override, so no check runs although the state calls for a
  // stutter.
  const std::uint32_t inherited = plain.TShiftReg::GetBits(32);
  Words plain_reference = WordsOf(StutteringRegister().State());
  ReferenceSteps(plain_reference, 127, 97, 32);
  EXPECT_EQ(WordsOf(plain.State()), plain_reference);
  // The checked draw took its word after the stutter step: one bit later.
  EXPECT_EQ(own, (inherited >> 1) | (own & 0x80000000u));
}

TEST(StutterShiftReg, PlainStepNeverStutters) {
  TStutterShiftReg reg = StutteringRegister();
  int stutters = 0;
  reg.OnStutter = [&](TStutterShiftReg&) { ++stutters; };
  Words reference = WordsOf(reg.State());
  // The starting state meets the stutter condition, so a check before the first batch would show
  // in both the state and the count.
  reg.Step(45);
  ReferenceSteps(reference, 127, 97, 45);
  EXPECT_EQ(WordsOf(reg.State()), reference);
  EXPECT_EQ(stutters, 0);
}

TEST(StutterShiftReg, CheckedStepsStutterBeforeEachBatch) {
  std::mt19937 rng(6);
  for (int round = 0; round < 50; ++round) {
    TStutterShiftReg reg(521, 158);
    Words start = RandomWords(rng, 521);
    // Zero s[10] and s[17] now and then so that stutters happen.
    if (round % 2 == 0) start[0] &= ~TStutterShiftReg::StutterMask;
    reg.LoadWords(start.data());
    Words reference = WordsOf(reg.State());
    // Looks at the reference state as it stands just before the batch, since the condition can
    // also arise between batches. In even rounds the first batch takes 14 steps, because both bits
    // were cleared at the start.
    auto checked_batch = [&](int a) {
      if ((reference[0] & TStutterShiftReg::StutterMask) == 0) ReferenceSteps(reference, 521, 158, 1);
      ReferenceSteps(reference, 521, 158, a);
    };
    reg.StepChecked(77);  // 13, then two words
    checked_batch(13);
    checked_batch(32);
    checked_batch(32);
    ASSERT_EQ(WordsOf(reg.State()), reference) << round;
  }
}

}  // namespace
}  // namespace tesser
