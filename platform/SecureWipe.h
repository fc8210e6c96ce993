#pragma once
// Overwrites secrets (passwords, pass phrases, key material) before their memory is released, in a way
// the compiler may not drop.
#include <openssl/crypto.h>

#include <cstdint>
#include <span>
#include <string>

namespace tesser {

inline void WipeBytes(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

// Overwrites the whole buffer, spare capacity too, and leaves the string empty.
inline void WipeString(std::string& text) {
  text.resize(text.capacity());
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace tesser
