/*
 * Checks the mail codecs and text routines against exact results, mostly from tables of named
 * cases. Small helpers turn a parsed address, a date or a stream of lines into one string, so that
 * unlike results can share a table. The table cases run through Outcome, and a refusal is expected
 * as the text "error: " and its message. Round trips then cover byte values and lengths that the
 * tables do not list, and the line stream tests fix how its end is told from data.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mail/Base64.h"
#include "mail/HeaderWords.h"
#include "mail/LineStream.h"
#include "mail/MailAddress.h"
#include "mail/MailDate.h"
#include "mail/MailText.h"
#include "mail/MimeParams.h"
#include "mail/QuotedPrintable.h"
#include "mail/UUCode.h"
#include "mail/tests/TestHelpers.h"

namespace tesser {
namespace {

using testing::Join;
using testing::Outcome;
using testing::QPDecode;
using testing::QPEncode;

// The end shows only after a read has gone past the last line, so the flag is asked after
// NextLine. The text of that last read is replaced by "<end>", which makes the end visible in the
// expected string.
std::string Lines(TLineStream& stream) {
  std::vector<std::string> lines;
  while (!stream.EndReached()) {
    const std::string line = stream.NextLine();
    lines.push_back(stream.EndReached() ? "<end>" : line);
  }
  return Join(lines);
}

// Both parts are shown with their labels, so a name taken for an address cannot pass unnoticed. An
// error from the parser is left to the caller's Outcome.
std::string Address(std::string_view text) {
  TmsMailAddress address;
  ParseMailAddress(text, address);
  return "name=" + address.Name() + " address=" + address.Address();
}

// Dates are compared as text. One second is about 0.0000116 of a day, so nine decimals keep
// neighbouring seconds apart.
std::string Fmt(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9f", value);
  return text;
}

// The zone is kept as the text that was read and does not shift the time: 14:05 +1300 is expected
// as 14:05.
std::string Date(std::string_view text) {
  const MailDate date = ParseMailDate(text);
  return Fmt(date.dateTime) + " zone=" + date.zone;
}

// Builds the expected value from the calendar, with the day in the whole part and the time in the
// fraction. The checks inside report a mistyped date in a test, which would otherwise compare as
// 0.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
  return date + time;
}

// The call is stored, not its result, so that it runs inside Outcome and an exception becomes a
// result of that case alone.
struct CodecCase {
  const char* name;
  std::function<std::string()> run;
  std::string expected;
};

// The behaviours of the codecs and utilities that callers and peers rely on, one line each.
TEST(CodecsTest, EdgeCases) {
  // These 90 characters and the ten added below make the paragraph of 100.
  const std::string words100 =
      "The quick brown fox jumps over the lazy dog and keeps running far away from the farm house";
  const std::string paragraph100 = words100 + " again ok.";
  ASSERT_EQ(paragraph100.size(), 100u);  // its blank at offset 65 is the last one a line may end before
  // No blank stands at offset 65 here, so the encoder has to go back to the one at 60.
  const std::string blankAt60 = std::string(60, 'a') + " " + std::string(39, 'b');
  // Exactly one full line: the expected result is a soft break followed by an empty line.
  const std::string noBlanks65(65, 'x');
  // The usual full line: 15 groups of four characters and the count character make 61, and 45 + 32
  // is the code of "M".
  const std::string bytes45(45, 'C');

  // Lines in an expected value are separated by "|". The two paragraph limits differ by one:
  // decoding refuses 24575 characters and encoding refuses 24576. The 379 lines come from 24575 =
  // 378 * 65 + 5.
  const CodecCase cases[] = {
      {"rfc2047 Q word with Latin-1 byte",
       [] { return DecodeHeaderWords("=?iso-8859-1?Q?Caf=E9_au_lait?="); }, "Caf\xE9 au lait"},
      {"rfc2047 adjacent B words lose the blank between them",
       [] { return DecodeHeaderWords("=?us-ascii?B?SGVsbG8=?= =?us-ascii?B?V29ybGQ=?="); }, "HelloWorld"},
      {"rfc2047 no word keeps underscores", [] { return DecodeHeaderWords("a_b"); }, "a_b"},
      {"rfc2047 blank after a word dropped, underscores become blanks",
       [] { return DecodeHeaderWords("=?x?Q?a?= next_word"); }, "anext word"},
      {"base64 full group", [] { return DecodeBase64Line("QUJD"); }, "ABC"},
      {"base64 fill", [] { return DecodeBase64Line("QQ=="); }, "A"},
      {"base64 invalid character", [] { return DecodeBase64Line("QU*D"); }, "error: Invalid Character"},
      {"qp encode breaks before a blank", [&] { return Join(QPEncode(paragraph100)); },
       paragraph100.substr(0, 65) + "=|" + paragraph100.substr(65)},
      {"qp encode searches back for the blank", [&] { return Join(QPEncode(blankAt60)); },
       std::string(60, 'a') + "=| " + std::string(39, 'b')},
      {"qp encode 65 characters without blanks", [&] { return Join(QPEncode(noBlanks65)); },
       noBlanks65 + "=|"},
      {"qp decode escape", [] { return QPDecode({"a=3Db"}); }, "a=b\r\n"},
      {"qp decode no hex stays", [] { return QPDecode({"a=ZZb"}); }, "a=ZZb\r\n"},
      {"qp decode soft break",
       [] {
         // The "=" at the end joins the two lines, so only the second one brings a CR LF.
         return QPDecode({"abc=", "def"});
       },
       "abcdef\r\n"},
      {"qp decode paragraph one below the limit",
       [] { return std::to_string(QPDecode({std::string(24574, 'a')}).size()); }, "24576"},
      {"qp decode paragraph at the limit",
       [] {
         // The limit applies to the joined paragraph, 24000 + 575 = 24575, although neither line
         // reaches it alone.
         return QPDecode({std::string(24000, 'a') + "=", std::string(575, 'b')});
       },
       "error: Paragraph is too large"},
      {"qp encode paragraph one below the limit",
       [] { return std::to_string(QPEncode(std::string(24575, 'a')).size()); }, "379"},
      {"qp encode paragraph at the limit", [] { return Join(QPEncode(std::string(24576, 'a'))); },
       "error: Paragraph is too large"},
      {"uu decode", [] { return UUDecodeLine("#0V%T"); }, "Cat"},
      {"uu decode blank", [] { return UUDecodeLine("#0V T"); }, "error: Invalid Character"},
      {"uu encode 45 bytes", [&] { return std::to_string(UUEncodeLine(bytes45).size()); }, "61"},
      {"uu encode length character", [&] { return UUEncodeLine(bytes45).substr(0, 1); }, "M"},
      {"line stream CR LF and last line without line end",
       [] {
         // The last line has no line end and must still be delivered before the end is reported.
         TLineStream stream(std::string_view("a\r\nb"));
         return Lines(stream);
       },
       "a|b|<end>"},
      {"mail date two-digit year 99", [] { return Date("Tue, 2 Mar 99 14:05:00 +1300"); },
       Fmt(At(1999, 3, 2, 14, 5, 0)) + " zone=+1300"},
      {"mail date two-digit year 50", [] { return Date("2 Mar 50 10:00:00 GMT"); },
       Fmt(At(2050, 3, 2, 10)) + " zone=GMT"},
      {"mail date without digits", [] { return Date("no date here"); }, Fmt(0) + " zone="},
      {"header param found inside a longer name",
       [] { return GetHeaderParam("name", "attachment; filename=a.txt"); }, "a.txt"},
      {"header param quoted", [] { return GetHeaderParam("Boundary", "multipart/mixed; boundary=\"b 1\";"); },
       "b 1"},
      {"address in angle brackets", [] { return Address("Joe <box>"); }, "name=Joe address=box"},
      {"address with name in parentheses", [] { return Address("box (Joe)"); }, "name=Joe address=box"},
      {"quoted name without brackets is all address", [] { return Address("\"Joe\" box"); },
       "name= address=\"Joe\" box"},
      {"address without closing bracket", [] { return Address("Joe <box"); },
       "error: Unable to parse email address"},
  };
  // The name is printed on a mismatch, since all cases fail at this same line.
  for (const CodecCase& c : cases) EXPECT_EQ(Outcome(c.run), c.expected) << c.name;
}

// Faults of hostile input: each must read exactly and stay inside its buffers.
TEST(CodecsTest, HostileInput) {
  // Broken words stay as they were written, and cuts and short groups give exact sizes. The 191
  // comes from 255 characters: 63 full groups give 189 bytes and the three left over give two
  // more. A single leftover character holds only six bits and gives no byte, so "QUJDQ" is "ABC".
  const CodecCase cases[] = {
      {"'=?=' has no end overlapping its start", [] { return DecodeHeaderWords("a =?= b"); }, "a =?= b"},
      {"word without charset split is kept", [] { return DecodeHeaderWords("x =?abc?= y"); }, "x =?abc?= y"},
      {"word without encoding text is kept", [] { return DecodeHeaderWords("=?x?Q?="); }, "=?x?Q?="},
      {"bad B word is kept, the next one decoded",
       [] { return DecodeHeaderWords("=?x?B?*bad?= =?x?Q?ok?="); }, "=?x?B?*bad?= ok"},
      {"unknown letter decodes to nothing", [] { return DecodeHeaderWords("a=?x?X?zz?=b"); }, "ab"},
      {"decoded CR LF and NUL become blanks",
       [] { return DecodeHeaderWords("=?x?B?YQ0KQmNjOiBldmlsAA==?="); }, "a  Bcc: evil "},
      {"result cut to 255", [] { return std::to_string(DecodeHeaderWords(std::string(400, 'z')).size()); },
       "255"},
      {"base64 short group of two", [] { return DecodeBase64Line("QUJDQQ"); }, "ABCA"},
      {"base64 short group of one", [] { return DecodeBase64Line("QUJDQ"); }, "ABC"},
      {"base64 line cut to 255",
       [] { return std::to_string(DecodeBase64Line(std::string(300, 'A')).size()); }, "191"},
      {"uu length beyond the line", [] { return UUDecodeLine("M0V%T"); }, std::string("Cat", 3)},
      {"uu count character only", [] { return UUDecodeLine("#"); }, ""},
      {"uu empty line", [] { return UUDecodeLine(""); }, ""},
      {"qp '=' and one character at the end", [] { return QPDecode({"a=4"}); }, "a=4\r\n"},
      {"qp lone '='", [] { return QPDecode({"="}); }, ""},
      {"qp Ctrl-Z ends without CR LF",
       [] {
         // A decoded Ctrl-Z at the end of a line suppresses its CR LF, so "b" follows directly.
         // The expected literal is in two pieces because "b" is a hex digit and would be read as
         // part of the escape.
         return QPDecode({"a=1A", "b"});
       },
       "a\x1A"
       "b\r\n"},
      {"address 'box (' has an empty name", [] { return Address("box ("); }, "name= address=box"},
      {"address '(' alone", [] { return Address("("); }, "name= address="},
      {"uu begin line name quoted", [] { return UUBeginFileName("begin 644 \"a b.txt\" x"); }, "a b.txt"},
      {"uu begin line name unclosed quote", [] { return UUBeginFileName("begin 644 \"a b"); }, ""},
      {"uu begin line too short", [] { return UUBeginFileName("begin 64"); }, ""},
  };
  for (const CodecCase& c : cases) EXPECT_EQ(Outcome(c.run), c.expected) << c.name;
}

TEST(CodecsTest, UUBeginLines) {
  EXPECT_TRUE(IsUUBeginLine("begin 644 file.txt"));
  // Only the shape is tested, so a sentence that starts like this passes too.
  EXPECT_TRUE(IsUUBeginLine("Begin 123 and more"));
  // Two digits are enough here, because the extra blanks bring the line to ten characters.
  EXPECT_TRUE(IsUUBeginLine("BEGIN   12"));
  EXPECT_FALSE(IsUUBeginLine("begin 64"));  // shorter than nine
  EXPECT_FALSE(IsUUBeginLine("beginning of the text"));
  // The three characters looked at are "x44", and one letter makes them no number.
  EXPECT_FALSE(IsUUBeginLine("begin x44 file"));
}

TEST(CodecsTest, QuotedPrintableEncodesControlsAndHighBytes) {
  // The equals sign has to be escaped itself, or the decoder would take it for the start of an
  // escape.
  EXPECT_EQ(Join(QPEncode("a=b\tc\xE9")), "a=3Db=09c=E9");
  // CR LF, LF CR, CR CR and LF LF each end one paragraph; a final line end adds no line.
  EXPECT_EQ(Join(QPEncode("a\r\nb\n\rc\r\rd\n\ne\r\n\r\nf\r\n")), "a|b|c|d|e||f");
  EXPECT_EQ(Join(QPEncode("")), "");
  // A lone line end is one empty paragraph. The size is compared because, once joined, one empty
  // line looks the same as none.
  EXPECT_EQ(QPEncode("\r\n").size(), 1u);
  // A long word after a blank: the break falls before the blank, the word is then cut at 65.
  const std::string text = "ab " + std::string(70, 'y');
  // The second line is the blank and 64 letters, 65 in all, which leaves six of the 70 for the
  // third.
  EXPECT_EQ(Join(QPEncode(text)), "ab=| " + std::string(64, 'y') + "=|" + std::string(6, 'y'));
}

TEST(CodecsTest, QuotedPrintableRoundTrip) {
  std::string text;
  // Every seventh line, from the first on, carries an equals sign, a high byte and a control
  // character, so escapes are mixed with plain lines.
  for (int i = 0; i < 300; ++i)
    text += "line " + std::to_string(i) + (i % 7 ? " word" : "=\xF0\x01") + "\r\n";
  // Longer than 65 characters without a blank, so the text must pass through soft breaks as well.
  text += std::string(200, 'q') + " tail\r\n";
  // This equality needs a text that ends with CR LF, because the decoder ends the last paragraph
  // with one in any case.
  EXPECT_EQ(QPDecode(QPEncode(text)), text);
}

TEST(CodecsTest, Base64RoundTripAndLineLength) {
  std::string bytes;
  // The factor is odd, so the 57 bytes are all different, and they include values above 127. 57
  // bytes are 19 groups, which fill a line of 76 characters.
  for (int i = 0; i < 57; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  const std::string line = EncodeBase64Bytes(bytes);
  EXPECT_EQ(line.size(), 76u);
  EXPECT_EQ(DecodeBase64Line(line), bytes);
  // Lengths 0 to 5 cover the empty text and endings with two, one and no fill characters.
  for (std::size_t n = 0; n <= 5; ++n)
    EXPECT_EQ(DecodeBase64Line(EncodeBase64Bytes(bytes.substr(0, n))), bytes.substr(0, n)) << n;
  // 300 bytes need 400 characters, but without a second argument the result is cut to 255.
  EXPECT_EQ(EncodeBase64Bytes(std::string(300, 'a')).size(), 255u);
}

TEST(CodecsTest, UURoundTrip) {
  std::string bytes;
  for (int i = 0; i < 45; ++i) bytes.push_back(static_cast<char>(i * 53 + 7));
  // Every length up to a full mail line, so each size of the last group occurs, and the count
  // character must restore the length since there is no fill.
  for (std::size_t n = 0; n <= 45; ++n)
    EXPECT_EQ(UUDecodeLine(UUEncodeLine(bytes.substr(0, n))), bytes.substr(0, n)) << n;
  // No data still gives a line: the count character for zero.
  EXPECT_EQ(UUEncodeLine(""), "`");
  // The type is checked here because this is a caller's mistake, not the EInOutError that bad
  // input gives.
  EXPECT_THROW(UUEncodeLine(std::string(64, 'a')), std::length_error);
}

TEST(CodecsTest, LineStreamReadsLongLinesAndNulBytesInFull) {
  std::string text(40 * 1024, 'x');
  // A NUL inside the line shows that its length does not come from a C string.
  text[100] = '\0';
  text += "\nnext\n";
  TLineStream stream(text);
  EXPECT_EQ(stream.NextLine(), text.substr(0, 40 * 1024));
  EXPECT_EQ(stream.NextLine(), "next");
  // Past the last line the stream returns its sentinel text, and only then does EndReached become
  // true.
  EXPECT_EQ(stream.NextLine(), TLineStream::kEndSentinel);
  EXPECT_TRUE(stream.EndReached());
  // Reset clears the end mark and goes back to the first line, which is read again at its full
  // length.
  stream.Reset();
  EXPECT_FALSE(stream.EndReached());
  EXPECT_EQ(stream.NextLine().size(), 40u * 1024);
}

TEST(CodecsTest, LineStreamSentinelBytesAsDataDoNotEndIt) {
  TLineStream stream(std::string("\xFF\xFF\xFF\xFF\r\nafter\r\n"));
  // The first line holds the very bytes of the sentinel. A reader that compared the text would
  // stop here and lose "after", so EndReached has to decide.
  EXPECT_EQ(stream.NextLine(), TLineStream::kEndSentinel);
  EXPECT_FALSE(stream.EndReached());
  EXPECT_EQ(stream.NextLine(), "after");
  // The result is dropped: this read only moves the stream past its last line.
  stream.NextLine();
  EXPECT_TRUE(stream.EndReached());
}

TEST(CodecsTest, LineStreamKeepsLoneCarriageReturnAndEmptyLines) {
  TLineStream stream(std::string_view("a\rb\n\n\r\nc\r"));
  // A carriage return is removed only directly before a line feed. The one inside "a\rb" and the
  // one that ends the text stay, and both empty lines are kept.
  EXPECT_EQ(Lines(stream), "a\rb|||c\r|<end>");
}

TEST(CodecsTest, MailDateVariants) {
  // Quotes around the whole date are ignored, and missing seconds count as 0.
  EXPECT_EQ(Date("\"Wed, 31 Dec 2025 23:59 -0500\""), Fmt(At(2025, 12, 31, 23, 59)) + " zone=-0500");
  // A comma after the time and an hour of one digit are accepted.
  EXPECT_EQ(Date("1 Jan 2000 7:05:09, EST"), Fmt(At(2000, 1, 1, 7, 5, 9)) + " zone=EST");
  // The last word is still taken as the zone here, although the time before it could not be read.
  // In the cases below the date itself fails, and then the zone is empty as well.
  EXPECT_EQ(Date("2 Mar 99 noon GMT"), Fmt(At(1999, 3, 2)) + " zone=GMT");  // time unreadable: 0
  EXPECT_EQ(Date("30 Feb 99 10:00 GMT"), Fmt(0) + " zone=");                // no such date
  EXPECT_EQ(Date("2 Foo 99 10:00"), Fmt(0) + " zone=");                     // no month
  EXPECT_EQ(Date("x 2x Mar 99"), Fmt(0) + " zone=");                        // day no number
  EXPECT_EQ(Date(""), Fmt(0) + " zone=");
}

TEST(CodecsTest, SmallTextRoutines) {
  // Outer blanks and repeated quotes are all removed.
  EXPECT_EQ(UnquoteText("  \"\"Joe\"\"  "), "Joe");
  // Despite its name the routine adds "/". A path that already ends in "/" or "\" is left alone,
  // and an empty one stays empty, so it does not turn into the root folder.
  EXPECT_EQ(AddTrailingBackslash("/tmp"), "/tmp/");
  EXPECT_EQ(AddTrailingBackslash("/tmp/"), "/tmp/");
  EXPECT_EQ(AddTrailingBackslash("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(AddTrailingBackslash(""), "");
  // The token ends at the semicolon, and blanks around it are dropped.
  EXPECT_EQ(ContentTypeToken(" text/plain; charset=x"), "text/plain");
  EXPECT_EQ(ContentTypeToken("text/html"), "text/html");
  EXPECT_EQ(GetHeaderParam("charset", "text/plain"), "");
  // Without a closing quote, the rest of the text is the value.
  EXPECT_EQ(GetHeaderParam("name", "text/plain; name=\"unclosed"), "unclosed");
  // An empty value reads like the missing parameter above, so a caller cannot tell the two apart.
  EXPECT_EQ(GetHeaderParam("name", "x; name="), "");
}

// Attachment names as mail programs write them: plain, quoted, RFC 2231 and RFC 2047.
TEST(CodecsTest, MimeParameters) {
  // Every case calls the same function, so the table holds its arguments where CodecCase holds a
  // callable.
  struct Case {
    const char* name;
    std::string value;
    const char* param;
    std::string expected;
  };
  // Escapes become bytes in the sender's character set, with no conversion: "%C3%A4" gives two
  // bytes and "%E4" gives one. Numbered pieces are joined by number, not by position, so "first "
  // comes before "rest.txt". Unlike GetHeaderParam, asking for "name" does not find "filename".
  const Case cases[] = {
      {"token", "application/pdf; name=a.pdf", "name", "a.pdf"},
      {"quoted with ';' and escapes", "x; name=\"a;\\\"b\\\\c.txt\"; other=1", "name", "a;\"b\\c.txt"},
      {"other backslashes stay", "x; name=\"C:\\dir\\f.txt\"", "name", "C:\\dir\\f.txt"},
      {"not found inside a longer name", "attachment; filename=a.txt", "name", ""},
      {"attribute case ignored", "x; NAME=\"A.txt\"", "name", "A.txt"},
      {"RFC 2047 Q word", "x; name=\"=?UTF-8?Q?Angebot_M=C3=A4rz=2Epdf?=\"", "name",
       "Angebot M\xC3\xA4rz.pdf"},
      {"RFC 2047 B word keeps its underscore", "x; name=\"=?UTF-8?B?UmVjaG51bmdfMjAyNC5wZGY=?=\"", "name",
       "Rechnung_2024.pdf"},
      {"RFC 2047 words split in two", "x; name=\"=?UTF-8?Q?Gro=C3=9Fe?= =?UTF-8?Q?_Datei.txt?=\"", "name",
       "Gro\xC3\x9F"
       "e Datei.txt"},
      {"RFC 2231", "attachment; filename*=UTF-8''Angebot%20M%C3%A4rz.pdf", "filename",
       "Angebot M\xC3\xA4rz.pdf"},
      {"RFC 2231 with a language", "attachment; filename*=iso-8859-1'de'M%E4rz.txt", "filename",
       "M\xE4rz.txt"},
      {"RFC 2231 continued", "attachment;\tfilename*0*=UTF-8''Angebot%20M; filename*1*=%C3%A4rz.pdf",
       "filename", "Angebot M\xC3\xA4rz.pdf"},
      {"RFC 2231 continued, pieces out of order and plain",
       "attachment; filename*1=\"rest.txt\"; filename*0=\"first \"", "filename", "first rest.txt"},
      {"RFC 2231 wins over the plain form", "attachment; filename=\"old.txt\"; filename*=UTF-8''new.txt",
       "filename", "new.txt"},
      {"continuation without its first piece is not read", "attachment; filename*1*=x.txt", "filename", ""},
      {"bad percent escape stays", "attachment; filename*=UTF-8''a%zz%4", "filename", "a%zz%4"},
      {"unclosed quote takes the rest", "x; name=\"open.txt", "name", "open.txt"},
      {"no parameters", "text/plain", "name", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MimeParam(c.value, c.param), c.expected) << c.name;
}

TEST(CodecsTest, ParameterWordsAndComments) {
  // Underscores become blanks only inside the encoded word, and the blank after it stays.
  // DecodeHeaderWords differs in both points.
  EXPECT_EQ(DecodeParamWords("=?x?Q?a_b?= c_d"), "a b c_d");
  // The blanks between two encoded words belong to neither and are dropped, however many there
  // are.
  EXPECT_EQ(DecodeParamWords("=?x?Q?a?=  =?x?Q?c?= tail"), "ac tail");
  EXPECT_EQ(DecodeParamWords("=?x?B?*bad?= ok"), "=?x?B?*bad?= ok");
  // 400 characters are 100 groups of three bytes. DecodeHeaderWords would cut this to 255.
  EXPECT_EQ(DecodeParamWords("=?x?B?" + std::string(400, 'Q') + "?=").size(), 300u);  // not cut
  // The escaped parentheses neither open nor close a comment, so the whole remark goes and the
  // blank before it remains.
  EXPECT_EQ(WithoutComments("1.0 (Mac OS X Mail 16.0 \\(3731.500.231\\))"), "1.0 ");
  // Nested comments are counted, so the first ")" does not end the outer one. The blanks on both
  // sides stay.
  EXPECT_EQ(WithoutComments("a (b (c) d) e"), "a  e");
  // Parentheses inside quotes are text, and a comment left open runs to the end.
  EXPECT_EQ(WithoutComments("\"(not a comment)\" x (open"), "\"(not a comment)\" x ");
}

// Base64 arriving in lines of any length, groups running across lines.
TEST(CodecsTest, Base64DecoderTakesLinesOfAnyLength) {
  std::string bytes;
  for (int i = 0; i < 774; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  // npos lifts the cut at 255 characters; the 774 bytes give 1032 characters without fill.
  const std::string encoded = EncodeBase64Bytes(bytes, std::string::npos);
  // 76 is a multiple of four, so its lines end with a group. 73 is not, so groups are split
  // between lines, and with a width of 1 each character arrives alone.
  for (const std::size_t width : {encoded.size(), std::size_t{76}, std::size_t{73}, std::size_t{1}}) {
    TBase64Decoder decoder;
    std::string out;
    // One decoder takes all pieces of a width in order, because it has to carry an unfinished
    // group from one Add to the next.
    for (std::size_t at = 0; at < encoded.size(); at += width) decoder.Add(encoded.substr(at, width), out);
    decoder.Finish(out);
    EXPECT_EQ(out, bytes) << width;
  }
  // Here the whole text comes in one Add, so these cases test the ending that Finish deals with.
  const auto decode = [](std::string_view text) {
    TBase64Decoder decoder;
    std::string out;
    decoder.Add(text, out);
    decoder.Finish(out);
    return out;
  };
  EXPECT_EQ(decode("QQ=="), "A");
  EXPECT_EQ(decode("QUI="), "AB");
  EXPECT_EQ(decode("QUJDQQ"), "ABCA");  // a short last group gives its whole bytes
  EXPECT_EQ(Outcome([&] { return decode("QU*D"); }), "error: Invalid Character");
}

}  // namespace
}  // namespace tesser
