#pragma once
// Key certification: a DSA signature over the SHA-1 of a key's certified data, the upper-cased text
// of its owner name, key text, key ID and addresses. The key text of a QOR key is the low letters
// followed by the high letters of its block 1; of any other key, the text of its block 1.
#include <string>
#include <string_view>

namespace tesser {

std::string CertifiedData(std::string_view owner, std::string_view key_text, std::string_view key_id,
                          std::string_view addresses);

// The signature text, or "" when the private key text does not read or cannot sign.
std::string SignCertification(std::string_view private_key_text, std::string_view certified_data);

// True when the signature over the data checks out with the public key text.
bool CheckCertification(std::string_view public_key_text, std::string_view certified_data,
                        std::string_view signature);

}  // namespace tesser
