#pragma once
// The head of a "MAIL" message, the form in which a message encrypted for one recipient travels:
//   "MAIL", one byte L, the recipient address (L bytes), "QOR", the recipient's key ID (no length, no
//   terminator), then the cipher stream of the prepared message followed by the trust stamp.
// Receivers read the head into a 200-byte buffer with a terminating zero and take exactly eight
// characters of key ID, so a longer head or another key ID length would be misread.
#include <cstddef>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EMailHeader, Exception);

struct TMailHeader {
  static constexpr std::string_view Signature = "MAIL";
  static constexpr std::string_view KeyType = "QOR";
  static constexpr std::size_t MaxSize = 199;
  static constexpr std::size_t KeyIdLength = 8;
  static constexpr std::size_t MaxAddressLength =
      MaxSize - Signature.size() - 1 - KeyType.size() - KeyIdLength;  // 183
};

// Writes the characters of the text, without terminator.
void WriteTextToStream(Stream& stream, std::string_view text);

// Writes the head at the stream's position. An address over MaxAddressLength characters or a key ID of
// other than KeyIdLength characters raises EMailHeader before anything is written.
void WriteMailHeader(Stream& stream, std::string_view recipient, std::string_view key_id);

}  // namespace tesser
