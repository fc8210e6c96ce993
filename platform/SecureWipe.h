#pragma once
// Overwrites secrets (passwords, pass phrases, key material) before their memory is released, in a way
// the compiler may not drop.
#include <openssl/crypto.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Stream.h"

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

// Overwrites the bytes of a memory stream with zeros; its size and position stay.
inline void WipeStream(MemoryStream& stream) {
  const std::int64_t position = stream.Position();
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(stream.Size()));
  stream.SetPosition(0);
  stream.WriteBuffer(zeros);
  stream.SetPosition(position);
}

}  // namespace tesser
