#pragma once
// The trust stamp that ends the plaintext of every encrypted message: it names the sender's and the
// recipient's keys, carries the message digest and a code only the sender's installation can make.
//   offset  0  "T3", 0
//   offset  3  sender's own key ID, 8 bytes, zero-filled
//   offset 11  recipient's key ID, 8 bytes, zero-filled
//   offset 19  the 20-byte digest, then 0
//   offset 40  the first 14 characters of the trust code, then 0
//   offset 55  "3T", 0
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Stream.h"

namespace tesser {

inline constexpr std::size_t TrustStampSize = 58;
inline constexpr std::size_t TrustStampCodeLength = 14;

// Writes the 58 bytes at the end of the stream, wherever its position stood. Each key ID is copied up
// to its first zero or 8 characters; a sender without an own key passes "" and gets zeros.
void AppendTrustStamp(Stream& stream, std::span<const std::uint8_t, 20> digest, std::string_view code,
                      std::string_view recipient_key_id, std::string_view sender_key_id);

// SHA1Hex of recipient key ID + the sender's database secret + sender key ID.
std::string ComputeTrustCode(std::string_view secret, std::string_view sender_key_id,
                             std::string_view recipient_key_id);

}  // namespace tesser
