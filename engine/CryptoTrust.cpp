/*
 * Reads one encrypted trust entry with the database secret, from the personal or shared file whose
 * paths LoadUserSettings sets.
 */
#include "engine/CryptoCom.h"
#include "engine/EncryptedIniValue.h"

namespace tesser {

int TTesserCrypto::ReadTrustEntry(bool shared, std::string& value, std::string_view section,
                                  std::string_view key) {
  return ReadEncryptedIniValue(shared ? SharedTrustFile : TrustFile, DatabaseSecret(), value, section, key);
}

}  // namespace tesser
