/*
 * Writes and reads the recipient blocks that stand between the marker and the body of an envelope.
 * Each block is a fixed-size tag followed by three length-prefixed fields, in the same order on
 * both sides. The writer checks the whole block against the limits before its first byte goes out;
 * the reader checks each length before it sizes a buffer by it. A caller reads blocks in a loop
 * until the end tag, which leaves the stream at the body.
 */
#include "proxy/EnvelopeBlock.h"

#include <algorithm>
#include <array>

namespace tesser {
namespace {

using TTag = std::array<char, TEnvelopeLayout::TagSize>;

// The zero-filled array supplies both the terminator and the padding: the 9 characters of the end
// tag are followed by 11 zero bytes. Longer text than TagSize would run past the array, so callers
// must check the size first.
void WriteTag(Stream& stream, std::string_view text) {
  TTag tag{};
  std::copy(text.begin(), text.end(), tag.begin());
  stream.WriteBuffer(tag.data(), tag.size());
}

void WriteField(Stream& stream, const void* data, std::size_t size) {
  stream.WriteInt32(static_cast<std::int32_t>(size));
  stream.WriteBuffer(data, size);
}

void ReadExactly(Stream& stream, void* buffer, std::size_t count, const char* what) {
  if (stream.Read(buffer, count) != count)
    throw EEnvelopeFormat(std::string("FMT2 message ends inside ") + what + " before its end tag");
}

std::int64_t BytesLeft(Stream& stream) { return stream.Size() - stream.Position(); }

// An int32 length that must lie in min..max and within what the stream still holds.
std::size_t ReadLength(Stream& stream, std::int64_t min, std::int64_t max, const char* what) {
  std::array<std::uint8_t, 4> bytes{};
  ReadExactly(stream, bytes.data(), bytes.size(), what);
  // The top byte is widened to unsigned before the shift so that it can reach the sign bit. Bytes
  // 2C 01 00 00 give 300; FF FF FF FF give -1, which the range check refuses.
  const std::int32_t length = static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                                        (static_cast<std::uint32_t>(bytes[3]) << 24));
  if (length < min || length > max)
    throw EEnvelopeFormat(std::string("FMT2 ") + what + " length " + std::to_string(length) + " outside " +
                          std::to_string(min) + ".." + std::to_string(max));
  if (length > BytesLeft(stream))
    throw EEnvelopeFormat(std::string("FMT2 message ends inside ") + what + " before its end tag");
  return static_cast<std::size_t>(length);
}

std::string ReadText(Stream& stream, const char* what) {
  const std::size_t length = ReadLength(stream, 0, TEnvelopeLayout::MaxAddressLength, what);
  std::string text(length, '\0');
  ReadExactly(stream, text.data(), length, what);
  return text;
}

}  // namespace

void RequireEnvelopeAddress(std::string_view address) {
  if (address.size() > TEnvelopeLayout::MaxAddressLength)
    throw EEnvelopeFormat(
        "address longer than " + std::to_string(TEnvelopeLayout::MaxAddressLength) +
        " characters: " + std::string(address.substr(0, TEnvelopeLayout::MaxAddressLength)) + "...");
}

void WriteEnvelopeRecipientBlock(Stream& stream, const TEnvelopeRecipientBlock& block) {
  if (block.KeyTag.size() > TEnvelopeLayout::TagSize)
    throw EEnvelopeFormat("key ID " + block.KeyTag + " does not fit an FMT2 key tag");
  RequireEnvelopeAddress(block.RecipientAddress);
  RequireEnvelopeAddress(block.SenderAddress);
  if (block.SealedBlock.empty() || block.SealedBlock.size() > TEnvelopeLayout::MaxSealedLength)
    throw EEnvelopeFormat("sealed session block of " + std::to_string(block.SealedBlock.size()) +
                          " bytes does not fit an FMT2 message");
  WriteTag(stream, block.KeyTag);
  WriteField(stream, block.RecipientAddress.data(), block.RecipientAddress.size());
  WriteField(stream, block.SenderAddress.data(), block.SenderAddress.size());
  WriteField(stream, block.SealedBlock.data(), block.SealedBlock.size());
}

void WriteEnvelopeEndTag(Stream& stream) { WriteTag(stream, TEnvelopeLayout::EndTag); }

bool ReadEnvelopeRecipientBlock(Stream& stream, TEnvelopeRecipientBlock& block) {
  TTag tag{};
  ReadExactly(stream, tag.data(), tag.size(), "a key tag");
  // A key ID of the full 20 bytes has no zero byte; find then stops at the end and the whole tag
  // is the ID.
  const std::string_view key_tag(tag.data(), std::find(tag.begin(), tag.end(), '\0') - tag.begin());
  if (key_tag == TEnvelopeLayout::EndTag) return false;

  // Filled apart and moved over at the end, so a throw halfway leaves the caller's block as it
  // was.
  TEnvelopeRecipientBlock read;
  read.KeyTag = key_tag;
  read.RecipientAddress = ReadText(stream, "recipient address");
  read.SenderAddress = ReadText(stream, "sender address");
  read.SealedBlock.resize(ReadLength(stream, 1, TEnvelopeLayout::MaxSealedLength, "sealed session block"));
  ReadExactly(stream, read.SealedBlock.data(), read.SealedBlock.size(), "sealed session block");
  block = std::move(read);
  return true;
}

}  // namespace tesser
