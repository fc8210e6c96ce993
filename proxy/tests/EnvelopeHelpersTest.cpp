// The text routines of the envelopes: header values, envelope addresses, line lists and the Base64
// block of "Message.QOR".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mail/Base64Lines.h"
#include "proxy/EnvelopeHelpers.h"

namespace tesser {
namespace {

// One look-up: the mail text, the field name with its colon, and the value expected, which is
// empty when the field is not found.
struct HeaderCase {
  const char* text;
  const char* key;
  const char* value;
};

// A field counts only at the start of a line, so "Delivered-To:" does not answer for "To:", and
// the search ends at the empty line before the body. Case is ignored, blanks around the value go,
// and CR, LF or both end a line. A server's status line before the header does no harm.
TEST(EnvelopeHelpers, GetHeaderValueReadsTheFieldThatBeginsALineOfTheHeader) {
  const HeaderCase cases[] = {
      {"From: a@x\r\nTo: b@y\r\n\r\nbody", "To:", "b@y"},
      {"To: b@y\rSubject: s", "To:", "b@y"},
      {"To: b@y\nSubject: s", "To:", "b@y"},
      {"Subject: s\r\nTo:   b@y  \t", "To:", "b@y"},
      {"to: b@y\r\n", "To:", "b@y"},
      {"Reply-To: r@z\r\nDelivered-To: d@z\r\nTo: b@y\r\n", "To:", "b@y"},
      {"Reply-To: r@z\r\n\r\nTo: in the body\r\n", "To:", ""},
      {"Reply-To: r@z\r\n", "REPLY-TO:", "r@z"},
      {"+OK 120 octets\r\nFrom: a@x\r\n", "From:", "a@x"},
      {"From: a@x\r\n", "Subject:", ""},
      {"", "To:", ""},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetHeaderValue(c.text, c.key), c.value);
  }
}

// Parameters after the closing bracket are ignored, even ORCPT with its own address. A colon
// inside a quoted name is not taken for the end of a command, and a source route is dropped up to
// its colon.
TEST(EnvelopeHelpers, ExtractEnvelopeAddressFindsTheMailboxOfCommandsAndHeaders) {
  const std::pair<const char*, const char*> cases[] = {
      {"RCPT TO:<bob@y.example> NOTIFY=NEVER ORCPT=rfc822;bob@y.example", "bob@y.example"},
      {"rcpt to: <bob@y.example>", "bob@y.example"},
      {"MAIL FROM:<alice@x.example> SIZE=1200 BODY=8BITMIME", "alice@x.example"},
      {"Alice Example <alice@x.example>", "alice@x.example"},
      {"\"Example: Alice\" <alice@x.example>", "alice@x.example"},
      {"<@relay.example,@hop.example:alice@x.example>", "alice@x.example"},
      {"  alice@x.example  ", "alice@x.example"},
      {"", ""},
  };
  for (const auto& [text, address] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ExtractEnvelopeAddress(text), address);
  }
}

TEST(EnvelopeHelpers, RemoveQuotesTrimsAndDropsEveryQuote) {
  EXPECT_EQ(RemoveQuotes("  \"alt-\"1\"  "), "alt-1");
  EXPECT_EQ(RemoveQuotes("\"\""), "");
}

TEST(EnvelopeHelpers, TextAppendedToAListBecomesItsFurtherLines) {
  std::vector<std::string> list = {"first"};
  AppendTextToList(list, "a\r\nb\rc\nd\r\n", 100);
  EXPECT_EQ(list, (std::vector<std::string>{"first", "a", "b", "c", "d"}));
  // The limit counts characters of the text, line ends included: 2 for the first line end and 7
  // for "after a" make 9, and the rest is left out.
  AppendTextToList(list, "\r\nafter an empty line", 9);
  EXPECT_EQ(list, (std::vector<std::string>{"first", "a", "b", "c", "d", "", "after a"}));
  AppendTextToList(list, "", 10);
  // Each line gets a line end, the last one too. The empty text appended just before added no
  // line.
  EXPECT_EQ(ListText(list), "first\r\na\r\nb\r\nc\r\nd\r\n\r\nafter a\r\n");
  EXPECT_EQ(ListText({}), "");
}

// The Base64 lines of the envelope writers: 60 characters each.
std::string Base64Lines(const std::string& bytes) {
  MemoryStream stream(bytes);
  std::string text;
  std::string line;
  // Starts false for empty input, so that no bytes give no line at all instead of one empty line,
  // which would end a block.
  bool more = !bytes.empty();
  while (more) {
    more = ReadBase64StreamLine(stream, line);
    EXPECT_LE(line.size(), 60u);
    text += line + "\r\n";
  }
  return text;
}

TEST(EnvelopeHelpers, Base64RoundTripsThroughSixtyCharacterLines) {
  std::mt19937 random(27);
  // The sizes cover each remainder of a division by three, so each kind of fill, and run past
  // several full lines: 60 characters carry 45 bytes.
  for (std::size_t size = 0; size <= 200; ++size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string text = "head\r\n\r\n" + Base64Lines(bytes) + "\r\n--QOR-ENVELOPE1\r\n";
    MemoryStream out;
    // The start of 8 skips "head" and its two line ends. The returned position is that of the
    // empty line itself, not the one after it.
    const std::size_t stop = DecodeBase64Block(text, 8, out);
    ASSERT_EQ(out.ToString(), bytes) << size;
    EXPECT_EQ(text.substr(stop), "\r\n--QOR-ENVELOPE1\r\n") << size;
  }
}

TEST(EnvelopeHelpers, Base64BlockEndsAtAnEmptyLineABoundaryOrTheEnd) {
  struct Case {
    const char* text;
    const char* bytes;
    std::size_t stop;
  };
  // The stop is the index where the ending line begins: two lines of 6 characters give 12 in the
  // first case. At the end of the text it is the text's length. A line of blanks counts as empty.
  const Case cases[] = {
      {"QUJD\r\nREVG\r\n\r\nR0hJ", "ABCDEF", 12},
      {"QUJD\r\n   \r\nR0hJ", "ABC", 6},
      {"QUJD\nREVG\n\nR0hJ", "ABCDEF", 10},
      {"QUJD\r\n--b\r\nR0hJ\r\n", "ABC", 6},
      {"  QU JD*!\r\n\tREVG", "ABCDEF", 16},  // leading blanks and foreign characters skipped
      {"QUI=\r\nQUJD", "ABABC", 10},          // a fill ends its group, the next group goes on
      {"QQ", "A", 2},                         // a short last group gives its whole bytes
      {"Q", "", 1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MemoryStream out;
    EXPECT_EQ(DecodeBase64Block(c.text, 0, out), c.stop);
    EXPECT_EQ(out.ToString(), c.bytes);
  }
  MemoryStream out;
  // The start is brought back to the text's length, so the result can still be used as a position
  // in it.
  EXPECT_EQ(DecodeBase64Block("QUJD", 99, out), 4u) << "a start past the end decodes nothing";
  EXPECT_EQ(out.Size(), 0);
}

TEST(EnvelopeHelpers, Base64BlockReportsProgressAfterEvery101stLine) {
  const std::string line = "QUJD\r\n";
  std::string text;
  for (int i = 0; i < 305; ++i) text += line;
  std::vector<std::int64_t> seen;
  MemoryStream out;
  DecodeBase64Block(text + "\r\n", 0, out, [&](Stream& decoded) { seen.push_back(decoded.Size()); });
  // Each line decodes to 3 bytes, so the calls come at 101 * 3 = 303, then 606 and 909. The last
  // two of the 305 lines bring the output to 915 without a further call.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{303, 606, 909}));
  EXPECT_EQ(out.Size(), 915);
}

}  // namespace
}  // namespace tesser
