/*
 * Parses a DNS reply in wire order, with the stream's position as the state all readers share:
 * each one starts where the last stopped. ReadMXReply takes the header, one question and the
 * counted answers, then sorts the MX records found. An unusable header comes back as text, while a
 * malformed body raises.
 */
#include "proxy/server/MxRecords.h"

#include <array>
#include <utility>

namespace tesser {
namespace {

// Fixed part of an answer after its name: type, class, time to live, data length.
constexpr std::size_t kAnswerFixedSize = 10;
// The shortest answer: the root name (one byte) and the fixed part.
constexpr std::size_t kMinAnswerSize = 1 + kAnswerFixedSize;

std::uint8_t ReadByte(Stream& stream) {
  std::uint8_t byte = 0;
  stream.ReadBuffer(&byte, 1);
  return byte;
}

std::uint16_t ReadUInt16BE(Stream& stream) {
  std::array<std::uint8_t, 2> b{};
  stream.ReadBuffer(b);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t ReadUInt32BE(Stream& stream) {
  std::array<std::uint8_t, 4> b{};
  stream.ReadBuffer(b);
  // Widened to 32 bits before shifting, as a first byte of 0x80 or more would otherwise be shifted
  // into the sign bit of an int.
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::int64_t Remaining(Stream& stream) { return stream.Size() - stream.Position(); }

}  // namespace

// Swaps at every smaller value found, not once per pass. With 20 a, 10 b, 10 c the first pass
// swaps a and b, the second swaps a and c, leaving b, c, a.
void TMXList::Sort() {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    std::uint16_t minimum = records_[i].Preference;
    for (std::size_t j = i + 1; j < records_.size(); ++j) {
      if (records_[j].Preference < minimum) {
        minimum = records_[j].Preference;
        std::swap(records_[i], records_[j]);
      }
    }
  }
}

void TMXList::ReadAnswer(Stream& stream) {
  TAnswerRec answer;
  answer.Name = ReadDomainName(stream);
  answer.Type = ReadUInt16BE(stream);
  answer.Class = ReadUInt16BE(stream);
  answer.TTL = ReadUInt32BE(stream);
  answer.DataLength = ReadUInt16BE(stream);
  const std::int64_t data_start = stream.Position();
  // Added in 64 bits, so the sum cannot wrap before it is compared with the stream's size.
  const std::int64_t data_end = data_start + answer.DataLength;
  if (data_end > stream.Size()) throw EDNSReplyError("DNS answer data runs past the end of the reply");

  if (answer.Type == kDNSTypeMX) {
    // Two bytes of preference and at least one byte of name, the root's zero.
    if (answer.DataLength < 3) throw EDNSReplyError("DNS MX answer too short");
    TMXRec record;
    record.Preference = ReadUInt16BE(stream);
    record.Exchange = ReadDomainName(stream);
    // After a compressed name the position is just behind its first pointer, so this measures the
    // bytes the name takes up here, not those it points to.
    if (stream.Position() > data_end) throw EDNSReplyError("DNS MX host name runs past its answer");
    if (!record.Exchange.empty()) Add(std::move(record));
  }
  // Set from the data length, not from what was read: this skips other record types whole, and any
  // bytes left over after an MX host name.
  stream.SetPosition(data_end);
}

bool ReadReplyHeader(Stream& stream, TReplyHeader& header, std::string& error) {
  stream.SetPosition(0);
  header.ID = ReadUInt16BE(stream);
  header.Flags = ReadUInt16BE(stream);
  header.QDCount = ReadUInt16BE(stream);
  header.ANCount = ReadUInt16BE(stream);
  header.NSCount = ReadUInt16BE(stream);
  header.ARCount = ReadUInt16BE(stream);

  // Flags of 0x8183 have the response bit set and the code 3, which gives "DNS Error code 3".
  const TQuerySpec flags(header.Flags);
  if (!flags.Response())
    error = "DNS Server No Response";
  else if (flags.ResponseCode() != 0)
    error = "DNS Error code " + std::to_string(flags.ResponseCode());
  else
    error.clear();
  return error.empty();
}

std::string ReadDomainName(Stream& stream) {
  std::string name;
  std::size_t wire_size = 1;  // the closing zero
  int pointers = 0;
  // Where reading goes on after the name; -1 while no pointer was followed.
  std::int64_t resume = -1;
  for (;;) {
    const std::int64_t at = stream.Position();
    const std::uint8_t length = ReadByte(stream);
    if ((length & 0xC0) == 0xC0) {
      const std::uint8_t low = ReadByte(stream);
      if (++pointers > kMaxNamePointers) throw EDNSReplyError("DNS name with too many compression pointers");
      // The low six bits of the first byte and all of the second form an offset from the
      // datagram's start: 0xC0 0x0C is 12, the first byte after the header.
      const std::int64_t target = ((length & 0x3F) << 8) | low;
      // Only backward pointers: a name can then never point into itself from the front.
      if (target >= at) throw EDNSReplyError("DNS compression pointer does not point back");
      // Only the first pointer sets this, as later ones are met elsewhere in the datagram.
      if (resume < 0) resume = stream.Position();
      stream.SetPosition(target);
      continue;
    }
    if ((length & 0xC0) != 0) throw EDNSReplyError("DNS label of a reserved type");
    if (length == 0) break;
    // Counts labels reached through pointers as well, so compression cannot build a name over the
    // limit: "a.b" counts 1 + 2 + 2 = 5.
    wire_size += length + 1u;
    if (wire_size > kMaxDomainNameSize) throw EDNSReplyError("DNS name longer than 255 bytes");
    std::string label(length, '\0');
    stream.ReadBuffer(label.data(), label.size());
    name += label;
    name += '.';
  }
  if (resume >= 0) stream.SetPosition(resume);
  return name;
}

TQuestRec SkipQuestion(Stream& stream) {
  TQuestRec question;
  question.Name = ReadDomainName(stream);
  question.Type = ReadUInt16BE(stream);
  question.Class = ReadUInt16BE(stream);
  return question;
}

std::string ReadMXReply(Stream& stream, TMXList& list) {
  TReplyHeader header;
  std::string error;
  if (!ReadReplyHeader(stream, header, error)) return error;
  SkipQuestion(stream);
  // At 11 bytes for the shortest answer, a count of 10 needs at least 110 bytes after the
  // question.
  if (static_cast<std::int64_t>(header.ANCount) * static_cast<std::int64_t>(kMinAnswerSize) >
      Remaining(stream))
    throw EDNSReplyError("DNS reply holds fewer answers than its header counts");
  for (std::uint16_t i = 0; i < header.ANCount; ++i) list.ReadAnswer(stream);
  list.Sort();
  return {};
}

}  // namespace tesser
