// Envelopes encrypted by the engine itself: read back by python3's email package and opened with each
// key holder's private key, as the receiving side does; keyless recipients get the plain message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TextForms.h"
#include "engine/TrustStamp.h"
#include "engine/tests/MailEngineBed.h"
#include "mail/SMTPFile.h"
#include "mail/tests/MapiFixture.h"
#include "mail/tests/TestHelpers.h"
#include "platform/SHA1.h"

namespace tesser {
namespace {

using testing::Bytes;
using testing::CrLf;
using testing::MapiTestStore;
using testing::OpenedMail;
using testing::OpenMail;
using testing::StrongPair;
using testing::TestKeyPair;
using Lines = std::vector<std::string>;

constexpr char kSender[] = "alice@example.com";

// A fixed clock makes repeated composing give the same text. The tests compose once for the
// expected value and again while sending, and a moving date would make the two differ.
TDateTime MarchFifth() { return EncodeDate(1999, 3, 5) + EncodeTime(14, 2, 33, 0); }

// Reads two digits at a time and ignores a single character left at the end, such as the newline
// that Python's print adds after the hex text.
Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// What a key holder must find inside its "MAIL" message.
struct ExpectedPlain {
  Bytes Prepared;  // the composition as the engine prepares it
  Bytes Stamp;     // the trust stamp of the sender's and the holder's keys over the composition's digest
};

// Alice, the engine's user, with an own key; Bob's key is among her recipient keys.
class EngineEnvelopeTest : public testing::MailEngineBed {
 protected:
  void SetUp() override {
    MailEngineBed::SetUp();
    engine = Engine();
    ASSERT_TRUE(engine->StoreOwnKey(KeyRecord(*engine, StrongPair(0), kSender)));
    AddRecipient(StrongPair(1), "bob@example.net", false);
    smtp.SetClock(MarchFifth);
    smtp.SetFromName("Alice Sender");
    smtp.SetFromEmail(kSender);
    smtp.SetHdrTo("bob@example.net");
    smtp.SetHdrSubject("Quarterly figures");
    smtp.BodyLines = {"Hello Bob,", "the figures follow.", ".sig"};
  }

  // showSubject belongs to the stored key, not to the message: it decides whether this holder's
  // envelope shows the real subject or a neutral one. A failed assertion leaves only this helper,
  // not the test that called it.
  void AddRecipient(const TestKeyPair& pair, const std::string& address, bool showSubject) {
    TKeyRecord record = KeyRecord(*engine, pair, address);
    record.ShowSubject = showSubject;
    ASSERT_TRUE(engine->StoreRecipientKey(record));
  }

  std::string Composed() {
    MemoryStream stream;
    smtp.ComposeToStream(stream);
    return stream.ToString();
  }

  // Composes again (OutputLines change): call it before sending.
  ExpectedPlain ExpectedFor(const TestKeyPair& pair) {
    // Both halves of the expected value must come from this one text: it is what the engine
    // prepares, and its digest goes into the stamp.
    const std::string text = Composed();
    MemoryStream composed(text);
    MemoryStream prepared;
    TSHA1Digest digest{};
    EXPECT_TRUE(engine->PrepareMail(composed, prepared, true, digest)) << engine->LastError;
    MemoryStream stamp;
    const std::string own = StrongPair(0).KeyId;
    // The order of the joined parts matters: holder's key id, secret, own key id. Swapping the two
    // ids would give another hash, and the stamp would no longer match.
    AppendTrustStamp(stamp, ComputeSHA1(text), SHA1Hex(pair.KeyId + testing::kTestSecret + own), pair.KeyId,
                     own);
    return {prepared.Bytes(), stamp.Bytes()};
  }

  // The "MAIL" message opened with the pair's private key: its head names the recipient and the key,
  // and its plaintext is the prepared message followed by the 58-byte stamp.
  static void ExpectOpens(const Bytes& mail, const TestKeyPair& pair, const std::string& recipient,
                          const ExpectedPlain& expected) {
    const OpenedMail opened = OpenMail(mail, pair);
    EXPECT_EQ(opened.Signature, "MAIL");
    EXPECT_EQ(opened.Recipient, recipient);
    EXPECT_EQ(opened.KeyType, "QOR");
    EXPECT_EQ(opened.KeyId, pair.KeyId);
    // Must stop here on a wrong size, because the lines below step back 58 bytes from the end and
    // would leave the buffer if the plaintext were shorter.
    ASSERT_EQ(opened.Plain.size(), expected.Prepared.size() + 58);
    const auto stampAt = opened.Plain.end() - 58;
    EXPECT_EQ(Bytes(opened.Plain.begin(), stampAt), expected.Prepared);
    EXPECT_EQ(Bytes(stampAt, opened.Plain.end()), expected.Stamp);
  }

  std::unique_ptr<TTesserCrypto> engine;
  TSMTPFile smtp;
};

TEST_F(EngineEnvelopeTest, PythonReadsTheAttachmentAsAMailMessageThatTheRecipientsKeyOpens) {
  smtp.SetRcptName({"bob@example.net"});
  const ExpectedPlain expected = ExpectedFor(StrongPair(1));
  ASSERT_TRUE(smtp.WriteEnvelopes(*engine)) << engine->LastError;
  const Lines& out = smtp.OutputLines;
  ASSERT_GT(out.size(), 5u);
  // The first two lines are not part of the mail: the recipient's address and a blank line come
  // before the headers. The real subject is replaced, as Bob's key does not allow it to be shown.
  EXPECT_EQ(
      Lines(out.begin(), out.begin() + 5),
      (Lines{"bob@example.net", "", "From: alice@example.com", "To: \"QOR-ENVELOPE:\" <bob@example.net>",
             "Subject: Encrypted TesserMail Envelope for bob@example.net"}));

  testing::TempDir dir;
  const std::string path = dir / "envelope.eml";
  // Skips those two lines, so Python sees only the message. The temporary stream is closed at the
  // end of this statement, before the script opens the file.
  std::ofstream(path, std::ios::binary) << CrLf(Lines(out.begin() + 2, out.end()));
  const std::string output = testing::Python3Output(
      "import email,sys\n"
      "m=email.message_from_bytes(open(sys.argv[1],'rb').read())\n"
      "[a]=[p for p in m.walk() if p.get_filename()=='Message.QOR']\n"
      "b=a.get_payload(decode=True)\n"
      "n=b[4]\n"
      "d=lambda i,j:b[i:j].decode()\n"
      "print(a.get_content_type(),d(0,4),d(5,5+n),d(5+n,8+n),d(8+n,16+n))\n"
      "print(b.hex())\n",
      path);
  const std::size_t newline = output.find('\n');
  ASSERT_NE(newline, std::string::npos) << output;
  EXPECT_EQ(output.substr(0, newline),
            "application/tessermail MAIL bob@example.net QOR " + StrongPair(1).KeyId);
  ExpectOpens(FromHex(std::string_view(output).substr(newline + 1)), StrongPair(1), "bob@example.net",
              expected);
}

// A recipient without a key does not stop the run: the callback comes once for Carol with the
// plain message and once for Dave with his envelope.
TEST_F(EngineEnvelopeTest, ARecipientWithoutAKeyGetsThePlainMessageAndTheNextOneItsEnvelope) {
  AddRecipient(StrongPair(2), "dave@example.org", true);
  smtp.SetRcptName({"carol@example.org", "dave@example.org"});
  const std::string plain = Composed();
  std::vector<Lines> written;
  ASSERT_TRUE(smtp.WriteEnvelopes(*engine, [&](MemoryStream* stream) {
    EXPECT_EQ(stream, nullptr);
    // Copy the lines here, since they are filled anew for the next recipient.
    written.push_back(smtp.OutputLines);
  }));
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(CrLf(written[0]), "carol@example.org\r\n\r\n" + plain);
  EXPECT_EQ(written[1][0], "dave@example.org");
  // Dave's key lets the subject be shown.
  EXPECT_EQ(written[1][4], "Subject: Quarterly figures");

  smtp.SetRcptName({"carol@example.org"});
  // Returns false when nobody could be given an envelope, but the plain message has still been
  // written to the lines.
  EXPECT_FALSE(smtp.WriteEnvelopes(*engine));
  EXPECT_EQ(CrLf(smtp.OutputLines), "carol@example.org\r\n\r\n" + plain);
}

// The same installation with our Simple MAPI provider in its program folder.
class EngineMapiEnvelopeTest : public EngineEnvelopeTest {
 protected:
  // The order counts: the base class sets up the program folder, the provider goes into it, and
  // only then can the library be loaded from there.
  void SetUp() override {
    EngineEnvelopeTest::SetUp();
    testing::InstallMapi(folder.Path(), store);
    LoadMapiLibrary();
    ASSERT_TRUE(MapiAvailable());
  }
  void TearDown() override {
    // Unload the provider before the base class takes down the installation whose folder holds it.
    ReleaseMapiLibrary();
    EngineEnvelopeTest::TearDown();
  }

  MapiTestStore store;
};

TEST_F(EngineMapiEnvelopeTest, EachKeyHolderIsSentAMessageQORThatItsKeyOpens) {
  AddRecipient(StrongPair(2), "dave@example.org", true);
  smtp.SetRcptName({"bob@example.net", "carol@example.org", "dave@example.org"});
  // The expected values are worked out in this table, before anything is sent, because composing
  // changes the output lines.
  const struct {
    std::string recipient;
    const TestKeyPair& pair;
    std::string subject;
    ExpectedPlain expected;
  } sent[] = {
      {"bob@example.net", StrongPair(1), "TesserMail Encrypted Envelope for bob@example.net",
       ExpectedFor(StrongPair(1))},
      {"dave@example.org", StrongPair(2), "Quarterly figures", ExpectedFor(StrongPair(2))},
  };

  // By this route Carol gets nothing at all, not even the plain message. The result is false on
  // her account, yet Bob and Dave, one before and one after her, are still served.
  EXPECT_FALSE(smtp.SendEnvelopesByMapi(*engine));
  EXPECT_EQ(smtp.LastError(), "No encrypted envelope was sent to carol@example.org");
  const auto outbox = store.Outbox();
  ASSERT_EQ(outbox.size(), std::size(sent));
  for (std::size_t i = 0; i < outbox.size(); ++i) {
    SCOPED_TRACE(sent[i].recipient);
    EXPECT_EQ(MapiTestStore::Read(outbox[i], "Recipient1", "Address"), sent[i].recipient);
    EXPECT_EQ(MapiTestStore::Read(outbox[i], "Message", "Subject"), sent[i].subject);
    EXPECT_EQ(MapiTestStore::Read(outbox[i], "File1", "FileName"), "Message.QOR");
    // Opened as binary, since the envelope is compared byte for byte and a text stream could
    // change line ends on Windows.
    std::ifstream in(outbox[i] / "Message.QOR", std::ios::binary);
    const Bytes attached((std::istreambuf_iterator<char>(in)), {});
    ExpectOpens(attached, sent[i].pair, sent[i].recipient, sent[i].expected);
  }
}

}  // namespace
}  // namespace tesser
