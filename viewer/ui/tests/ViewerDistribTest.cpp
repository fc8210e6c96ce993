// The key distribution in Bob's installation: the logon its parameters name, the message text from
// beside the program, the question for the people, and the text written back once when the window closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/EngineUi.h"
#include "engine/UsersFile.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/ProgramFolder.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "viewer/Distribution.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/ViewerForm.h"
#include "viewer/ui/tests/ViewerInstallBed.h"

namespace tesser {
namespace {

using testing::FileText;
using testing::ScopedInstallation;

class ViewerDistribTest : public testing::ViewerInstallBed {
 protected:
  void SetUp() override {
    services.Messages = &messages;
    services.EngineUi = &HeadlessEngineUi();
    services.Runner = &runner;
    services.Input = &input;
  }
  void TearDown() override {
    ScopedInstallation bob(bob_);
    std::error_code ignored;
    std::filesystem::remove(ProgramFolder() + kDistribFileName, ignored);
  }

  testing::ScriptedViewerMessages messages;
  testing::RecordingCommandRunner runner;
  std::istringstream input{std::string(kEmptyPassword) + "\n"};
  TViewerServices services;
};

TEST_F(ViewerDistribTest, TheTextFileGivesSubjectCaptionAndBodyAndGetsTheEditedTextBackOnce) {
  ScopedInstallation bob(bob_);
  const std::string path = ProgramFolder() + kDistribFileName;
  std::ofstream(path, std::ios::binary) << "Hi\r\nHere is my key.\r\nJoe\r\n";
  {
    TForm1 window(services);
    // The password "-": read from the input, so that it shows in no process list.
    ASSERT_EQ(window.FormCreate({"DIST", "Administrator", "-"}), TFormStart::ShowWindow)
        << ::testing::PrintToString(messages.Texts());
    EXPECT_EQ(window.StatusPanels[1]->text(), QStringLiteral("Administrator"));
    EXPECT_TRUE(window.ComposeMode());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Hi"));
    EXPECT_EQ(window.SendSubject->text(), QStringLiteral("Hi"));
    EXPECT_EQ(window.BodyText->toPlainText(), QStringLiteral("Here is my key.\nJoe"));
    EXPECT_TRUE(window.SendTo->text().isEmpty());
    window.show();
    window.FormShow();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kSelectPeopleText});

    window.BodyText->setPlainText(QStringLiteral("Here is my new key."));
    window.ExitClick();  // CleanUp, then once more as the window closes
    EXPECT_EQ(FileText(path), "Hi\r\nHere is my new key.\r\n");
  }
  EXPECT_EQ(FileText(path), "Hi\r\nHere is my new key.\r\n");
}

TEST_F(ViewerDistribTest, WithoutTheTextFileTheWindowStillComposesAndAsksForThePeople) {
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({"DIST", "Administrator", kEmptyPassword}), TFormStart::ShowWindow);
  EXPECT_TRUE(window.ComposeMode());
  EXPECT_TRUE(window.BodyText->toPlainText().isEmpty());
  window.show();
  window.FormShow();
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kSelectPeopleText});
}

}  // namespace
}  // namespace tesser
