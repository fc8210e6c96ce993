/*
 * Tests the logon to an older installation, which lists the users named in SAB.Ini and gives back
 * the folder and password of the chosen one. Most tests drive the controller alone and put their
 * own functions in place of its message and folder browsing. The last two run the real screen
 * under a TModalDriver. Showing() reads the user list, so the file and the folder have to be in
 * place before it is called.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "engine/ui/OldLogonController.h"
#include "engine/ui/OldLogonScreen.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using testing::TModalDriver;

// Google Test makes a new fixture for each test, so each one starts with a folder of its own.
class OldLogonTest : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the controller reads it. An earlier file of that name is replaced.
  void WriteSab(const std::string& name, const std::string& text) { std::ofstream(old / name) << text; }
  std::string OldFolder() const { return old.Path().string() + "/"; }

  testing::TempDir old;
};

TEST_F(OldLogonTest, NoUsersShowsTheMessageAndCancels) {
  // Three ways to have no users: no file, an empty section and a section of another name. The case
  // without a file has to come first, because the folder is kept through the loop.
  for (const char* sab : {"", "[Users]\n", "[Other]\nalice=1\n"}) {
    if (*sab != '\0') WriteSab("SAB.Ini", sab);
    TOldLogonController logon;
    logon.SetOldFolder(OldFolder());
    std::vector<std::string> messages;
    logon.ShowMessage = [&](const std::string& text) { messages.push_back(text); };
    EXPECT_FALSE(logon.Showing()) << sab;
    EXPECT_EQ(messages, std::vector<std::string>{"The Old Version has no users"}) << sab;
    EXPECT_EQ(logon.Outcome(), TModalOutcome::Cancel);
  }
}

TEST_F(OldLogonTest, FindsSabIniInAnyCaseAndSelectsTheFirstUser) {
  WriteSab("sab.ini", "[users]\nalice=1\nbob=1\n");
  TOldLogonController logon;
  // The controller adds the missing separator, which UserFolder() relies on when it appends
  // users/bob/ to the folder.
  logon.SetOldFolder(old.Path().string());  // without the trailing separator
  EXPECT_EQ(logon.OldFolder(), OldFolder());
  ASSERT_TRUE(logon.Showing());
  EXPECT_EQ(logon.Users(), (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(logon.UserId(), "alice");
  EXPECT_EQ(logon.Version, "Old version ");
  logon.SetItemIndex(1);
  logon.Logon();
  EXPECT_EQ(logon.Outcome(), TModalOutcome::Ok);
  EXPECT_EQ(logon.UserFolder(), OldFolder() + "users/bob/");
}

TEST_F(OldLogonTest, NamesThatLeaveTheUsersFolderAreNotOffered) {
  // A user name becomes part of a path, so names with a slash, a backslash or two dots are
  // dropped, even bob..smith, and so is a blank one. Only carol is left.
  WriteSab("SAB.Ini", "[Users]\n../../etc=1\na/b=1\nc\\d=1\n..=1\nbob..smith=1\n =1\ncarol=1\n");
  TOldLogonController logon;
  logon.SetOldFolder(OldFolder());
  ASSERT_TRUE(logon.Showing());
  EXPECT_EQ(logon.Users(), (std::vector<std::string>{"carol"}));
  WriteSab("SAB.Ini", "[Users]\n../x=1\n");
  std::vector<std::string> messages;
  logon.ShowMessage = [&](const std::string& text) { messages.push_back(text); };
  // Showing again reads the file anew; carol from the first reading must not remain.
  EXPECT_FALSE(logon.Showing()) << "only unsafe names: none to offer";
  EXPECT_EQ(messages, std::vector<std::string>{"The Old Version has no users"});
}

TEST_F(OldLogonTest, AsksForTheFolderWhenTold) {
  WriteSab("SAB.Ini", "[Users]\nalice=1\n");
  TOldLogonController logon;
  EXPECT_EQ(logon.OldFolder(), std::string(getenv("HOME")) + "/") << "the default is the home folder";
  logon.AskForFolder = true;
  // An empty optional stands for a person who cancelled the folder browser.
  logon.BrowseForFolder = [] { return std::optional<std::string>(); };
  EXPECT_FALSE(logon.Showing()) << "cancelled browsing cancels the dialog";
  logon.BrowseForFolder = [&] { return std::optional<std::string>(old.Path().string()); };
  ASSERT_TRUE(logon.Showing());
  EXPECT_EQ(logon.OldFolder(), OldFolder());
  EXPECT_EQ(logon.UserId(), "alice");
}

TEST_F(OldLogonTest, DialogReturnsTheUserFolderAndPassword) {
  WriteSab("SAB.Ini", "[Users]\nalice=1\nbob=1\n");
  TOldLogonScreen screen;
  EXPECT_EQ(screen.windowTitle(), "QOR TesserMail Logon");
  EXPECT_EQ(screen.BF1().Title, "Select the TesserMail 2.1x File Directory");
  EXPECT_EQ(screen.BF1().Folder, foMyComputer);
  // The folder is set before exec(), which loads the users or gives up before the dialog opens.
  screen.Controller().SetOldFolder(OldFolder());
  TModalDriver person;
  person.OnDialog = [](QWidget& dialog) {
    auto& logon = static_cast<TOldLogonScreen&>(dialog);
    EXPECT_EQ(logon.Userid().currentText(), "alice");
    EXPECT_EQ(logon.Version().text(), "Old version ");
    logon.Userid().setCurrentIndex(1);
    logon.PasswordEdit().setText("oldpw");
    logon.LogonButton().click();
  };
  EXPECT_EQ(screen.exec(), QDialog::Accepted);
  EXPECT_EQ(screen.Controller().UserFolder(), OldFolder() + "users/bob/");
  EXPECT_EQ(screen.Controller().Password(), "oldpw");
}

TEST_F(OldLogonTest, DialogWithoutUsersShowsTheMessageAndReturnsCancel) {
  TOldLogonScreen screen;
  screen.Controller().SetOldFolder(OldFolder());
  TModalDriver person;
  EXPECT_EQ(screen.exec(), QDialog::Rejected);
  ASSERT_EQ(person.Messages().size(), 1u);
  EXPECT_EQ(person.Messages()[0].text, "The Old Version has no users");
  EXPECT_EQ(person.Dialogs(), 0) << "the dialog itself never shows";
}

}  // namespace
}  // namespace tesser
