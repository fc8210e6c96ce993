/*
 * Tests the logon dialog itself, then the whole way from the engine through TQtEngineUi to that
 * dialog and back. Modal calls such as exec and ShowLogonDialog block, so a TModalDriver is set up
 * beforehand and its OnDialog fills in fields and clicks buttons from inside the loop. Where no
 * driver exists, the dialog's own short time-out has to end it. Settings and users come from the
 * test bed, and the tests read them back to see what the dialog wrote.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "engine/tests/EngineTestBed.h"
#include "engine/ui/LogonScreen.h"
#include "engine/ui/QtEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/MessagePump.h"
#include "platform/testing/TimeScale.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;
using testing::TModalDriver;
using testing::WaitFor;

class LogonScreenTest : public testing::EngineTestBed {};

TEST_F(LogonScreenTest, EngineDialogLooksAsTheSystemShowsIt) {
  TLogonScreen logon;
  EXPECT_EQ(logon.windowTitle(), "QOR TesserMail Logon");
  EXPECT_TRUE(logon.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(logon.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(logon.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(logon.LogonButton().text(), "Logon");
  EXPECT_TRUE(logon.LogonButton().isDefault());
  EXPECT_EQ(logon.CancelButton().text(), "Cancel");
  EXPECT_EQ(logon.AutoStartUp().text(), "Logon at System start up");
  EXPECT_EQ(logon.PasswordEdit().echoMode(), QLineEdit::Password);
  EXPECT_FALSE(logon.Userid().isEditable()) << "no typing in the user list";
  ASSERT_NE(logon.Timeout(), nullptr);
  EXPECT_EQ(logon.Timeout()->Interval(), 60000ms) << "the production interval";
  EXPECT_TRUE(logon.Timeout()->IsActive());
}

TEST_F(LogonScreenTest, DesktopDialogNeverTimesOut) {
  // An interval is passed on purpose: the desktop variant must ignore it.
  TLogonScreen logon(nullptr, TLogonVariant::Desktop, 20ms);
  EXPECT_EQ(logon.Timeout(), nullptr);
  EXPECT_FALSE(logon.Controller().HasTimeout());
  EXPECT_FALSE(logon.windowFlags().testFlag(Qt::Tool)) << "it keeps a task-bar entry";
  logon.show();
  // Five times the interval, so a timer wrongly running would have closed the dialog by now.
  QTest::qWait(100);
  EXPECT_TRUE(logon.isVisible());
}

TEST_F(LogonScreenTest, ClosesAsCancelledAfterTheInterval) {
  TLogonScreen logon(nullptr, TLogonVariant::Engine, 50ms);
  logon.SetUsers({"Administrator"}, "Administrator");
  // Nobody presses anything; only the time-out can end this call.
  EXPECT_EQ(logon.exec(), QDialog::Rejected);
  EXPECT_EQ(logon.Controller().Outcome(), TModalOutcome::Cancel);
}

TEST_F(LogonScreenTest, TypingOrChangingTheUserRestartsTheInterval) {
  constexpr auto kInterval = 10min;  // never runs out here, however slow the machine
  TLogonScreen logon(nullptr, TLogonVariant::Engine, kInterval);
  logon.SetUsers({"Administrator", "Bob"}, "Administrator");
  logon.show();
  // The remaining time falls, then jumps back with each input.
  auto remaining = [&] { return logon.Timeout()->RemainingTime(); };
  // One scaled second below the full interval: at scale 1 that is 599 of 600 seconds. Falling
  // under it shows the timer is running, and rising above it again can only come from a restart.
  const auto fallen = kInterval - testing::Scaled(1s);
  ASSERT_TRUE(WaitFor([&] { return remaining() < fallen; }));
  QTest::keyClicks(&logon.PasswordEdit(), "x");
  EXPECT_GT(remaining(), fallen);
  // Waits for the time to fall again, otherwise the next check would pass on the restart caused by
  // the typing.
  ASSERT_TRUE(WaitFor([&] { return remaining() < fallen; }));
  logon.Userid().setCurrentIndex(1);
  EXPECT_GT(remaining(), fallen);
  EXPECT_TRUE(logon.isVisible());
  EXPECT_EQ(logon.UserId(), "Bob");
  EXPECT_EQ(logon.Password(), "x");
}

TEST_F(LogonScreenTest, StartUpBoxWritesAtOnceEvenWhenCancelled) {
  TModalDriver person;
  std::vector<std::string> seen;
  person.OnDialog = [&](QWidget& dialog) {
    // The cast is unchecked; it holds because the logon screen is the only dialog this test opens.
    auto& logon = static_cast<TLogonScreen&>(dialog);
    seen.push_back(logon.AutoStartUp().isChecked() ? "ticked" : "clear");
    logon.AutoStartUp().click();
    // Read before Cancel is clicked, which shows that the click on the box did the writing.
    seen.push_back(Settings().ReadString("StartUp", "StartUp", "missing"));
    logon.CancelButton().click();
  };
  TLogonScreen logon;
  EXPECT_EQ(logon.exec(), QDialog::Rejected);
  // The same object is shown twice. First the key is missing, so the box is ticked and the click
  // writes "0"; then the box reads that "0", is clear, and the click writes "1".
  EXPECT_EQ(logon.exec(), QDialog::Rejected);
  EXPECT_EQ(seen, (std::vector<std::string>{"ticked", "0", "clear", "1"}));
  EXPECT_EQ(Settings().ReadString("StartUp", "StartUp", ""), "1");
}

class EngineLogonTest : public testing::EngineTestBed {
 protected:
  void SetUp() override {
    EngineTestBed::SetUp();
    AddUser("Administrator", "adminpw");
    AddUser("Bob", "bobpw");
    // Makes the dialog come up with Bob selected, though Administrator was added first.
    Settings().WriteString("WorkStation", "DefaultUser", "Bob");
  }
};

TEST_F(EngineLogonTest, WrongPasswordThenRightThroughTheRealDialog) {
  TQtEngineUi ui;
  auto engine = MakeEngine(&ui);
  TModalDriver person;
  std::vector<std::string> typed_before;
  person.OnDialog = [&](QWidget& dialog) {
    auto& logon = static_cast<TLogonScreen&>(dialog);
    typed_before.push_back(logon.PasswordEdit().text().toStdString());
    EXPECT_EQ(logon.Userid().currentText(), "Bob");
    EXPECT_EQ(logon.Version().text(), "TesserMail 3.1");
    EXPECT_EQ(logon.ValidUntil().text(), "");
    // The driver counts a dialog before calling this handler, so 1 means the first showing: the
    // wrong password goes in then, the right one at the second.
    logon.PasswordEdit().setText(person.Dialogs() == 1 ? "wrong" : "bobpw");
    logon.LogonButton().click();
  };
  EXPECT_TRUE(engine->ShowLogonDialog());
  EXPECT_TRUE(engine->LoggedOn);
  EXPECT_EQ(engine->User, "Bob");
  ASSERT_EQ(person.Messages().size(), 1u);
  EXPECT_EQ(person.Messages()[0].text, "The password you entered was incorrect");
  EXPECT_EQ(person.Messages()[0].title, "Password Error");
  // The second entry is what the field held when the dialog came back: the rejected password was
  // still there.
  EXPECT_EQ(typed_before, (std::vector<std::string>{"", "wrong"})) << "the dialog comes again as it was";
  ASSERT_NE(ui.LogonScreen(), nullptr);
  // After a successful logon the screen still exists, but its password field has been emptied.
  EXPECT_EQ(ui.LogonScreen()->PasswordEdit().text(), "") << "the password leaves the dialog";
}

TEST_F(EngineLogonTest, TimeoutCancelsTheLogon) {
  TQtEngineUi ui(TLogonVariant::Engine, 50ms);
  auto engine = MakeEngine(&ui);
  // No driver is installed, so the 50 ms interval is what lets this return.
  EXPECT_FALSE(engine->ShowLogonDialog());
  EXPECT_FALSE(engine->LoggedOn);
}

TEST_F(EngineLogonTest, NoUsersIsAFatalErrorBox) {
  Users().EraseSection("USERS");
  TQtEngineUi ui;
  auto engine = MakeEngine(&ui);
  TModalDriver person;
  EXPECT_FALSE(engine->ShowLogonDialog());
  ASSERT_EQ(person.Messages().size(), 1u);
  EXPECT_EQ(person.Messages()[0].text, "No Users Set up, please run the Control Panel");
  EXPECT_EQ(person.Messages()[0].title, "Fatal Error");
  // Message boxes are not counted as dialogs, so zero means the logon screen never came up.
  EXPECT_EQ(person.Dialogs(), 0);
}

TEST_F(EngineLogonTest, LongLoopsPumpQtEvents) {
  TQtEngineUi ui;
  bool ran = false;
  // A zero timer fires only when Qt events are processed, so ran turns true only if
  // ProcessMessages reaches Qt's loop.
  QTimer::singleShot(0, [&] { ran = true; });
  ProcessMessages();
  EXPECT_TRUE(ran);
  SetMessagePump(nullptr);
}

TEST_F(EngineLogonTest, MessageBoxButtonsAndAnswers) {
  TQtEngineUi ui;
  TModalDriver person;
  // AnswerWith is still empty, so the driver presses the default button.
  EXPECT_EQ(ui.MessageBox("Text", "Title", TMsgButtons::OK), TModalResult::OK);
  person.AnswerWith = "No";
  EXPECT_EQ(ui.MessageBox("Do you wish to update Bob", "Confirm", TMsgButtons::YesNo), TModalResult::No);
  person.AnswerWith = "Yes";
  EXPECT_EQ(ui.MessageBox("Again?", "Confirm", TMsgButtons::YesNoCancel), TModalResult::Yes);
  person.AnswerWith = "Cancel";
  EXPECT_EQ(ui.MessageBox("Go on?", "Confirm", TMsgButtons::OKCancel), TModalResult::Cancel);
  // Boxes are recorded in the order shown; index 1 is the first Yes/No question.
  ASSERT_EQ(person.Messages().size(), 4u);
  EXPECT_EQ(person.Messages()[1].text, "Do you wish to update Bob");
  EXPECT_EQ(person.Messages()[1].title, "Confirm");
}

TEST_F(EngineLogonTest, TextPromptTakesTheTypedTextOrLeavesTheValueOnCancel) {
  TQtEngineUi ui;
  TModalDriver person;
  bool accept = true;
  person.OnDialog = [&](QWidget& dialog) {
    auto* box = qobject_cast<QInputDialog*>(&dialog);
    // A failed assertion returns from the handler without closing the box.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Decrypt using Password");
    EXPECT_EQ(box->labelText(), "Enter a Password");
    EXPECT_EQ(box->textEchoMode(), QLineEdit::Password);
    // C3 A9 is one accented letter in UTF-8; getting the same bytes back shows that the text
    // survives the trip through QString.
    box->setTextValue("s\xC3\xA9same");
    accept ? box->accept() : box->reject();
  };
  std::string value = "before";
  EXPECT_TRUE(ui.PromptText("Decrypt using Password", "Enter a Password", true, value));
  EXPECT_EQ(value, "s\xC3\xA9same");
  accept = false;
  // The accepted prompt overwrote the value, so it is set again to show that a cancel leaves it
  // alone.
  value = "before";
  EXPECT_FALSE(ui.PromptText("Decrypt using Password", "Enter a Password", true, value));
  EXPECT_EQ(value, "before");
  EXPECT_EQ(person.Dialogs(), 2);
}

}  // namespace
}  // namespace tesser
