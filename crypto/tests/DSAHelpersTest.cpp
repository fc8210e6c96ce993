/*
 * Tests DSA keys through their whole path: generation, writing to text and reading back, signing a
 * digest and verifying it, with a last check by the openssl command. The fixture makes two keys
 * once and the tests share them without changing them; tests that read key text do so into handles
 * of their own. Signatures travel as upper-case hex. Failure shows as an empty string, false or an
 * empty handle, so the tests look at results rather than exceptions.
 */
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/CommaText.h"
#include "crypto/DSAHelpers.h"
#include "crypto/tests/DSAPem.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using testing::Numbers;
using testing::WritePublicPem;

using Digest = std::array<std::uint8_t, 20>;

// Different start values give digests that differ in every byte. The 20 bytes match the 160-bit q
// of the keys.
Digest MakeDigest(std::uint8_t start) {
  Digest d{};
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(start + 13 * i);
  return d;
}

// Fixed bytes, well above the 20 that a seed needs to be used.
std::vector<std::uint8_t> Seed50() {
  std::vector<std::uint8_t> seed(50);
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(0x5A ^ (7 * i));
  return seed;
}

// Upper-case hex in whole bytes.
bool IsHexBytes(const std::string& s) {
  return !s.empty() && s.size() % 2 == 0 && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

class DSAHelpersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto seed = Seed50();
    // release() hands ownership from the handle to the raw static pointer, so TearDownTestSuite
    // has to free both keys through DSADeleter.
    key_ = GenerateDSAKey(512, seed).release();
    other_ = GenerateDSAKey(512, {}).release();
  }
  static void TearDownTestSuite() {
    DSADeleter()(key_);
    DSADeleter()(other_);
  }
  static DSA* key_;
  static DSA* other_;
  const Digest digest_ = MakeDigest(1);
};
DSA* DSAHelpersTest::key_ = nullptr;
DSA* DSAHelpersTest::other_ = nullptr;

TEST_F(DSAHelpersTest, GeneratedKeySignsAndVerifies) {
  ASSERT_NE(key_, nullptr);
  ASSERT_NE(other_, nullptr);
  const std::string signature = SignDigest(key_, digest_);
  ASSERT_FALSE(signature.empty());
  EXPECT_LE(signature.size(), MaxSignatureTextLength);
  EXPECT_TRUE(IsHexBytes(signature));
  EXPECT_TRUE(VerifyDigest(key_, digest_, signature));
}

TEST(DSAHelpers, GenerationFailureGivesAnEmptyHandle) {
  const auto seed = Seed50();
  // Each of these sizes must be refused with an empty handle, even though the seed is usable.
  for (const int bits : {0, 511, 20000}) EXPECT_FALSE(GenerateDSAKey(bits, seed)) << bits;
  // A seed shorter than 20 bytes is not used, but the key is still made.
  EXPECT_TRUE(GenerateDSAKey(512, std::span(seed).first(10)));
}

TEST_F(DSAHelpersTest, PublicTextReadIntoAFreshObjectVerifies) {
  const std::string text = DSAPublicKeyToText(key_);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("/DSA PUBLIC KEY,VR:", 0), 0u) << text;
  const auto numbers = Numbers(text);
  ASSERT_EQ(numbers.size(), 4u);
  for (const auto& n : numbers) EXPECT_TRUE(IsHexBytes(n)) << n;
  EXPECT_EQ(numbers[0].size(), 40u);  // q: 160 bits

  TDSAHandle pub = NewDSA();
  ASSERT_TRUE(DSAPublicKeyFromText(pub, text));
  // Writing the key again must give the identical text, so nothing is lost or reformatted on the
  // way through.
  EXPECT_EQ(DSAPublicKeyToText(pub.get()), text);
  EXPECT_TRUE(VerifyDigest(pub.get(), digest_, SignDigest(key_, digest_)));
  EXPECT_EQ(SignDigest(pub.get(), digest_), "");  // no private half
  EXPECT_EQ(DSAPrivateKeyToText(pub.get()), "");
}

TEST_F(DSAHelpersTest, PrivateTextReadBackIgnoresTheWordsAndSigns) {
  const std::string text = DSAPrivateKeyToText(key_);
  EXPECT_EQ(text.rfind("/DSA PRIVATE KEY,VR:", 0), 0u);
  EXPECT_EQ(Numbers(text).size(), 5u);
  // The private text holds five numbers to the public text's four, and the fourth is the same in
  // both.
  EXPECT_EQ(Numbers(text)[3], Numbers(DSAPublicKeyToText(key_))[3]);

  TDSAHandle priv = NewDSA();
  ASSERT_TRUE(DSAPrivateKeyFromText(priv, text));
  EXPECT_EQ(DSAPrivateKeyToText(priv.get()), text);
  // The signature comes from the reread key but is verified with the original, so the two must
  // belong together.
  EXPECT_TRUE(VerifyDigest(key_, digest_, SignDigest(priv.get(), digest_)));

  // A public text read over a private key leaves no private half behind.
  ASSERT_TRUE(DSAPublicKeyFromText(priv, DSAPublicKeyToText(other_)));
  EXPECT_EQ(SignDigest(priv.get(), digest_), "");
}

TEST_F(DSAHelpersTest, VerifyRejects) {
  const std::string good = SignDigest(key_, digest_);
  // Signatures must be upper case, unlike key texts, whose numbers are also read in lower case.
  std::string lower = good;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string non_hex = good;
  non_hex[10] = 'G';
  // Brings the text to 256 characters, one over the limit, with digits that are valid hex, so only
  // the length can count against them.
  std::string padded = good + std::string(256 - good.size(), '0');
  const struct {
    const char* what;
    DSA* key;
    Digest digest;
    std::string signature;
  } cases[] = {
      {"lower case", key_, digest_, lower},
      {"wrong digest", key_, MakeDigest(2), good},
      {"wrong key", other_, digest_, good},
      {"non-hex character", key_, digest_, non_hex},
      {"more than 255 characters", key_, digest_, padded},
      {"empty", key_, digest_, ""},
      {"cut short", key_, digest_, good.substr(0, good.size() - 2)},
      {"no key", nullptr, digest_, good},
  };
  for (const auto& c : cases) EXPECT_FALSE(VerifyDigest(c.key, c.digest, c.signature)) << c.what;
  // A final unpaired digit is ignored, so this still verifies.
  EXPECT_TRUE(VerifyDigest(key_, digest_, good + "F"));
}

TEST_F(DSAHelpersTest, EmptyOrIncompleteKeyNeitherSignsNorVerifies) {
  const std::string good = SignDigest(key_, digest_);
  TDSAHandle empty = NewDSA();
  EXPECT_EQ(SignDigest(empty.get(), digest_), "");
  EXPECT_FALSE(VerifyDigest(empty.get(), digest_, good));
  EXPECT_EQ(SignDigest(nullptr, digest_), "");
  EXPECT_EQ(DSAPublicKeyToText(empty.get()), "");
  EXPECT_EQ(DSAPublicKeyToText(nullptr), "");
  // Freeing also empties the handle, so it no longer refers to the released key.
  FreeDSA(empty);
  EXPECT_FALSE(empty);
}

TEST_F(DSAHelpersTest, BadKeyTextFailsAndLeavesTheObjectAsItWas) {
  // The first four numbers of the private text serve as a complete public key, from which the
  // broken texts are built.
  const auto n = Numbers(DSAPrivateKeyToText(key_));
  const std::string three = "/DSA PUBLIC KEY,VR:" + n[0] + ",VR:" + n[1] + ",VR:" + n[2];
  const std::string four = three + ",VR:" + n[3];
  const struct {
    const char* what;
    std::string text;
    bool private_key;
  } cases[] = {
      {"three items", three, false},
      {"four items for a private key", four, true},
      {"non-hex item", "/DSA PUBLIC KEY,VR:" + n[0] + ",VR:12G4,VR:" + n[2] + ",VR:" + n[3], false},
      {"empty item", "/DSA PUBLIC KEY,VR:,VR:" + n[1] + ",VR:" + n[2] + ",VR:" + n[3], false},
      {"signed number", "/DSA PUBLIC KEY,VR:-" + n[0] + ",VR:" + n[1] + ",VR:" + n[2] + ",VR:" + n[3], false},
      {"huge number", "/DSA PUBLIC KEY,VR:" + std::string(5000, 'F') + ",VR:1,VR:2,VR:3", false},
      {"empty text", "", false},
  };
  // The target starts with a valid key, so that a failed read which cleared or half replaced it
  // would show.
  TDSAHandle target = NewDSA();
  ASSERT_TRUE(DSAPublicKeyFromText(target, DSAPublicKeyToText(other_)));
  const DSA* before = target.get();
  const std::string text_before = DSAPublicKeyToText(target.get());
  for (const auto& c : cases) {
    const bool read =
        c.private_key ? DSAPrivateKeyFromText(target, c.text) : DSAPublicKeyFromText(target, c.text);
    EXPECT_FALSE(read) << c.what;
    // An equal pointer shows that the object was not replaced, and equal text shows that its
    // numbers were not touched.
    EXPECT_EQ(target.get(), before) << c.what;
    EXPECT_EQ(DSAPublicKeyToText(target.get()), text_before) << c.what;
  }
  // Lower-case numbers are still numbers.
  std::string lower = four;
  // Starts after the label, which keeps its capitals. The V and R before each number lie outside A
  // to F and stay as they are.
  for (std::size_t i = std::string("/DSA PUBLIC KEY").size(); i < lower.size(); ++i)
    if (lower[i] >= 'A' && lower[i] <= 'F') lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
  ASSERT_TRUE(DSAPublicKeyFromText(target, lower));
  EXPECT_EQ(DSAPublicKeyToText(target.get()), four);
}

TEST(DSAHelpers, HexConversions) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0A, 0xAB, 0xFF};
  EXPECT_EQ(BytesToHex(bytes), "000AABFF");
  EXPECT_EQ(HexToBytes("000AABFF"), bytes);
  // The unpaired last digit is dropped, leaving 0A.
  EXPECT_EQ(HexToBytes("0A1"), (std::vector<std::uint8_t>{0x0A}));
  // Empty text succeeds with no bytes, which is different from the empty result for bad text.
  EXPECT_EQ(HexToBytes(""), std::vector<std::uint8_t>{});
  for (const char* bad : {"0a", "0G", " 0A", "0A\n", "0A1g"}) EXPECT_FALSE(HexToBytes(bad)) << bad;
}

// The temporary stream is closed at the end of the statement, so the bytes are on file before
// another process opens it.
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(DSAHelpersTest, SignatureVerifiesWithTheOpensslCommand) {
  testing::TempDir dir;
  WritePublicPem(DSAPublicKeyToText(key_), dir / "pub.pem");
  // The command reads the signature as binary, so the hex text is decoded first. The check after
  // it must come before the result is dereferenced.
  const auto signature = HexToBytes(SignDigest(key_, digest_));
  ASSERT_TRUE(signature && !signature->empty());
  WriteBytes(dir / "sig.bin", *signature);
  WriteBytes(dir / "digest.bin", digest_);
  WriteBytes(dir / "other.bin", MakeDigest(2));

  auto verify = [&](const std::string& input) {
    // pkeyutl takes its input as the digest itself and does not hash it again. The quotes keep
    // paths with spaces whole, and the command's output goes to a file in the temporary directory.
    const std::string command = "openssl pkeyutl -verify -pubin -inkey '" + (dir / "pub.pem") + "' -in '" +
                                (dir / input) + "' -sigfile '" + (dir / "sig.bin") + "' >'" +
                                (dir / "out.txt") + "' 2>&1";
    return std::system(command.c_str());
  };
  // Success here shows that the command and its files work, so the failure on the next line comes
  // from the changed digest.
  EXPECT_EQ(verify("digest.bin"), 0);
  EXPECT_NE(verify("other.bin"), 0);
}

}  // namespace
}  // namespace tesser
