#include "engine/PasswordVerifier.h"

#include "engine/SecretText.h"
#include "engine/StringCipher.h"

namespace tesser {

bool OpenVerifier(std::string_view verifier, std::string_view form, std::string& secret) {
  SecretText opened{DecryptString(verifier.substr(0, kVerifierCap), form, false)};
  // Garbage from a wrong form may stop early at a zero byte, so a match needs the whole form, not just
  // a common prefix.
  if (opened.text.size() < kPasswordFormLength ||
      std::string_view(opened.text).substr(0, kPasswordFormLength) != form)
    return false;
  WipeString(secret);
  secret = opened.text.size() == kPasswordFormLength
               ? opened.text
               : opened.text.substr(kPasswordFormLength, kPasswordFormLength);
  return true;
}

std::string SealVerifier(std::string_view form, std::string_view secret,
                         std::span<const std::uint8_t> random) {
  SecretText plain{std::string(form)};
  plain.text += secret;
  return EncryptString(plain.text, form, false, random);
}

}  // namespace tesser
