// Envelopes per recipient: written as lines, and sent through Simple MAPI.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/Base64.h"
#include "mail/MailErrors.h"
#include "mail/SMTPFile.h"
#include "mail/tests/FakeMailEncryptor.h"
#include "mail/tests/MapiFixture.h"
#include "mail/tests/TestHelpers.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FakeMailEncryptor;
using testing::MapiBoundTest;
using testing::MapiTestStore;
using testing::Python3Output;
using testing::TempDir;
using Lines = std::vector<std::string>;

// A fixed clock, so that the Date line reads 05 Mar 1999 at 14:02:33 and the Message-Id contains
// 05Mar99140233 on each run.
TDateTime MarchFifth() { return EncodeDate(1999, 3, 5) + EncodeTime(14, 2, 33, 0); }

void Prepare(TSMTPFile& smtp) {
  smtp.SetClock(MarchFifth);
  smtp.SetRcptName({"bob@example.net"});
  smtp.SetFromName("Sender Name");
  smtp.SetFromEmail("sender@example.com");
  smtp.SetHdrTo("bob@example.net");
  smtp.SetHdrSubject("Quarterly figures");
  smtp.BodyLines = {"Hello Bob,", ".sig"};
}

// What the composition gives as plain text.
std::string Composed(TSMTPFile& smtp) {
  MemoryStream stream;
  smtp.ComposeToStream(stream);
  return stream.ToString();
}

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Runs WriteEnvelopes against the fake engine with scripted random numbers, so that the MIME
// boundary can be predicted. Bob has a key that hides the subject; a test for another case changes
// engine.keys or the recipient list first.
class EnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prepare(smtp);
    engine.keys["bob@example.net"] = {"1a2b3c4d", false};
    // a, b, c drawn in this order for each recipient.
    smtp.SetRandom([this](std::uint32_t bound) {
      // The bound is stored before the draw is picked, so the first call finds size 1 and takes
      // draws[0]. The index is not checked: six values serve two recipients with three draws each,
      // and a test that draws more must extend the list.
      bounds.push_back(bound);
      return draws[bounds.size() - 1];
    });
  }

  TSMTPFile smtp;
  FakeMailEncryptor engine;
  std::vector<std::uint32_t> draws = {3, 7, 2, 254, 254, 4};
  std::vector<std::uint32_t> bounds;
};

TEST_F(EnvelopeTest, ARecipientWithAKeyGetsTheEnvelope) {
  const std::string plain = Composed(smtp);
  int calls = 0;
  // On success the callback runs once per recipient with a null stream; the finished message is
  // then in smtp.OutputLines.
  ASSERT_TRUE(smtp.WriteEnvelopes(engine, [&](MemoryStream* stream) {
    EXPECT_EQ(stream, nullptr);
    ++calls;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bounds, (std::vector<std::uint32_t>{255, 255, 5}));
  // The engine is given exactly the text that a recipient without a key would get.
  EXPECT_EQ(engine.prepared, plain);
  EXPECT_EQ(engine.senders, (Lines{"sender@example.com|Sender Name"}));

  // Draws 3, 7 and 2 must give 103 * 61 * 4 = 25132, so the boundary is QOR-ENVELOPE25132.
  const std::string B = "QOR-ENVELOPE" + std::to_string(103 * 61 * 4);
  // The recipient's address and an empty line come first; the mail headers start at index 2. The
  // subject is the generic one because Bob's key does not show the real one.
  const Lines head = {
      "bob@example.net",
      "",
      "From: sender@example.com",
      "To: \"QOR-ENVELOPE:\" <bob@example.net>",
      "Subject: Encrypted TesserMail Envelope for bob@example.net",
      "Date: 05 Mar 1999 at 14:02:33",
      "Message-Id: <\"QOR-ENVELOPE.05Mar99140233bob@example.net\">",
      "Mime-Version: 1.0",
      "Content-Type: multipart/mixed; boundary=\"" + B + "\"",
      "",
      "This is a multipart message in MIME format",
      "",
      "--" + B,
      "Content-Type: text/plain; charset=\"us-ascii\"",
      "Content-Transfer-Encoding: 7bit",
      "",
      "This is a private QOR TesserMail Envelope Format 2.0 for",
      "To: bob@example.net",
      "If you are using TesserMail 2.12 or earlier Upgrade FREE to the latest TesserMail",
      "to support the New Format Encrypted Envelopes decrypt messages",
      "",
      "--" + B,
      "Content-Type: application/TesserMail; name=\"Message.QOR\"",
      "Content-Transfer-Encoding: Base64",
      "Content-Disposition: attachment; filename=\"Message.QOR\"",
      "",
  };
  const Lines& out = smtp.OutputLines;
  // There must be at least one Base64 line besides the final empty line and separator, or the loop
  // below would check nothing.
  ASSERT_GT(out.size(), head.size() + 2);
  EXPECT_EQ(Lines(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  EXPECT_EQ(out[out.size() - 2], "");
  EXPECT_EQ(out.back(), "--" + B);

  std::string decoded;
  for (std::size_t i = head.size(); i + 2 < out.size(); ++i) {
    // A full line has 60 characters, which hold 45 bytes. With a head of h lines, three data lines
    // and two closing lines the size is h + 5; at i = h + 2 the sum i + 3 is no longer smaller, so
    // that is the last data line and may be shorter. It is compared with itself here and limited
    // to 60 by the next check.
    EXPECT_EQ(out[i].size(), i + 3 < out.size() ? 60u : out[i].size()) << i;
    EXPECT_LE(out[i].size(), 60u);
    decoded += DecodeBase64Line(out[i], 45);
  }
  EXPECT_EQ(decoded, FakeMailEncryptor::Encrypted("bob@example.net", engine.keys["bob@example.net"], plain));
}

TEST_F(EnvelopeTest, TheShowSubjectFlagOfTheKeyChoosesTheSubject) {
  engine.keys["bob@example.net"].showSubject = true;
  ASSERT_TRUE(smtp.WriteEnvelopes(engine));
  EXPECT_EQ(smtp.OutputLines[4], "Subject: Quarterly figures");
}

TEST_F(EnvelopeTest, EachRecipientGetsItsOwnMessageAndKeylessOnesThePlainText) {
  smtp.SetRcptName({"bob@example.net", "carol@example.org"});
  const std::string plain = Composed(smtp);
  std::vector<Lines> written;
  // Copied inside the callback, because OutputLines is replaced for the next recipient; after the
  // call it holds the last one.
  ASSERT_TRUE(smtp.WriteEnvelopes(engine, [&](MemoryStream*) { written.push_back(smtp.OutputLines); }));
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0][0], "bob@example.net");
  EXPECT_EQ(written[0].back(), "--QOR-ENVELOPE" + std::to_string(103 * 61 * 4));
  EXPECT_EQ(Joined(written[1]), "carol@example.org\r\n\r\n" + plain);
  EXPECT_TRUE(Joined(written[1]).ends_with("\r\n.\r\n\r\n"));
  EXPECT_EQ(written[1], smtp.OutputLines);
  // Carol is passed to the engine as well; its refusal makes her message the plain one.
  EXPECT_EQ(engine.encryptedFor, (Lines{"bob@example.net", "carol@example.org"}));

  // One usable key among the two recipients was enough for success above; with none left the
  // result is false.
  engine.keys.clear();
  EXPECT_FALSE(smtp.WriteEnvelopes(engine));
}

// When PrepareMail fails, the callback gets the composed text as a stream in place of null, and no
// recipient is tried.
TEST_F(EnvelopeTest, APreparationThatFailsHandsOverTheComposedMessage) {
  engine.prepareFails = true;
  const std::string plain = Composed(smtp);
  std::string given;
  EXPECT_FALSE(smtp.WriteEnvelopes(engine, [&](MemoryStream* stream) {
    ASSERT_NE(stream, nullptr);
    given = stream->ToString();
  }));
  EXPECT_EQ(given, plain);
  EXPECT_TRUE(engine.encryptedFor.empty());
}

TEST_F(EnvelopeTest, PythonEmailReadsTheEnvelopeAndItsAttachment) {
  ASSERT_TRUE(smtp.WriteEnvelopes(engine));
  TempDir dir;
  const std::string path = dir / "envelope.eml";
  {
    std::ofstream out(path, std::ios::binary);
    // The address and the empty line in front are not part of the mail, so writing starts at index
    // 2. Binary mode keeps the line breaks as written.
    for (std::size_t i = 2; i < smtp.OutputLines.size(); ++i) out << smtp.OutputLines[i] << "\r\n";
  }
  const std::string output = Python3Output(
      "import email,sys\n"
      "m=email.message_from_bytes(open(sys.argv[1],'rb').read())\n"
      "parts=[p for p in m.walk() if not p.is_multipart()]\n"
      "print(m['To'], m.get_content_type(), len(parts))\n"
      "a=parts[1]\n"
      "print(a.get_content_type(), a.get_filename(), a.get_payload(decode=True).hex())\n",
      path);

  std::string hex;
  // Unsigned, since a byte of 0x80 or more in a signed char would give a negative index. The
  // address length 15 becomes 0f, in lower case like the output of Python's hex().
  for (unsigned char c :
       FakeMailEncryptor::Encrypted("bob@example.net", engine.keys["bob@example.net"], engine.prepared)) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // The envelope ends with a separator line, not a closing one: python sees an empty third part.
  EXPECT_EQ(output,
            "\"QOR-ENVELOPE:\" <bob@example.net> multipart/mixed 3\n"
            "application/tessermail Message.QOR " +
                hex + "\n");
}

class MapiSendTest : public MapiBoundTest {
 protected:
  void SetUp() override {
    MapiBoundTest::SetUp();
    Prepare(smtp);
  }

  TSMTPFile smtp;
  FakeMailEncryptor engine;
};

TEST_F(MapiSendTest, SendByMapiSendsTheBodyAndTheGivenFiles) {
  smtp.SetHdrSubject(std::string(300, 's'));
  ASSERT_TRUE(smtp.SendByMapi({"alice@example.com"}, {"Bob"}, {},
                              {File("a.txt", "alpha"), File("b.txt", "beta")}, false));
  const auto outbox = store.Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Message", "Subject"), std::string(255, 's'));
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Message", "NoteText"), "Hello Bob,\r\n.sig\r\n");
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Recipient1", "Address"), "alice@example.com");
  // Class 2 marks a copy recipient in Simple MAPI, so the second list is for copies.
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Recipient2", "Class"), "2");
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "File1", "FileName"), "a.txt");
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "File2", "FileName"), "b.txt");
  EXPECT_TRUE(fs::exists(outbox[0] / "b.txt"));

  // One missing file fails the whole send, and nothing is added to the outbox.
  EXPECT_FALSE(smtp.SendByMapi({"alice@example.com"}, {}, {}, {files / "gone.txt"}, false));
  EXPECT_EQ(store.Outbox().size(), 1u);
}

TEST_F(MapiSendTest, SendByMapiIsQuietOnlyWhenAPersonCancelledItsDialog) {
  UseDialogs();
  dialogs.sendCancels = true;
  EXPECT_FALSE(smtp.SendByMapi({"alice@example.com"}, {}, {}, {}, true));
  // A cancel returns false like a real failure, so the empty LastError is what tells them apart.
  EXPECT_EQ(smtp.LastError(), "");
  // Without the dialog asked for, a name no entry resolves still fails with its reason.
  SetMapiDialogHooks(nullptr);
  EXPECT_FALSE(smtp.SendByMapi({"Zed"}, {}, {}, {}, false));
  EXPECT_EQ(smtp.LastError(), "The message was not sent (MAPI error 1)");
  EXPECT_TRUE(store.Outbox().empty());
}

// A recipient without a key does not stop the others: Bob and Alice get theirs, while the result
// is false and LastError names Carol.
TEST_F(MapiSendTest, SendEnvelopesByMapiSendsEachKeyHolderItsEnvelope) {
  smtp.SetRcptName({"bob@example.net", "carol@example.org", "alice@example.com"});
  engine.keys["bob@example.net"] = {"1a2b3c4d", true};
  engine.keys["alice@example.com"] = {"99887766", false};
  EXPECT_FALSE(smtp.SendEnvelopesByMapi(engine));
  EXPECT_EQ(smtp.LastError(), "No encrypted envelope was sent to carol@example.org");

  const auto outbox = store.Outbox();
  ASSERT_EQ(outbox.size(), 2u);
  // In recipient order, which the outbox is expected to follow. Bob's key shows the subject and
  // Alice's does not; the generic wording differs from the one WriteEnvelopes uses.
  const std::pair<const char*, const char*> sent[] = {
      {"bob@example.net", "Quarterly figures"},
      {"alice@example.com", "TesserMail Encrypted Envelope for alice@example.com"}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& [recipient, subject] = sent[i];
    SCOPED_TRACE(recipient);
    EXPECT_EQ(MapiTestStore::Read(outbox[i], "Message", "Subject"), subject);
    EXPECT_EQ(MapiTestStore::Read(outbox[i], "Message", "NoteText"),
              "QOR-ENVELOPE\r\nThis is an Encrypted Envelope version 3.1");
    EXPECT_EQ(MapiTestStore::Read(outbox[i], "Recipient1", "Address"), recipient);
    EXPECT_EQ(MapiTestStore::Read(outbox[i], "Message", "Files"), "1");
    EXPECT_EQ(MapiTestStore::Read(outbox[i], "File1", "FileName"), "Message.QOR");
    std::ifstream in(outbox[i] / "Message.QOR", std::ios::binary);
    const std::string attached((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(attached, FakeMailEncryptor::Encrypted(recipient, engine.keys[recipient], engine.prepared));
  }
  // The private temporary folders are gone again.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("tesser-send-")) << entry.path();

  // With a key for the only recipient the call succeeds and clears the error left by the call
  // before.
  smtp.SetRcptName({"bob@example.net"});
  EXPECT_TRUE(smtp.SendEnvelopesByMapi(engine));
  EXPECT_EQ(smtp.LastError(), "");
}

}  // namespace
}  // namespace tesser
