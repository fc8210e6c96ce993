/*
 * Hashes a buffer with one OpenSSL EVP call; the text overload passes its bytes on to the span
 * overload. A failed call or a length other than 20 raises Exception.
 */
#include "platform/SHA1.h"

#include <openssl/evp.h>

#include "platform/Exception.h"

namespace tesser {

TSHA1Digest ComputeSHA1(std::span<const std::uint8_t> data) {
  TSHA1Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
      length != digest.size())
    throw Exception("SHA-1 digest failed");
  return digest;
}

TSHA1Digest ComputeSHA1(std::string_view data) {
  return ComputeSHA1({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
}

}  // namespace tesser
