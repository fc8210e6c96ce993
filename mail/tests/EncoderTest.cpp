/*
 * Builds messages in memory, saves them and compares the written text line by line with what a
 * mail reader should receive. The fixture starts each test with one sender and one recipient, and
 * its helpers save the message again at every call, so they show its present state. The two layout
 * tests drive the encoder directly with a counting random source, which makes the boundaries
 * predictable. A few tests load the text again to check that it survives the round trip.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mail/ContentTypes.h"
#include "mail/Message.h"
#include "mail/MessageEncoder.h"
#include "mail/tests/TestHelpers.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using testing::Describe;
using testing::Load;
using testing::Save;

class EncoderTest : public testing::FixedContentTypesTest {
 protected:
  void SetUp() override {
    FixedContentTypesTest::SetUp();
    message.Sender() = TmsMailAddress("Jo", "jo@x");
    message.Recipients().Add(TmsMailAddress("Al", "al@y"));
  }

  // Returns the item inside the message's own list, so a test can still change its type or
  // encoding before saving. The file name alone already sets both, as SingleAttachment shows.
  TmsAttItem& Attach(std::string_view name, std::string_view data) {
    TmsAttItem& item = message.Attachments().Add();
    item.SetFileName(name);
    item.Data() = MemoryStream(data);
    return item;
  }

  std::vector<std::string> Lines() { return TextToLines(Save(message)); }

  // The lines after the header block.
  std::vector<std::string> Content() {
    // Save once and keep the result: two calls of Lines() would give iterators into two different
    // vectors.
    const std::vector<std::string> lines = Lines();
    const auto blank = std::find(lines.begin(), lines.end(), "");
    // The blank line itself is left out, and a text without one gives an empty list.
    return {blank == lines.end() ? lines.end() : blank + 1, lines.end()};
  }

  bool Has(const std::string& line) {
    const std::vector<std::string> lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  TmsMessage message;
};

// Compares the whole header block, so a line too many fails as well. That is how the BCC recipient
// is checked: it must not show up anywhere. Names with a dot or a comma are quoted, while plain
// ones such as Two are not.
TEST_F(EncoderTest, HeaderLines) {
  message.Sender().SetName("J. Smith");
  message.Recipients().Clear();
  message.Recipients().Add(TmsMailAddress("A. One", "a@x"));
  message.Recipients().Add(TmsMailAddress("Two", "b@x"));
  message.Recipients().Add(TmsMailAddress("Doe, Jane", "c@x"));
  message.CC().Add(TmsMailAddress("Cee", "cc@x"));
  message.BCC().Add(TmsMailAddress("Hidden", "bcc@x"));
  message.SetReturnReceipt(true);
  message.SetPriority(ptHigh);
  message.SetSubject("Hello");
  // Headers that the encoder writes itself are dropped from this list together with their folded
  // lines, so " older" goes with "To:". X-Mailer is not one of them and keeps its tab line.
  message.SetHeaders({"From: old", "Subject: old", "X-Mailer: kept", "\tfolded", "To: old,", " older",
                      "Content-Type: text/plain"});
  message.SetBody({"text"});
  const std::vector<std::string> expected = {
      "From:     \"J. Smith\" <jo@x>",
      "To:       \"A. One\" <a@x>,",
      "          Two <b@x>,",
      "          \"Doe, Jane\" <c@x>",
      "CC:       Cee <cc@x>",
      "Return-Receipt-To: <jo@x>",
      "X-Priority: 1",
      "X-Mailer: kept",
      "\tfolded",
      "Subject:  Hello",
      "Mime-Version: 1.0",
      "Content-Type: text/plain; charset=\"us-ascii\"",
      "Content-Transfer-Encoding: 7bit",
      "",
      "text",
  };
  EXPECT_EQ(Lines(), expected);
  // High priority was written as 1 above; low is 5.
  message.SetPriority(ptLow);
  EXPECT_TRUE(Has("X-Priority: 5"));
}

TEST_F(EncoderTest, LineBreaksInNamesAndSubjectCannotAddHeaders) {
  message.Sender().SetName("Jo\r\nBcc: evil@x");
  message.Recipients().Add(TmsMailAddress("x\ny", "al@y\r\nX-Evil: 1"));
  // The length is given because the text ends in a NUL, which a plain literal would lose: 1 + 2 +
  // 11 + 1 = 15. CR, LF and NUL each become one blank, hence the two blanks after "s" and the one
  // at the end of the expected line.
  message.SetSubject(std::string("s\r\nBcc: evil@x\0", 15));
  const std::string text = Save(message);
  // Looks for the line break together with the name, since the words themselves may stay in the
  // text as long as they do not start a line.
  EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(text.find("\r\nX-Evil"), std::string::npos);
  EXPECT_TRUE(Has(std::string("Subject:  s  Bcc: evil@x ")));

  // An encoded word that decodes to CR LF, read and written again, stays one header line.
  TmsMessage read;
  Load(read, "From: a@b\r\nSubject: =?x?B?YQ0KQmNjOiBldmls?=\r\n\r\nbody\r\n");
  const std::string again = Save(read);
  EXPECT_NE(again.find("\r\nSubject:  a  Bcc: evil\r\n"), std::string::npos);
  EXPECT_EQ(again.find("\r\nBcc:"), std::string::npos);
}

// Only a line that is exactly one dot changes; ".." and ". " go out as they are. The change is
// also made in the body, and as ".." is left alone, saving again does not add more dots.
TEST_F(EncoderTest, DotLinesAreDoubled) {
  message.SetBody({"a", ".", "..", ". "});
  EXPECT_EQ(Content(), (std::vector<std::string>{"a", "..", "..", ". "}));
  EXPECT_EQ(message.Body(), (std::vector<std::string>{"a", "..", "..", ". "}));
}

// One long line switches the whole body to quoted-printable. The 300 characters are cut into 4 *
// 65 + 40, which gives five lines, and "short" is the sixth. A line of 255 characters still goes
// out as 7bit.
TEST_F(EncoderTest, LongLinesSwitchToQuotedPrintable) {
  message.SetBody({std::string(300, 'w'), "short"});
  EXPECT_TRUE(Has("Content-Type: text/plain; charset=\"us-ascii\""));
  EXPECT_TRUE(Has("Content-Transfer-Encoding: quoted-printable"));
  const std::vector<std::string> content = Content();
  ASSERT_EQ(content.size(), 6u);
  EXPECT_EQ(content[0], std::string(65, 'w') + "=");
  EXPECT_EQ(content[5], "short");
  message.SetBody({std::string(255, 'w')});
  EXPECT_TRUE(Has("Content-Transfer-Encoding: 7bit"));
}

// The quoted-printable writer takes paragraphs below 24,576 bytes; a longer body line is refused with
// a clear error, before anything is written.
TEST_F(EncoderTest, BodyParagraphTooLargeIsRefused) {
  message.SetBody({std::string(30000, 'p')});
  // A successful save replaces the old content of the stream, so finding "kept" afterwards proves
  // that the size is checked before the first write.
  MemoryStream stream(std::string_view("kept"));
  // SaveToStream returns nothing; the comma expression gives the lambda a string to return if no
  // error is raised.
  EXPECT_EQ(testing::Outcome([&] { return message.SaveToStream(stream), std::string("saved"); }),
            "error: Paragraph is too large");
  EXPECT_EQ(stream.ToString(), "kept");
}

// The line is short, but the byte E9 does not fit into seven bits, so it is written as =E9.
TEST_F(EncoderTest, IsoBodyIsQuotedPrintable) {
  message.SetCharSet(csISO8859);
  message.SetBody({"Caf\xE9"});
  EXPECT_TRUE(Has("Content-Type: text/plain; charset=\"iso-8859-1\""));
  EXPECT_EQ(Content(), (std::vector<std::string>{"Caf=E9"}));
}

// An attachment with this name takes the place of the body when it stands alone: the message
// itself becomes text/html, and no line may give it a file name or mark it as an attachment.
TEST_F(EncoderTest, HtmlBodyAttachmentAloneIsTheBody) {
  Attach("_htmbody.htm", "<p>Hi</p>\r\n");
  EXPECT_EQ(message.ContentType(), "text/html");
  const std::vector<std::string> lines = Lines();
  EXPECT_TRUE(Has("Content-Type: text/html"));
  EXPECT_TRUE(Has("Content-Transfer-Encoding: Quoted-Printable"));
  EXPECT_TRUE(Has("<p>Hi</p>"));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("name="), std::string::npos) << line;
    EXPECT_EQ(line.find("Content-Disposition"), std::string::npos) << line;
  }
}

TEST_F(EncoderTest, HtmlBodyFromTheBody) {
  message.SetContentType("text/html");
  message.SetBody({"<p>a=b</p>"});
  // Saving twice writes the same text: the body itself is not replaced by its encoded lines.
  const std::string first = Save(message);
  EXPECT_EQ(Save(message), first);
  EXPECT_EQ(message.Body(), (std::vector<std::string>{"<p>a=b</p>"}));
  EXPECT_TRUE(Has("Content-Type: text/html"));
  EXPECT_TRUE(Has("Content-Transfer-Encoding: quoted-printable"));
  // The equals sign starts an escape in quoted-printable, so a literal one must be written as =3D.
  EXPECT_TRUE(Has("<p>a=3Db</p>"));
}

// With an empty body and one attachment there are no parts and no boundary: the content is the
// encoded data alone. The folder is cut from the name, and the .gif ending selects Base64 without
// a call to SetEncoding.
TEST_F(EncoderTest, SingleAttachment) {
  TmsAttItem& item = Attach("dir/pic.gif", std::string(57, 'g'));
  EXPECT_EQ(item.Encoding(), aeBase64);
  const std::vector<std::string> content = Content();
  EXPECT_TRUE(Has("Content-Type: image/gif; name=\"pic.gif\""));
  EXPECT_TRUE(Has("Content-Transfer-Encoding: Base64"));
  EXPECT_TRUE(Has("Content-Disposition: attachment; filename=\"pic.gif\""));
  ASSERT_EQ(content.size(), 2u);  // 57 bytes: one full line and the empty last read
  EXPECT_EQ(content[0].size(), 76u);
  EXPECT_EQ(content[1], "");
}

// Each line takes 57 bytes, which become 57 / 3 * 4 = 76 characters. As 57 is a multiple of 3,
// each full line starts with the same group, "q6ur" for three AB bytes. The 31 bytes left over
// make a shorter line that is not counted.
TEST_F(EncoderTest, Base64LinesAre76Characters) {
  message.SetBody({"see attachment"});
  Attach("a.gif", std::string(1000, '\xAB'));
  const std::vector<std::string> lines = Lines();
  int full = 0;
  for (const std::string& line : lines)
    if (line.size() == 76 && line.starts_with("q6ur")) ++full;
  EXPECT_EQ(full, 17);  // 1000 = 17 * 57 + 31
}

TEST_F(EncoderTest, MultipartLayout) {
  message.SetBody({"body"});
  Attach("a.txt", "one\r\n");
  TmsAttItem& item = Attach("b.gif", "GIF");
  item.SetEncoding(aeBase64);
  TmsMessageEncoder encoder(message);
  // Counts up instead of drawing at random: the eight digits of the first boundary become 0 to 7.
  encoder.SetRandomSource([n = 0u](unsigned bound) mutable { return n++ % bound; });
  MemoryStream stream;
  encoder.EncodeMessage(stream);
  // Starts at Mime-Version, because the address lines before it are covered by HeaderLines.
  const std::vector<std::string> content =
      TextToLines(stream.ToString().substr(stream.ToString().find("Mime-Version")));
  const std::vector<std::string> expected = {
      "Mime-Version: 1.0",
      "Content-Type: multipart/mixed; boundary=\"01234567\"",
      "",
      "This is a multipart message in MIME format",
      "",
      "--01234567",
      "Content-Type: text/plain; charset=\"us-ascii\"",
      "Content-Transfer-Encoding: 7bit",
      "",
      "body",
      "",
      "--01234567",
      "Content-Type: text/plain; name=\"a.txt\"",
      "Content-Transfer-Encoding: Quoted-Printable",
      "Content-Disposition: attachment; filename=\"a.txt\"",
      "",
      "one",
      "",
      "--01234567",
      "Content-Type: image/gif; name=\"b.gif\"",
      "Content-Transfer-Encoding: Base64",
      "Content-Disposition: attachment; filename=\"b.gif\"",
      "",
      "R0lG",
      "",
      "--01234567--",
  };
  EXPECT_EQ(content, expected);
}

// The "_alt.0" attachment is joined with the body into an inner multipart/alternative part, while
// the GIF stays a part of the outer message. The plain text comes before the HTML, and the inner
// part is closed before the next outer boundary.
TEST_F(EncoderTest, NestedAlternativeLayout) {
  message.SetBody({"plain"});
  TmsAttItem& html = Attach("_alt.0", "<p/>\r\n");
  html.SetContentType("text/html");
  html.SetEncoding(aeSevenBit);
  Attach("a.gif", "GIF");
  TmsMessageEncoder encoder(message);
  // The counter runs on between boundaries. The outer one is made first and uses 0 to 7; the inner
  // one goes on with 8 and then wraps at the bound of 9, giving "80123456".
  encoder.SetRandomSource([n = 0u](unsigned bound) mutable { return n++ % bound; });
  MemoryStream stream;
  encoder.EncodeMessage(stream);
  const std::string text = stream.ToString();
  const std::vector<std::string> content = TextToLines(text.substr(text.find("Mime-Version")));
  const std::vector<std::string> expected = {
      "Mime-Version: 1.0",
      "Content-Type: multipart/mixed; boundary=\"01234567\"",
      "",
      "This is a multipart message in MIME format",
      "",
      "--01234567",
      "Content-Type:  multipart/alternative; boundary=\"80123456\"",
      "Content-Transfer-Encoding: 7bit",
      "",
      "--80123456",
      "Content-Type: text/plain; charset=\"us-ascii\"",
      "Content-Transfer-Encoding: 7bit",
      "",
      "plain",
      "",
      "--80123456",
      "Content-Type: text/html",
      "Content-Transfer-Encoding: 7 bit",
      "",
      "<p/>",
      "",
      "--80123456--",
      "",
      "--01234567",
      "Content-Type: image/gif; name=\"a.gif\"",
      "Content-Transfer-Encoding: Base64",
      "Content-Disposition: attachment; filename=\"a.gif\"",
      "",
      "R0lG",
      "",
      "--01234567--",
  };
  EXPECT_EQ(content, expected);
}

TEST_F(EncoderTest, BoundariesAreEightDigitsWithoutNine) {
  TmsMessageEncoder encoder(message);
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string boundary = encoder.MakeBoundary();
    ASSERT_EQ(boundary.size(), 8u);
    for (const char c : boundary) {
      ASSERT_TRUE(c >= '0' && c <= '8') << boundary;
      seen.insert(c);
    }
  }
  // The 200 boundaries hold 1600 digits, so with evenly drawn digits the chance that one of the
  // nine never turns up is negligible.
  EXPECT_EQ(seen.size(), 9u);
}

// In this mode the attachment follows the text in the same body, without MIME headers. The 90
// bytes make two lines of 45, each with 60 characters and one for the length, so 61.
TEST_F(EncoderTest, UUencodedMessage) {
  message.SetEncoding(meUU);
  message.SetBody({"text"});
  Attach("d/x.bin", std::string(90, 'u'));
  const std::vector<std::string> lines = Lines();
  const auto blank = std::find(lines.begin(), lines.end(), "");
  ASSERT_NE(blank, lines.end());
  // The search stops at the end of the header block; getting that end back means the line is not
  // there.
  EXPECT_EQ(std::find(lines.begin(), blank, "Mime-Version: 1.0"), blank);
  const std::vector<std::string> content(blank + 1, lines.end());
  ASSERT_EQ(content.size(), 8u);
  EXPECT_EQ(content[0], "text");
  EXPECT_EQ(content[1], "");
  EXPECT_EQ(content[2], "begin 600 x.bin");
  EXPECT_EQ(content[3].size(), 61u);
  EXPECT_EQ(content[4], content[3]);
  EXPECT_EQ(content[5], "`");  // the empty last read
  EXPECT_EQ(content[6], "`");
  EXPECT_EQ(content[7], "end");
}

// The stream is longer than the message and stands at its end. Without going back to the start,
// the text would follow the old content; without cutting, old bytes would remain behind it.
TEST_F(EncoderTest, WritesFromTheStartAndCutsTheRest) {
  MemoryStream stream(std::string(10000, 'z'));
  stream.Seek(0, SeekOrigin::End);
  message.SetBody({"b"});
  message.SaveToStream(stream);
  EXPECT_EQ(stream.ToString(), Save(message));
}

TEST_F(EncoderTest, SaveToFile) {
  tesser::testing::TempDir dir;
  message.SetBody({"file body"});
  message.SaveToFile(dir / "m.eml");
  TmsMessage read;
  // Opened only after SaveToFile has returned, so this also needs the written file to be complete
  // and released by then.
  FileStream file(dir / "m.eml", FileMode::OpenRead);
  read.LoadFromStream(file);
  EXPECT_EQ(read.Body(), (std::vector<std::string>{"file body"}));
}

}  // namespace
}  // namespace tesser
