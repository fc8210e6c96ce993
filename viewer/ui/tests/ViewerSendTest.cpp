// The compose window's Send in Alice's installation, which holds Bob's key: key holders get envelopes
// that open in their installation, the others one plain message with Alice's key header lines, all as
// spool files in the message folder; the checks before a send and the faults that must lose nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <filesystem>

#include "engine/EngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "mail/Message.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "proxy/EnvelopeSet.h"
#include "viewer/ComposeSend.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/ViewerForm.h"
#include "viewer/ui/tests/ViewerInstallBed.h"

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
  bool Send(TForm1& window, const char* to, const char* cc, const char* subject, const char* body) {
    EXPECT_EQ(window.FormCreate({}), TFormStart::ShowWindow);
    window.SendTo->setText(QString::fromUtf8(to));
    window.SendCC->setText(QString::fromUtf8(cc));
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

  testing::ScriptedViewerMessages messages;
  testing::RecordingCommandRunner runner;
  TViewerServices services;
};

TEST_F(ViewerSendTest, KeyHoldersGetEnvelopesThatOpenInTheirInstallationOthersOnePlainMessage) {
  std::string first_envelope;
  {
    ScopedInstallation alice(alice_);
    TForm1 window(services);
    ASSERT_TRUE(Send(window, "\"Bob B.\" <bob@b.test>; carol@c.test,", "dave@d.test", "Plans", "Line one\nLine two"))
        << ::testing::PrintToString(messages.Texts());
  }
  ASSERT_EQ(Spooled(), (std::vector<std::string>{"1261214093015.msg", "261214093015.msg"}));
  const std::string folder = (alice_.folder / "Messages").string() + "/";

  // The plain message: the others as recipients, Alice's key header lines, From and the To header.
  const auto [plain_to, plain] = Split(FileText(folder + "261214093015.msg"));
  EXPECT_EQ(plain_to, "carol@c.test\r\ndave@d.test");
  EXPECT_NE(plain.find("KELD-QOR-"), std::string::npos) << plain;
  EXPECT_NE(plain.find("From: "), std::string::npos);
  EXPECT_NE(plain.find("<alice@a.test>"), std::string::npos) << plain;
  // The trailing "," of To added nobody; BCC would show in no header.
  EXPECT_NE(plain.find("\r\nTo:       \"Bob B.\" <bob@b.test>,\r\n           <carol@c.test>\r\nCC:        <dave@d.test>\r\n"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find("Line one\r\nLine two"), std::string::npos);

  // Bob's envelope opens in his installation, authenticated, with the typed body.
  const auto [envelope_to, envelope] = Split(FileText(folder + "1261214093015.msg"));
  EXPECT_EQ(envelope_to, "bob@b.test");
  EXPECT_EQ(envelope.find("Line one"), std::string::npos) << "the envelope is readable";
  TmsMessage sealed;
  MemoryStream sealed_text(envelope);
  sealed.LoadFromStream(sealed_text);
  int at = -1;
  for (int i = 0; i < sealed.Attachments().Count(); ++i)
    if (sealed.Attachments().Items(i).FileName() == "Message.QOR") at = i;
  ASSERT_GE(at, 0);
  MemoryStream qor(sealed.Attachments().Items(at).Data().Bytes());
  WithEngine(bob_, [&](TTesserCrypto& engine, TEnvelopeSet& set) {
    MemoryStream opened;
    ASSERT_TRUE(set.AuthenticateMessage(qor, opened)) << engine.LastError;
    EXPECT_EQ(set.AuthResult, 3) << set.AuthReport;
    EXPECT_NE(opened.ToString().find("Line one\r\nLine two"), std::string::npos) << opened.ToString();
    EXPECT_NE(opened.ToString().find("Subject: Plans"), std::string::npos);
  });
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
