/*
 * Checks table-based arithmetic in binary fields against slower routes to the same values: the
 * shared multiplier, repeated squaring and TExpo. It works up from single elements to a table that
 * raises an element to a power of two, then a table of repeated squares of one base, and finally
 * the exponentiator. Random elements have random tail bits, so SameElement compares data bits
 * only, while comparisons through WordsOf demand whole equal words. The stream and file forms of
 * the tables are tested along the way, including what a failed load leaves behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "crypto/DataBits.h"
#include "crypto/GFMult.h"
#include "crypto/GFPoly.h"
#include "crypto/OldExpo.h"
#include "crypto/OldGFMult.h"
#include "crypto/OldPT.h"
#include "crypto/OldPoly.h"
#include "crypto/OldTableFile.h"
#include "crypto/PTAccq.h"
#include "crypto/PTHsq.h"
#include "crypto/QORHeadr.h"
#include "crypto/expo.h"
#include "crypto/tests/CryptoTestUtil.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using oldgen::TGF2NExponentiator;
using oldgen::TGF2NPowerTable;
using oldgen::TXNTable;
using testing::AllGeneratorSizes;
using testing::ExpectError;
using testing::RandomWords;
using testing::Words;
using testing::WordsOf;

// Loads the words as they are, tail bits included.
TShiftReg RegisterWith(TTrinomial size, const Words& state) {
  TShiftReg reg(size.N, size.K);
  reg.LoadWords(state.data());
  return reg;
}

// a^(2^times) by the register multiplier, one squaring at a time.
Words Squared(TTrinomial size, Words a, int times) {
  TGF2NMultiplier multiplier(size.N, size.K);
  // The array is both factors and the destination, so each pass squares it in place; three passes
  // give the eighth power.
  for (int i = 0; i < times; ++i) multiplier.Multiply(a.data(), a.data(), a.data());
  return a;
}

// Ignores tail bits, which may differ between two routes to the same element.
bool SameElement(const Words& a, std::span<const std::uint32_t> b, int n) {
  return DataBitsEqual(a.data(), b.data(), n);
}

TEST(OldPowerTable, PolynomialFormOfAnElementAWordAtATime) {
  std::mt19937 rng(30);
  for (TGeneratorSize m : AllGeneratorSizes) {
    const TTrinomial size = Trinomial(m);
    const TGFPolyField field(size.N, size.K);
    for (int round = 0; round < 20; ++round) {
      const Words element = RandomWords(rng, size.N);  // tail bits set at random too
      ASSERT_EQ(oldgen::PolyOfElement(size.N, size.K, element.data()), field.FromElement(element.data()))
          << size.N;
    }
    TShiftReg reg(size.N, size.K);
    // The exponents are the two ends of the range and both sides of n - k; for 607 and 273 these
    // are 0, 1, 333, 334 and 606.
    for (int e : {0, 1, size.N - size.K - 1, size.N - size.K, size.N - 1}) {
      reg.SetToPower(e);
      EXPECT_EQ(oldgen::PolyOfElement(size.N, size.K, reg.State().Words().data()), field.PowerOfX(e)) << e;
    }
  }
}

TEST(OldPowerTable, MultiplierAgreesWithTheSharedOneAndGivesZeroForZero) {
  std::mt19937 rng(29);
  for (TGeneratorSize m : {gs89_51, gs607_273, gs2281_915}) {
    const TTrinomial size = Trinomial(m);
    SCOPED_TRACE(size.N);
    // Two classes share this name: the one under test is qualified with oldgen, and the plain name
    // below is the reference.
    oldgen::TGF2NMultiplier multiplier(size.N, size.K);
    oldgen::TBitArray a(size.N), b(size.N), zero(size.N);
    const Words wa = RandomWords(rng, size.N), wb = RandomWords(rng, size.N);
    std::copy(wa.begin(), wa.end(), a.Words().begin());
    std::copy(wb.begin(), wb.end(), b.Words().begin());
    Words expected(wa.size());
    TGF2NMultiplier shared(size.N, size.K);
    shared.Multiply(expected.data(), wa.data(), wb.data());
    EXPECT_TRUE(SameElement(expected, multiplier.Multiply(a, b).Words(), size.N));
    EXPECT_TRUE(DataBitsZero(multiplier.Multiply(a, zero).Words().data(), size.N));
    EXPECT_TRUE(DataBitsZero(multiplier.Multiply(zero, b).Words().data(), size.N));
    // Operands must have exactly n bits; one bit fewer is refused.
    EXPECT_THROW(multiplier.Multiply(a, oldgen::TBitArray(size.N - 1)), EBitArrayInvalidOperation);
  }
}

// ---- names

TEST(OldPowerTable, FileNamesOfEveryTable) {
  THyperSquareTable hyper(607, 10, 273);
  EXPECT_EQ(hyper.FileName(), "607H10");
  // 607 bits need 19 words.
  const Words base(19, 1u);
  TPowerTableAccQ powers(607, base.data(), 6, 273);
  // No name has been given to this table, so its file name is empty.
  EXPECT_EQ(powers.FileName(), "");

  TShiftReg reg607(607, 273), reg1279(1279, 418);
  TXNTable square(reg607);
  square.TableDirectory = "/tables";
  EXPECT_EQ(square.FileName(), "/tables/607x273x2.QOR");  // no step set: 2
  TXNTable square32(reg607);
  square32.SetStep(32);
  // The first step stays in force, as the file name with 32 shows. The directory may end in a
  // slash or not; the result has just one.
  square32.SetStep(64);  // set once
  square32.TableDirectory = "/tables/";
  EXPECT_EQ(square32.FileName(), "/tables/607x273x32.QOR");
  TXNTable square64(reg1279);
  square64.SetStep(64);
  EXPECT_EQ(square64.FileName(), "1279x418x64.QOR");

  TGF2NPowerTable generator(reg607);
  generator.TableDirectory = "/tables";
  generator.SetName("X28");
  EXPECT_EQ(generator.FileName(), "/tables/X28.PTL");
  generator.SetName("1a2b3c4d");
  EXPECT_EQ(generator.FileName(), "/tables/1a2b3c4d.PTL");
}

// ---- square-and-shift table

TEST(OldPowerTable, SquareTableUsesStepTwoUnlessSetAndRaisesToItsStep) {
  std::mt19937 rng(31);
  for (TGeneratorSize m : {gs89_51, gs607_273, gs1279_418}) {
    const TTrinomial size = Trinomial(m);
    SCOPED_TRACE(size.N);
    // 0 means that SetStep is not called, which must give the same step of 2 as log step 1.
    for (int log_step : {0, 1, 5, 6}) {
      SCOPED_TRACE(log_step);
      TXNTable table(TShiftReg(size.N, size.K));
      if (log_step > 0) table.SetStep(1 << log_step);
      table.Compute();
      const int expected_log = log_step == 0 ? 1 : log_step;
      EXPECT_EQ(table.Step(), 1 << expected_log);
      EXPECT_TRUE(table.Valid());
      // Entry k is 1 and entry j is x^(((j - k) mod n) s).
      TShiftReg power(size.N, size.K);
      power.SetToOne();
      EXPECT_EQ(WordsOf(table.Entry(size.K)), WordsOf(power.State()));
      // Stepping a register multiplies by x, so three times the step leads to x^(3s), which sits
      // three entries after entry k, counted modulo n.
      power.Step(table.Step() * 3);
      EXPECT_EQ(WordsOf(table.Entry((size.K + 3) % size.N)), WordsOf(power.State()));

      const Words source = RandomWords(rng, size.N);
      TShiftReg in = RegisterWith(size, source), out(size.N, size.K);
      table.Apply(out, in);
      // Applying the table with step s raises an element to the power s: step 32 equals five
      // squarings.
      EXPECT_TRUE(SameElement(Squared(size, source, expected_log), out.State().Words(), size.N));
      // Source and destination are the same register, so Apply may not overwrite bits that it
      // still has to read.
      table.Apply(in, in);  // in place
      EXPECT_EQ(WordsOf(in.State()), WordsOf(out.State()));
    }
  }
}

TEST(OldPowerTable, SquareTableCheckCatchesOtherStepsAndFlippedBits) {
  const TTrinomial size = Trinomial(gs127_97);
  TXNTable table(TShiftReg(size.N, size.K));
  table.SetStep(32);
  table.Compute();
  ASSERT_TRUE(table.Valid());
  MemoryStream stream;
  table.SaveToStream(stream);
  const std::vector<std::uint8_t> saved = stream.Bytes();

  TXNTable other(TShiftReg(size.N, size.K));
  other.SetStep(16);
  other.Compute();
  MemoryStream other_stream;
  other.SaveToStream(other_stream);
  TXNTable read_other(TShiftReg(size.N, size.K));
  read_other.SetStep(32);
  MemoryStream other_in(other_stream.Bytes());
  // Loading succeeds because the layout is right; the wrong step only shows when Valid examines
  // the entries.
  read_other.LoadFromStream(other_in);
  EXPECT_FALSE(read_other.Valid());

  // One flipped data bit anywhere: in entry k, entry k + 1 or any other.
  const std::size_t entry_bytes = 4 + 4 * 4;
  for (int entry : {size.K, size.K + 1, 0, 50, size.N - 1}) {
    for (int bit : {0, 77, 126}) {
      std::vector<std::uint8_t> bytes = saved;
      // Skips the 28-byte header, the earlier entries and this entry's bit count. Bit 77 lies in
      // word 2 as its bit 13 from the top; with words stored low byte first that is byte 2 of the
      // word, mask 0x04.
      const std::size_t word = 28 + entry_bytes * static_cast<std::size_t>(entry) + 4 + 4 * (bit / 32);
      bytes[word + static_cast<std::size_t>(3 - (bit % 32) / 8)] ^=
          static_cast<std::uint8_t>(0x80 >> (bit % 8));
      TXNTable read(TShiftReg(size.N, size.K));
      read.SetStep(32);
      MemoryStream in(bytes);
      read.LoadFromStream(in);
      EXPECT_FALSE(read.Valid()) << entry << " " << bit;
    }
  }
}

// ---- base tables

TEST(OldPowerTable, BaseTableHoldsTheBasesPowersOfTwoToTheWindow) {
  std::mt19937 rng(32);
  for (TGeneratorSize m : {gs89_51, gs607_273, gs1279_418}) {
    const TTrinomial size = Trinomial(m);
    SCOPED_TRACE(size.N);
    const Words base = RandomWords(rng, size.N);
    TGF2NPowerTable table(RegisterWith(size, base));
    const int w = size.N >= 608 ? 6 : 5;
    EXPECT_EQ(table.Window(), w);
    // The division rounds up so that the last, shorter window has an entry too: 607 bits with
    // window 5 need 122 entries.
    EXPECT_EQ(table.EntryCount(), (size.N + w - 1) / w);
    table.Compute();
    EXPECT_TRUE(table.Ready());
    EXPECT_TRUE(table.BuiltSquareTable());
    EXPECT_EQ(WordsOf(table.Entry(0)), base);
    Words expected = base;
    // Entries are addressed by exponent bit, not by running number: Entry(b) holds the base raised
    // to 2^b, for b = 0, w, 2w and so on. Each is w squarings after the one before.
    for (int b = w; b < size.N; b += w) {
      expected = Squared(size, expected, w);
      ASSERT_TRUE(SameElement(expected, table.Entry(b).Words(), size.N)) << b;
    }
    const TShiftReg reg = RegisterWith(size, base);
    EXPECT_TRUE(table.Matches(reg.State()));
    Words other = base;
    // This flips bit 15, a data bit, so the table must no longer match.
    other[0] ^= 0x00010000u;
    EXPECT_FALSE(table.Matches(RegisterWith(size, other).State()));
  }
}

// Bytes of a stored table: the 28-byte header, then each entry's bit count and words.
std::size_t StoredSize(int n, int entries) {
  // With 607 bits an entry has 19 words and takes 80 bytes, so 122 entries and the header come to
  // 9788 bytes.
  return 28 + static_cast<std::size_t>(entries) * (4 + 4 * static_cast<std::size_t>((n - 1) / 32 + 1));
}

TEST(OldPowerTable, StreamFormAndItsRefusals) {
  const TTrinomial size = Trinomial(gs607_273);
  std::mt19937 rng(33);
  const Words base = RandomWords(rng, size.N);
  TGF2NPowerTable table(RegisterWith(size, base));
  table.Compute();
  MemoryStream stream;
  table.SaveToStream(stream);
  EXPECT_TRUE(table.Saved());
  const std::vector<std::uint8_t> saved = stream.Bytes();
  ASSERT_EQ(saved.size(), StoredSize(607, 122));
  MemoryStream header_in(saved);
  TQORPowerTableHeader header;
  header.LoadFromStream(header_in);
  EXPECT_EQ(header.TableSize, 122);

  {
    // This table is created with a zero register, so all its contents, the base included, come
    // from the stream.
    TGF2NPowerTable read(TShiftReg(size.N, size.K));
    MemoryStream in(saved);
    read.LoadFromStream(in);
    EXPECT_TRUE(read.Ready());
    for (int b = 0; b < size.N; b += 5) ASSERT_EQ(WordsOf(read.Entry(b)), WordsOf(table.Entry(b))) << b;
  }

  auto with_count = [&](std::int32_t count) {
    std::vector<std::uint8_t> bytes = saved;
    // The entry count sits in the last four bytes of the header, low byte first.
    for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    return bytes;
  };
  auto with_bit_count = [&](std::int32_t bits) {
    std::vector<std::uint8_t> bytes = saved;
    // With window 5, exponent bit 35 belongs to the eighth entry, so seven entries of 80 bytes are
    // skipped.
    const std::size_t at = 28 + 80 * 7;  // entry 35's bit count
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return bytes;
  };
  // The entry count is one too low, one too high or negative; a bit count is one too low or huge;
  // and the data ends one byte early, after the header, inside the header or at once.
  const std::vector<std::uint8_t> bad[] = {
      with_count(121),
      with_count(123),
      with_count(-1),
      with_bit_count(606),
      with_bit_count(0x7FFFFFFF),
      std::vector<std::uint8_t>(saved.begin(), saved.end() - 1),
      std::vector<std::uint8_t>(saved.begin(), saved.begin() + 28),
      std::vector<std::uint8_t>(saved.begin(), saved.begin() + 20),
      {},
  };
  for (const auto& bytes : bad) {
    SCOPED_TRACE(bytes.size());
    TGF2NPowerTable read(RegisterWith(size, base));
    MemoryStream in(bytes);
    ExpectError<EPowerTableStreamLoadFailure>([&] { read.LoadFromStream(in); },
                                              "Error loading power table from stream.");
    EXPECT_FALSE(read.Ready());
    // A failed load keeps the base the table was made with and leaves the next entry zero, so no
    // half-read data stays in use.
    EXPECT_EQ(WordsOf(read.Entry(0)), base);
    EXPECT_EQ(WordsOf(read.Entry(5)), Words(19, 0u));
  }
}

TEST(OldPowerTable, TableFilesAreWrittenWholeAndReadBack) {
  testing::TempDir dir;
  const TTrinomial size = Trinomial(gs127_97);
  std::mt19937 rng(34);
  TGF2NPowerTable table(RegisterWith(size, RandomWords(rng, size.N)));
  table.Compute();
  const std::string path = dir / "abc.PTL";
  oldgen::WriteTableFile(path, table);
  oldgen::WriteTableFile(path, table);  // over an existing file
  // 127 bits with window 5 need 26 entries of 20 bytes, which makes 548 bytes with the header.
  // Writing twice must not append.
  EXPECT_EQ(std::filesystem::file_size(path), StoredSize(127, 26));
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);  // no temporary copy left

  TGF2NPowerTable read(TShiftReg(size.N, size.K));
  oldgen::ReadTableFile(path, read);
  // 25 is a multiple of the window, so this reads the sixth entry.
  EXPECT_EQ(WordsOf(read.Entry(25)), WordsOf(table.Entry(25)));

  EXPECT_THROW(oldgen::ReadTableFile(dir / "missing.PTL", read), EFOpenError);
  // A folder that is a file: the temporary copy cannot be made.
  std::ofstream(dir / "file") << "x";
  EXPECT_THROW(oldgen::WriteTableFile(dir / "file" + "/abc.PTL", table), EFOpenError);
}

// ---- exponentiation

TEST(OldExponentiator, DigitBucketPowerEqualsTExpoForEverySize) {
  std::mt19937 rng(35);
  for (TGeneratorSize m : AllGeneratorSizes) {
    const TTrinomial size = Trinomial(m);
    SCOPED_TRACE(size.N);
    // One exponentiator serves both bases and all exponents of a size, so anything kept from an
    // earlier base would spoil a later result.
    TGF2NExponentiator power;
    for (int round = 0; round < 2; ++round) {
      const Words base = RandomWords(rng, size.N);
      const TShiftReg reg = RegisterWith(size, base);
      power.SetBase(&reg);
      for (int e = 0; e < 3; ++e) {
        const Words exponent = RandomWords(rng, size.N);
        TBitArray exponent_bits(size.N);
        exponent_bits.LoadWords(exponent.data());
        power.SetExponent(exponent_bits);
        power.Exponentiate();
        Words expected(exponent.size());
        TExpo::Exponentiate(size.N, size.K, exponent.data(), base.data(), expected.data());
        ASSERT_TRUE(SameElement(expected, power.Result()->Words(), size.N));
      }
    }
    // Exponent 1 gives the base, exponent 0 gives 1.
    const Words base = RandomWords(rng, size.N);
    const TShiftReg reg = RegisterWith(size, base);
    power.SetBase(&reg);
    TBitArray exponent(size.N);
    power.SetExponent(exponent);
    power.Exponentiate();
    TShiftReg one(size.N, size.K);
    one.SetToOne();
    // Whole words are compared, so the tail bits of this result must be zero as well.
    EXPECT_EQ(WordsOf(*power.Result()), WordsOf(one.State()));
    // Exponent bits are numbered like element bits, where bit k stands for the zeroth power;
    // setting it alone therefore means exponent 1.
    exponent.SetBit(size.K, true);
    power.SetExponent(exponent);
    power.Exponentiate();
    EXPECT_TRUE(SameElement(base, power.Result()->Words(), size.N));
  }
}

TEST(OldExponentiator, SetBaseFromAnElementOfAGeneratorSize) {
  std::mt19937 rng(36);
  const TTrinomial size = Trinomial(gs521_158);
  const Words base = RandomWords(rng, size.N), exponent = RandomWords(rng, size.N);
  TBitArray element(size.N), exponent_bits(size.N);
  element.LoadWords(base.data());
  exponent_bits.LoadWords(exponent.data());
  TGF2NExponentiator power;
  power.SetBaseFrom(element);
  ASSERT_NE(power.GetBase(), nullptr);
  // A bare bit array carries no middle tap, so it is derived from the length: 521 bits imply 158.
  EXPECT_EQ(power.GetBase()->MidTap(), 158);
  power.SetExponent(exponent_bits);
  power.Exponentiate();
  Words expected(base.size());
  TExpo::Exponentiate(size.N, size.K, exponent.data(), base.data(), expected.data());
  EXPECT_TRUE(SameElement(expected, power.Result()->Words(), size.N));
  // No generator size has 100 bits, so there is no tap to choose and the call throws.
  EXPECT_THROW(power.SetBaseFrom(TBitArray(100)), EExponentiator);
}

}  // namespace
}  // namespace tesser
