// The key distribution in Bob's installation: the logon its parameters name, the message text from
// beside the program, the question for the people, and the text written back once when the window closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <QTest>

#include "engine/EngineUi.h"
#include "engine/UsersFile.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/ProgramFolder.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "viewer/Distribution.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/ViewerForm.h"
#include "engine/tests/FakeEngineUi.h"
#include "viewer/SelectAddresses.h"
#include "viewer/ui/MapiDialogs.h"
#include "viewer/ui/SelectAddressesForm.h"
#include "viewer/ui/SendField.h"
#include "viewer/ui/tests/ViewerInstallBed.h"
#include "viewer/ui/tests/ViewerMapiBed.h"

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
    // The test's own scope ended with its body, so Bob's installation is chosen again before
    // ProgramFolder() is asked for the path.
    ScopedInstallation bob(bob_);
    std::error_code ignored;
    // With the error code a missing file does not throw, as after the test that runs without one.
    std::filesystem::remove(ProgramFolder() + kDistribFileName, ignored);
  }

  testing::ScriptedViewerMessages messages;
  testing::RecordingCommandRunner runner;
  // One line of input, used up by the test that passes "-" as its password; gtest builds a new
  // fixture for each test, so each starts with the line unread.
  std::istringstream input{std::string(kEmptyPassword) + "\n"};
  TViewerServices services;
};

TEST_F(ViewerDistribTest, TheTextFileGivesSubjectCaptionAndBodyAndGetsTheEditedTextBackOnce) {
  ScopedInstallation bob(bob_);
  const std::string path = ProgramFolder() + kDistribFileName;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // window looks for it. The first line becomes subject and caption, the other two the body, and
  // the last CR LF adds no empty line.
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
    // The message, then the address window; the empty book is not searched for.
    messages.answers = {TViewerAnswer::Ok, TViewerAnswer::No};
    // The driver has to exist before FormShow, which does not return until the address window is
    // closed.
    testing::TModalDriver driver;
    driver.OnDialog = [](QWidget& dialog) {
      auto* form = dynamic_cast<TSelectAddressesForm*>(&dialog);
      ASSERT_NE(form, nullptr);
      QTest::keyClicks(form->SelectAddr, "ann@x.test");
      form->ToAddr->click();
      form->OKAddr->click();
    };
    window.FormShow();
    EXPECT_EQ(driver.Dialogs(), 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{kSelectPeopleText, select_addresses_text::kEmptyBookQuestion}));
    EXPECT_EQ(window.SendTo->text(), QStringLiteral("ann@x.test"));

    window.BodyText->setPlainText(QStringLiteral("Here is my new key."));
    window.ExitClick();  // CleanUp, then once more as the window closes
    // The subject line goes back in front of the edited body and a CR LF ends it. A second write
    // that put the subject in front again would show here as another "Hi".
    EXPECT_EQ(FileText(path), "Hi\r\nHere is my new key.\r\n");
  }
  // Read again after the window is destroyed, so a write from its destructor would be noticed too.
  EXPECT_EQ(FileText(path), "Hi\r\nHere is my new key.\r\n");
}

TEST_F(ViewerDistribTest, AfterSendAndCloseTheTextFileHoldsTheSubjectLineOnce) {
  ScopedInstallation bob(bob_);
  const std::string path = ProgramFolder() + kDistribFileName;
  std::ofstream(path, std::ios::binary) << "Hi\r\nHere is my key.\r\n";
  {
    TForm1 window(services);
    ASSERT_EQ(window.FormCreate({"DIST", "Administrator", kEmptyPassword}), TFormStart::ShowWindow);
    // Bob's installation holds no key for carol, so the message is spooled as readable text and
    // the body can be searched for below.
    window.SendTo->setText(QStringLiteral("carol@c.test"));
    ASSERT_TRUE(window.SendMessage()) << ::testing::PrintToString(messages.Texts());
    window.close();
  }
  EXPECT_EQ(FileText(path), "Hi\r\nHere is my key.\r\n");
  // The key went with the message as its key header lines.
  std::string spooled;
  // Directory order is unspecified, so the files are joined and searched as one text.
  for (const auto& entry : std::filesystem::directory_iterator(bob_.folder / "Messages"))
    spooled += FileText(entry.path().string());
  // TearDown deletes only the text file; the spooled message has to go here, or later tests would
  // find it.
  std::filesystem::remove_all(bob_.folder / "Messages");
  EXPECT_NE(spooled.find("KELD-QOR-"), std::string::npos) << spooled;
  EXPECT_NE(spooled.find("Here is my key."), std::string::npos);
}

TEST_F(ViewerDistribTest, WithoutTheTextFileTheWindowStillComposesAndAsksForThePeople) {
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({"DIST", "Administrator", kEmptyPassword}), TFormStart::ShowWindow);
  EXPECT_TRUE(window.ComposeMode());
  EXPECT_TRUE(window.BodyText->toPlainText().isEmpty());
  window.show();
  messages.answers = {TViewerAnswer::Ok, TViewerAnswer::No};
  testing::TModalDriver driver;
  // The cast to a reference throws if another dialog comes up, so a wrong dialog cannot pass as a
  // cancelled address window.
  driver.OnDialog = [](QWidget& dialog) { dynamic_cast<TSelectAddressesForm&>(dialog).CanAddr->click(); };
  window.FormShow();
  EXPECT_EQ(driver.Dialogs(), 1);
  EXPECT_EQ(messages.Texts().at(0), kSelectPeopleText);
}

TEST_F(ViewerDistribTest, WithSimpleMapiTheKeyGoesAtOnceThroughTheMailClientsDialog) {
  ScopedInstallation bob(bob_);
  std::ofstream(ProgramFolder() + kDistribFileName, std::ios::binary) << "Hi\r\nHere is my key.\r\n";
  // Declared after the installation scope because it writes its settings to the installation in
  // force; being destroyed first, it also resets them there.
  testing::ScopedMapi mapi(bob_, true, false);
  testing::TModalDriver driver;
  driver.OnDialog = [](QWidget& dialog) {
    auto* send = dynamic_cast<TMapiSendDialog*>(&dialog);
    ASSERT_NE(send, nullptr) << dialog.objectName().toStdString();
    EXPECT_EQ(send->SubjectEdit->text(), QStringLiteral("Hi"));
    EXPECT_TRUE(send->ToEdit->text().isEmpty());
    ASSERT_EQ(send->Attachments->count(), 1);
    EXPECT_EQ(send->Attachments->item(0)->text(), QStringLiteral("MyKEYS.TWK"));
    send->ToEdit->setText(QStringLiteral("ann@x.test"));
    send->SendButton->click();
  };
  {
    TForm1 window(services);
    // The mail client's dialog opens and is answered inside this call, so there is no window left
    // to show.
    EXPECT_EQ(window.FormCreate({"DIST", "Administrator", kEmptyPassword}), TFormStart::Ended);
    EXPECT_FALSE(window.isVisible());
  }
  EXPECT_EQ(driver.Dialogs(), 1);
  // The streamed text is evaluated only when the check fails, so shown[0] is not touched while the
  // list is empty.
  EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].Text;
  const auto outbox = mapi.store.Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  using Store = testing::MapiTestStore;
  EXPECT_EQ(Store::Read(outbox[0], "Message", "Subject"), "Hi");
  EXPECT_EQ(Store::Read(outbox[0], "Recipient1", "Address"), "ann@x.test");
  EXPECT_EQ(Store::Read(outbox[0], "File1", "FileName"), "MyKEYS.TWK");
  const std::string note = Store::Read(outbox[0], "Message", "NoteText");
  // rfind from position 0 matches only at the start: the note begins with the body, without the
  // "Hi" line.
  EXPECT_EQ(note.rfind("Here is my key.", 0), 0u) << note;
  EXPECT_NE(note.find("Double-Click on MYKEYS.TWK to add (bob@b.test)"), std::string::npos) << note;
  // The key file holds the key header lines.
  const std::string key_file = Store::Read(outbox[0], "File1", "Stored");
  // "Stored" gives the file's name inside the outbox entry, while "FileName" is the name the
  // recipient sees.
  EXPECT_NE(FileText((outbox[0] / key_file).string()).find("KELD-QOR-"), std::string::npos);
}

TEST_F(ViewerDistribTest, AUserWithoutPasswordBringsTheLogonPrompt) {
  ScopedInstallation bob(bob_);
  testing::FakeEngineUi person;
  person.Answer("Administrator", "");
  services.EngineUi = &person;
  // No other program's logon to share, and the last user (whose empty password would open quietly) is
  // gone: the person logs on here.
  ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
  IniFile(SettingsFilePath()).WriteString("WORKSTATION", "DefaultUser", "Gone");
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({"DIST", "Joe"}), TFormStart::ShowWindow);
  EXPECT_EQ(person.prompts.size(), 1u);
  // The parameters named Joe without a password; the user logged on is the one answered at the
  // prompt, and the next check finds that name in place of "Gone".
  EXPECT_EQ(window.StatusPanels[1]->text(), QStringLiteral("Administrator"));
  EXPECT_EQ(IniFile(SettingsFilePath()).ReadString("WORKSTATION", "DefaultUser", ""), "Administrator");
}

}  // namespace
}  // namespace tesser
