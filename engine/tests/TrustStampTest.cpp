/*
 * Pins the trust stamp's byte layout and the code computed for it. Stamp() builds one in an empty
 * stream from a fixed digest, so the tests can compare whole strings or cut out single fields. The
 * 58 bytes are a 3-byte head, the sender at 3, the recipient at 11, the digest at 19, a zero at
 * 39, 14 code bytes at 40 and a 4-byte tail at 54. The code is compared with a SHA-1 taken
 * separately through OpenSSL.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <string>

#include "engine/TrustStamp.h"
#include "engine/tests/EngineTestBed.h"

namespace tesser {
namespace {

using Digest = std::array<std::uint8_t, 20>;

Digest SampleDigest() {
  Digest d{};
  // Twenty different bytes, 0xA0 to 0xB3, so a shifted or reordered digest would show.
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(0xA0 + i);
  return d;
}

// Takes the recipient before the sender, though the stamp holds the sender first.
std::string Stamp(std::string_view code, std::string_view recipient, std::string_view sender) {
  MemoryStream stream;
  AppendTrustStamp(stream, SampleDigest(), code, recipient, sender);
  return stream.ToString();
}

// SHA-1 through OpenSSL's one-shot digest, written as upper-case hex.
std::string OpenSSLSHA1Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr), 1);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

TEST(TrustStamp, FieldsStandAtTheirOffsets) {
  // Six characters more than the field takes: "EFGHIJ" must be missing from the stamp.
  const std::string code = "0123456789ABCDEFGHIJ";
  const std::string stamp = Stamp(code, "rcpt5678", "send1234");
  ASSERT_EQ(stamp.size(), TrustStampSize);
  const Digest digest = SampleDigest();
  // The explicit lengths keep the zeros in. The tail's literal is split because "\03" in one piece
  // would be read as a single octal escape.
  const std::string expected = std::string("T3\0", 3) + "send1234" + "rcpt5678" +
                               std::string(digest.begin(), digest.end()) + std::string(1, '\0') +
                               "0123456789ABCD" +
                               std::string(
                                   "\0"
                                   "3T\0",
                                   4);
  EXPECT_EQ(stamp, expected);
}

// The offsets hold whatever the input's length: IDs are cut or filled to 8 bytes, the code to 14.
// An ID also ends at its first zero, so "ab\0cd" leaves "ab" and six zeros.
TEST(TrustStamp, KeyIdsAndCodeAreCutOrZeroFilled) {
  const struct {
    const char* what;
    std::string recipient;
    std::string sender;
    std::string code;
    std::string recipient_field;
    std::string sender_field;
    std::string code_field;
  } cases[] = {
      {"no own key", "rcpt5678", "", "C", "rcpt5678", std::string(8, '\0'), "C" + std::string(13, '\0')},
      {"long IDs", "RECIPIENT-0123", "SENDER-0123", "", "RECIPIEN", "SENDER-0", std::string(14, '\0')},
      {"a zero ends an ID", std::string("ab\0cd", 5), "s1", "code", "ab" + std::string(6, '\0'),
       "s1" + std::string(6, '\0'), "code" + std::string(10, '\0')},
  };
  for (const auto& c : cases) {
    const std::string stamp = Stamp(c.code, c.recipient, c.sender);
    ASSERT_EQ(stamp.size(), TrustStampSize) << c.what;
    EXPECT_EQ(stamp.substr(3, 8), c.sender_field) << c.what;
    EXPECT_EQ(stamp.substr(11, 8), c.recipient_field) << c.what;
    EXPECT_EQ(stamp.substr(40, 14), c.code_field) << c.what;
    EXPECT_EQ(stamp.substr(54), std::string("\0"
                                            "3T\0",
                                            4))
        << c.what;
  }
}

TEST(TrustStamp, SameInputsGiveTheSameStampAtTheEndOfTheStream) {
  EXPECT_EQ(Stamp("CODE", "r", "s"), Stamp("CODE", "r", "s"));

  MemoryStream message(std::string_view("prepared message"));
  // Position 3 lies inside the text: the stamp must still go to the end and overwrite nothing.
  message.SetPosition(3);
  AppendTrustStamp(message, SampleDigest(), "CODE", "r", "s");
  EXPECT_EQ(message.Size(), 16 + static_cast<std::int64_t>(TrustStampSize));
  EXPECT_EQ(message.ToString(), "prepared message" + Stamp("CODE", "r", "s"));
}

TEST(TrustStamp, CodeIsTheSHA1HexOfRecipientSecretAndSender) {
  const std::string code = ComputeTrustCode(testing::kTestSecret, "send1234", "rcpt5678");
  EXPECT_EQ(code, OpenSSLSHA1Hex("rcpt5678" + testing::kTestSecret + "send1234"));
  EXPECT_EQ(code.size(), 40u);
  // The order of the IDs counts, so each direction between two keys has its own code.
  EXPECT_NE(ComputeTrustCode(testing::kTestSecret, "rcpt5678", "send1234"), code);
  EXPECT_EQ(ComputeTrustCode(testing::kTestSecret, "", "rcpt5678"),
            OpenSSLSHA1Hex("rcpt5678" + testing::kTestSecret));
}

}  // namespace
}  // namespace tesser
