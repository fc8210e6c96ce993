/*
 * Opens password verifiers with the SHA-1 form of a password and checks both the verdict and the
 * secret that comes out. The verifiers come from the test bed's MakeVerifier or from SealVerifier,
 * so that the two writers are held against one reader. A separate test then compares the bytes of
 * the two writers.
 */
#include <gtest/gtest.h>

#include "engine/PasswordVerifier.h"
#include "engine/TextForms.h"
#include "engine/tests/EngineTestBed.h"

namespace tesser {
namespace {

using testing::kTestSecret;
using testing::MakeVerifier;

const std::vector<std::uint8_t> kR(20, 0x21);

TEST(PasswordVerifier, OpensToTheSecretOfEitherKindAndOnlyWithItsForm) {
  const std::string form = SHA1Hex("pw");
  const struct {
    const char* name;
    std::string verifier;
    // OpenVerifier takes the hex form of the password, not the password itself. The form has 40
    // digits, so the 39-digit prefix is one short and must fail.
    std::string opened_with;
    bool opens;
    std::string secret;
  } cases[] = {
      {"with a secret", MakeVerifier("pw"), form, true, kTestSecret},
      {"made before any secret", MakeVerifier("pw", ""), form, true, form},
      {"sealed here", SealVerifier(form, kTestSecret, kR), form, true, kTestSecret},
      {"another form", MakeVerifier("pw"), SHA1Hex("other"), false, "untouched"},
      {"a form's prefix", MakeVerifier("pw"), form.substr(0, 39), false, "untouched"},
      {"no verifier", "ERROR", form, false, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker that no verifier holds: a refused open must leave the caller's string as it was.
    std::string secret = "untouched";
    EXPECT_EQ(OpenVerifier(c.verifier, c.opened_with, secret), c.opens);
    EXPECT_EQ(secret, c.secret);
  }
}

TEST(PasswordVerifier, SealingIsTheFormAndTheSecretSealedUnderTheForm) {
  // The same bytes as a verifier written by an earlier installation, so either opens the other's.
  EXPECT_EQ(SealVerifier(SHA1Hex("pw"), kTestSecret, std::vector<std::uint8_t>(20, 0x5C)),
            MakeVerifier("pw"));
}

}  // namespace
}  // namespace tesser
