/*
 * Checks field multiplication, power tables, their stream form and the splitting of exponents into
 * digits. Expected products come from the slow reference multiplication or from stepping a
 * register, which multiplies by x. The later tests build on the layout fixed by the first one,
 * where the coefficient of x^j is state bit (j + k) mod n. Some comparisons cover just the n data
 * bits, others whole words. The table constructors take the window before the tap, while Make
 * takes the tap second; both are plain integers, so a swap would still compile.
 */
#include <gtest/gtest.h>

#include "crypto/DataBits.h"
#include "crypto/GFMult.h"
#include "crypto/PTAccq.h"
#include "crypto/PTHsq.h"
#include "crypto/chunk.h"
#include "crypto/tests/CryptoTestUtil.h"
#include "crypto/tests/FieldReference.h"

namespace tesser {
namespace {

using testing::ExpectError;
using testing::RandomWords;
using testing::Words;
using testing::WordsOf;

TEST(Field, RepresentationRotatedByTheMidTap) {
  TShiftReg reg(127, 97);
  // True when the given bit is the single one set among bits 0 to 126.
  auto only = [&](int bit) {
    for (int i = 0; i < 127; ++i)
      if (reg.State().GetBit(i) != (i == bit)) return false;
    return true;
  };
  reg.SetToOne();
  EXPECT_TRUE(only(97));
  reg.SetToX();
  EXPECT_TRUE(only(98));
  // 29 + 97 = 126 is the last state bit; x^30 wraps round to bit 0, and one more step moves the
  // bit on to 1.
  reg.SetToPower(29);
  EXPECT_TRUE(only(126));
  reg.SetToPower(30);
  EXPECT_TRUE(only(0));
  reg.Step(1);  // x^31
  EXPECT_TRUE(only(1));
}

TEST(Field, MultiplyMatchesPolynomialMultiplication) {
  std::mt19937 rng(1);
  for (TGeneratorSize gs : testing::AllGeneratorSizes) {
    const TTrinomial t = Trinomial(gs);
    TGF2NMultiplier multiplier(t.N, t.K);
    // The same multiplier is used for three products, so anything left over from one would spoil
    // the next.
    for (int round = 0; round < 3; ++round) {
      const Words a = RandomWords(rng, t.N), b = RandomWords(rng, t.N);
      Words r(a.size());
      multiplier.Multiply(r.data(), a.data(), b.data());
      const Words expected = testing::ReferenceMultiply(a, b, t.N, t.K);
      EXPECT_TRUE(DataBitsEqual(r.data(), expected.data(), t.N)) << t.N;
    }
  }
}

TEST(Field, MultiplyByOneXAndZero) {
  std::mt19937 rng(2);
  for (TGeneratorSize gs : {gs127_97, gs607_273, gs2281_915}) {
    const TTrinomial t = Trinomial(gs);
    TGF2NMultiplier multiplier(t.N, t.K);
    TShiftReg reg(t.N, t.K);
    const Words a = RandomWords(rng, t.N);
    Words r(a.size());

    reg.SetToOne();
    // The temporary from WordsOf lives until the end of the full expression, so its pointer is
    // valid for the whole call.
    multiplier.Multiply(r.data(), a.data(), WordsOf(reg.State()).data());
    EXPECT_EQ(r, a) << "times 1, tail bits included";

    reg.SetToX();
    multiplier.Multiply(r.data(), a.data(), WordsOf(reg.State()).data());
    reg.LoadWords(a.data());
    reg.Step(1);
    EXPECT_EQ(r, WordsOf(reg.State())) << "times x is one step";

    // Zero in bits 0..n-1, whatever the tail bits: the product is zero, not what R held before.
    Words zero(a.size(), 0u);
    zero.back() = ~DataMask(t.N);
    // r is filled with random words first, which shows whether Multiply really stores the zero
    // product.
    r = RandomWords(rng, t.N);
    multiplier.Multiply(r.data(), a.data(), zero.data());
    EXPECT_EQ(r, Words(a.size(), 0u));
  }
}

TEST(Field, MultiplyInPlace) {
  std::mt19937 rng(3);
  TGF2NMultiplier multiplier(521, 158);
  const Words a = RandomWords(rng, 521), b = RandomWords(rng, 521);
  Words expected(a.size());
  multiplier.Multiply(expected.data(), a.data(), b.data());
  // The result may overlay either factor: left is overwritten as the first operand, right as the
  // second, and both must match the product written to a separate buffer.
  Words left = a, right = b;
  multiplier.Multiply(left.data(), left.data(), b.data());
  multiplier.Multiply(right.data(), a.data(), right.data());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(right, expected);
}

TEST(Field, HyperSquareTableRaisesToTwoToTheW) {
  // w = 1 squares: x becomes x^2, x^(n-1) becomes x^(2n-2) reduced.
  const auto square = THyperSquareTable::Make(127, 97, 1);
  TShiftReg reg(127, 97);
  Words r(4);
  reg.SetToX();
  square->Apply(r.data(), WordsOf(reg.State()).data());
  reg.SetToPower(2);
  EXPECT_TRUE(DataBitsEqual(r.data(), WordsOf(reg.State()).data(), 127));

  // The square of x^126 is x^252, which needs reducing twice: first to x^155 + x^125, then x^155
  // to x^58 + x^28.
  reg.SetToPower(126);
  const Words top = WordsOf(reg.State());
  square->Apply(r.data(), top.data());
  const Words expected = testing::ReferenceMultiply(top, top, 127, 97);
  EXPECT_TRUE(DataBitsEqual(r.data(), expected.data(), 127));

  // With the table's w: w squarings by Multiply.
  std::mt19937 rng(4);
  for (TGeneratorSize gs : {gs89_51, gs607_273, gs1279_418}) {
    const TTrinomial t = Trinomial(gs);
    const int w = ChunkWindowSize(t.N, ChunkUseGeneralBase);
    const auto table = THyperSquareTable::Make(t.N, t.K, w);
    TGF2NMultiplier multiplier(t.N, t.K);
    const Words s = RandomWords(rng, t.N);
    Words squared = s;
    // Each round squares in place, so after w rounds the exponent is 2^w; for 607 the window is 6
    // and the result is s^64.
    for (int i = 0; i < w; ++i) multiplier.Multiply(squared.data(), squared.data(), squared.data());
    Words applied(s.size());
    table->Apply(applied.data(), s.data());
    EXPECT_TRUE(DataBitsEqual(applied.data(), squared.data(), t.N)) << t.N;
    Words in_place = s;
    table->Apply(in_place.data(), in_place.data());
    EXPECT_EQ(in_place, applied);
  }
}

TEST(Field, ZeroElementsGiveZero) {
  const auto table = THyperSquareTable::Make(89, 51, 5);
  // Three words hold 89 bits. d starts nonzero, so Apply has to overwrite it even though no table
  // entry contributes.
  Words zero(3, 0u), d = {1, 2, 3};
  table->Apply(d.data(), zero.data());
  EXPECT_EQ(d, zero);

  const TPowerTableAccQ powers(89, zero.data(), 4, 51);
  for (int j = 0; j < powers.EntryCount(); ++j) EXPECT_TRUE(DataBitsZero(powers.Entry(j).data(), 89)) << j;
}

TEST(Field, ExponentDigits) {
  struct Row {
    int n, general, generator;
  };
  for (const Row row : {Row{127, 4, 8}, Row{521, 6, 8}, Row{607, 6, 10}, Row{1279, 7, 11}, Row{2281, 7, 13},
                        Row{87, 5, 5}, Row{89, 5, 5}}) {
    EXPECT_EQ(ChunkWindowSize(row.n, ChunkUseGeneralBase), row.general) << row.n;
    EXPECT_EQ(ChunkWindowSize(row.n, ChunkUseGenerator), row.generator) << row.n;
  }
  // 607 bits in digits of 10 give 60 full digits and one of 7 bits, hence 61; a digit has 2^10 =
  // 1024 values.
  EXPECT_EQ(ChunkCount(607, ChunkUseGenerator), 61);
  EXPECT_EQ(ChunkValues(607, ChunkUseGenerator), 1024);

  // Exponent bit j is state bit (j + k) mod n.
  TBitArray e(607);
  // Place 0 is state bit 273, while place 600 wraps round to 266 and place 606 to 272. The places
  // chosen are the two ends of digit 0, the start of digit 1 and the two ends of the short last
  // digit.
  for (int j : {0, 9, 10, 600, 606}) e.SetBit((j + 273) % 607, true);
  const TChunkArray digits(607, e.Words().data(), ChunkUseGenerator, 273);
  EXPECT_EQ(digits.DigitCount(), 61);
  EXPECT_EQ(digits.Window(), 10);
  EXPECT_EQ(digits.DigitValues(), 1024);
  EXPECT_EQ(digits.Digit(0), 1 | 1 << 9);
  EXPECT_EQ(digits.Digit(1), 1);
  EXPECT_EQ(digits.Digit(60), 1 | 1 << 6);  // bits 600..606
  for (int i = 2; i < 60; ++i) EXPECT_EQ(digits.Digit(i), 0) << i;
}

TEST(PowerTable, SizesAndNames) {
  const THyperSquareTable big(2281, 13, 915);
  EXPECT_EQ(big.EntryCount(), 2281);
  EXPECT_EQ(big.EntryWords(), 72);
  // 2281 entries x 72 words x 4 bytes = 656,928 bytes. The size is known although nothing has been
  // computed yet.
  EXPECT_EQ(big.TableSize(), 656928);
  // The constructor only sets the sizes, so reading an entry throws. The power table below is
  // different: its constructor fills the entries at once.
  EXPECT_FALSE(big.Computed());
  EXPECT_THROW(big.Entry(0), EPowerTable);

  TShiftReg one(2281, 915);
  one.SetToOne();
  const TPowerTableAccQ powers(2281, one.State().Words().data(), 7, 915);
  EXPECT_EQ(powers.EntryCount(), 128);
  EXPECT_TRUE(powers.Computed());
  EXPECT_EQ(WordsOf(powers.Entry(127)), WordsOf(one.State())) << "1^128 = 1";
  EXPECT_EQ(powers.Name(), "");

  EXPECT_EQ(THyperSquareTable(607, 10, 273).Name(), "607H10");
}

TEST(PowerTable, EntriesArePowers) {
  std::mt19937 rng(5);
  const Words b = RandomWords(rng, 127);
  const auto powers = TPowerTableAccQ::Make(127, 97, b.data(), 4);
  Words expected = b;
  // Entry j is b^(j + 1), not b^j: a window of 4 gives 16 entries, from b to b^16.
  for (int j = 0; j < 16; ++j) {
    EXPECT_TRUE(DataBitsEqual(powers->Entry(j).data(), expected.data(), 127)) << j;
    expected = testing::ReferenceMultiply(expected, b, 127, 97);
  }

  // Entry i of the hyper-square table is x^(i x 2^w): exactly the register stepped 2^w per entry.
  const auto table = THyperSquareTable::Make(127, 97, 4);
  TShiftReg reg(127, 97);
  reg.SetToOne();
  for (int i = 0; i < 127; ++i, reg.Step(16)) ASSERT_EQ(WordsOf(table->Entry(i)), WordsOf(reg.State())) << i;
}

TEST(PowerTable, StreamForm) {
  const auto table = THyperSquareTable::Make(127, 97, 4);
  MemoryStream s;
  table->SaveToStream(s);
  // 28 bytes precede or surround the entries, which take 127 x 4 words x 4 bytes = 2,032, so the
  // stream has 2,060 bytes.
  ASSERT_EQ(s.Size(), 28 + 127 * 4 * 4);
  // Byte 24 starts the size of the entries, low byte first: 2,032 is stored as F0 07.
  EXPECT_EQ(s.Bytes()[24] | s.Bytes()[25] << 8, 127 * 16);

  THyperSquareTable loaded(127, 4, 97);
  // Back to the start, since loading reads from the current position.
  s.SetPosition(0);
  loaded.LoadFromStream(s);
  EXPECT_TRUE(loaded.Computed());
  EXPECT_TRUE(loaded.Loaded());
  for (int i = 0; i < 127; ++i) ASSERT_EQ(WordsOf(loaded.Entry(i)), WordsOf(table->Entry(i)));

  // Another size, a short stream: refused, and the loaded table stays as it was.
  auto bytes = s.Bytes();
  // Turns the low size byte F0 into F4, so the stream claims 2,036 bytes, which does not fit this
  // table.
  bytes[24] ^= 4;
  MemoryStream other_size(bytes);
  ExpectError<EPowerTableStreamLoadFailure>([&] { loaded.LoadFromStream(other_size); },
                                            "Error loading power table from stream.");
  bytes = s.Bytes();
  // Cuts off the last word of the last entry while the size field still states the full length.
  bytes.erase(bytes.end() - 4, bytes.end());
  MemoryStream short_stream(bytes);
  ExpectError<EPowerTableStreamLoadFailure>([&] { loaded.LoadFromStream(short_stream); },
                                            "Error loading power table from stream.");
  // Entry 126 is the one that was cut short, so a load that wrote straight into the table would
  // most likely be noticed here.
  EXPECT_EQ(WordsOf(loaded.Entry(126)), WordsOf(table->Entry(126)));

  // A table that was never computed has nothing to save, and saving it must throw.
  THyperSquareTable empty(127, 4, 97);
  MemoryStream out;
  ExpectError<EPowerTableStreamSaveFailure>([&] { empty.SaveToStream(out); }, "Error saving power table.");
  loaded.ReleaseTable();
  EXPECT_FALSE(loaded.Computed());
}

}  // namespace
}  // namespace tesser
