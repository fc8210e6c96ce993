/*
 * Checks the conversions between bytes and text: two letters A to P for each byte, the same form
 * split over two strings, upper-case hex, and SHA-1 written as hex.
 */
#include <gtest/gtest.h>

#include "engine/TextForms.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LetterText, EncodesLowNibbleFirst) {
  // The low nibble 15 gives 'P' and comes first, the high nibble 2 gives 'C'.
  EXPECT_EQ(BytesToLetterText(Bytes{0x2F}), "PC");
  EXPECT_EQ(BytesToLetterText(Bytes{0x00, 0xFF, 0x10}), "AAPPAB");
  EXPECT_EQ(BytesToLetterText(Bytes{}), "");
}

TEST(LetterText, DecodesPairsAndIgnoresATrailingLetter) {
  struct Case {
    std::string letters;
    Bytes bytes;
  };
  // For "az" the sum is 32 + 16 x 57 = 944, which leaves 176 (0xB0) in a byte.
  for (const Case& c : {Case{"PC", {0x2F}}, Case{"PCX", {0x2F}}, Case{"", {}}, Case{"A", {}},
                        // unchecked letters: ('a' - 65) + 16 x ('z' - 65) modulo 256
                        Case{"az", {static_cast<std::uint8_t>((('a' - 65) + 16 * ('z' - 65)) & 0xFF)}},
                        Case{"\x01\x02", {static_cast<std::uint8_t>(((1 - 65) + 16 * (2 - 65)) & 0xFF)}}}) {
    EXPECT_EQ(LetterTextToBytes(c.letters), c.bytes) << c.letters;
  }
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(LetterTextToBytes(BytesToLetterText(all)), all);
}

TEST(LetterText, SplitLetterFormAppendsAndRefusesUnequalStrings) {
  MemoryStream s;
  s.WriteBuffer("X", 1);
  // The first string holds the low nibbles, the second the high ones: 'A' with 'P' gives 0xF0.
  LetterPairsToStream(s, "PA", "CP");
  EXPECT_EQ(s.Bytes(), (Bytes{'X', 0x2F, 0xF0}));
  EXPECT_THROW(LetterPairsToStream(s, "PAB", "CP"), ETextForm);
  // The refused call must not have appended anything.
  EXPECT_EQ(s.Size(), 3);
}

TEST(Hex, UpperCaseUpToTheLastIndex) {
  // The second argument is the index of the last byte written, not a count: 1 covers two bytes, -1
  // none.
  EXPECT_EQ(BytesToUpperHex(Bytes{0x00, 0xAB}, 1), "00AB");
  EXPECT_EQ(BytesToUpperHex(Bytes{0x00, 0xAB, 0x7F}, 0), "00");
  EXPECT_EQ(BytesToUpperHex(Bytes{0x00, 0xAB}, -1), "");
  EXPECT_EQ(BytesToUpperHex(Bytes{0x01, 0x9C}), "019C");
}

TEST(SHA1Hex, StandardVectors) {
  EXPECT_EQ(SHA1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(SHA1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(SHA1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  EXPECT_EQ(SHA1Hex(std::string(1000000, 'a')), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

}  // namespace
}  // namespace tesser
