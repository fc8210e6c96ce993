#pragma once
// A user's password verifier in the users file: the password form (the password's SHA-1 hex) followed by
// the database secret, sealed under the form into letter text. A verifier made before any secret was
// known holds only the form, and then the form itself is the secret.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tesser {

inline constexpr std::size_t kPasswordFormLength = 40;  // SHA-1 hex
// A verifier is read as a short string: letters past this many are not part of it.
inline constexpr std::size_t kVerifierCap = 255;

// True, with the database secret in secret, when the verifier opens with the form; false, with secret
// untouched, when it does not.
bool OpenVerifier(std::string_view verifier, std::string_view form, std::string& secret);

// The verifier of the form carrying the secret; random: at least 20 bytes (R).
std::string SealVerifier(std::string_view form, std::string_view secret,
                         std::span<const std::uint8_t> random);

}  // namespace tesser
