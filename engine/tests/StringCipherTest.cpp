/*
 * Pins down the sealed text form by round trips: text is sealed with a pass phrase and 20
 * caller-supplied bytes, comes out as letters A to P, and opens again with the same pass phrase.
 * Passing the random bytes in makes the letters repeatable, so the cases can compare them
 * directly.
 */
#include <gtest/gtest.h>

#include "engine/StringCipher.h"
#include "engine/TextForms.h"

namespace tesser {
namespace {

const std::vector<std::uint8_t> kR1(20, 0x11), kR2(20, 0x22);

TEST(StringCipher, SealsToLettersAndOpens) {
  for (const std::string& text : {std::string(), std::string("x"), std::string("Administrator"), std::string(3000, 'q')}) {
    const std::string letters = EncryptString(text, "secret", false, kR1);
    // Each byte becomes two letters, and 20 bytes come on top of the text: "x" gives 2 x 21 = 42
    // letters, the empty string 40.
    EXPECT_EQ(letters.size(), 2 * (text.size() + 20));
    EXPECT_EQ(letters.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
    EXPECT_EQ(DecryptString(letters, "secret", false), text);
  }
}

TEST(StringCipher, SameRandomSameLettersOtherRandomOtherLetters) {
  const std::string a = EncryptString("hello", "pw", false, kR1);
  EXPECT_EQ(a, EncryptString("hello", "pw", false, kR1));
  const std::string b = EncryptString("hello", "pw", false, kR2);
  EXPECT_NE(a, b);
  EXPECT_EQ(DecryptString(b, "pw", false), "hello");
}

TEST(StringCipher, HashFlagUsesTheSha1HexOfThePassPhrase) {
  const std::string sealed = EncryptString("text", "pw", true, kR1);
  EXPECT_EQ(DecryptString(sealed, SHA1Hex("pw"), false), "text");
  EXPECT_EQ(DecryptString(EncryptString("text", SHA1Hex("pw"), false, kR1), "pw", true), "text");
}

TEST(StringCipher, WrongPassPhraseAndShortInputsGiveTextNotErrors) {
  const std::string sealed = EncryptString("the text", "right", false, kR1);
  EXPECT_NE(DecryptString(sealed, "wrong", false), "the text");
  // 39 letters make only 19 whole bytes, one short of the 20 that even an empty text seals to.
  for (const std::string& bad : {std::string("ERROR"), std::string(), std::string(38, 'A'), std::string(39, 'A')})
    EXPECT_EQ(DecryptString(bad, "pw", false), "") << bad;
}

TEST(StringCipher, OpeningStopsAtTheFirstZeroByte) {
  // The explicit length 5 keeps the zero and "cd" in the text.
  const std::string sealed = EncryptString(std::string("ab\0cd", 5), "pw", false, kR1);
  EXPECT_EQ(DecryptString(sealed, "pw", false), "ab");
}

}  // namespace
}  // namespace tesser
