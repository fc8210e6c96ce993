/*
 * Builds messages in memory, writes them out, reads the text back into a fresh message and
 * compares a text summary taken before writing with one taken after reading. The cases are rows of
 * a table covering body encodings, content types, attachment sizes and uuencoding, and one loop
 * turns each row into a message. MIME messages go through a second write and read, compared with
 * the first summary again. The content types come from the fixture, so a type derived from a file
 * name is the same on both sides.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mail/ContentTypes.h"
#include "mail/Message.h"
#include "mail/tests/TestHelpers.h"

namespace tesser {
namespace {

using testing::Load;
using testing::Save;

// The output of mt19937 is fixed by the standard, so a seed gives the same bytes on each run and a
// failure can be repeated. Keeping the low 8 bits allows any byte value, including NUL, CR and LF.
std::string Bytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

struct Attachment {
  std::string name;
  std::string type;  // "" keeps the type the name gives
  std::string data;
};

// One row of the table. An empty storedType means that SetContentType is not called on the
// message.
struct RoundTrip {
  const char* name;
  TMsgEncoding encoding;
  TCharSet charSet;
  std::string storedType;
  std::vector<std::string> body;
  std::vector<Attachment> attachments;
};

// What must survive writing and reading back.
std::string Summary(const TmsMessage& m) {
  // Encoding, character set and the message's own content type are left out of the text, so a
  // difference in those does not fail the comparison.
  std::string text = "from=" + m.Sender().Name() + "<" + m.Sender().Address() + "> subject=" + m.Subject();
  for (const TmsMailAddress& a : m.Recipients()) text += " to=" + a.Name() + "<" + a.Address() + ">";
  for (const TmsMailAddress& a : m.CC()) text += " cc=" + a.Name() + "<" + a.Address() + ">";
  text += "\nbody=" + testing::Join(m.Body(), "\n");
  for (const TmsAttItem& item : m.Attachments())
    text +=
        "\natt=" + item.FileName() + " " + item.ContentType() + " " + testing::Shown(item.Data().ToString());
  return text;
}

class RoundTripTest : public testing::FixedContentTypesTest {};

TEST_F(RoundTripTest, DecodeOfEncodeGivesTheMessageBack) {
  // Holds what quoted-printable has to escape or keep: an equals sign, a byte above 127 and an
  // empty line.
  const std::string text = "first line\r\nsecond = line with \xE9\r\n\r\nafter an empty line\r\n";
  // Lines of 300 and 85 characters, both beyond the 76 that a quoted-printable line may have, so
  // they need soft breaks that must vanish on reading.
  const std::string longText = std::string(300, 'L') + "\r\n" + std::string(80, 'x') + " tail\r\n";
  // The binary sizes surround a base64 line: 57 bytes give 76 characters, the MIME limit, so 56,
  // 57 and 58 fall just below, on and above it. 0 and 1 are the smallest inputs, and 70000 bytes
  // fill many lines.
  const RoundTrip cases[] = {
      {"plain", meMIME, csUSASCII, "", {"Hello", "", "  indented", "last"}, {}},
      {"quoted-printable body", meMIME, csISO8859, "", {"Caf\xE9 au lait", std::string(120, 'q'), "x=1"}, {}},
      {"long line", meMIME, csUSASCII, "", {std::string(400, 'y'), "short"}, {}},
      {"HTML body", meMIME, csUSASCII, "text/html", {"<html>", "<p>a=b</p>", "</html>"}, {}},
      {"mixed",
       meMIME,
       csUSASCII,
       "",
       {"see the files"},
       {{"notes.txt", "", text},
        {"pic.gif", "", Bytes(1000, 1)},
        {"fwd.eml", "", "From: x@y\r\n\r\nhi\r\n"}}},
      {"binary attachments",
       meMIME,
       csUSASCII,
       "",
       {"sizes"},
       {{"a0.bin", "", ""},
        {"a1.bin", "", Bytes(1, 2)},
        {"a56.bin", "", Bytes(56, 3)},
        {"a57.bin", "", Bytes(57, 4)},
        {"a58.bin", "", Bytes(58, 5)},
        {"big.bin", "", Bytes(70000, 6)}}},
      {"quoted-printable attachment with long lines",
       meMIME,
       csUSASCII,
       "",
       {"b"},
       {{"long.txt", "", longText}}},
      {"alternative",
       meMIME,
       csUSASCII,
       "",
       {"plain text"},
       {{"_alt.0", "text/html", "<p>html</p>\r\n"}, {"_alt.1", "text/rtf", "{\\rtf1}\r\n"}}},
      {"nested alternative",
       meMIME,
       csUSASCII,
       "",
       {"plain text"},
       {{"_alt.0", "text/html", "<p>html</p>\r\n"}, {"a.gif", "", Bytes(100, 7)}, {"b.txt", "", text}}},
      {"single attachment", meMIME, csUSASCII, "", {}, {{"only.gif", "", Bytes(200, 8)}}},
      {"uuencoded",
       meUU,
       csUSASCII,
       "",
       {"text before", "", "the files"},
       {{"x.gif", "", Bytes(90, 9)}, {"y.txt", "", Bytes(100, 10)}, {"z.bin", "", ""}}},
  };
  for (const RoundTrip& c : cases) {
    TmsMessage message;
    message.Sender() = TmsMailAddress("J. Smith", "js@x");
    // The comma in this name would separate two addresses in a header if it were written unquoted.
    // The next recipient has no name at all.
    message.Recipients().Add(TmsMailAddress("Doe, Jane", "jane@y"));
    message.Recipients().Add(TmsMailAddress("", "bob@z"));
    message.CC().Add(TmsMailAddress("Carl", "carl@w"));
    message.SetSubject(std::string("Subject of ") + c.name);
    message.SetEncoding(c.encoding);
    message.SetCharSet(c.charSet);
    message.SetBody(c.body);
    if (!c.storedType.empty()) message.SetContentType(c.storedType);
    for (const Attachment& a : c.attachments) {
      TmsAttItem& item = message.Attachments().Add();
      item.SetFileName(a.name);
      // Set after the file name, which otherwise decides the type.
      if (!a.type.empty()) item.SetContentType(a.type);
      item.Data() = MemoryStream(a.data);
    }
    // Taken before Save, so a change that writing made to the message would show up as a
    // difference.
    const std::string expected = Summary(message);
    const std::string text = Save(message);
    TmsMessage read;
    Load(read, text);
    // The written text is cut at 3000 characters, which keeps a failure of the 70000-byte case
    // readable.
    EXPECT_EQ(Summary(read), expected) << c.name << "\n" << text.substr(0, 3000);
    // Once more: what was read back survives another pass.
    if (c.encoding == meMIME) {
      TmsMessage again;
      Load(again, Save(read));
      // Compared with the first summary, not with that of the message just read, so small changes
      // cannot add up unnoticed.
      EXPECT_EQ(Summary(again), expected) << c.name << " (second pass)";
    }
  }
}

}  // namespace
}  // namespace tesser
