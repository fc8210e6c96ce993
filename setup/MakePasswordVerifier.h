#pragma once
// The first user's password verifier of a new installation, which also brings the installation's database
// secret into being: every key block of the installation is sealed under that secret.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "setup/SetupModel.h"

namespace tesser {

class TTesserCrypto;

// The sample buffer (kSampleCount, SetupModel.h): byte 0 is always 0, the samples follow.
// Fresh bytes hashed in after the samples.
inline constexpr std::size_t kExtraSecretBytes = 32;

// The 40-character database secret: SHA1Hex of the upper-case hex of samples[0..count] followed by the
// upper-case hex of extra. Raises ESetupError when samples holds fewer than count + 1 bytes.
std::string MakeDatabaseSecret(std::span<const std::uint8_t> samples, std::size_t count,
                               std::span<const std::uint8_t> extra);

// The verifier of the password carrying a fresh secret (samples and extra from the system's random source,
// the seal's random bytes from the engine, which must be seeded). An empty password stands for the
// empty-password placeholder, as every logon reads it.
std::string MakePasswordVerifier(TTesserCrypto& engine, std::string_view password);

// The same from given samples and extra bytes.
std::string MakePasswordVerifier(TTesserCrypto& engine, std::span<const std::uint8_t> samples,
                                 std::size_t count, std::span<const std::uint8_t> extra,
                                 std::string_view password);

}  // namespace tesser
