// The control's sends: one envelope per recipient through Simple MAPI, or the plain message to all,
// their checks, and the envelope a host sends itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "activex/tests/ControlBed.h"
#include "engine/KeyTables.h"
#include "engine/tests/FakeEngineUi.h"
#include "mail/tests/MapiFixture.h"
#include "platform/DateTime.h"

namespace tesser::testing {
namespace {

// The working folder of the process while it lives.
class WorkingFolder {
 public:
  // The old folder is saved in the initializer, before the body changes it. The working folder
  // belongs to the whole process, so objects of this class have to be nested.
  explicit WorkingFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// What Bob's control finds in an envelope.
struct Opened {
  std::string body;
  std::vector<std::string> attachments;  // their contents, in order
};

// Runs Alice's control against a MAPI provider that keeps sent messages in a store. Tests read a
// message back from the outbox, find its attachment with SentFile and open it with OpenedByBob.
// The installations are shared by the static helpers, so a change to Bob's key in Alice's database
// has to be undone in TearDown.
class ControlSendTest : public ControlBed {
 protected:
  // Our provider in Alice's program folder; the control binds it when it first needs it.
  void SetUp() override {
    ControlBed::SetUp();
    ScopedInstallation scope(alice_);
    InstallMapi(alice_.folder, store);
    // False although the provider is now in the folder, because nothing has bound it yet.
    ASSERT_FALSE(MapiAvailable());
  }
  void TearDown() override {
    // The library is let go before its file is deleted, so the next test starts unbound again.
    ReleaseMapiLibrary();
    std::filesystem::remove(alice_.folder / kMapiLibraryName);
    // The saved record exists only if ChangeBobsKey ran; without it there is nothing to put back.
    if (bobs_key_) StoreBobsKey(*bobs_key_);
    ControlBed::TearDown();
  }

  // Bob's key among Alice's recipient keys, changed until the test ends.
  void ChangeBobsKey(const std::function<void(TKeyRecord&)>& change) {
    WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet&) {
      ASSERT_TRUE(engine.FindRecipientKey(kBobAddress));
      // Saved the first time only. A second call would otherwise take an already changed record
      // for the original.
      if (!bobs_key_) bobs_key_ = engine.RecipientKey;
    });
    // Each change starts from the original record, so changes do not add up: after ShowSubject was
    // set, a later change of Expires stores a key with the original ShowSubject.
    TKeyRecord changed = *bobs_key_;
    change(changed);
    StoreBobsKey(changed);
  }
  static void StoreBobsKey(const TKeyRecord& record) {
    WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet&) {
      ASSERT_TRUE(engine.StoreRecipientKey(record)) << engine.LastError;
    });
  }

  // The attachment of a sent message, as the store keeps it.
  static std::string SentFile(const std::filesystem::path& folder, int index) {
    // Attachments are numbered from 1 in the store, and the path kept there may be absolute or
    // relative to the message's folder.
    const std::filesystem::path stored =
        MapiTestStore::Read(folder, "File" + std::to_string(index), "Stored");
    return (stored.is_absolute() ? stored : folder / stored).string();
  }

  // The envelope opened by Bob's control.
  static Opened OpenedByBob(const std::string& path) {
    // Callers hold Alice's scope open, so Bob's is nested in it and ends with this function,
    // before Alice's control is used again.
    ScopedInstallation scope(bob_);
    TTesserControl bob;
    bob.QORMessage = path;
    Opened opened;
    // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(bob.DecryptMessage());
    opened.body = bob.bodytext;
    // The contents are read while Bob's control still exists, so the result does not depend on its
    // files afterwards.
    for (int i = 0; i < bob.AttachCount(); ++i)
      opened.attachments.push_back(FileText(bob.GetAttach(-1) + bob.GetAttach(i)));
    return opened;
  }

  // The plaintext of an envelope as Bob's engine authenticates it; the result must be 3 (the contents
  // and the sender's code verified).
  static std::string AuthenticatedByBob(const std::string& path) {
    std::string plain;
    // Goes through the engine instead of a control, so the test sees the raw text with its header
    // lines. The lambda returns nothing, which allows ASSERT here; if it fails, the plaintext
    // stays empty.
    WithEngine(bob_, [&](TTesserCrypto& engine, TEnvelopeSet& set) {
      MemoryStream input(FileText(path));
      MemoryStream output;
      ASSERT_TRUE(set.AuthenticateMessage(input, output)) << engine.LastError;
      EXPECT_EQ(set.AuthResult, 3) << set.AuthReport;
      plain = output.ToString();
    });
    return plain;
  }

  // Alice's key header lines as the control's build writes them.
  static std::string ControlKeyLines() {
    ScopedInstallation scope(alice_);
    TControlEngine engine(nullptr);
    engine.Open();
    MemoryStream lines;
    EXPECT_TRUE(engine.Envelopes.AppendSenderKeyHeaders(lines, kAliceAddress)) << engine.Engine.LastError;
    return lines.ToString();
  }

  MapiTestStore store;
  // The record as it was before the first change, or empty while no change was made.
  std::optional<TKeyRecord> bobs_key_;
};

TEST_F(ControlSendTest, EveryRecipientWithAKeyGetsAnEnvelopeOfTheWholeBody) {
  ScopedInstallation scope(alice_);
  TTesserControl control;
  // The same address stands in two lists, once as "name:address" and once bare. The entries are
  // not merged, so two envelopes are expected.
  control.AddRecipient(1, "Bob:bob@b.test");
  control.AddRecipient(3, "bob@b.test");
  control.subject = "Figures";
  control.bodytext = "line one\r\nline two";
  ASSERT_TRUE(control.SendMAPI()) << control.ErrorMsg();
  const auto outbox = store.Outbox();
  ASSERT_EQ(outbox.size(), 2u);
  for (const auto& sent : outbox) {
    EXPECT_EQ(MapiTestStore::Read(sent, "Recipient1", "Address"), kBobAddress);
    EXPECT_EQ(MapiTestStore::Read(sent, "File1", "FileName"), "Message.QOR");
    EXPECT_EQ(OpenedByBob(SentFile(sent, 1)).body, "line one\r\nline two");
  }
}

TEST_F(ControlSendTest, OneRecipientWithoutAKeyMakesThePlainMessageGoToAll) {
  const std::string report = (dir.Path() / "report.txt").string();
  WriteFile(report, "the report");
  ScopedInstallation scope(alice_);
  TTesserControl control;
  // Bob has a key but Carol does not, which is enough to send one unencrypted message to everybody
  // instead of an envelope for Bob.
  control.AddRecipient(1, "Bob:bob@b.test");
  control.AddRecipient(2, "Carol:carol@c.test");
  control.AddRecipient(3, "dave@d.test");
  ASSERT_TRUE(control.AddAttach(report));
  control.subject = "Figures";
  control.bodytext = "plain words";
  ASSERT_TRUE(control.SendMAPI()) << control.ErrorMsg();
  const auto outbox = store.Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  const std::string text = MapiTestStore::Read(outbox[0], "Message", "NoteText");
  // The body is followed by three line breaks and a note on the attached key file, whose name is
  // written in capitals there.
  EXPECT_TRUE(text.starts_with("plain words\r\n\r\n\r\nDouble-Click on MYKEYS.TWK to add ")) << text;
  EXPECT_NE(text.find("(alice@a.test)\r\nTesserMail Key to your Secure Address Book"), std::string::npos)
      << text;
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Message", "Subject"), "Figures");
  // All three lists end up in the one message, in the order in which they were filled here: first,
  // second, third.
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Recipient1", "Address"), kBobAddress);
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Recipient2", "Address"), "carol@c.test");
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "Recipient3", "Address"), "dave@d.test");
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "File1", "FileName"), "report.txt");
  EXPECT_EQ(FileText(SentFile(outbox[0], 1)), "the report");
  // The sender's key file is added after the host's own attachments, so it is the second file.
  EXPECT_EQ(MapiTestStore::Read(outbox[0], "File2", "FileName"), "MyKEYS.TWK");
  EXPECT_TRUE(FileText(SentFile(outbox[0], 2)).starts_with("KELD-QOR-PKYN: "));
}

TEST_F(ControlSendTest, AFailedSendIsReported) {
  ScopedInstallation scope(alice_);
  TTesserControl control;
  control.AddRecipient(1, "Nobody:nobody");  // no address, and no name the provider knows
  control.subject = "Figures";
  control.bodytext = "text";
  EXPECT_FALSE(control.SendMAPI());
  // Only the beginning is compared, which leaves the error number open.
  EXPECT_TRUE(control.ErrorMsg().starts_with("The message was not sent (MAPI error ")) << control.ErrorMsg();
  EXPECT_TRUE(store.Outbox().empty());
}

TEST_F(ControlSendTest, ChecksBeforeSending) {
  ScopedInstallation scope(alice_);
  {
    TTesserControl control;
    // With a subject set, the missing recipient is the only thing left to complain about.
    control.subject = "s";
    EXPECT_FALSE(control.SendMAPI());
    EXPECT_EQ(control.ErrorMsg(), TTesserControl::kNoRecipients);
    // The address given here does not replace a recipient list: with the list empty the call fails
    // like SendMAPI.
    EXPECT_FALSE(control.EncryptMessageFor(kBobAddress));
    EXPECT_EQ(control.ErrorMsg(), TTesserControl::kNoRecipients);
  }
  {
    FakeEngineUi ui;
    // One Yes for each of the two calls below. Yes stops the operation, and as that is the user's
    // choice, the error text stays empty.
    ui.yes_no_answers = {true, true};
    TTesserControl control({&ui, nullptr});
    control.AddRecipient(1, kBobAddress);
    EXPECT_FALSE(control.SendMAPI());
    EXPECT_FALSE(control.EncryptMessageFor(kBobAddress));
    EXPECT_EQ(control.ErrorMsg(), "");
    EXPECT_EQ(control.QORMessage, "");
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const auto& asked : ui.messages) {
      EXPECT_EQ(asked.Text, TTesserControl::kNoSubjectQuestion);
      EXPECT_EQ(asked.Buttons, TMsgButtons::YesNo);
    }
  }
  {
    // Answering No goes on without a subject.
    FakeEngineUi ui;
    ui.yes_no_answers = {false};
    TTesserControl control({&ui, nullptr});
    control.AddRecipient(1, kBobAddress);
    EXPECT_TRUE(control.EncryptMessageFor(kBobAddress)) << control.ErrorMsg();
  }
  EXPECT_TRUE(store.Outbox().empty());
}

TEST_F(ControlSendTest, WithoutTheSettingsFileNothingRuns) {
  std::string settings;
  // The path has to be asked for while the settings file is still in place.
  WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet&) { settings = engine.SettingsFile; });
  const std::string hidden = (dir.Path() / "ws.ini.hidden").string();
  // Moved aside instead of deleted, so that it can be put back for the tests that share this
  // installation.
  std::filesystem::rename(settings, hidden);
  {
    ScopedInstallation scope(alice_);
    TTesserControl control;
    control.AddRecipient(1, kBobAddress);
    control.subject = "s";
    // Each operation is reduced to a bool. GetTWKeys returns a path, so an empty one counts as
    // failure.
    const std::function<bool()> operations[] = {
        [&] { return control.SendMAPI(); },
        [&] { return control.CanEncryptAll(); },
        [&] { return control.EncryptMessageFor(kBobAddress); },
        [&] { return !control.GetTWKeys().empty(); },
    };
    for (const auto& operation : operations) {
      // The message is filled anew for each operation, so neither a missing recipient nor a
      // missing subject can fail it before the installation check is seen.
      control.ClearMessage();
      control.AddRecipient(1, kBobAddress);
      control.subject = "s";
      EXPECT_FALSE(operation());
      EXPECT_EQ(control.ErrorMsg(), TTesserControl::kNotInstalled);
    }
  }
  // Done after the block, when the control and its scope are gone.
  std::filesystem::rename(hidden, settings);
  EXPECT_TRUE(store.Outbox().empty());
}

TEST_F(ControlSendTest, CanEncryptAllAsksEveryRecipient) {
  ScopedInstallation scope(alice_);
  TTesserControl control;
  // The third list counts as well, and one key may serve two entries. The single address without a
  // key added below turns the answer to false.
  control.AddRecipient(3, kBobAddress);
  control.AddRecipient(3, "Bob Again:bob@b.test");
  EXPECT_TRUE(control.CanEncryptAll()) << control.ErrorMsg();
  control.AddRecipient(3, "carol@c.test");
  EXPECT_FALSE(control.CanEncryptAll());
}

TEST_F(ControlSendTest, EncryptMessageForWritesTheEnvelopeAHostSends) {
  const std::string report = (dir.Path() / "report.txt").string();
  WriteFile(report, "by path");
  ScopedInstallation scope(alice_);
  TTesserControl control;
  const std::string folder = control.TempFolderPath();
  WriteFile(folder + "notes.txt", "by name");
  std::filesystem::create_directory(folder + "sub");
  // This file exists in a subfolder, but its text must not turn up among the attachments Bob
  // finds.
  WriteFile(folder + "sub/inner.txt", "never");
  ASSERT_TRUE(control.AddAttach(report));
  {
    // A host whose working folder held these: later only a bare name is looked for in the folder.
    WorkingFolder here(folder);
    // Both names are accepted because the files exist relative to the working folder of the
    // moment. Once that folder is left, "notes.txt" is still found in the control's folder, while
    // "sub/inner.txt" carries a path and is not looked up there.
    ASSERT_TRUE(control.AddAttach("notes.txt"));
    ASSERT_TRUE(control.AddAttach("sub/inner.txt"));
  }
  control.AddRecipient(1, "Bob:bob@b.test");
  control.subject = "Figures";
  control.bodytext = "secret\r\n.\r\n..x\r\nend";

  ASSERT_TRUE(control.EncryptMessageFor(kBobAddress)) << control.ErrorMsg();
  EXPECT_EQ(control.QORMessage, folder + "Message.QOR");
  EXPECT_EQ(control.EncryptCount(), 1);
  // After a success ErrorMsg carries the subject for the envelope. With this key it is a general
  // text with the address, not the message's own subject.
  EXPECT_EQ(control.ErrorMsg(), "Encrypted Envelope for bob@b.test");
  // Kept now, because the second encryption writes to the same name.
  const std::string first = FileText(control.QORMessage);

  const std::string plain = AuthenticatedByBob(control.QORMessage);
  // A Date line would stand at the very start or after a line break, so both places are searched.
  EXPECT_FALSE(plain.starts_with("Date: ") || plain.find("\nDate: ") != std::string::npos) << plain;
  // The key lines come first in the sealed text, letter for letter as the engine writes them.
  EXPECT_TRUE(plain.starts_with(ControlKeyLines())) << plain;
  const Opened opened = OpenedByBob(control.QORMessage);
  EXPECT_EQ(opened.body, "secret\r\n.\r\n..x\r\nend");
  // Two contents in the order of the AddAttach calls; the file from the subfolder is missing.
  EXPECT_EQ(opened.attachments, (std::vector<std::string>{"by path", "by name"}));

  // The older generation keeps its powers in Alice's power-table folder.
  WithEngine(alice_, [](TTesserCrypto& engine, TEnvelopeSet&) {
    ASSERT_TRUE(engine.FindRecipientKey(kBobAddress));
    const std::filesystem::path tables = engine.PowerTableFolder;
    for (const std::string& name :
         {engine.RecipientKey.KeyId + ".PTL", std::string("X28.PTL"), std::string("607x273x32.QOR")})
      EXPECT_TRUE(std::filesystem::exists(tables / name)) << tables / name;
  });

  // Two envelopes of one message differ.
  ASSERT_TRUE(control.EncryptMessageFor(kBobAddress));
  EXPECT_NE(FileText(control.QORMessage), first);
}

TEST_F(ControlSendTest, TheEnvelopeSubjectAndTheKeysThatCannotEncrypt) {
  ScopedInstallation scope(alice_);
  TTesserControl control;
  control.AddRecipient(1, kBobAddress);
  control.subject = "Figures";
  control.bodytext = "text";

  // A key that shows subjects gives the message's subject to the envelope.
  ChangeBobsKey([](TKeyRecord& key) { key.ShowSubject = true; });
  ASSERT_TRUE(control.EncryptMessageFor(kBobAddress)) << control.ErrorMsg();
  EXPECT_EQ(control.ErrorMsg(), "Figures");

  // No key: nothing to send.
  EXPECT_FALSE(control.EncryptMessageFor("carol@c.test"));
  // The path of the earlier envelope is cleared, so a host cannot send that one in place of the
  // one that failed.
  EXPECT_EQ(control.QORMessage, "");

  // An expired key: no file under the envelope's name, and the engine says why.
  ChangeBobsKey([](TKeyRecord& key) { key.Expires = Now() - 1; });
  EXPECT_FALSE(control.EncryptMessageFor(kBobAddress));
  EXPECT_EQ(control.QORMessage, "");
  EXPECT_FALSE(control.ErrorMsg().empty());
  // The subject left by the first success must not pass for the reason of this failure.
  EXPECT_NE(control.ErrorMsg(), "Figures");
  // The first call of this test wrote a file of this name, so the failed call has to have removed
  // it.
  EXPECT_FALSE(std::filesystem::exists(control.TempFolderPath() + "Message.QOR"));
  EXPECT_FALSE(control.CanEncryptAll());
}

}  // namespace
}  // namespace tesser::testing
