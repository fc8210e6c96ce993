/*
 * Drives TCertRequester from the click to its outcome. ReqCertClick shows a form through a
 * callback that the tests answer with a signer and an address. A signer whose private part is at
 * hand certifies the key at once; otherwise a request mail is written to the message folder for
 * the signer's address. Refusals, a declined form and write failures must leave that folder
 * without files, and the fixture's list of spool files is how this is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/KeyDB.h"
#include "engine/tests/MgrTestBed.h"
#include "manager/SignatureRequest.h"
#include "manager/tests/KeyStoreBed.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

using testing::DSAKey;
using testing::OtherDSAKey;
using testing::StrongKey;

// Logs Alice on with a seeded manager and one strong key of her own, the key that the tests ask a
// signature for. The form's views, the clock and the message list are members, so a test can look
// at them after the click.
class SignatureRequestTest : public testing::MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    // The engine looks for a recipient's key again after waits: no waiting here.
    AddUserWithKeyFolders("Alice", "pw-Alice", folder.Path() / "Alice");
    TEngineServices services;
    services.Ui = &ui;
    services.Wait = [](std::chrono::milliseconds) {};
    mgr = std::make_unique<TTesserMGR>(timer, cursor, TMgrFlavour::Manager, std::move(services));
    LogOnAs(*mgr, "Alice", "pw-Alice");
    mgr->UserLevel = 255;
    mgr->SetSeed(std::vector<std::uint8_t>(32, 9));
    // Two addresses on the key let the tests see that the form offers both, and that the one
    // chosen there, not the first, ends up in the request.
    own = Store(true, NewRecord(StrongKey().id, "QOR", "Alice", "alice@example.com,ally@example.org", 0),
                StrongKey().private_stream, StrongKey().public_stream);
  }

  TKeyRecord Store(bool own_table, TKeyRecord record, std::span<const std::uint8_t> private_part,
                   std::span<const std::uint8_t> public_part) {
    return testing::StoreSealedKey(*mgr, own_table, std::move(record), private_part, public_part);
  }
  TKeyRecord StoreText(bool own_table, TKeyRecord record, std::string_view private_text,
                       std::string_view public_text) {
    return Store(own_table, std::move(record), testing::TextBytes(private_text),
                 testing::TextBytes(public_text));
  }

  // The requester, answering the form with the signer and the address; what the form was shown is kept.
  TCertRequester Requester(std::string signer, std::string email = "ally@example.org") {
    // The callback runs during ReqCertClick, after this function has returned, so signer and email
    // are captured by copy.
    TCertRequester requester(*mgr, session, [this, signer, email](const TCertRequestView& view) {
      shown.push_back(view);
      return std::optional<TCertRequestAnswer>({signer, email});
    });
    // With the time held at 2026-12-13 04:05:09 the spool name is predictable:
    // REQ20261213040509.msg. It also puts two requests in the same second.
    requester.SetClock([this] { return now; });
    return requester;
  }

  std::filesystem::path Messages() const { return folder.Path() / "Messages"; }
  // A folder that doesn't exist counts as empty, so a test can ask this even if the requester
  // never got as far as making it.
  std::vector<std::string> SpoolFiles() const {
    std::vector<std::string> names;
    if (std::filesystem::exists(Messages()))
      for (const auto& entry : std::filesystem::directory_iterator(Messages()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TTesserMGR> mgr;
  TSessionRecord session;
  TKeyRecord own;
  std::vector<TCertRequestView> shown;
  TDateTime now = EncodeDate(2026, 12, 13) + EncodeTime(4, 5, 9, 0);
};

TEST_F(SignatureRequestTest, AnOwnSigningKeyWithItsPrivatePartCertifiesAtOnce) {
  // The authority is stored with an empty private part, so it can be offered as a signer but can't
  // sign here.
  StoreText(false, NewRecord("TES9", "DSA", "TesserMail CA", "ca@tessermail.example", 0), "",
            OtherDSAKey().public_text);
  const TKeyRecord signer = StoreText(true, NewRecord("A1B2", "DSA", "Alice Signer", "alice@example.com", 0),
                                      DSAKey().private_text, DSAKey().public_text);
  TCertRequester requester = Requester(signer.DisplayName);
  EXPECT_EQ(requester.ReqCertClick(own), TCertRequester::TOutcome::Certified);
  ASSERT_EQ(shown.size(), 1u);
  // The authority's key is offered first; the key's aliases with the first chosen.
  EXPECT_EQ(shown[0].Signers[shown[0].Signer], "TesserMail CA/TES9:Personal");
  EXPECT_EQ(shown[0].CertName, "Alice");
  EXPECT_EQ(shown[0].KeyRef, StrongKey().id);
  EXPECT_EQ(shown[0].Emails, (std::vector<std::string>{"alice@example.com", "ally@example.org"}));

  TKeyRecord stored;
  // The key is read back from the database, which shows that the signature was saved and not
  // merely computed.
  ASSERT_TRUE(mgr->ReadOwnKey("/" + own.KeyId, stored));
  EXPECT_FALSE(stored.Signature.empty());
  EXPECT_TRUE(mgr->VerifyKeySignature(stored, signer));
  EXPECT_TRUE(SpoolFiles().empty());
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SignatureRequestTest, OtherwiseTheRequestMailIsSpooledInTheMessageFolder) {
  const TKeyRecord authority =
      StoreText(false, NewRecord("TES9", "DSA", "TesserMail CA", "ca@tessermail.example", 0), "",
                OtherDSAKey().public_text);
  TCertRequester requester = Requester(authority.DisplayName);
  EXPECT_EQ(requester.MessageFolder(), Messages().string() + "/");
  ASSERT_EQ(requester.ReqCertClick(own), TCertRequester::TOutcome::Written);
  EXPECT_EQ(requester.WrittenFile(), (Messages() / "REQ20261213040509.msg").string());
  const std::string text = testing::FileText(requester.WrittenFile());

  std::string low, high;
  ASSERT_TRUE(mgr->GetOwnKeyText(own, low, high));
  const std::vector<std::string> body = {
      "SIGNKEY2",    "NAME=Alice",   "EMAIL=ally@example.org",  "ALIAS=alice@example.com,ally@example.org",
      "QOR1=" + low, "QOR2=" + high, "KEYREF=" + StrongKey().id};
  std::size_t at = 0;
  // Each search starts where the last one ended, so the loop proves the order of the lines as well
  // as their presence.
  for (const std::string& line : body) {
    const std::size_t found = text.find("\r\n" + line + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << line;
    // The match begins at the CR LF before the line, so this stops two characters short of the
    // line's end. With SIGNKEY2 found at 100, at becomes 108 and the closing CR LF at 110 can
    // still serve as the opening one of the next line.
    at = found + line.size();
  }
  // A starts-with test: rfind with position 0 can match at the beginning alone. The signer's
  // address stands on the first line, ahead of the mail headers.
  EXPECT_EQ(text.rfind("ca@tessermail.example\r\n", 0), 0u);
  EXPECT_NE(text.find("Subject: TesserMail CA Signature Request\r\n"), std::string::npos);
  EXPECT_NE(text.find("Reply-To: ally@example.org"), std::string::npos);

  // A second request in the same second gets a file of its own.
  ASSERT_EQ(requester.ReqCertClick(own), TCertRequester::TOutcome::Written);
  // The later file is listed first because '-' sorts before '.'.
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"REQ20261213040509-1.msg", "REQ20261213040509.msg"}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SignatureRequestTest, RefusalsWriteNoFile) {
  // The alias text holds no mail address, and without a private part the key can't sign here
  // either, so neither way is open.
  const TKeyRecord no_address = StoreText(
      false, NewRecord("TES9", "DSA", "TesserMail CA", "no address here", 0), "", OtherDSAKey().public_text);
  TCertRequester requester = Requester(no_address.DisplayName);
  EXPECT_EQ(requester.ReqCertClick(own), TCertRequester::TOutcome::Refused);

  TKeyRecord none;
  InitKeyRecord(none);
  EXPECT_EQ(requester.ReqCertClick(none), TCertRequester::TOutcome::NoKey);

  // The form answered No.
  TCertRequester declined(*mgr, session, [](const TCertRequestView&) { return std::nullopt; });
  EXPECT_EQ(declined.ReqCertClick(own), TCertRequester::TOutcome::Cancelled);

  // Three refusals but two messages: declining the form is the user's own choice and isn't
  // reported.
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].Text, "Unable to request a signature using key TesserMail CA.");
  EXPECT_EQ(ui.messages[1].Text, "Select a Private Key before requesting a Digital Signature.");
  EXPECT_TRUE(SpoolFiles().empty());
}

// An engine that cannot prepare mail.
class FailingEncryptor : public IMailEncryptor {
 public:
  // Both mail steps fail, so the result doesn't depend on how far the builder gets.
  bool PrepareMail(Stream&, Stream&, bool, TSHA1Digest&) override { return false; }
  bool EncryptMail(Stream&, MemoryStream&, const TSHA1Digest&, std::string_view, std::string_view,
                   std::string_view) override {
    return false;
  }
  bool RecipientShowsSubject() const override { return false; }
};

TEST_F(SignatureRequestTest, ARequestThatCannotBeWrittenWritesNothingAndIsTold) {
  // The builder is used without the requester here, because its Write takes the encryptor as an
  // argument and so lets the failing one in.
  SignatureRequestBuilder request;
  request.KeyName = "Alice";
  request.Email = "alice@example.com";
  request.SignerAliases = "ca@tessermail.example";
  request.SignerOwner = "TesserMail CA";
  FailingEncryptor failing;
  std::string error;
  EXPECT_FALSE(request.Write(failing, Messages().string(), now, error));
  EXPECT_TRUE(SpoolFiles().empty());

  // A message folder that cannot be made.
  const TKeyRecord authority =
      StoreText(false, NewRecord("TES9", "DSA", "TesserMail CA", "ca@tessermail.example", 0), "",
                OtherDSAKey().public_text);
  // A plain file sits where a parent folder is needed. That makes creating the folder fail
  // whatever rights the test runs with.
  std::ofstream(folder.Path() / "blocked") << "a file";
  TCertRequester requester = Requester(authority.DisplayName);
  requester.SetMessageFolder((folder.Path() / "blocked" / "Messages").string());
  EXPECT_EQ(requester.ReqCertClick(own), TCertRequester::TOutcome::Failed);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_FALSE(ui.messages[0].Text.empty());
  // After a failure no file name may be left for a caller to pick up.
  EXPECT_EQ(requester.WrittenFile(), "");
}

}  // namespace
}  // namespace tesser
