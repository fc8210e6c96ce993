/*
 * Builds password verifiers and opens them again with the digest of a password to see which secret
 * comes out. With given samples and extra bytes the secret is fixed and can be compared with a
 * known digest; without them each verifier gets a new one. The fixture seeds its engine before
 * each test.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/PasswordVerifier.h"
#include "engine/TextForms.h"
#include "engine/UsersFile.h"
#include "setup/MakePasswordVerifier.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

class PasswordVerifiers : public ::testing::Test {
 protected:
  void SetUp() override { engine.SetSeed(std::vector<std::uint8_t>(40, 0x17)); }

  static std::string Opened(const std::string& verifier, std::string_view password) {
    // The starting text lets a failed opening be told apart from one that yields an empty secret.
    std::string secret = "untouched";
    EXPECT_TRUE(OpenVerifier(verifier, SHA1Hex(password), secret)) << password;
    return secret;
  }

  TTesserCrypto engine;
};

TEST_F(PasswordVerifiers, TheSecretIsTheDigestOfTheSampleHexAndTheExtraBytes) {
  std::vector<std::uint8_t> samples(101);
  // The byte counter wraps: 0xA0 plus 99 is 259, stored as 0x03 in the last element.
  std::iota(samples.begin() + 1, samples.end(), std::uint8_t{0xA0});
  const std::vector<std::uint8_t> extra(32, 0xC3);
  // SHA-1 of "00A0A1...FF0001...03" (bytes 0 to 100: a zero, then the samples) followed by 32 x "C3",
  // worked out apart from this code.
  const std::string secret = MakeDatabaseSecret(samples, 100, extra);
  EXPECT_EQ(secret, "E62E4EB7795EABC73C12BB01F73D6F6DF9467004");

  const std::string verifier = MakePasswordVerifier(engine, samples, 100, extra, "pw");
  EXPECT_EQ(Opened(verifier, "pw"), secret);
  EXPECT_LE(verifier.size(), kVerifierCap);  // whole as the users file reads it back
  std::string other;
  EXPECT_FALSE(OpenVerifier(verifier, SHA1Hex(""), other));
}

TEST_F(PasswordVerifiers, FreshVerifiersCarryFreshSecretsAndAnEmptyPasswordIsThePlaceholder) {
  const std::string first = MakePasswordVerifier(engine, "");
  const std::string second = MakePasswordVerifier(engine, "");
  const std::string secret = Opened(first, kEmptyPassword);
  EXPECT_EQ(secret.size(), 40u);
  EXPECT_EQ(secret.find_first_not_of("0123456789ABCDEF"), std::string::npos) << secret;
  EXPECT_NE(Opened(second, kEmptyPassword), secret);
}

TEST_F(PasswordVerifiers, ASampleBufferShorterThanItsCountIsRefused) {
  // A count of 100 needs 101 bytes, since element 0 comes before the samples.
  const std::vector<std::uint8_t> samples(100);
  EXPECT_THROW(MakeDatabaseSecret(samples, 100, {}), ESetupError);
}

}  // namespace
}  // namespace tesser
