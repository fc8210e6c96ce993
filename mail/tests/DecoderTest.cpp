/*
 * Loads complete messages from literal text and checks what the decoder makes of them: body lines,
 * attachments, addresses and the fallback for input it cannot decode. Mime puts fixed headers
 * before the lines of a case, Load fills a TmsMessage, and Describe flattens the result into one
 * string, so that a table can cover many layouts with a single comparison each. The later tests
 * look into the message directly, where exact bytes, counts or line positions matter. Loading adds
 * to the recipients a message already has, so the table cases each start from a new one.
 */
#include <gtest/gtest.h>

#include <string>

#include "mail/Base64.h"
#include "mail/ContentTypes.h"
#include "mail/Message.h"
#include "mail/MessageDecoder.h"
#include "mail/tests/TestHelpers.h"

namespace tesser {
namespace {

using testing::CrLf;
using testing::Describe;
using testing::Load;

class DecoderTest : public testing::FixedContentTypesTest {
 protected:
  // A new message for each call keeps the cases independent of each other and of their order in
  // the table.
  static std::string Decoded(const std::string& text) {
    TmsMessage message;
    Load(message, text);
    return Describe(message);
  }
};

// Ends after a complete header line but without the empty line that closes the headers, so a case
// can append more headers or close the block itself with "\r\n".
const std::string kTop = "From: a@b\r\nTo: c@d\r\nSubject: s\r\n";

// Builds a MIME message from the fixed headers, the content type, the extra headers and the body
// lines. The extra text must consist of whole header lines, each with its own "\r\n", because the
// "\r\n" that follows it is meant to be the empty line. With no extra text, that "\r\n" comes
// right after the Content-Type line. An extra text without its line end would leave the message
// with no empty line there, and the body would run into the headers.
std::string Mime(const std::string& contentType, const std::vector<std::string>& lines,
                 const std::string& extra = "") {
  return kTop + "MIME-Version: 1.0\r\nContent-Type: " + contentType + "\r\n" + extra + "\r\n" + CrLf(lines);
}

// Compared in full with lines of the decoded body, so a change to the decoder's wording has to be
// made here too.
const std::string kFallbackIntro = "The following error has been occured while processing the message:";
const std::string kFallbackOutro = "The original message will be stored as an attachment";

// In the expected strings "|" separates body lines and each attachment follows on a line of its
// own as name, type, encoding number and decoded data. A "~" in the data is a CR LF pair, while a
// bare line feed stays as it is, as after "<p>Hallo</p>". Bodies that came as quoted-printable are
// expected to end in " iso" and those followed by a uuencoded block in " uu".
TEST_F(DecoderTest, Messages) {
  struct Case {
    // Printed when a comparison fails, since the table has one check for all its cases.
    const char* name;
    // The line break before a separator belongs to the separator. In the case with unnamed parts,
    // "one", an empty line and "--b" give the data "one~": the first break is data, the second is
    // not. A part whose text is directly followed by "--b" has no "~" at its end. A single-part
    // attachment has no separator after it, so its last break stays, as in "t~".
    std::string input;
    // Base64 parts are expected with encoding 1, quoted-printable parts with 2 and parts without a
    // transfer encoding with 0. For blocks that start with "begin" the number follows the kind of
    // file instead: the same line "#0V%T" gives 1 in a.gif and 2 in "b c.txt". That line decodes
    // to "Cat": "#" announces 3 bytes, and the four characters after it carry 6 bits each.
    std::string expected;
  };
  // The body is the first plain text part that has no name and is not marked as an attachment;
  // HTML takes its place only if there is no such part. Other parts become attachments. One
  // without a usable name is called "att." or, for the other versions in an alternative, "_alt.",
  // followed by its index among all attachments: after x and y.txt the part named ".." becomes
  // att.2. In a multipart, the name decides the type where one is given, so q.txt turns
  // application/octet-stream into text/plain, and x, with no extension, turns text/plain into
  // application/octet-stream. A single-part attachment keeps its declared type.
  const Case cases[] = {
      {"plain text", kTop + "\r\nline 1\r\n\r\nline 3\r\n", "body=line 1||line 3"},
      {"MIME-Version with comments is MIME",
       kTop + "MIME-Version: 1.0 (Mac OS X Mail 16.0 \\(3731.500.231\\))\r\n" +
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nhello\r\n--b\r\n" +
           "Content-Type: image/gif; name=p.gif\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\nR0lG\r\n--b--\r\n",
       "body=hello\natt=p.gif image/gif 1 GIF"},
      {"MIME-Version other than 1.0 is plain text",
       kTop + "MIME-Version: (1.0) 2.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nhello\r\n",
       "body=--b|hello"},
      {"text body", Mime("text/plain; charset=us-ascii", {"hi", "there"}), "body=hi|there"},
      {"quoted-printable text body",
       Mime("text/plain", {"Caf=E9 soft=", "end", "x=3D1"},
            "Content-Transfer-Encoding: quoted-printable\r\n"),
       "body=Caf\xE9 softend|x=1 iso"},
      {"base64 text body",
       Mime("text/plain", {"bGluZSAxDQpsaW5lIDI=", "", "DQo="}, "Content-Transfer-Encoding: base64\r\n"),
       "body=line 1|line 2"},
      {"single-part attachment",
       Mime("image/gif; name=\"p.gif\"", {"R0lG", ""}, "Content-Transfer-Encoding: base64\r\n"),
       "body=\natt=p.gif image/gif 1 GIF"},
      {"single-part attachment named by its disposition",
       Mime("application/x-y", {"abc", ".", "def"},
            "Content-Disposition: attachment; filename=\"d.txt\"\r\n"),
       "body=\natt=d.txt application/x-y 0 abc~.~def~"},
      {"single-part attachment without name",
       Mime("application/x-y", {"R0lG", "."}, "Content-Transfer-Encoding: base64\r\n"),
       "body=\natt=att.0 application/x-y 1 GIF"},
      {"text type with a name is an attachment", Mime("text/plain; name=n.txt", {"t"}),
       "body=\natt=n.txt text/plain 0 t~"},
      {"mixed with unnamed parts",
       Mime("multipart/mixed; boundary=\"b\"",
            {"preamble", "--b", "Content-Type: text/plain", "", "body", "", "--b",
             "Content-Type: application/x-1", "", "one", "", "--b", "", "two", "", "--b--", "epilogue"}),
       "body=body\natt=att.0 application/x-1 0 one~\natt=att.1 text/plain 0 two~"},
      {"alternative parts",
       Mime("multipart/alternative; Boundary=b",
            {"--b", "", "text", "--b", "Content-Type: text/html",
             "Content-Transfer-Encoding: quoted-printable", "", "<b>x=3D1</b>", "", "--b",
             "Content-Type: text/rtf", "", "{rtf}", "--b--"}),
       "body=text\natt=_alt.0 text/html 2 <b>x=1</b>~\natt=_alt.1 text/rtf 0 {rtf}"},
      {"first part a base64 file",
       Mime("multipart/mixed; boundary=b",
            {"--b", "Content-Type: image/gif; name=\"f.gif\"", "Content-Transfer-Encoding: base64", "",
             "R0lG", "--b", "Content-Type: text/plain; name=\"t.txt\"", "", "x", "--b--"}),
       "body=\natt=f.gif image/gif 1 GIF\natt=t.txt text/plain 0 x"},
      {"names from parameters and their encodings",
       Mime("multipart/mixed; boundary=b",
            {"--b", "", "body", "--b", "Content-Type: application/octet-stream",
             "Content-Transfer-Encoding: Quoted-Printable",
             "Content-Disposition: attachment; filename=\"q.txt\"", "", "a=3Db", "--b",
             "Content-Type: application/x-uue; name=\"u.gif\"", "Content-Transfer-Encoding: x-uuencode", "",
             "begin 644 u.gif", "#0V%T", "`", "end", "--b--"}),
       "body=body\natt=q.txt text/plain 2 a=b\natt=u.gif image/gif 1 Cat"},
      {"nested alternative inside mixed",
       Mime("multipart/mixed; boundary=\"out\"", {"--out",
                                                  "Content-Type: multipart/alternative; boundary=\"in\"",
                                                  "",
                                                  "--in",
                                                  "Content-Type: text/plain",
                                                  "",
                                                  "plain",
                                                  "",
                                                  "--in",
                                                  "Content-Type: text/html",
                                                  "",
                                                  "<p>html</p>",
                                                  "",
                                                  "--in--",
                                                  "",
                                                  "--out",
                                                  "Content-Type: image/gif; name=\"a.gif\"",
                                                  "Content-Transfer-Encoding: base64",
                                                  "",
                                                  "R0lG",
                                                  "",
                                                  "--out--"}),
       "body=plain\natt=_alt.0 text/html 0 <p>html</p>~\natt=a.gif image/gif 1 GIF"},
      {"mixed holding only a nested alternative",
       Mime("multipart/mixed; boundary=out",
            {"--out", "Content-Type: multipart/alternative; boundary=in", "", "--in", "", "plain", "--in",
             "Content-Type: text/html", "", "<p/>", "--in--", "--out--"}),
       "body=plain\natt=_alt.0 text/html 0 <p/>"},
      {"traversal names keep only their last part",
       Mime("multipart/mixed; boundary=b",
            {"--b", "", "body", "--b", "Content-Type: text/plain; name=\"../../x\"", "", "1", "--b",
             "Content-Disposition: attachment; filename=\"C:\\\\evil\\\\..\\\\y.txt\"", "", "2", "--b",
             "Content-Type: text/plain; name=\"..\"", "", "3", "--b--"}),
       "body=body\natt=x application/octet-stream 0 1\natt=y.txt text/plain 0 2\natt=att.2 "
       "application/octet-stream 0 3"},
      {"two uuencoded blocks",
       kTop + "\r\n" +
           CrLf({"text before", "begin 644 a.gif", "#0V%T", "`", "end", "text between",
                 "begin 600 \"b c.txt\"", "", "#0V%T", "end", "text after"}),
       "body=text before uu\natt=a.gif image/gif 1 Cat\natt=b c.txt text/plain 2 Cat"},
      {"text body turning into uuencode",
       Mime("text/plain", {"hello", "Begin 123 x.gif", "#0V%T", "`", "end"}),
       "body=hello uu\natt=x.gif image/gif 1 Cat"},
      {"single-part multipart", Mime("multipart/mixed; boundary=b", {"--b", "", "only", "--b--"}),
       "body=only"},
      {"boundary lines with trailing blanks",
       Mime("multipart/mixed; boundary=\"b\"",
            {"--b  ", "", "body", "--b\t", "Content-Type: image/gif; name=a.gif",
             "Content-Transfer-Encoding: base64", "", "R0lG", "--b-- "}),
       "body=body\natt=a.gif image/gif 1 GIF"},
      {"names as encoded words and RFC 2231 parameters, types from the decoded names",
       Mime("multipart/mixed; boundary=b",
            {"--b", "", "body", "--b",
             "Content-Type: application/octet-stream; name=\"=?UTF-8?Q?M=C3=A4rz=2Etxt?=\"", "", "q", "--b",
             "Content-Type: application/octet-stream", "Content-Disposition: attachment;",
             " filename*0*=UTF-8''Gro%C3%9Fes%20; filename*1*=Bild.gif", "", "c", "--b",
             "Content-Type: application/octet-stream; name*=UTF-8''%E2%82%AC.htm", "", "e", "--b--"}),
       "body=body\natt=M\xC3\xA4rz.txt text/plain 0 q\natt=Gro\xC3\x9F"
       "es Bild.gif image/gif 0 c"
       "\natt=\xE2\x82\xAC"
       ".htm text/html 0 e"},
      {"single-part attachment named by RFC 2231",
       Mime("application/octet-stream", {"R0lG"},
            "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
            "filename*=UTF-8''a%20b.gif\r\n"),
       "body=\natt=a b.gif application/octet-stream 1 GIF"},
      {"base64 text parts: the plain one is the body",
       Mime("multipart/mixed; boundary=m", {"--m",
                                            "Content-Type: multipart/alternative; boundary=a",
                                            "",
                                            "--a",
                                            "Content-Type: text/plain; charset=\"UTF-8\"",
                                            "Content-Transfer-Encoding: base64",
                                            "",
                                            "SGFsbG8K",
                                            "d2VsdAo=",
                                            "--a",
                                            "Content-Type: text/html; charset=\"UTF-8\"",
                                            "Content-Transfer-Encoding: base64",
                                            "",
                                            "PHA+SGFsbG88L3A+Cg==",
                                            "--a--",
                                            "--m",
                                            "Content-Type: image/gif; name=\"p.gif\"",
                                            "Content-Transfer-Encoding: base64",
                                            "",
                                            "R0lG",
                                            "--m--"}),
       "body=Hallo|welt\natt=_alt.0 text/html 1 <p>Hallo</p>\n\natt=p.gif image/gif 1 GIF"},
      {"HTML with inline images inside alternative inside mixed",
       Mime("multipart/mixed; boundary=m", {"--m",
                                            "Content-Type: multipart/alternative; boundary=a",
                                            "",
                                            "--a",
                                            "Content-Type: text/plain",
                                            "Content-Transfer-Encoding: quoted-printable",
                                            "",
                                            "plain =3D text",
                                            "",
                                            "--a",
                                            "Content-Type: multipart/related; boundary=r; type=\"text/html\"",
                                            "",
                                            "--r",
                                            "Content-Type: text/html",
                                            "",
                                            "<img src=3D\"cid:i1\">",
                                            "",
                                            "--r",
                                            "Content-Type: image/gif; name=\"i1.gif\"",
                                            "Content-ID: <i1>",
                                            "Content-Transfer-Encoding: base64",
                                            "",
                                            "R0lG",
                                            "",
                                            "--r",
                                            "Content-Type: image/gif",
                                            "Content-Transfer-Encoding: base64",
                                            "",
                                            "R0lG",
                                            "--r--",
                                            "",
                                            "--a--",
                                            "",
                                            "--m",
                                            "Content-Type: text/plain; name=\"n.txt\"",
                                            "Content-Disposition: attachment; filename=\"n.txt\"",
                                            "",
                                            "note",
                                            "",
                                            "--m--"}),
       "body=plain = text iso\natt=_alt.0 text/html 0 <img src=3D\"cid:i1\">~\natt=i1.gif image/gif 1 GIF"
       "\natt=att.2 image/gif 1 GIF\natt=n.txt text/plain 0 note~"},
      {"HTML is the body when there is no plain text",
       Mime("multipart/related; boundary=r",
            {"--r", "Content-Type: text/html; charset=utf-8", "", "<p>only html</p>", "--r",
             "Content-Type: image/gif; name=\"i.gif\"", "Content-Transfer-Encoding: base64", "", "R0lG",
             "--r--"}),
       "body=<p>only html</p>\natt=i.gif image/gif 1 GIF"},
      {"a text part marked as attachment is no body",
       Mime("multipart/mixed; boundary=b",
            {"--b", "Content-Type: text/plain", "Content-Disposition: attachment", "", "log", "--b",
             "Content-Type: text/plain", "Content-Disposition: inline", "", "the body", "--b", "",
             "more text", "--b--"}),
       "body=the body\natt=att.0 text/plain 0 log\natt=att.1 text/plain 0 more text"},
      {"a nested multipart left open ends at its holder's separator",
       Mime("multipart/mixed; boundary=out",
            {"--out", "Content-Type: multipart/alternative; boundary=in", "", "--in", "", "plain", "--in",
             "Content-Type: text/html", "", "<p/>", "--out", "Content-Type: image/gif; name=g.gif", "", "x",
             "--out--"}),
       "body=plain\natt=_alt.0 text/html 0 <p/>\natt=g.gif image/gif 0 x"},
      {"parts without a blank line after their headers",
       Mime("multipart/mixed; boundary=b", {"--b", "", "body", "--b", "Content-Type: image/gif; name=e.gif",
                                            "--b", "Content-Type: image/gif; name=f.gif", "", "f", "--b--"}),
       "body=body\natt=e.gif image/gif 0 \natt=f.gif image/gif 0 f"},
  };
  // EXPECT rather than ASSERT, so a failing case does not hide the results of those after it.
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.input), c.expected) << c.name;
}

// Base64 lines of any length lose nothing: in a part, as a single-part attachment and as a text body.
TEST_F(DecoderTest, LongBase64LinesLoseNothing) {
  std::string bytes;
  // 13 and 256 have no common factor, so the first 256 steps give each byte value once, zero, CR
  // and LF included. A decoder that treated its output as text would damage them.
  for (int i = 0; i < 774; ++i) bytes.push_back(static_cast<char>(i * 13 % 256));
  // With npos as the line length the encoder puts in no line breaks. 774 bytes are 258 groups of
  // three, which makes 1032 characters without padding.
  const std::string line = EncodeBase64Bytes(bytes, std::string::npos);
  // Guards the premise of the test: if the encoder did break its lines or the data shrank, the
  // cases below would pass without having a long line in them.
  ASSERT_GT(line.size(), 1000u);
  // 73 is 18 groups of four and one character more, so the 19th group starts on the first line and
  // ends on the second. The decoder has to carry the incomplete group over the line break.
  const std::string split = line.substr(0, 73) + "\r\n" + line.substr(73);  // groups across lines
  // 800 is not a multiple of three, so this line of 1068 characters also ends in padding, unlike
  // the one above.
  const std::string text(800, 't');
  const std::string textLine = EncodeBase64Bytes(text, std::string::npos);
  const std::string base64 = "Content-Transfer-Encoding: base64\r\n";
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"part",
       Mime("multipart/mixed; boundary=b", {"--b", "", "body", "--b", "Content-Type: image/gif; name=a.gif",
                                            "Content-Transfer-Encoding: base64", "", line, "--b--"})},
      {"part in lines of 73",
       Mime("multipart/mixed; boundary=b", {"--b", "", "body", "--b", "Content-Type: image/gif; name=a.gif",
                                            "Content-Transfer-Encoding: base64", "", split, "--b--"})},
      {"single part", Mime("image/gif; name=a.gif", {line}, base64)},
  };
  for (const Case& c : cases) {
    TmsMessage message;
    Load(message, c.input);
    // ASSERT, because the next line reads attachment 0 and must not run without one.
    ASSERT_EQ(message.Attachments().Count(), 1) << c.name;
    // Compares all bytes, so a line break added at the end of the data would fail as well as a
    // lost group.
    EXPECT_EQ(message.Attachments().Items(0).Data().ToString(), bytes) << c.name;
  }
  // Sent as a text body, the same kind of line has to come out as one body line of 800 characters;
  // Join would show a "|" if it had been split.
  TmsMessage message;
  Load(message, Mime("text/plain", {textLine}, base64));
  EXPECT_EQ(testing::Join(message.Body()), text);
}

// Multiparts nested beyond the depth bound are kept whole, and the message still loads.
TEST_F(DecoderTest, DeepNestingIsBounded) {
  std::vector<std::string> lines;
  // Taken from the decoder's own constant, so the nesting stays 8 levels beyond the bound when the
  // bound changes.
  const std::size_t depth = TmsMessageDecoder::kMaxMultipartDepth + 8;
  // Each round opens a part in the current multipart and declares the next multipart as its
  // content. With a depth of 3 the lines are "--b0", a header for b1, an empty line, "--b1", a
  // header for b2 and an empty line. The outermost boundary, b0, is declared in the message
  // headers below, which is why the count starts at 1.
  for (std::size_t i = 1; i < depth; ++i) {
    lines.push_back("--b" + std::to_string(i - 1));
    lines.push_back("Content-Type: multipart/mixed; boundary=b" + std::to_string(i));
    lines.push_back("");
  }
  // The innermost multipart, which holds the only text. The empty line directly after the
  // separator means a part without headers.
  lines.push_back("--b" + std::to_string(depth - 1));
  lines.push_back("");
  lines.push_back("deep text");
  // Closes from the inside out. The index is unsigned, so it is compared before it is decremented:
  // the loop body sees depth - 1 down to 0 and stops without wrapping around.
  for (std::size_t i = depth; i-- > 0;) lines.push_back("--b" + std::to_string(i) + "--");
  TmsMessage message;
  Load(message, Mime("multipart/mixed; boundary=b0", lines));
  ASSERT_EQ(message.Attachments().Count(), 1);
  // The multipart at the bound is not taken apart but becomes one unnamed attachment, with its
  // declared type and its raw lines. The text of the innermost part must therefore still be found
  // in the data.
  const TmsAttItem& kept = message.Attachments().Items(0);
  EXPECT_EQ(kept.FileName(), "att.0");
  EXPECT_EQ(kept.ContentType(), "multipart/mixed");
  EXPECT_NE(kept.Data().ToString().find("deep text"), std::string::npos);
}

TEST_F(DecoderTest, ErrorsEndInTheFallbackWithTheWholeInput) {
  // "*" is not in the base64 alphabet, so the second part fails after the first has already been
  // decoded as the body.
  const std::string badBase64 =
      Mime("multipart/mixed; boundary=b", {"--b", "", "body", "--b", "Content-Type: image/gif; name=a.gif",
                                           "Content-Transfer-Encoding: base64", "", "R0*G", "--b--"});
  const std::string badTextBase64 = Mime("text/plain", {"R0*G"}, "Content-Transfer-Encoding: base64\r\n");
  // The "=" at the end of the first line is a soft break, which joins the two lines into one
  // paragraph of 25000 characters. The case below does the same in the first part of a multipart,
  // with 30001.
  const std::string largeQP = Mime("text/plain", {std::string(20000, 'a') + "=", std::string(5000, 'b')},
                                   "Content-Transfer-Encoding: quoted-printable\r\n");
  const std::string largeFirstPart =
      Mime("multipart/mixed; boundary=b", {"--b", "Content-Transfer-Encoding: quoted-printable", "",
                                           std::string(30000, 'a') + "=", "x", "--b", "", "y", "--b--"});
  // The header announces b but only "--c" occurs, so no part ever starts.
  const std::string noBoundary = Mime("multipart/mixed; boundary=b", {"--c", "", "x"});
  // The inner multipart is closed properly, but the input then ends without a line "--out" or
  // "--out--". In the table of Messages the inner one is left open and the outer separator is
  // there, which is accepted.
  const std::string noOuterClose =
      Mime("multipart/mixed; boundary=out",
           {"--out", "Content-Type: multipart/alternative; boundary=in", "", "--in", "", "plain", "--in", "",
            "alt", "--in--", "no outer separator"});
  struct Case {
    const char* name;
    // A reference to the strings above, which outlive the table, so the large inputs are not
    // copied again.
    const std::string& input;
    std::string error;
  };
  const Case cases[] = {
      {"bad base64 in a part", badBase64, "Error decoding the attachment"},
      {"bad base64 in a text body", badTextBase64, "Error decoding the attachment"},
      {"quoted-printable paragraph too large", largeQP, "Error decoding the attachment"},
      {"first part paragraph too large", largeFirstPart, "Error decoding the attachment"},
      {"no boundary", noBoundary, "Cannot find boundary"},
      {"no outer separator after the nested part", noOuterClose, "Cannot find closing boundary"},
  };
  for (const Case& c : cases) {
    TmsMessage message;
    Load(message, c.input);
    const std::vector<std::string>& body = message.Body();
    // The indexes below count back from the end in unsigned arithmetic and would wrap around with
    // fewer than three lines.
    ASSERT_GE(body.size(), 3u) << c.name;
    // The fallback is checked from the end because body lines decoded before the error may stand
    // in front of it.
    EXPECT_EQ(body[body.size() - 3], kFallbackIntro) << c.name;
    EXPECT_EQ(body[body.size() - 2], c.error) << c.name;
    EXPECT_EQ(body[body.size() - 1], kFallbackOutro) << c.name;
    ASSERT_GE(message.Attachments().Count(), 1) << c.name;
    // The original is expected as the last attachment, after those that may have been finished
    // before the error.
    const TmsAttItem& original = message.Attachments().Items(message.Attachments().Count() - 1);
    EXPECT_EQ(original.FileName(), "original.eml") << c.name;
    EXPECT_EQ(original.ContentType(), "message/rfc822") << c.name;
    EXPECT_EQ(original.Encoding(), aeSevenBit) << c.name;
    // The attachment holds the input byte for byte, headers included, so nothing is lost when
    // decoding fails.
    EXPECT_EQ(original.Data().ToString(), c.input) << c.name;
    // The headers are still read into the message when its content cannot be decoded.
    EXPECT_EQ(message.Sender().Address(), "a@b") << c.name;
  }
}

// Here the very first part fails, so there is neither a body line nor an attachment from before
// the error. That allows an exact comparison, where the test above can only look at the end of the
// body and of the list.
TEST_F(DecoderTest, BadBase64ExampleHasExactlyThreeBodyLines) {
  TmsMessage message;
  Load(message, Mime("multipart/mixed; boundary=b", {"--b", "Content-Transfer-Encoding: base64",
                                                     "Content-Type: image/gif", "", "R0*G", "--b--"}));
  EXPECT_EQ(testing::Join(message.Body()),
            kFallbackIntro + "|Error decoding the attachment|" + kFallbackOutro);
  ASSERT_EQ(message.Attachments().Count(), 1);
  EXPECT_EQ(message.Attachments().Items(0).FileName(), "original.eml");
}

// Neither "Jo <jo@x" nor "Joe <joe@x" has a closing bracket. The whole text then serves as the
// address, and the comma still separates the recipients, so ann@y after the broken entry is not
// swallowed by it.
TEST_F(DecoderTest, AnUnreadableAddressKeepsItsTextAndTheMessageLoads) {
  TmsMessage message;
  Load(message, "From: Jo <jo@x\r\nTo: Joe <joe@x, ann@y\r\nSubject: s\r\n\r\nbody\r\n");
  EXPECT_EQ(message.Sender().Address(), "Jo <jo@x");
  ASSERT_EQ(message.Recipients().Count(), 2);
  EXPECT_EQ(message.Recipients().Items(0).Address(), "Joe <joe@x");
  EXPECT_EQ(message.Recipients().Items(1).Address(), "ann@y");
  EXPECT_EQ(testing::Join(message.Body()), "body");
}

TEST_F(DecoderTest, LoadingTwiceDoublesRecipientsOnceEach) {
  // The block from "begin" to "end" holds no data, since the line with the single backquote marks
  // the end; it is there to make the decoder deal with a uuencoded file.
  const std::string uu =
      "From: a@b\r\nTo: c@d, e@f\r\nCc: g@h\r\nMIME-Version: 1.0\r\n\r\nhi\r\nbegin 644 x\r\n`\r\nend\r\n";
  TmsMessage message;
  Load(message, uu);
  EXPECT_EQ(message.Recipients().Count(), 2);  // the second header pass does not add them again
  EXPECT_EQ(message.CC().Count(), 1);
  // A second load into the same message adds to its lists instead of replacing them: 2 recipients
  // become 4 and 1 copy recipient becomes 2. Callers that reuse a message have to reckon with
  // this.
  Load(message, uu);
  EXPECT_EQ(message.Recipients().Count(), 4);
  EXPECT_EQ(message.CC().Count(), 2);
}

TEST_F(DecoderTest, ReadHeaderBlockStopsAtTheEmptyLineOrTheEnd) {
  MemoryStream input(std::string_view("A: 1\r\nB: 2\r\n\r\nbody\r\n"));
  TmsMessageDecoder decoder(input);
  // Starts with a line in it to show that the call replaces the list and does not append to it.
  TmsHeaders lines{"old"};
  decoder.ReadHeaderBlock(lines);
  EXPECT_EQ(testing::Join(lines), "A: 1|B: 2");
  // The first call also consumed the empty line, otherwise this one would stop at once with an
  // empty list. It goes on from there and ends at the end of the input, without an empty line to
  // stop it.
  decoder.ReadHeaderBlock(lines);
  EXPECT_EQ(testing::Join(lines), "body");
  // At the end of the input a call is no error; it clears the list, so "body" from the previous
  // call does not remain.
  decoder.ReadHeaderBlock(lines);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace tesser
