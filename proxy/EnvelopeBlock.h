#pragma once
// The byte layout of a multi-recipient "FMT2" message, integers little-endian:
//   "FMT2"
//   per recipient: key tag (20 bytes: the key ID, a zero byte, padding), int32 length + recipient
//     address, int32 length + sender address, int32 length + the sealed session block
//   end tag (20 bytes: "***END***", a zero byte, padding)
//   the body: a TSecretKey container under the upper-case hex of the session key
// Tags compare up to their first zero byte. The message comes from outside, so the reader takes no
// length on trust.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace tesser {

// A block that breaks the layout or its limits, or a message that ends before its end tag.
TM_DECLARE_EXCEPTION(EEnvelopeFormat, Exception);

struct TEnvelopeLayout {
  static constexpr std::string_view Marker = "FMT2";
  static constexpr std::string_view EndTag = "***END***";
  static constexpr std::size_t TagSize = 20;
  static constexpr std::size_t MaxAddressLength = 100;
  static constexpr std::size_t MaxSealedLength = 804;
  // The session key, then the 58-byte trust stamp.
  static constexpr std::size_t SessionKeySize = 20;
  static constexpr std::size_t SessionPlainSize = 78;
};

struct TEnvelopeRecipientBlock {
  std::string KeyTag;  // the recipient key's ID, up to the tag's first zero byte
  std::string RecipientAddress;
  std::string SenderAddress;
  std::vector<std::uint8_t> SealedBlock;  // the session plaintext sealed to the recipient's public key
};

// EEnvelopeFormat for an address that does not fit a block (over 100 bytes).
void RequireEnvelopeAddress(std::string_view address);

// Writes one block at the stream's position. A tag longer than 20 bytes, an address over 100 bytes and
// a sealed block that is empty or over 804 bytes raise EEnvelopeFormat before anything is written: no
// reader could take such a block.
void WriteEnvelopeRecipientBlock(Stream& stream, const TEnvelopeRecipientBlock& block);
void WriteEnvelopeEndTag(Stream& stream);

// Reads the next block from the stream's position; False (the block untouched) at the end tag, with the
// stream just past it. EEnvelopeFormat, naming what is wrong, when the stream ends first, when an
// address length is outside 0..100, or when a sealed length is outside 1..804 or longer than the bytes
// left.
bool ReadEnvelopeRecipientBlock(Stream& stream, TEnvelopeRecipientBlock& block);

}  // namespace tesser
