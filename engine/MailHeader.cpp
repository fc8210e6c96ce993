/*
 * Writes the head field by field at the stream's current position, after checking both lengths so
 * that a rejected call leaves no partial head behind.
 */
#include "engine/MailHeader.h"

#include <cstdint>
#include <string>

namespace tesser {

void WriteTextToStream(Stream& stream, std::string_view text) {
  stream.WriteBuffer(text.data(), text.size());
}

void WriteMailHeader(Stream& stream, std::string_view recipient, std::string_view key_id) {
  if (recipient.size() > TMailHeader::MaxAddressLength)
    throw EMailHeader("Recipient address longer than " + std::to_string(TMailHeader::MaxAddressLength) +
                      " characters");
  if (key_id.size() != TMailHeader::KeyIdLength)
    throw EMailHeader("Recipient key ID not of " + std::to_string(TMailHeader::KeyIdLength) + " characters");
  WriteTextToStream(stream, TMailHeader::Signature);
  // The check above caps the size at 183, so it fits one byte; the longest head is 4 + 1 + 183 + 3
  // + 8 = 199 bytes.
  const auto length = static_cast<std::uint8_t>(recipient.size());
  stream.WriteBuffer(&length, 1);
  WriteTextToStream(stream, recipient);
  WriteTextToStream(stream, TMailHeader::KeyType);
  WriteTextToStream(stream, key_id);
}

}  // namespace tesser
