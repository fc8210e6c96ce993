#pragma once
// The records of a DNS reply to an MX query (integers big-endian on the wire) and the readers that take
// them from a datagram held in a stream. Every reader checks each byte it needs against the stream's end
// and raises EDNSReplyError (or the stream's EReadError) on a malformed reply; nothing reads past the
// datagram.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace tesser {

// A reply that does not follow the DNS wire format (bad names, pointers, counts or lengths).
TM_DECLARE_EXCEPTION(EDNSReplyError, Exception);

inline constexpr std::size_t kDNSHeaderSize = 12;
inline constexpr std::uint16_t kDNSTypeMX = 15;
inline constexpr std::uint16_t kDNSClassIN = 1;
// Longest name on the wire, length bytes and the closing zero included.
inline constexpr std::size_t kMaxDomainNameSize = 255;
inline constexpr std::size_t kMaxLabelSize = 63;
// Compression pointers followed within one name.
inline constexpr int kMaxNamePointers = 16;

// The six header fields, in host order.
struct TReplyHeader {
  std::uint16_t ID = 0;
  std::uint16_t Flags = 0;
  std::uint16_t QDCount = 0;
  std::uint16_t ANCount = 0;
  std::uint16_t NSCount = 0;
  std::uint16_t ARCount = 0;
};

// The header's flags word.
class TQuerySpec {
 public:
  explicit TQuerySpec(std::uint16_t flags) : flags_(flags) {}
  bool Response() const { return (flags_ & 0x8000) != 0; }
  int Opcode() const { return (flags_ >> 11) & 0x0F; }
  bool RecursionDesired() const { return (flags_ & 0x0100) != 0; }
  int ResponseCode() const { return flags_ & 0x0F; }

 private:
  std::uint16_t flags_;
};

struct TQuestRec {
  std::string Name;
  std::uint16_t Type = 0;
  std::uint16_t Class = 0;
};

struct TAnswerRec {
  std::string Name;
  std::uint16_t Type = 0;
  std::uint16_t Class = 0;
  std::uint32_t TTL = 0;
  std::uint16_t DataLength = 0;
};

struct TMXRec {
  std::uint16_t Preference = 0;
  std::string Exchange;  // ends with a dot
};

class TMXList {
 public:
  void Add(TMXRec record) { records_.push_back(std::move(record)); }
  std::size_t RecordCount() const { return records_.size(); }
  // Raises std::out_of_range past RecordCount().
  const TMXRec& Items(std::size_t i) const { return records_.at(i); }

  // Lowest preference first; records of equal preference keep the order this exchange sort leaves
  // them in (20 a, 10 b, 10 c becomes b, c, a), which decides the order hosts are tried in.
  void Sort();

  // Reads one answer at the stream's position and leaves the stream after its data. An MX answer with a
  // host adds a record; an MX answer naming the root (a domain that takes no mail) adds none; other
  // types are skipped by their data length. A data length past the datagram's end, or an exchange name
  // that does not end inside the data, raises EDNSReplyError.
  void ReadAnswer(Stream& stream);

 private:
  std::vector<TMXRec> records_;
};

// Reads the header from position 0 (EReadError when the datagram is shorter). Returns False with error
// set when the header says the reply cannot be used: "DNS Server No Response" (response bit clear) or
// "DNS Error code " + the response code; True with error empty otherwise.
bool ReadReplyHeader(Stream& stream, TReplyHeader& header, std::string& error);

// Reads a name at the stream's position: labels joined and each followed by a dot ("" for the root).
// A compression pointer must point strictly before its own first byte; more than kMaxNamePointers of
// them, a name longer than kMaxDomainNameSize, a reserved label type, or a read past the end raise.
// The stream is left after the name's last byte in place (after the first pointer, if any).
std::string ReadDomainName(Stream& stream);

// Reads one question (name, type, class).
TQuestRec SkipQuestion(Stream& stream);

// Reads a whole reply: the header, one question and ANCOUNT answers, whose MX records land in list,
// sorted. Returns the header's error text ("" for a usable reply, whose answers are then read). An
// ANCOUNT the rest of the datagram cannot hold raises EDNSReplyError before any answer is read.
std::string ReadMXReply(Stream& stream, TMXList& list);

}  // namespace tesser
