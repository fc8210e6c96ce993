// The heads the proxy writes around mail, byte for byte in both forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proxy/EnvelopeHead.h"
#include "proxy/EnvelopeHelpers.h"
#include "proxy/tests/TestDestinations.h"

namespace tesser {
namespace {

using testing::StringDestination;

// 2 January 2027, 03:04:05; every draw the largest it may be.
TEnvelopeSources Fixed() {
  // A boundary number is drawn with the bounds 255, 255 and 5, so bound - 1 gives 254, 254 and 4.
  // That is why each boundary made from these sources ends in 654192 and can be compared as fixed
  // text.
  return {[] { return EncodeDate(2027, 1, 2) + EncodeTime(3, 4, 5, 0); },
          [](std::uint32_t bound) { return bound - 1; }};
}

// Pins the ordinary head as a socket gets it, with the caller's own subject. The sender is copied
// as given, while the bare recipient address gets its angle brackets from the writer. The output
// stops after the empty line that closes the second part's header, so Base64 lines can follow at
// once.
TEST(EnvelopeHead, EnvelopeHeadInTheSocketForm) {
  StringDestination out;
  const std::string boundary = WriteEnvelopeHeader(out, "bob@site1.example", "Alice <alice@site0.example>",
                                                   "TesserMail 3.0 Encrypted Envelope", "Figures", Fixed());
  // The boundary comes back without the two leading dashes. Whatever is written after the head
  // must add them to start or close a part, as the two delimiter lines below do.
  EXPECT_EQ(boundary, "QOR-ENVELOPE654192");
  EXPECT_EQ(out.bytes,
            "Received: from TesserMail Encryption Engine as QOR ENVELOPE 02 01 2027, 03:04:05\r\n"
            "QOR-ENVELOPE: Version 3.0\r\n"
            "From: Alice <alice@site0.example>\r\n"
            "To: <bob@site1.example>\r\n"
            "Subject: Figures\r\n"
            "MessageID: <QOR-ENVELOPE.bob@site1.example>\r\n"
            "Mime-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"QOR-ENVELOPE654192\"\r\n"
            "\r\n"
            "This is a multipart message in MIME format\r\n"
            "\r\n"
            "--QOR-ENVELOPE654192\r\n"
            "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "TesserMail 3.0 Encrypted Envelope\r\n"
            "\r\n"
            "--QOR-ENVELOPE654192\r\n"
            "Content-Type: application/TesserMail; name=\"Message.QOR\"\r\n"
            "Content-Transfer-Encoding: Base64\r\n"
            "Content-Disposition: attachment; filename=\"Message.QOR\"\r\n"
            "\r\n");
}

// The list form differs from the socket form in its subject alone: "Figures" is passed in but a
// fixed text naming the recipient is written. The body text has two lines, so the test also covers
// how text is split into list entries.
TEST(EnvelopeHead, EnvelopeHeadInTheListFormHasItsFixedSubject) {
  std::vector<std::string> list = {"before"};
  TListDestination out(list);
  WriteEnvelopeHeader(out, "bob@site1.example", "alice@site0.example", "Line 1\r\nLine 2\r\n", "Figures",
                      Fixed());
  StringDestination socket;
  WriteEnvelopeHeader(socket, "bob@site1.example", "alice@site0.example", "Line 1\r\nLine 2\r\n", "Figures",
                      Fixed());
  // Stops the test here if the list is too short, because list[5] below would read past its end.
  // The entry "before" holds index 0, and Received, QOR-ENVELOPE, From and To come next, which
  // puts the subject at index 5.
  ASSERT_GT(list.size(), 6u);
  EXPECT_EQ(list[5], "Subject: Encrypted QOR Envelope for bob@site1.example");
  std::string expected = socket.bytes;
  // The expected text is made from the socket output by swapping the 16 characters of "Subject:
  // Figures", so every other byte of the two forms has to agree.
  expected.replace(expected.find("Subject: Figures"), 16,
                   "Subject: Encrypted QOR Envelope for bob@site1.example");
  EXPECT_EQ(ListText(list), "before\r\n" + expected);
}

// The error head takes no subject and builds one from the recipient. Its second part is
// message/rfc822 in 7bit, so a whole mail can follow it unencoded.
TEST(EnvelopeHead, ErrorEnvelopeHead) {
  StringDestination out;
  const std::string boundary =
      WriteUnusualEnvelopeHeader(out, "bob@site1.example", "Alice <alice@site0.example>",
                                 "Message requested to be delivered encrytped.\r\n", Fixed());
  // The prefix here ends in a colon. MIME allows a colon in a boundary parameter only inside
  // quotes, so the quotes in the Content-Type line must stay.
  EXPECT_EQ(boundary, "QOR-ENVELOPE:654192");
  EXPECT_EQ(out.bytes,
            "Received: TesserMail Unusual Process\r\n"
            "From: Alice <alice@site0.example>\r\n"
            "To: \"QOR-ENVELOPE:\" <bob@site1.example>\r\n"
            "Subject: TesserMail Envelope not processed for bob@site1.example\r\n"
            "MessageID: <QOR-ENVELOPE:.bob@site1.example>\r\n"
            "Mime-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"QOR-ENVELOPE:654192\"\r\n"
            "\r\n"
            "This is a multipart message in MIME format\r\n"
            "\r\n"
            "--QOR-ENVELOPE:654192\r\n"
            "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "Message requested to be delivered encrytped.\r\n"
            "\r\n"
            "--QOR-ENVELOPE:654192\r\n"
            "Content-Type: message/rfc822\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "Content-Disposition: inline\r\n"
            "\r\n");
  std::vector<std::string> list;
  TListDestination listed(list);
  WriteUnusualEnvelopeHeader(listed, "bob@site1.example", "Alice <alice@site0.example>",
                             "Message requested to be delivered encrytped.\r\n", Fixed());
  EXPECT_EQ(ListText(list), out.bytes) << "the error head is the same in both forms";
}

TEST(EnvelopeHead, BoundariesSpanTheirWholeRange) {
  struct Case {
    std::uint32_t r1, r2, r3;
    const char* number;
  };
  // The expected numbers fit the product (r1 + 100) * (r2 + 54) * (r3 + 2): 100 * 54 * 2 is 10800
  // and 354 * 308 * 6 is 654192. The two mixed cases would show draws used in the wrong order.
  const Case cases[] = {
      {0, 0, 0, "10800"}, {254, 254, 4, "654192"}, {0, 254, 0, "61600"}, {254, 0, 4, "114696"}};
  for (const Case& c : cases) {
    std::vector<std::uint32_t> bounds;
    TEnvelopeSources sources;
    // The bound is stored before the answer is chosen, so the size of bounds is the number of the
    // current draw, counted from one.
    sources.Random = [&](std::uint32_t bound) {
      bounds.push_back(bound);
      return bounds.size() == 1 ? c.r1 : bounds.size() == 2 ? c.r2 : c.r3;
    };
    EXPECT_EQ(NewEnvelopeBoundary(sources, false), std::string("QOR-ENVELOPE") + c.number);
    EXPECT_EQ(bounds, (std::vector<std::uint32_t>{255, 255, 5}));
    // Restarts the count. Without this the second boundary would get r3 for all three of its
    // draws.
    bounds.clear();
    EXPECT_EQ(NewEnvelopeBoundary(sources, true), std::string("QOR-ENVELOPE:") + c.number);
  }
  // The system's own numbers stay in the range.
  for (int i = 0; i < 50; ++i) {
    const std::string boundary = NewEnvelopeBoundary({}, false);
    // "QOR-ENVELOPE" has 12 characters, so the digits begin at index 12.
    const long number = std::stol(boundary.substr(12));
    EXPECT_GE(number, 10800);
    EXPECT_LE(number, 654192);
  }
}

TEST(EnvelopeHead, AuthenticationAttachment) {
  // Of the results tried with true, 3 alone gives the qo1 name. With false the result makes no
  // difference, not even 3.
  EXPECT_EQ(AuthAttachmentName(true, 3), "File Signature.qo1");
  for (const int result : {0, 1, 2, 255}) EXPECT_EQ(AuthAttachmentName(true, result), "File Signature.qo0");
  for (const int result : {0, 3, 255}) EXPECT_EQ(AuthAttachmentName(false, result), "File Signature.txt");

  StringDestination out;
  // No delimiter line is written, so it has to come before this call. One line end follows each
  // text: it closes "Verified", and after the second text, which already ends in one, it makes the
  // empty line.
  WriteAuthAttachmentPart(out, "File Signature.qo1", "Received as Encrypted Message.\r\nVerified",
                          "Detected Existing QOR TesserMail Key alice/1A2B3C4D\r\n");
  EXPECT_EQ(out.bytes,
            "Content-Type: text/plain; name=\"File Signature.qo1\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "Content-Disposition: attachment; filename=\"File Signature.qo1\"\r\n"
            "\r\n"
            "Received as Encrypted Message.\r\nVerified\r\n"
            "Detected Existing QOR TesserMail Key alice/1A2B3C4D\r\n"
            "\r\n");
}

}  // namespace
}  // namespace tesser
