// The compose window's Send in Alice's installation, which holds Bob's key: key holders get envelopes
// that open in their installation, the others one plain message with Alice's key header lines, all as
// spool files in the message folder; the checks before a send and the faults that must lose nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <filesystem>
#include <sqlite3.h>

#include "engine/EngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "mail/MapiLibrary.h"
#include "mail/Message.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "proxy/EnvelopeSet.h"
#include "viewer/ComposeSend.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/ViewerForm.h"
#include "viewer/ui/SendField.h"
#include "viewer/ui/tests/ViewerInstallBed.h"
#include "viewer/ui/tests/ViewerMapiBed.h"

namespace tesser {
namespace {

using testing::FileText;
using testing::ScopedInstallation;

class ViewerSendTest : public testing::ViewerInstallBed {
 protected:
  void SetUp() override {
    services.Messages = &messages;
    services.EngineUi = &HeadlessEngineUi();
    services.Runner = &runner;
    services.Clock = [] { return EncodeDate(2026, 12, 14) + EncodeTime(9, 30, 15, 0); };
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(alice_.folder / "Messages", ignored);
  }

  // A new message in Alice's window, sent; the window's files in the order written.
  bool Send(TForm1& window, const char* to, const char* cc, const char* subject, const char* body,
            const char* bcc = "") {
    EXPECT_EQ(window.FormCreate({}), TFormStart::ShowWindow);
    window.SendTo->setText(QString::fromUtf8(to));
    window.SendCC->setText(QString::fromUtf8(cc));
    window.SendBCC->setText(QString::fromUtf8(bcc));
    window.SendSubject->setText(QString::fromUtf8(subject));
    window.BodyText->setPlainText(QString::fromUtf8(body));
    return window.SendMessage();
  }

  std::vector<std::string> Spooled() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(alice_.folder / "Messages", ignored))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The spool file's recipient block and the message after it.
  static std::pair<std::string, std::string> Split(const std::string& spool) {
    const std::size_t end = spool.find("\r\n\r\n");
    return {spool.substr(0, end), spool.substr(end + 4)};
  }

  // The envelope of a spool file opened in the installation of who: the authentication result and the
  // message.
  static std::pair<int, std::string> Open(const testing::TViewerInstallation& who, const std::string& envelope) {
    TmsMessage sealed;
    MemoryStream sealed_text(envelope);
    sealed.LoadFromStream(sealed_text);
    int at = -1;
    for (int i = 0; i < sealed.Attachments().Count(); ++i)
      if (sealed.Attachments().Items(i).FileName() == "Message.QOR") at = i;
    EXPECT_GE(at, 0) << envelope;
    if (at < 0) return {-1, ""};
    MemoryStream qor(sealed.Attachments().Items(at).Data().Bytes());
    std::pair<int, std::string> opened{-1, ""};
    WithEngine(who, [&](TTesserCrypto& engine, TEnvelopeSet& set) {
      MemoryStream text;
      EXPECT_TRUE(set.AuthenticateMessage(qor, text)) << engine.LastError;
      opened = {set.AuthResult, text.ToString()};
    });
    return opened;
  }

  testing::ScriptedViewerMessages messages;
  testing::RecordingCommandRunner runner;
  TViewerServices services;
};

TEST_F(ViewerSendTest, KeyHoldersGetEnvelopesThatOpenInTheirInstallationOthersOnePlainMessage) {
  // Alice holds her own key among her recipients' too: two key holders, each with an installation.
  WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet&) {
    EXPECT_TRUE(engine.ImportKeyBlock(KeyLines(AliceKeyLines()), false)) << engine.LastError;
  });
  {
    ScopedInstallation alice(alice_);
    TForm1 window(services);
    ASSERT_TRUE(Send(window, "\"Bob B.\" <bob@b.test>; carol@c.test,", "dave@d.test", "Plans", "Line one\nLine two",
                     "alice@a.test"))
        << ::testing::PrintToString(messages.Texts());
  }
  ASSERT_EQ(Spooled(), (std::vector<std::string>{"1261214093015.msg", "2261214093015.msg", "261214093015.msg"}));
  const std::string folder = (alice_.folder / "Messages").string() + "/";

  // The plain message: the others as recipients, Alice's key header lines, From and the To header.
  const auto [plain_to, plain] = Split(FileText(folder + "261214093015.msg"));
  EXPECT_EQ(plain_to, "carol@c.test\r\ndave@d.test");
  EXPECT_NE(plain.find("KELD-QOR-"), std::string::npos) << plain;
  EXPECT_NE(plain.find("From: "), std::string::npos);
  EXPECT_NE(plain.find("<alice@a.test>"), std::string::npos) << plain;
  // The trailing "," of To added nobody; the blind copy shows in no header.
  EXPECT_NE(plain.find("\r\nTo:       \"Bob B.\" <bob@b.test>,\r\n           <carol@c.test>\r\nCC:        <dave@d.test>\r\n"),
            std::string::npos)
      << plain;
  EXPECT_EQ(plain.find("Bcc"), std::string::npos) << plain;
  EXPECT_NE(plain.find("Line one\r\nLine two"), std::string::npos);

  // Each key holder's envelope, in the order of the fields, opens in that holder's installation,
  // authenticated, with the typed body.
  const std::pair<const char*, const testing::TViewerInstallation*> holders[] = {
      {"1261214093015.msg", &bob_}, {"2261214093015.msg", &alice_}};
  for (const auto& [name, who] : holders) {
    SCOPED_TRACE(name);
    const auto [envelope_to, envelope] = Split(FileText(folder + name));
    EXPECT_EQ(envelope_to, who->address);
    EXPECT_EQ(envelope.find("Line one"), std::string::npos) << "the envelope is readable";
    const auto [result, opened] = Open(*who, envelope);
    EXPECT_EQ(result, 3);
    EXPECT_NE(opened.find("Line one\r\nLine two"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Subject: Plans"), std::string::npos);
  }
}

TEST_F(ViewerSendTest, AKeyHolderWhoseEnvelopeFailsLeavesNoFileAtAll) {
  // Bob's key record in Alice's tables is damaged: still a key holder, but nothing can be sealed for him.
  WithEngine(alice_, [&](TTesserCrypto& engine, TEnvelopeSet&) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(engine.RecipientsFile.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE KEYDATA SET BLOCK1 = x'00', BLOCK1_LEN = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_GT(sqlite3_changes(db), 0);
    sqlite3_close(db);
  });
  ScopedInstallation alice(alice_);
  TForm1 window(services);
  // The others' plain message must not leave without Bob's envelope either.
  EXPECT_FALSE(Send(window, "bob@b.test; carol@c.test", "", "S", "B"));
  EXPECT_TRUE(window.ComposeMode());
  EXPECT_NE(window.Engine(), nullptr);
  EXPECT_TRUE(Spooled().empty()) << ::testing::PrintToString(Spooled());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].Kind, TViewerMessageKind::Error);
  EXPECT_FALSE(messages.shown[0].Text.empty());
}

// The delivery by the settings and by who holds a key, through the mail store of our provider.
TEST_F(ViewerSendTest, SimpleMapiDeliveryFollowsTheSettingsAndWhoHoldsAKey) {
  struct Case {
    const char* name;
    bool encrypt_mapi;
    const char* to;  // one recipient a line, as the mail client takes them
    std::size_t recipients;
    bool key_file;  // a plain message with "MyKEYS.TWK" and its note, else one envelope a key holder
  } const cases[] = {
      {"encrypting, a key holder and another: one plain message to both", true, "bob@b.test\ncarol@c.test", 2, true},
      {"encrypting, key holders only: an envelope each", true, "bob@b.test", 1, false},
      {"not encrypting: the fields as typed", false, "bob@b.test\ncarol@c.test", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedInstallation alice(alice_);
    testing::ScopedMapi mapi(alice_, true, c.encrypt_mapi);
    testing::TModalDriver driver;
    driver.OnDialog = [](QWidget& dialog) {
      ADD_FAILURE() << "a dialog came up: " << dialog.objectName().toStdString();
      dialog.close();
    };
    {
      TForm1 window(services);
      ASSERT_TRUE(Send(window, c.to, "", "Plans", "Line one")) << ::testing::PrintToString(messages.Texts());
    }
    EXPECT_TRUE(Spooled().empty());
    const auto outbox = mapi.store.Outbox();
    ASSERT_EQ(outbox.size(), 1u);
    using Store = testing::MapiTestStore;
    EXPECT_EQ(Store::Read(outbox[0], "Message", "Recipients"), std::to_string(c.recipients));
    EXPECT_EQ(Store::Read(outbox[0], "Recipient1", "Address"), testing::kBobAddress);
    const std::string note = Store::Read(outbox[0], "Message", "NoteText");
    EXPECT_EQ(Store::Read(outbox[0], "Message", "Files"), "1");
    if (c.key_file) {
      EXPECT_EQ(Store::Read(outbox[0], "File1", "FileName"), "MyKEYS.TWK");
      EXPECT_NE(note.find("Line one"), std::string::npos) << note;
      EXPECT_NE(note.find("Double-Click on MYKEYS.TWK to add Administrator(alice@a.test)\r\nTesserMail Key to your "
                          "Secure Address Book"),
                std::string::npos)
          << note;
    } else {
      EXPECT_EQ(note.find("Line one"), std::string::npos) << note;
    }
  }
}

TEST_F(ViewerSendTest, TwoSendsInOneSecondLeaveEveryFileAndDifferentEnvelopes) {
  ScopedInstallation alice(alice_);
  for (int i = 0; i < 2; ++i) {
    TForm1 window(services);
    ASSERT_TRUE(Send(window, "bob@b.test;carol@c.test", "", "Twice", "Same")) << ::testing::PrintToString(messages.Texts());
  }
  ASSERT_EQ(Spooled(), (std::vector<std::string>{"1261214093015-1.msg", "1261214093015.msg", "261214093015-1.msg",
                                                 "261214093015.msg"}));
  const std::string folder = (alice_.folder / "Messages").string() + "/";
  EXPECT_NE(FileText(folder + "1261214093015.msg"), FileText(folder + "1261214093015-1.msg"));
}

TEST_F(ViewerSendTest, ChecksBeforeASend) {
  ScopedInstallation alice(alice_);
  {
    // Nothing but separators and blanks: no recipients, nothing written.
    TForm1 window(services);
    EXPECT_FALSE(Send(window, " ", "", "S", "B"));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNoRecipientsText});
    EXPECT_TRUE(window.ComposeMode());
    EXPECT_TRUE(Spooled().empty());
  }
  {
    // No subject: Yes returns to editing; No sends.
    messages.shown.clear();
    messages.answers = {TViewerAnswer::Yes};
    TForm1 window(services);
    EXPECT_FALSE(Send(window, "carol@c.test", "", "", "B"));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNoSubjectQuestion});
    EXPECT_EQ(messages.shown[0].Buttons, TViewerButtons::YesNo);
    EXPECT_TRUE(window.ComposeMode());
    EXPECT_TRUE(Spooled().empty());
    messages.answers = {TViewerAnswer::No};
    EXPECT_TRUE(window.SendMessage());
    EXPECT_EQ(Spooled().size(), 1u);
  }
}

TEST_F(ViewerSendTest, ATrailingSeparatorAddsNoRecipient) {
  ScopedInstallation alice(alice_);
  TForm1 window(services);
  ASSERT_TRUE(Send(window, "carol@c.test;", "", "S", "B")) << ::testing::PrintToString(messages.Texts());
  ASSERT_EQ(Spooled().size(), 1u);
  EXPECT_EQ(Split(FileText((alice_.folder / "Messages" / Spooled()[0]).string())).first, "carol@c.test");
}

}  // namespace
}  // namespace tesser
