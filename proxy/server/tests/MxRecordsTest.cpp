/*
 * Checks the parsing of DNS replies on byte strings alone, with no network. It goes from the
 * inside out: names with compression pointers, the reply header and its error texts, the sorting
 * of MX records, and then whole replies through ReadMXReply. Two kinds of failure are kept apart:
 * an error the server reports comes back as text, while malformed bytes raise an exception.
 * Helpers at the top build long names and pointer chains at exact limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/ExpectError.h"
#include "proxy/server/MxRecords.h"
#include "proxy/server/tests/DnsWire.h"

namespace tesser {
namespace {

using testing::Answer;
using testing::CNAMEAnswer;
using testing::Header;
using testing::kQuestionName;
using testing::MXAnswer;
using testing::QueryFor;
using testing::ReplyTo;
using testing::U16;
using testing::U32;
using testing::WireName;

// Lists the host names in the list's current order, so one comparison checks both content and
// order.
std::vector<std::string> Exchanges(const TMXList& list) {
  std::vector<std::string> hosts;
  for (std::size_t i = 0; i < list.RecordCount(); ++i) hosts.push_back(list.Items(i).Exchange);
  return hosts;
}

// n compression pointers in a row, each to the one before, the first to the name "a".
std::string PointerChain(int n) {
  // The name "a" takes bytes 0 to 2, so pointer i stands at 3 + 2 * i, and reading from the last
  // of n pointers follows all n. The offset is written in one byte, so the chain must stay below
  // position 256.
  std::string bytes("\001a\0", 3);
  std::size_t previous = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t here = bytes.size();
    bytes += static_cast<char>(0xC0);
    bytes += static_cast<char>(previous);
    previous = here;
  }
  return bytes;
}

// Writes each label as its length byte and that many x, then a closing zero. Sizes must not exceed
// 63, as the top two bits of a length byte mark the label type.
std::string Labels(const std::vector<std::size_t>& sizes) {
  std::string bytes;
  for (std::size_t size : sizes) bytes += static_cast<char>(size) + std::string(size, 'x');
  return bytes + '\0';
}

// The name Labels(sizes) reads as.
std::string Dotted(const std::vector<std::size_t>& sizes) {
  std::string name;
  for (std::size_t size : sizes) name += std::string(size, 'x') + ".";
  return name;
}

TEST(MxRecordsTest, ReadDomainNameFollowsOnlyBoundedBackwardPointers) {
  const std::string example = WireName("example.test");  // 14 bytes
  // end is where the stream must stand after the name. For a compressed name that is just behind
  // the first pointer, not behind its target: example takes 14 bytes, www 4 and the pointer 2, so
  // reading from 14 ends at 20. The next field of a reply is read from there.
  const struct {
    const char* what;
    std::string bytes;
    std::size_t start;
    std::string name;
    std::size_t end;
  } names[] = {
      {"labels", "\x03www" + example, 0, "www.example.test.", 18},
      {"root", std::string(1, '\0'), 0, "", 1},
      {"labels then pointer", example + "\x03www\xC0" + std::string(1, '\0'), 14, "www.example.test.", 20},
      {"pointer alone", example + "\xC0" + std::string(1, '\0'), 14, "example.test.", 16},
      {"255 bytes on the wire", Labels({63, 63, 63, 61}), 0, Dotted({63, 63, 63, 61}), 255},
      {"16 pointers", PointerChain(16), 3 + 2 * 15, "a.", 3 + 2 * 16},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(c.bytes);
    // A pointer's offset counts from the start of the stream, so the whole buffer is kept and only
    // the position moves.
    stream.SetPosition(static_cast<std::int64_t>(c.start));
    EXPECT_EQ(ReadDomainName(stream), c.name);
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(c.end));
  }

  const std::string backward = "DNS compression pointer does not point back";
  // Pointing backward does not rule out loops, since labels are read forward again. The loop case
  // gains 4 bytes of name for every two pointers, so the limit of 16 pointers ends it long before
  // the length limit does.
  const std::string too_many = "DNS name with too many compression pointers";
  const std::string too_long = "DNS name longer than 255 bytes";
  const std::string reserved = "DNS label of a reserved type";
  const std::string short_read = "Stream read error";
  // 193 bytes of name, then a 64-byte label before a pointer to it.
  const std::string long_tail = Labels({63, 63, 63});
  // Reading starts at byte 193. The label's 64 bytes and the 193 behind the pointer make 257, so
  // the length has to be counted across the jump.
  const std::string long_via_pointer =
      long_tail + std::string(1, 63) + std::string(63, 'y') + "\xC0" + std::string(1, '\0');
  const struct {
    const char* what;
    std::string bytes;
    std::size_t start;
    std::string error;
  } bad[] = {
      {"self pointer", "\xC0" + std::string(1, '\0'), 0, backward},
      {"self pointer after a label", "\001a\xC0\x02", 0, backward},
      {"forward pointer", "\xC0\x02" + std::string(1, '\0'), 0, backward},
      {"pointer past the end", example + "\xC0\xFF", 14, backward},
      // 4 -> 1 -> 0, whose label holds the pointer at 1 again: backward only, yet a loop.
      {"pointer loop", "\x03\xC0" + std::string(1, '\0') + "x\xC0\x01", 4, too_many},
      {"17 pointers", PointerChain(17), 3 + 2 * 16, too_many},
      {"256 bytes on the wire", Labels({63, 63, 63, 62}), 0, too_long},
      {"over 255 bytes through a pointer", long_via_pointer, long_tail.size(), too_long},
      {"label type 01", "\x41" + std::string(65, 'x') + '\0', 0, reserved},
      {"label type 10", "\x81" + std::string(129, 'x') + '\0', 0, reserved},
      {"label cut short", "\005ab", 0, short_read},
      {"pointer cut short", "\xC0", 0, short_read},
      {"no closing zero", "\001a", 0, short_read},
      {"empty", "", 0, short_read},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(c.bytes);
    stream.SetPosition(static_cast<std::int64_t>(c.start));
    testing::ExpectError<Exception>([&] { ReadDomainName(stream); }, c.error);
  }
}

TEST(MxRecordsTest, ReplyHeaderFieldsAndItsErrorTexts) {
  // The answer count has two different bytes, 01 02, to show that the high byte comes first.
  MemoryStream stream(std::string("\xAB\xCD\x81\x80\x00\x01\x01\x02\x00\x03\x00\x04", 12));
  // The position is moved away on purpose: the header has to be read from the start of the stream
  // wherever it stands.
  stream.SetPosition(7);
  TReplyHeader header;
  // Old text must be cleared on success, as callers may pass the same string again.
  std::string error = "left over";
  EXPECT_TRUE(ReadReplyHeader(stream, header, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(header.ID, 0xABCD);
  EXPECT_EQ(header.Flags, 0x8180);
  EXPECT_EQ(header.QDCount, 1);
  EXPECT_EQ(header.ANCount, 0x0102);
  EXPECT_EQ(header.NSCount, 3);
  EXPECT_EQ(header.ARCount, 4);

  // The reply bit is tested before the code, so 0x0183 gives the no-response text and not code 3.
  // 0xFFF0 sets all bits except the four of the code and is no error.
  const struct {
    std::uint16_t flags;
    const char* error;
  } cases[] = {
      {0x0100, "DNS Server No Response"},  // a query, not a reply
      {0x0183, "DNS Server No Response"},
      {0x8183, "DNS Error code 3"},
      {0x8182, "DNS Error code 2"},
      {0x800F, "DNS Error code 15"},
      {0x8000, ""},
      {0xFFF0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    MemoryStream reply(Header(1, c.flags, 0, 0));
    EXPECT_EQ(ReadReplyHeader(reply, header, error), std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
  }

  // 0xF90A is 1111 1001 0000 1010 in bits: reply bit 1, opcode 1111, recursion desired 1 and, in
  // the last four, code 1010.
  const TQuerySpec flags(0xF90A);
  EXPECT_TRUE(flags.Response());
  EXPECT_EQ(flags.Opcode(), 0x0F);
  EXPECT_TRUE(flags.RecursionDesired());
  EXPECT_EQ(flags.ResponseCode(), 0x0A);

  // One byte short of the 12 of a header is a read error, not an error text.
  MemoryStream short_header(std::string(11, '\0'));
  EXPECT_THROW(ReadReplyHeader(short_header, header, error), EReadError);
}

TEST(MxRecordsTest, SortTakesTheLowestPreferenceByExchanges) {
  // Each host is named after its index in preferences, so order shows where the records went. For
  // 20, 10, 10 the sort yields 1, 2, 0. Changing the sort to a stable one would alter which of
  // several equal hosts is tried first.
  const struct {
    std::vector<std::uint16_t> preferences;
    std::vector<std::string> order;
  } cases[] = {
      {{20, 10, 10}, {"1.", "2.", "0."}},
      // Not a stable sort: the exchange moves the first 20 behind the second.
      {{20, 20, 10}, {"2.", "1.", "0."}},
      {{30, 20, 10}, {"2.", "1.", "0."}},
      {{5}, {"0."}},
      {{}, {}},
      {{65535, 0, 65535}, {"1.", "0.", "2."}},
  };
  for (const auto& c : cases) {
    TMXList list;
    for (std::size_t i = 0; i < c.preferences.size(); ++i)
      list.Add({c.preferences[i], std::to_string(i) + "."});
    list.Sort();
    EXPECT_EQ(Exchanges(list), c.order);
  }
  // Reading an index past the end has to raise, so callers need to look at RecordCount first.
  TMXList empty;
  EXPECT_THROW(empty.Items(0), std::out_of_range);
}

TEST(MxRecordsTest, ReplyWithCNAMEOtherTypesAndNullMXYieldsTheMXHostsSorted) {
  const std::string query = QueryFor("alias.test");
  // The pointer C0 0C leads to offset 12, the question's name right behind the header, so the
  // exchange reads as mx1.alias.test. The last record has an empty host name; its preference 0
  // would sort it first, so it has to be left out of the list.
  const std::string reply =
      ReplyTo(query, {CNAMEAnswer("example.test"), MXAnswer(20, "mx2.example.test"),
                      Answer(kQuestionName, 1, std::string("\x7F\x00\x00\x01", 4)),
                      // The exchange compressed against the question's name.
                      Answer(kQuestionName, 15, U16(10) + "\x03mx1\xC0\x0C"), MXAnswer(0, "")});
  MemoryStream stream(reply);
  TMXList list;
  EXPECT_EQ(ReadMXReply(stream, list), "");
  EXPECT_EQ(Exchanges(list), (std::vector<std::string>{"mx1.alias.test.", "mx2.example.test."}));
  EXPECT_EQ(list.Items(0).Preference, 10);
  // Records of other types are stepped over by their data length, so reading ends exactly at the
  // end of the reply.
  EXPECT_EQ(stream.Position(), stream.Size());

  // The reply carries a usable MX record, yet its code 5 must keep the list empty.
  MemoryStream refused(ReplyTo(query, {MXAnswer(10, "mx1.example.test")}, 0x8185));
  TMXList none;
  EXPECT_EQ(ReadMXReply(refused, none), "DNS Error code 5");
  EXPECT_EQ(none.RecordCount(), 0u);
}

TEST(MxRecordsTest, MalformedRepliesRaise) {
  const std::string query = QueryFor("example.test");
  const std::string question = query.substr(12);
  // The fields between an answer's name and its data length: type 15, class 1 and a time to live
  // of 300 seconds.
  const std::string fixed = U16(15) + U16(1) + U32(300);
  const std::string mx = MXAnswer(10, "mx.example.test");
  const std::string counts = "DNS reply holds fewer answers than its header counts";
  const std::string short_read = "Stream read error";
  const std::string backward = "DNS compression pointer does not point back";
  // The answer count is first held against the bytes that are left: five counted with one present
  // fails there. Three counted with two present gets past that check and fails only as a short
  // read. The data length is a limit too: with length 5, two bytes go to the preference, and the
  // host name may not run on into the next answer even though the bytes exist.
  const struct {
    const char* what;
    std::string reply;
    std::string error;
  } cases[] = {
      {"five answers counted, one present", Header(1, 0x8180, 1, 5) + question + mx, counts},
      {"answer count the datagram cannot hold",
       Header(1, 0x8180, 1, 0xFFFF) + question + std::string(64, '\0'), counts},
      {"three answers counted, two present", Header(1, 0x8180, 1, 3) + question + mx + mx, short_read},
      {"data length past the end",
       Header(1, 0x8180, 1, 1) + question + kQuestionName + fixed + U16(50) + "abcd",
       "DNS answer data runs past the end of the reply"},
      {"MX host past its data length",
       Header(1, 0x8180, 1, 2) + question + kQuestionName + fixed + U16(5) + U16(10) +
           WireName("mx1.example.test") + MXAnswer(20, "mx2.example.test"),
       "DNS MX host name runs past its answer"},
      {"MX data too short",
       Header(1, 0x8180, 1, 1) + question + kQuestionName + fixed + U16(2) + U16(10) + std::string(9, '\0'),
       "DNS MX answer too short"},
      {"answer name points forward", Header(1, 0x8180, 1, 1) + question + "\xC0\x40" + fixed + U16(0),
       backward},
      {"answer name points at itself",
       Header(1, 0x8180, 1, 1) + question + "\xC0" + static_cast<char>(12 + question.size()) + fixed + U16(0),
       backward},
      {"question cut short", Header(1, 0x8180, 1, 0) + question.substr(0, 5), short_read},
      {"header only", Header(1, 0x8180, 1, 0), short_read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(c.reply);
    TMXList list;
    testing::ExpectError<Exception>([&] { ReadMXReply(stream, list); }, c.error);
  }
}

// Cuts the reply at each length from 0 to one byte short. The last answer's data runs to the final
// byte, so no shorter piece is a complete reply, and none may pass as one with fewer hosts.
TEST(MxRecordsTest, EveryTruncationOfAValidReplyRaises) {
  const std::string reply =
      ReplyTo(QueryFor("alias.test"), {CNAMEAnswer("example.test"), MXAnswer(20, "mx2.example.test"),
                                       Answer(kQuestionName, 15, U16(10) + "\x03mx1\xC0\x0C")});
  for (std::size_t size = 0; size < reply.size(); ++size) {
    SCOPED_TRACE(size);
    MemoryStream stream(reply.substr(0, size));
    TMXList list;
    EXPECT_THROW(ReadMXReply(stream, list), Exception);
  }
  // The uncut reply has to parse, or the loop would prove nothing. It holds three answers, and the
  // CNAME is not counted.
  MemoryStream whole(reply);
  TMXList list;
  EXPECT_EQ(ReadMXReply(whole, list), "");
  EXPECT_EQ(list.RecordCount(), 2u);
}

}  // namespace
}  // namespace tesser
