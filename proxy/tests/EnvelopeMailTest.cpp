// Opening "MAIL" messages: with the user's private key or a password, finding the sender, taking the
// stamp from the end, and refusing what is broken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SpisContainer.h"
#include "platform/SHA1.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {
namespace {

constexpr char kBob[] = "bob@x.example";
// The one text for mail that is broken in its form, such as a head cut short or a body over the
// size cap. A missing key, a missing sender and a cancelled password have texts of their own.
constexpr char kCorrupt[] = "The QOR Encrypted Message was corrupt.";

// The line with a lone dot is what ends a mail in SMTP. It stands in the middle here so that a
// reader stopping at it would lose the last line.
const std::string kMessage =
    "From: Bob Sender <bob@x.example>\r\nTo: bob@x.example\r\nSubject: minutes\r\n\r\n"
    "The minutes.\r\n.\r\nA line after a lone dot.\r\n";

// Bob's key pair is entered both as his own key and as a recipient's, so one engine can seal a
// mail to him and open it again.
class MailTest : public EnvelopeTestBed {
 protected:
  void SetUp() override {
    // The base class goes first, as the engine and the user settings come from it.
    EnvelopeTestBed::SetUp();
    engine = Engine(&ui);
    AddOwnKey(*engine, StrongPair(0), kBob);
    AddRecipientKey(*engine, StrongPair(0), kBob);
  }

  // DecryptMailMessage into a fresh output.
  bool Open(const Bytes& mail, MemoryStream& out) {
    MemoryStream in(mail);
    // Cleared so that a text found afterwards belongs to this call and not to an earlier failure.
    engine->LastError.clear();
    return engine->DecryptMailMessage(in, out);
  }

  std::string OpenedText(const Bytes& mail) {
    MemoryStream out;
    // EXPECT and not ASSERT, since the function returns a value. After a failure the caller still
    // gets whatever was written and compares it.
    EXPECT_TRUE(Open(mail, out)) << engine->LastError;
    return out.ToString();
  }

  // Declared before the engine, which is given its address, so that it is destroyed after the
  // engine.
  FakeEngineUi ui;
  std::unique_ptr<EnvelopeEngine> engine;
};

TEST_F(MailTest, OpensWhatTheMailWriterSealedAndTakesTheStampFromTheEnd) {
  // COMPTYPE 1 seals the message as it is and 0 compresses it. Both must open to the same text,
  // with the stamp taken off.
  for (int comp_type : {1, 0}) {
    SCOPED_TRACE(comp_type);
    Users().WriteInteger(kUser, "COMPTYPE", comp_type);
    engine->LoadUserSettings();
    const Bytes mail = MailFor(*engine, kMessage, kBob, kBob);

    MemoryStream out;
    ASSERT_TRUE(Open(mail, out)) << engine->LastError;
    // A lone dot line inside the message is no end of anything.
    EXPECT_EQ(out.ToString(), kMessage);
    // A search with rfind from position 0 tests for a beginning only, so the figure after
    // "Compression had saved " is left open.
    EXPECT_EQ(engine->Progress.CompressionText.rfind(
                  comp_type == 1 ? "Message was not compressed" : "Compression had saved ", 0),
              0u);
    EXPECT_EQ(engine->SenderAddress, kBob);
    EXPECT_EQ(engine->RecipientAddress, kBob);
    EXPECT_EQ(engine->AuthRecord.SenderAddress, kBob);
    EXPECT_EQ(FieldText(engine->AuthRecord.StartMarker), "T3");
    EXPECT_EQ(FieldText(engine->AuthRecord.EndMarker), "3T");
    EXPECT_EQ(FieldText(engine->AuthRecord.SenderKeyId), StrongPair(0).KeyId);
    EXPECT_EQ(FieldText(engine->AuthRecord.RecipientKeyId), StrongPair(0).KeyId);
    // The digest is taken over the message without its stamp, so the stamp has to be cut off
    // before the hash is made.
    const TSHA1Digest digest = ComputeSHA1(kMessage);
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), engine->AuthRecord.ReceivedDigest.begin()));
  }
}

TEST_F(MailTest, TheSenderComesFromTheFirstTagThatIsThere) {
  // Where two tags are present, the first one gives the sender. An address in brackets is
  // preferred to the whole value, a missing closing bracket ends it at the line end, and a value
  // of 200 characters is cut to 150.
  const std::pair<std::string, std::string> cases[] = {
      {"KELD-QOR-PKYI: key@x\r\nFrom: from@x\r\n", "key@x"},
      {"From: Joe Bloggs <joe@x>\r\nREPLY-TO: reply@x\r\n", "joe@x"},
      {"Subject: s\r\nREPLY-TO: reply@x\r\n", "reply@x"},
      {"From: joe@x", "joe@x"},
      {"From: Joe <joe@x\r\n", "joe@x"},
      {"From: " + std::string(200, 'a') + "\r\n", std::string(150, 'a')},
      {"From: Joe <joe@x>\nTo: y@z\n", "joe@x"},
  };
  for (const auto& [message, sender] : cases) {
    SCOPED_TRACE(message);
    engine->OnPassword = [](TTesserCrypto&, const std::string&, std::string& password, bool&) {
      password = "pw";
    };
    // The tag is only read: the message comes out with its tag lines still in it.
    EXPECT_EQ(OpenedText(PasswordMail(message, "pw")), message);
    EXPECT_EQ(engine->SenderAddress, sender);
  }
}

TEST_F(MailTest, WithoutASenderTheMessageDoesNotOpen) {
  engine->OnPassword = [](TTesserCrypto&, const std::string&, std::string& password, bool&) {
    password = "pw";
  };
  // What the output held before stays; the opened plaintext does not.
  MemoryStream out(std::string("earlier"));
  // The password is right, so decryption succeeds and the failure comes from the search for a
  // sender. An address in "To:" does not count as one.
  EXPECT_FALSE(Open(PasswordMail("To: someone@x\r\n\r\nno sender here", "pw"), out));
  EXPECT_EQ(engine->LastError, "Sender ID Not Found");
  EXPECT_EQ(out.ToString(), "earlier");
}

TEST_F(MailTest, APasswordMessageOpensThroughTheHandlerOrTheInputBox) {
  const Bytes mail = PasswordMail("From: pw@x\r\n\r\nsecret words", "open sesame");

  std::vector<std::string> asked;
  engine->OnPassword = [&](TTesserCrypto&, const std::string& file_name, std::string& password,
                           bool& try_again) {
    asked.push_back(file_name);
    EXPECT_TRUE(password.empty());
    // The handler finds TryAgain already set, so one that just fills in the password goes on, and
    // only clearing it means cancel.
    EXPECT_TRUE(try_again);
    password = "open sesame";
  };
  EXPECT_EQ(OpenedText(mail), "From: pw@x\r\n\r\nsecret words");
  // The handler is asked once, and the file name is empty for a mail read from a stream.
  EXPECT_EQ(asked, std::vector<std::string>{""});
  EXPECT_EQ(engine->SenderAddress, "pw@x");
  EXPECT_TRUE(ui.text_prompts.empty());

  // The input box is used only when there is no handler, which is why it had no prompts until now.
  engine->OnPassword = nullptr;
  ui.Type("open sesame");
  EXPECT_EQ(OpenedText(mail), "From: pw@x\r\n\r\nsecret words");
  ASSERT_EQ(ui.text_prompts.size(), 1u);
  EXPECT_EQ(ui.text_prompts[0].Title, "Decrypt using Password");
  EXPECT_EQ(ui.text_prompts[0].Prompt, "Enter a Password");
  EXPECT_TRUE(ui.text_prompts[0].Masked);
}

TEST_F(MailTest, CancellingThePasswordAbortsWithNothingWritten) {
  const Bytes mail = PasswordMail("From: pw@x\r\n\r\nsecret words", "open sesame");
  MemoryStream source(mail);
  source.SetPosition(static_cast<std::int64_t>(mail.size() - 40));
  // Old text in the result shows that a cancelled call empties it instead of leaving it for the
  // caller to mistake for a message.
  std::string text = "stale";

  // The handler clears TryAgain.
  engine->OnPassword = [](TTesserCrypto&, const std::string&, std::string&, bool& try_again) {
    try_again = false;
  };
  MemoryStream out;
  EXPECT_FALSE(engine->DecryptWithPassword(source, out, 0, text));
  EXPECT_EQ(engine->LastError, "User Abort Decryption");
  EXPECT_EQ(out.Size(), 0);
  EXPECT_EQ(text, "");

  // The input box is cancelled, by the person or because nobody is there.
  engine->OnPassword = nullptr;
  ui.Type(std::nullopt);
  EXPECT_FALSE(Open(mail, out));
  EXPECT_EQ(engine->LastError, "User Abort Decryption");
  auto headless = Engine();
  MemoryStream in(mail);
  EXPECT_FALSE(headless->DecryptMailMessage(in, out));
  EXPECT_EQ(headless->LastError, "User Abort Decryption");
  // The same output went through all three attempts, so this one check covers each of them.
  EXPECT_EQ(out.Size(), 0);
}

// A missing stamp is no error: the whole plaintext is the message, and the empty start marker in
// the record is how a caller can tell.
TEST_F(MailTest, APlaintextWithoutAStampOpensWhole) {
  engine->OnPassword = [](TTesserCrypto&, const std::string&, std::string& password, bool&) {
    password = "pw";
  };
  // Shorter than a stamp, longer but not ending in one, and "T3" where a stamp would begin without its
  // "3T" 55 bytes on.
  const std::string t3_no_stamp = "From: a@b\r\n\r\n" + std::string(100, 'x') + "T3" + std::string(56, 'y');
  for (const std::string& message :
       {std::string("From: a@b"), "From: a@b\r\n\r\n" + std::string(100, 'x'), t3_no_stamp}) {
    EXPECT_EQ(OpenedText(PasswordMail(message, "pw")), message);
    EXPECT_EQ(FieldText(engine->AuthRecord.StartMarker), "");
  }
  // A container without a stamp after it expands whole.
  const std::string message = "From: a@b\r\n\r\n" + std::string(1000, 'z');
  // The container is sealed with nothing behind it. It must still be expanded, so expanding cannot
  // depend on finding a stamp.
  const Bytes container = SpisCompress(Bytes(message.begin(), message.end()), TSpisMethod::Deflated);
  EXPECT_EQ(OpenedText(PasswordMail(container, "pw")), message);
}

TEST_F(MailTest, AMessageWithoutTheUsersKeyDoesNotOpen) {
  MemoryStream other;
  {
    // A second engine seals the mail for Carol and is gone at the end of the block, leaving just
    // the bytes. Her key is pair 1, while the user of the fixture owns only pair 0.
    auto sender = Engine();
    AddRecipientKey(*sender, StrongPair(1), "carol@y");
    other.WriteBuffer(MailFor(*sender, kMessage, "carol@y", kBob));
  }
  MemoryStream out;
  EXPECT_FALSE(Open(other.Bytes(), out));
  EXPECT_EQ(engine->LastError, "You do not have the required QOR Private Key to decrypt this message.");
}

TEST_F(MailTest, HeadsCutShortOrClaimingTooMuchAreCorrupt) {
  // The byte after the marker claims 200 characters, but only 100 follow, so the reader has to
  // compare the length with what is left.
  Bytes head = {'M', 'A', 'I', 'L', 200};
  head.insert(head.end(), 100, 'r');
  const Bytes cases[] = {
      {}, {'M', 'A', 'I'}, {'M', 'A', 'I', 'L'}, head, PasswordMail(Bytes{'F'}, "pw", "r@x")};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Bytes mail = cases[i];
    if (i == 4) mail.resize(4 + 1 + 3 + 3 + 7);  // inside the key reference
    MemoryStream out;
    EXPECT_FALSE(Open(mail, out));
    EXPECT_EQ(engine->LastError, kCorrupt);
  }
}

TEST_F(MailTest, AMessageCutAnywhereDoesNotOpen) {
  const std::string message = "From: bob@x.example\r\n\r\nshort";
  Users().WriteInteger(kUser, "COMPTYPE", 1);
  engine->LoadUserSettings();
  // Sealed uncompressed and kept short, because the loop opens it once for every length below the
  // full one. The reason may differ from cut to cut, so only its presence is checked.
  const Bytes mail = MailFor(*engine, message, kBob, kBob);
  for (std::size_t length = 0; length < mail.size(); ++length) {
    SCOPED_TRACE(length);
    MemoryStream out;
    EXPECT_FALSE(Open(Bytes(mail.begin(), mail.begin() + static_cast<std::ptrdiff_t>(length)), out));
    EXPECT_FALSE(engine->LastError.empty());
  }
}

TEST_F(MailTest, ABodyThatExpandsBeyondTheCapIsCorrupt) {
  // The plaintext is 1048576 letters "z", twice the cap of 524288 set below, but packs into a
  // small container. The limit therefore has to act on the expanded size, not on that of the mail.
  const Bytes zeros(1 << 20, 'z');
  Bytes container = SpisCompress(zeros, TSpisMethod::Deflated);
  engine->MaxOpenedSize = 1 << 19;
  engine->OnPassword = [](TTesserCrypto&, const std::string&, std::string& password, bool&) {
    password = "pw";
  };
  MemoryStream out;
  EXPECT_FALSE(Open(PasswordMail(container, "pw"), out));
  // The text has no sender tag either, so this error shows that the size stops the work before the
  // sender is looked for.
  EXPECT_EQ(engine->LastError, kCorrupt);
  // The progress mark must go back to 0 on failure too, or the engine would still seem busy after
  // the refusal.
  EXPECT_EQ(engine->Progress.Compressing, 0);
}

}  // namespace
}  // namespace tesser::testing
