/*
 * Hashes sample and extra bytes into a database secret and seals it with the password's hash into
 * a verifier. The short overload draws its own random bytes and hands them to the long one. Equal
 * samples and extra bytes give an equal secret, so several verifiers can share one.
 */
#include "setup/MakePasswordVerifier.h"

#include <array>

#include "crypto/SystemRandom.h"
#include "engine/CryptoCom.h"
#include "engine/PasswordVerifier.h"
#include "engine/SecretText.h"
#include "engine/TextForms.h"
#include "platform/SecureWipe.h"
#include "setup/SetupError.h"

namespace tesser {

std::string MakeDatabaseSecret(std::span<const std::uint8_t> samples, std::size_t count,
                               std::span<const std::uint8_t> extra) {
  // count is the index of the last byte used: a count of 4 hashes bytes 0 to 4 and needs five.
  if (samples.size() <= count) throw ESetupError("The sample buffer is shorter than its count");
  SecretText text{BytesToUpperHex(samples, static_cast<int>(count))};
  if (!extra.empty()) text.text += BytesToUpperHex(extra);
  return SHA1Hex(text.text);
}

std::string MakePasswordVerifier(TTesserCrypto& engine, std::span<const std::uint8_t> samples,
                                 std::size_t count, std::span<const std::uint8_t> extra,
                                 std::string_view password) {
  const SecretText secret{MakeDatabaseSecret(samples, count, extra)};
  // An empty password is hashed as the placeholder, so both give the same form.
  const SecretText form{SHA1Hex(password.empty() ? std::string_view(kEmptyPassword) : password)};
  return SealVerifier(form.text, secret.text, engine.RandomBytes());
}

std::string MakePasswordVerifier(TTesserCrypto& engine, std::string_view password) {
  std::array<std::uint8_t, kSampleCount + 1> samples{};
  std::array<std::uint8_t, kExtraSecretBytes> extra{};
  // Filling starts at index 1, which leaves byte 0 at zero.
  SystemRandomBytes(std::span(samples).subspan(1));
  SystemRandomBytes(extra);
  struct WipeOnExit {
    std::span<std::uint8_t> a, b;
    ~WipeOnExit() {
      WipeBytes(a);
      WipeBytes(b);
    }
  } wipe{samples, extra};
  return MakePasswordVerifier(engine, samples, kSampleCount, extra, password);
}

}  // namespace tesser
