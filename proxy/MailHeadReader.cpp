/*
 * Reads the head field by field in the order of its layout, so the reads must not be rearranged.
 */
#include "proxy/MailHeadReader.h"

namespace tesser {
namespace {

std::string ReadField(Stream& stream, std::size_t length) {
  std::string text(length, '\0');
  if (stream.Read(text.data(), length) != length) throw EMailHeader("MAIL message ends inside its head");
  return text;
}

}  // namespace

TMailHead ReadMailHead(Stream& stream) {
  TMailHead head;
  head.Marker = ReadField(stream, TMailHeader::Signature.size());
  const std::string length = ReadField(stream, 1);
  // Without the cast a length byte above 127 could turn negative and become a huge size.
  head.Recipient = ReadField(stream, static_cast<std::uint8_t>(length[0]));
  // Read only to move past it.
  ReadField(stream, TMailHeader::KeyType.size());
  head.KeyRef = ReadField(stream, TMailHeader::KeyIdLength);
  return head;
}

}  // namespace tesser
