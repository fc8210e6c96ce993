/*
 * Pins down the bit array's layout, limits, error texts and stream form with fixed values. Bits
 * count from the most significant end of word 0, and the bits after the last valid one in the last
 * word, the tail, are kept by copies and streams. The CRC variant at the end counts from the other
 * end.
 */
#include <gtest/gtest.h>

#include "platform/testing/ExpectError.h"

#include <string>

#include "crypto/BitArray.h"

namespace tesser {
namespace {

using testing::ExpectError;

// A stream that takes nothing, as a full disk does.
class RefusingStream : public MemoryStream {
 public:
  // Reports zero bytes written without throwing, so the error expected below has to come from
  // SaveToStream noticing the short write.
  std::size_t Write(const void*, std::size_t) override { return 0; }
};

TEST(BitArray, AFailedSaveRaisesItsOwnError) {
  RefusingStream full;
  ExpectError<EBitArrayStreamSaveFailure>([&] { TBitArray(100).SaveToStream(full); },
                                          "Error saving BitArray to stream");
}

TEST(BitArray, SizeLimits) {
  // 8192 bits is the longest length accepted, and one more must throw.
  EXPECT_EQ(TBitArray(8192).WordCount(), 256);
  ExpectError<EBitArrayTooLong>([] { TBitArray a(8193); }, "Max. bit array length = 8192");
  ExpectError<EBitArrayZeroLength>([] { TBitArray a(0); }, "Attempt to create 0-length bit array");
  ExpectError<EBitArrayTooLong>([] { TCRCBitArray a(33); }, "Max. TCRCBitArray length = 32");
  // The whole tree hangs under the cryptosystem root.
  EXPECT_THROW(TBitArray(0), EQORCryptoSys);
}

TEST(BitArray, LayoutOf607Bits) {
  TBitArray a(607);
  EXPECT_EQ(a.WordCount(), 19);
  EXPECT_EQ(a.ByteCount(), 76);
  a.SetBit(600, true);
  a.SetBit(606, true);
  // Byte 75 covers bits 600 to 607: bit 600 is its 0x80 and bit 606 its 0x02.
  EXPECT_EQ(a.GetByte(75), 0x82);
  a.Words()[18] |= 1u;  // bit 607: a tail bit, visible in the last byte
  EXPECT_EQ(a.GetByte(75), 0x83);
  // Bit 607 exists in the last word, yet access by index ends at the array's length.
  ExpectError<EBitArrayInvalidIndex>([&] { a.GetBit(607); }, "Bit array index invalid: 607");
  ExpectError<EBitArrayInvalidIndex>([&] { a.SetBit(-1, true); }, "Bit array index invalid: -1");
  ExpectError<EBitArrayInvalidIndex>([&] { a.GetByte(76); }, "Bit array byte index invalid: 76");
}

TEST(BitArray, BitZeroIsMostSignificantBitOfWordZero) {
  TBitArray a(64);
  a.SetBit(0, true);
  a.SetBit(33, true);
  EXPECT_EQ(a.Words()[0], 0x80000000u);
  // Bit 33 is the second bit from the top of word 1.
  EXPECT_EQ(a.Words()[1], 0x40000000u);
  a.SetBit(0, false);
  EXPECT_EQ(a.Words()[0], 0u);
  EXPECT_TRUE(a.GetBit(33));
}

TEST(BitArray, IntegerView) {
  TBitArray a16(16);
  a16.SetAsInteger(5);
  // An array shorter than a word keeps its integer in the upper bits: 5 moves up by 32 - 16
  // places.
  EXPECT_EQ(a16.Words()[0], 0x00050000u);
  EXPECT_EQ(a16.GetAsInteger(), 5u);

  TBitArray a40(40);
  // The second word is filled beforehand to show that the integer view leaves it alone.
  a40.Words()[1] = 0xDEADBEEFu;
  a40.SetAsInteger(0x12345678u);
  EXPECT_EQ(a40.Words()[0], 0x12345678u);
  EXPECT_EQ(a40.Words()[1], 0xDEADBEEFu);
  EXPECT_EQ(a40.GetAsInteger(), 0x12345678u);
}

TEST(BitArray, SetByteAndStreamForm) {
  TBitArray a(64);
  a.SetByte(1, 0xA5);
  EXPECT_EQ(a.Words()[0], 0x00A50000u);
  EXPECT_EQ(a.GetByte(1), 0xA5);
  MemoryStream s;
  a.SaveToStream(s);
  const auto& b = s.Bytes();
  // Four bytes of bit length, then two words of four bytes.
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 4), (std::vector<std::uint8_t>{64, 0, 0, 0}));
  // Words are stored least significant byte first, so array byte 1 turns up as the third byte of
  // its word.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 4, b.begin() + 8), (std::vector<std::uint8_t>{0, 0, 0xA5, 0}));
}

TEST(BitArray, StreamRoundTripKeepsTailBitsAndRejectsOtherSizes) {
  TBitArray a(607);
  // The last word is an odd constant times 19, hence odd: its tail bit is set, and losing it would
  // fail the comparison.
  for (int w = 0; w < a.WordCount(); ++w) a.Words()[w] = 0x9E3779B9u * (w + 1);
  MemoryStream s;
  a.SaveToStream(s);
  s.SetPosition(0);
  TBitArray b(607);
  b.LoadFromStream(s);
  EXPECT_TRUE(std::equal(a.Words().begin(), a.Words().end(), b.Words().begin()));

  MemoryStream wrong;
  // 606 bits also take 19 words, so the stored length is what tells this stream from a fitting
  // one.
  TBitArray(606).SaveToStream(wrong);
  wrong.SetPosition(0);
  ExpectError<EBitArrayStreamLoadFailure>([&] { b.LoadFromStream(wrong); }, "Error loading BitArray from stream");

  MemoryStream truncated(std::vector<std::uint8_t>(s.Bytes().begin(), s.Bytes().end() - 1));
  ExpectError<EBitArrayStreamLoadFailure>([&] { b.LoadFromStream(truncated); },
                                          "Error loading BitArray from stream");
}

TEST(BitArray, AssignCopiesOnlyOwnWords) {
  TBitArray longer(96);
  for (auto& w : longer.Words()) w = 0xFFFFFFFFu;
  // 40 bits take two words, so the third source word is left out and 24 tail bits are filled.
  TBitArray shorter(40);
  shorter.Assign(longer);
  EXPECT_EQ(shorter.Words()[0], 0xFFFFFFFFu);
  EXPECT_EQ(shorter.Words()[1], 0xFFFFFFFFu);  // tail bits come along
  ExpectError<EBitArrayInvalidOperation>([&] { longer.Assign(shorter); }, "TBitArray.Assign: source too short ");
}

TEST(BitArray, XorAndBuffers) {
  TBitArray a(40), b(40), c(41);
  a.Words()[0] = 0xF0F0F0F0u;
  b.Words()[0] = 0xFF00FF00u;
  a.XorWith(b);
  EXPECT_EQ(a.Words()[0], 0x0FF00FF0u);
  // 40 and 41 bits both fill two words; the lengths are compared in bits.
  ExpectError<EBitArrayInvalidOperation>([&] { a.XorWith(c); }, "Attempt to XOR TBitArrays of different lengths");

  std::uint32_t first[2] = {1, 2}, second[2] = {3, 4};
  // An array built over a caller's buffer writes straight into it, and SetBuffer moves it to
  // another one.
  TBitArray over(64, first);
  EXPECT_FALSE(over.OwnsWords());
  over.SetBit(0, true);
  EXPECT_EQ(first[0], 0x80000001u);
  over.SetBuffer(second);
  EXPECT_EQ(over.Words()[1], 4u);
  a.SetBuffer(second);  // ignored by an owning array
  EXPECT_EQ(a.Words()[0], 0x0FF00FF0u);
  TBitArray copy(over);
  EXPECT_TRUE(copy.OwnsWords());
  // The copy has its own words, so this write must not reach the buffer.
  copy.SetBit(0, true);
  EXPECT_EQ(second[0], 3u);
}

TEST(CRCBitArray, AddressesBitsFromTheLeastSignificantEnd) {
  TCRCBitArray a(16);
  a.SetBitAt(1, true);
  EXPECT_EQ(a.GetAsInteger(), 1u);
  // Positions run from 1 at the least significant bit, so 16 is 0x8000, which joins the 1 already
  // set.
  a.SetBitAt(16, true);
  EXPECT_EQ(a.GetAsInteger(), 0x8001u);
  EXPECT_TRUE(a.Bit(16));
}

}  // namespace
}  // namespace tesser
