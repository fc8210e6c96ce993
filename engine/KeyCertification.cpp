/*
 * Builds the text that a certification covers and signs or checks its SHA-1 with a DSA key given
 * as text. Signer and checker both need the text as CertifiedData makes it, because neither
 * normalises what it is given.
 */
#include "engine/KeyCertification.h"

#include "crypto/DSAHelpers.h"
#include "platform/SHA1.h"
#include "platform/SecureWipe.h"

namespace tesser {

std::string CertifiedData(std::string_view owner, std::string_view key_text, std::string_view key_id,
                          std::string_view addresses) {
  std::string data;
  data.reserve(owner.size() + key_text.size() + key_id.size() + addresses.size());
  // The parts are joined in this fixed order and only a to z are folded, whatever the locale.
  // Another order or folding changes the digest, and existing signatures no longer match.
  for (const std::string_view part : {owner, key_text, key_id, addresses}) data += part;
  for (char& c : data)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return data;
}

std::string SignCertification(std::string_view private_key_text, std::string_view certified_data) {
  TDSAHandle key = NewDSA();
  if (!key || !DSAPrivateKeyFromText(key, private_key_text)) return {};
  TSHA1Digest digest = ComputeSHA1(certified_data);
  std::string signature = SignDigest(key.get(), digest);
  WipeBytes(digest);
  return signature;
}

bool CheckCertification(std::string_view public_key_text, std::string_view certified_data,
                        std::string_view signature) {
  if (public_key_text.empty() || signature.empty()) return false;
  TDSAHandle key = NewDSA();
  if (!key || !DSAPublicKeyFromText(key, public_key_text)) return false;
  return VerifyDigest(key.get(), ComputeSHA1(certified_data), signature);
}

}  // namespace tesser
