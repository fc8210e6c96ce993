/*
 * Decrypts an old-format private key from its low and high letter strings, and wipes the plain
 * bytes once they are letter pairs again.
 */
#include "engine/CryptoCom.h"
#include "engine/StringCipher.h"
#include "engine/TextForms.h"
#include "platform/SecureWipe.h"

namespace tesser {

void TTesserCrypto::DecryptOldPrivateKey(std::string& low, std::string& high, bool hash,
                                         std::string_view password, std::string_view high_letters,
                                         std::string_view low_letters) const {
  // Low letters go first here, though they are the last parameter.
  std::vector<std::uint8_t> plain = DecryptLetterPairs(low_letters, high_letters, password, hash);
  BytesToLetterPairs(plain, low, high);
  WipeBytes(plain);
}

}  // namespace tesser
