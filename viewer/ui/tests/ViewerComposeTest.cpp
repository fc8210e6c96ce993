// The viewer's compose side in Bob's installation: a new message from a start without parameters, and the
// answers to a message Alice's engine made for him.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "engine/EngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/FileDrag.h"
#include "viewer/ui/ViewerForm.h"
#include "viewer/ui/tests/ViewerInstallBed.h"

namespace tesser {
namespace {

using testing::ScopedInstallation;

class ViewerComposeTest : public testing::ViewerInstallBed {
 protected:
  void SetUp() override {
    services.Messages = &messages;
    services.EngineUi = &HeadlessEngineUi();
    services.Runner = &runner;
  }

  // Alice to Bob and Carol, CC Dave and Bob, with one attachment.
  std::string Sealed() {
    const std::string text =
        "From: \"Alice Example\" <alice@a.test>\r\nTo: \"Bob Builder\" <bob@b.test>, carol@b.test\r\n"
        "Cc: \"Dave\" <dave@a.test>, BOB@b.test\r\nSubject: Figures\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n--b0\r\nContent-Type: text/plain\r\n\r\n"
        "Hello Bob,\r\nend\r\n--b0\r\nContent-Type: application/octet-stream; name=\"a.txt\"\r\n"
        "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\n"
        "Zmlyc3Q=\r\n--b0--\r\n.\r\n";
    return SealedFile("Message.QOR", text);
  }

  testing::ScriptedViewerMessages messages;
  testing::RecordingCommandRunner runner;
  TViewerServices services;
};

TEST_F(ViewerComposeTest, NoParametersComposeANewMessageWithTheFocusOnTo) {
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({}), TFormStart::ShowWindow);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("New Message"));
  EXPECT_TRUE(window.ComposeMode());
  EXPECT_FALSE(window.DisplayMode());
  EXPECT_EQ(window.focusWidget(), window.SendTo);
  EXPECT_TRUE(window.SendHeaders->isVisible());
  EXPECT_FALSE(window.RecvHeaders->isVisible());
  EXPECT_TRUE(window.SendMenu->isVisible());
  EXPECT_FALSE(window.RecvMenu->isVisible());
  EXPECT_FALSE(window.BodyText->isReadOnly());
  EXPECT_TRUE(window.BodyText->toPlainText().isEmpty());
  EXPECT_EQ(window.StatusPanels[1]->text(), QStringLiteral("Administrator"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ViewerComposeTest, TheAnswersMakeTheirDraftsFromTheShownMessage) {
  const std::string path = Sealed();
  ScopedInstallation bob(bob_);
  struct Case {
    void (TForm1::*command)();
    const char* to;
    const char* cc;
    const char* caption;
    int attachments;
  } cases[] = {
      {&TForm1::ReplyToAuthorClick, "\"Alice Example\" <alice@a.test>", "", "Message: RE:Figures", 0},
      // Decrypted for bob@b.test: Bob leaves To and CC, whatever the case of his address.
      {&TForm1::ReplyAllClick, "\"Alice Example\" <alice@a.test>,carol@b.test", "\"Dave\" dave@a.test",
       "Message: RE:Figures", 0},
      {&TForm1::ForwardClick, "", "", "Message: FWD:Figures", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TForm1 window(services);
    ASSERT_EQ(window.FormCreate({path}), TFormStart::ShowWindow) << ::testing::PrintToString(messages.Texts());
    window.show();
    QApplication::processEvents();
    const QString date = window.RecvDate->text();
    (window.*c.command)();
    QApplication::processEvents();
    EXPECT_TRUE(window.ComposeMode());
    EXPECT_EQ(window.SendTo->text().toStdString(), c.to);
    EXPECT_EQ(window.SendCC->text().toStdString(), c.cc);
    EXPECT_TRUE(window.SendBCC->text().isEmpty());
    EXPECT_EQ(window.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(window.SendSubject->text().toStdString(), std::string(c.caption).substr(9));
    EXPECT_EQ(window.BodyText->toPlainText(),
              QStringLiteral("\n\nORIGINAL MESSAGE\nTO : \"Bob Builder\" bob@b.test,carol@b.test\n"
                             "CC: \"Dave\" dave@a.test,BOB@b.test\nDate :") +
                  date + QStringLiteral("\nSubject :Figures\n-----------------\n\n>Hello Bob,\n>end"));
    EXPECT_FALSE(window.BodyText->isReadOnly());
    EXPECT_EQ(window.attachments->count(), c.attachments);
    ASSERT_EQ(window.AttachmentFiles().size(), static_cast<std::size_t>(c.attachments));
    EXPECT_EQ(window.attachments->isVisible(), c.attachments > 0);
    EXPECT_FALSE(window.RecvHeaders->isVisible());
    EXPECT_TRUE(window.SendMenu->isVisible());
    EXPECT_TRUE(window.FileDrag1->EnableDrop());
  }
}

}  // namespace
}  // namespace tesser
