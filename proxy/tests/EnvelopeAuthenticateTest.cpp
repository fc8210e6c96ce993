// Authentication of received messages: the stamp against the trust entry, trust on first contact,
// the reports and events, and what the caller gets back when a message does not open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EncryptedIniValue.h"
#include "platform/SHA1.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {
namespace {

// Bob is sender and recipient in most messages here, so one key pair serves both roles and its ID
// appears twice in a stamp or trust entry.
constexpr char kBob[] = "bob@x.example";
const std::string kMessage = "From: Bob <bob@x.example>\r\nSubject: hello\r\n\r\nHello, me.\r\n";

// Each test gets an engine that holds Bob's pair both as the user's own key and as a recipient
// key, so it can seal a message to Bob and open it again. The two event handlers write to one
// list, which lets a test check which event fired and that it fired once.
class AuthenticateTest : public EnvelopeTestBed {
 protected:
  void SetUp() override {
    EnvelopeTestBed::SetUp();
    engine = Engine();
    AddOwnKey(*engine, StrongPair(0), kBob);
    AddRecipientKey(*engine, StrongPair(0), kBob);
    engine->OnAuthenticated = [this](TTesserCrypto&) { events.push_back("authenticated"); };
    engine->OnNotAuthenticated = [this](TTesserCrypto&) { events.push_back("not authenticated"); };
    // The expected code is computed from the engine's own database secret, so a stamp made with it
    // agrees with what the engine works out for the same two IDs.
    code = ComputeTrustCode(engine->DatabaseSecret(), Id(), Id());
    digest = ComputeSHA1(kMessage);
  }

  static const std::string& Id() { return StrongPair(0).KeyId; }

  bool Authenticate(const Bytes& message, MemoryStream& out) {
    MemoryStream in(message);
    // Clearing first means the list holds only the events of this call, even when a test
    // authenticates several messages in a row.
    events.clear();
    return engine->AuthenticateMessage(in, out);
  }

  // The result of a message that opens.
  int Judged(const Bytes& message) {
    MemoryStream out;
    EXPECT_TRUE(Authenticate(message, out)) << engine->LastError;
    EXPECT_EQ(out.ToString(), kMessage);
    EXPECT_EQ(engine->DecryptedStream, &out);
    // The engine keeps a pointer to the caller's output stream. Here that stream is a local
    // variable, so the pointer must be reset before returning or it would dangle into the next
    // call.
    engine->DecryptedStream = nullptr;
    return engine->AuthResult;
  }

  // The trust entry of Bob's key pair, or "NONE".
  std::string TrustEntry(const std::string& file) {
    // The preset text survives when there is no entry to read, which is how a missing entry shows
    // up as "NONE".
    std::string value = "NONE";
    ReadEncryptedIniValue(file, engine->DatabaseSecret(), value, Id(), Id());
    return value;
  }

  // Seals a message whose stamp carries the given digest and code, so a test can make either one
  // disagree with the message or the trust entry.
  Bytes WithStamp(std::span<const std::uint8_t, 20> stamp_digest, const std::string& stamp_code) {
    return SealedMail(Stamped(kMessage, stamp_digest, stamp_code, Id(), Id()), StrongPair(0), kBob,
                      engine->RandomGen);
  }

  std::unique_ptr<EnvelopeEngine> engine;
  std::vector<std::string> events;
  std::string code;
  TSHA1Digest digest{};
};

// The same mail is judged twice. The first time no entry exists, so EntryMissing is 1 and the code
// is stored; the second time the stored entry is found and EntryMissing is 0. The result is 3 both
// times.
TEST_F(AuthenticateTest, FirstContactStoresTheCodeAndLaterMessagesStillAuthenticate) {
  const Bytes mail = MailFor(*engine, kMessage, kBob, kBob);
  EXPECT_EQ(TrustEntry(engine->TrustFile), "NONE");

  EXPECT_EQ(Judged(mail), 3);
  EXPECT_EQ(engine->AuthRecord.EntryMissing, 1);
  EXPECT_EQ(engine->AuthReport, AuthReportText(3, kBob));
  EXPECT_EQ(events, std::vector<std::string>{"authenticated"});
  // Only the first 14 characters of the code are kept in the trust file, so comparisons with an
  // entry must use the same prefix.
  EXPECT_EQ(TrustEntry(engine->TrustFile), code.substr(0, 14));
  EXPECT_EQ(IniFile(engine->TrustFile).ReadSection(Id()), std::vector<std::string>{Id()});

  EXPECT_EQ(Judged(mail), 3);
  EXPECT_EQ(engine->AuthRecord.EntryMissing, 0);
  EXPECT_EQ(FieldText(engine->AuthRecord.StoredCode), code.substr(0, 14));
}

TEST_F(AuthenticateTest, TheStampIsJudgedAgainstTheStoredEntry) {
  // This first message creates the trust entry that the cases below are judged against; without it
  // each case would be a first contact.
  ASSERT_EQ(Judged(WithStamp(digest, code)), 3);
  const std::string stored = IniFile(engine->TrustFile).ReadString(Id(), Id(), "");

  TSHA1Digest other_digest = digest;
  // Flipping one bit of the last byte shows that the digest is compared to its end. The code below
  // is changed in its first character, which lies within the 14 stored ones.
  other_digest[19] ^= 1;
  const std::string other_code = "X" + code.substr(1);
  struct Case {
    const char* name;
    Bytes message;
    int result;
  };
  // The result adds 2 for a matching digest and 1 for a matching code: another code gives 2,
  // another digest 1, both give 0, and a full match gives 3. Without a stamp it is 255. Only 3
  // raises the authenticated event.
  const Case cases[] = {
      {"another code", WithStamp(digest, other_code), 2},
      {"another digest", WithStamp(other_digest, code), 1},
      {"both", WithStamp(other_digest, other_code), 0},
      {"no stamp",
       SealedMail(Bytes(kMessage.begin(), kMessage.end()), StrongPair(0), kBob, engine->RandomGen), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Judged(c.message), c.result);
    EXPECT_EQ(engine->AuthReport, AuthReportText(static_cast<std::uint8_t>(c.result), kBob));
    EXPECT_EQ(events, std::vector<std::string>{"not authenticated"});
    // The first code stays.
    EXPECT_EQ(IniFile(engine->TrustFile).ReadString(Id(), Id(), ""), stored);
  }
}

// With no entry yet there is nothing for the code to contradict, so it counts as matching and is
// stored; the changed digest only costs the 2, leaving 1.
TEST_F(AuthenticateTest, OnFirstContactAChangedMessageStillStoresTheCode) {
  TSHA1Digest other_digest = digest;
  other_digest[0] ^= 1;
  EXPECT_EQ(Judged(WithStamp(other_digest, code)), 1);
  EXPECT_EQ(TrustEntry(engine->TrustFile), code.substr(0, 14));
}

// The first message fills AuthRecord with Bob's IDs. The password message carries no stamp, so the
// record must be emptied before it is judged, or the old stamp would still give 3.
TEST_F(AuthenticateTest, AMessageWithoutAStampIsNotJudgedByThePreviousOne) {
  ASSERT_EQ(Judged(MailFor(*engine, kMessage, kBob, kBob)), 3);
  engine->OnPassword = [](TTesserCrypto&, const std::string&, std::string& password, bool&) {
    password = "pw";
  };
  EXPECT_EQ(Judged(PasswordMail(kMessage, "pw")), 255);
  EXPECT_EQ(FieldText(engine->AuthRecord.SenderKeyId), "");
  EXPECT_EQ(
      engine->AuthReport,
      "Message Cannot be authenticated as the authentication format is not compatible with this version of "
      "TesserMail");
}

TEST_F(AuthenticateTest, KeyIdsThatCannotNameAnEntryAreNotStored) {
  MemoryStream plain(kMessage);
  // The last argument is the sender's key ID, which becomes the section name in the trust file.
  // The characters ']' and '=' have a meaning in INI syntax, so this ID cannot be written as a
  // name; the message still gets 3, but no file is created.
  AppendTrustStamp(plain, digest, code, Id(), "a]b=c");
  EXPECT_EQ(Judged(SealedMail(plain.Bytes(), StrongPair(0), kBob, engine->RandomGen)), 3);
  EXPECT_FALSE(std::filesystem::exists(engine->TrustFile));
}

// The stamp of an FMT2 message sits in the recipient's sealed block instead of behind the text,
// yet it leads to the same result and the same trust entry.
TEST_F(AuthenticateTest, Fmt2MessagesAuthenticateToo) {
  MemoryStream in(kMessage);
  MemoryStream envelope;
  ASSERT_TRUE(engine->EncryptEnvelope(in, envelope, {kBob}, kBob, ""));
  EXPECT_EQ(Judged(envelope.Bytes()), 3);
  EXPECT_EQ(engine->RecipientAddress, kBob);
  EXPECT_EQ(TrustEntry(engine->TrustFile), code.substr(0, 14));
}

TEST_F(AuthenticateTest, TheTrustFileIsThatOfTheSideHoldingTheRecipientsOwnKey) {
  // Carol's own key is shared: her entries go to the shared trust file.
  AddOwnKey(*engine, StrongPair(1), "carol@y.example", 1);
  AddRecipientKey(*engine, StrongPair(1), "carol@y.example");
  EXPECT_EQ(Judged(MailFor(*engine, kMessage, "carol@y.example", kBob)), 3);
  // The section is the sender's key ID and the name within it the recipient's, so Bob's entry for
  // Carol is found under Bob's section.
  EXPECT_TRUE(IniFile(engine->SharedTrustFile).ValueExists(Id(), StrongPair(1).KeyId));
  EXPECT_FALSE(std::filesystem::exists(engine->TrustFile));

  // A recipient text without an own key: the personal trust file.
  const Bytes mail = SealedMail(Stamped(kMessage, digest, code, Id(), Id()), StrongPair(0), "list@z.example",
                                engine->RandomGen);
  // Bob's key opens the message although the address is not his; the address text, not the key
  // that opened it, decides which trust file is used.
  EXPECT_EQ(Judged(mail), 3);
  EXPECT_EQ(engine->RecipientAddress, "list@z.example");
  EXPECT_EQ(TrustEntry(engine->TrustFile), code.substr(0, 14));
}

TEST_F(AuthenticateTest, AMessageThatDoesNotOpenComesBackAsItWasWithTheNoticeOverwritten) {
  // The notice is 42 characters plus a zero byte, 43 in all, and overwrites the text in place. Of
  // the 12 characters of "Attached QOR" and the 60 dots after it, 60 + 12 - 43 = 29 dots remain.
  // At the very end only 12 characters fit, so the length never grows.
  const std::string notice = std::string("TesserMail cannot open encrypted envelope ") + '\0';
  const std::string head = "MAILxyz";  // a "MAIL" head that claims more than the message holds
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"no notice", head + "plain text", head + "plain text"},
      {"notice in the middle", head + "see Attached QOR" + std::string(60, '.'),
       head + "see " + notice + std::string(60 + 12 - 43, '.')},
      {"notice at the very end", head + "see Attached QOR", head + "see " + notice.substr(0, 12)},
      {"only the first", head + "Attached QOR" + std::string(40, ' ') + "Attached QOR",
       head + notice + std::string(40 + 12 - 43, ' ') + "Attached QOR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old content is longer than each input, so leftover '#' characters would show if the
    // output were not replaced.
    MemoryStream out(std::string(500, '#'));
    // Values left over from an earlier message, which the failing call has to reset.
    engine->KeyReport = "from an earlier message";
    engine->AuthResult = 3;
    EXPECT_FALSE(Authenticate(Bytes(c.input.begin(), c.input.end()), out));
    EXPECT_EQ(out.ToString(), c.output);
    EXPECT_EQ(engine->LastError, "The QOR Encrypted Message was corrupt.");
    EXPECT_EQ(engine->KeyReport, "");
    // 0 is also the result when neither digest nor code match, so the value alone does not tell a
    // message that failed to open; the return value and AuthReport do.
    EXPECT_EQ(engine->AuthResult, 0);
    EXPECT_EQ(engine->AuthReport, "Encrypted Message.\r\nUnable to authenticate message");
    EXPECT_EQ(engine->DecryptedStream, nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(engine->Progress.CloseRequest, 1);
  }
}

TEST_F(AuthenticateTest, WithoutTheUsersKeyOrALogonTheInputComesBack) {
  // A second engine seals the mail to Carol, for whom the engine under test has no private key.
  auto sender = Engine();
  AddRecipientKey(*sender, StrongPair(1), "carol@y.example");
  const Bytes mail = MailFor(*sender, kMessage, "carol@y.example", kBob);
  MemoryStream out;
  EXPECT_FALSE(Authenticate(mail, out));
  EXPECT_EQ(out.Bytes(), mail);
  EXPECT_EQ(engine->LastError, "You do not have the required QOR Private Key to decrypt this message.");

  // The helper always uses the fixture's engine, so the logged-off one is called directly. It too
  // hands the input back unchanged.
  auto logged_off = Engine(nullptr, false);
  MemoryStream in(mail);
  MemoryStream out2;
  EXPECT_FALSE(logged_off->AuthenticateMessage(in, out2));
  EXPECT_EQ(out2.Bytes(), mail);
  EXPECT_EQ(logged_off->ErrorCode, EngineError::LogonFailed);
}

}  // namespace
}  // namespace tesser::testing
