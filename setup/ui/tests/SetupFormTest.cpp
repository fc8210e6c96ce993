// The wizard's form walked off the screen, the small forms, the pictures and the Setup program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <filesystem>

#include "engine/ui/testing/QtTestApplication.h"
#include "engine/ui/testing/ShotsCheck.h"
#include "manager/ui/CheckLB.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "platform/testing/WaitUntil.h"
#include "setup/HeadlessEngine.h"
#include "setup/ui/ConnectionTestStart.h"
#include "setup/ui/QtSetupPrompts.h"
#include "setup/ui/SetupForm.h"
#include "setup/ui/SetupShots.h"
#include "setup/ui/SmallForms.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

const fs::path kMailClients = TM_MAILCLIENTS_DATA_DIR;

// Gives each test a scratch folder tree and an environment that points into it. env_ holds plain
// pointers to runner_ and prompts_, which are members too and so outlive the controllers the tests
// make as locals. A test that needs other settings changes env_ before it builds its controller.
class SetupFormTest : public ::testing::Test {
 protected:
  SetupFormTest() {
    fs::create_directories(root_.Path() / "medium");
    fs::create_directories(root_.Path() / "staging");
    env_.SetupFolder = (root_.Path() / "medium").string() + "/";
    env_.FileName = "Setup";
    env_.StagingFolder = (root_.Path() / "staging").string() + "/";
    env_.Drives = DriveTable::Load();
    env_.ResolvConf = (root_.Path() / "resolv.conf").string();
    // Comes back as the proposed user name on page 12.
    env_.LogonName = "ann";
    // Returns at once, so steps that would pause for the person to see them cost the tests no
    // time.
    env_.PumpAndWait = [] {};
    env_.Runner = &runner_;
    env_.NameHeld = [](const std::string&) { return false; };
    env_.Prompts = &prompts_;
  }

  // click() does nothing on a disabled button, so without this check a walk would stand still and
  // fail somewhere later. A failed assertion leaves only this helper; the calling test runs on.
  void Click(QPushButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    button->click();
  }

  testing::TFixtureRoot root_{kMailClients / "outlookexpress"};
  testing::RecordingCommandRunner runner_;
  TQtSetupPrompts prompts_;
  SetupEnv env_;
};

// Walks the desktop pages by clicks alone, changing a few fields on the way, and then compares the
// last page with the controller's own summary. The numbers beside the clicks name the page each
// one leads to.
TEST_F(SetupFormTest, WalkedToTheSummaryShowsTheControllersSummary) {
  TSetupController controller(env_);
  ASSERT_TRUE(controller.FormCreate());
  TSetupForm form(controller);
  prompts_.SetParent(&form);
  form.show();
  // Catches message boxes during the walk; its empty list at the end shows that no page raised
  // one.
  testing::TModalDriver driver;

  EXPECT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page1));
  EXPECT_FALSE(form.PrevBtn->isEnabled());
  Click(form.NextBtn);
  EXPECT_EQ(form.NextBtn->text(), "&Accept");
  Click(form.NextBtn);
  EXPECT_EQ(form.NextBtn->text(), "&Next");
  EXPECT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page3));
  Click(form.NextBtn);  // 4
  form.ProgGroupName->setText("Safe Mail");
  Click(form.NextBtn);  // 5
  form.SoftwareLocation->setText("/opt/tm");
  Click(form.NextBtn);  // 6, and the program folder got its separator
  // The text was typed without the final slash. The controller adds it to the model, and the
  // refresh after the click brings it back into the field.
  EXPECT_EQ(form.SoftwareLocation->text(), "/opt/tm/");
  Click(form.NextBtn);  // 28 and 7 pass on to 8
  ASSERT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page8));
  ASSERT_EQ(form.SoftwareList->count(), 4);
  EXPECT_TRUE(form.SoftwareList->Checked(0));
  // Unticked for the sake of the summary: the last search there expects a client's name to be
  // absent.
  form.SoftwareList->SetChecked(3, false);
  Click(form.NextBtn);  // 9
  Click(form.NextBtn);  // 10
  EXPECT_FALSE(form.NextBtn->isEnabled());
  // Runs one time more than kSampleCount, because move i lands in sample i + 1.
  for (int i = 0; i <= kSampleCount; ++i) {
    // The event goes straight to the widget, so no real pointer is needed and no button has to be
    // held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(i, 2 * i), form.MouseScribble->mapToGlobal(QPointF(i, 2 * i)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.MouseScribble, &move);
  }
  EXPECT_EQ(controller.Model().Samples[1], 0 * 16 + 0);
  // A sample packs the low four bits of x above those of y. Sample 18 comes from move 17 at (17,
  // 34): 17 % 16 = 1 and 34 % 16 = 2, giving 1 * 16 + 2 = 18.
  EXPECT_EQ(controller.Model().Samples[18], 1 * 16 + 2);
  Click(form.NextBtn);  // 11
  EXPECT_EQ(form.PrimeEmail->text().toStdString(), controller.ReplyAddresses().front());
  Click(form.NextBtn);  // 12
  EXPECT_EQ(form.UserName->text(), "ann");
  form.NewPass->setText("pw");
  form.ConfirmPass->setText("pw");
  Click(form.NextBtn);  // 13
  EXPECT_EQ(form.NextBtn->text(), "&Continue");
  Click(form.NextBtn);  // 14
  ASSERT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page14));
  EXPECT_TRUE(driver.Messages().empty());

  const std::vector<std::string> summary = controller.SummaryLines();
  std::string expected;
  // Each line gets its newline, the last one too, so the widget's text has to end with one as
  // well.
  for (const std::string& line : summary) expected += line + "\n";
  EXPECT_EQ(form.InstallSet->toPlainText().toStdString(), expected);
  EXPECT_NE(expected.find("Program Group = Safe Mail\n"), std::string::npos);
  EXPECT_NE(expected.find("Install Software Directory = /opt/tm/\n"), std::string::npos);
  EXPECT_EQ(expected.find("MSN POP3 Outlook Client"), std::string::npos);
  EXPECT_EQ(form.PageBox(TPage::Page14)->title(), "TesserMail Ready to Install");
}

// Goes on from the summary through a whole installation with the headless engine, then through the
// two closing pages to the connection test. Folders are kept below the fixture root and the
// installed program is recorded, not run.
TEST_F(SetupFormTest, AfterTheSummaryItInstallsFinishesAndOpensTheConnectionTest) {
  env_.MakeEngine = [] { return std::make_unique<THeadlessTesserMGR>(); };
  env_.SystemFolder = (root_.Path() / "system").string() + "/";
  TSetupController controller(env_);
  ASSERT_TRUE(controller.FormCreate());
  // The space in the name is useful: the recorded command further down must still be a single
  // argument.
  const fs::path program = root_.Path() / "TesserMail 3";
  // Set before the form is made, so that its fields show these folders and do not copy others back
  // over them at the first click.
  controller.Model().SoftwareLocation = program.string();
  controller.Model().DataLocation = (program / "Data").string();
  TSetupForm form(controller);
  prompts_.SetParent(&form);
  form.show();
  testing::TModalDriver driver;
  // The limit of 40 turns a page that refuses to move on into a failed check instead of an endless
  // loop.
  for (int i = 0; i < 40 && controller.ActivePage() != TPage::Page14; ++i) {
    if (controller.ActivePage() == TPage::Page10)
      for (int move = 0; move <= kSampleCount; ++move) controller.MouseScribbleMouseMove(move, 3 * move);
    // The mouse moves above went to the controller behind the form's back; only a refresh enables
    // Next for the click.
    form.Refresh();
    Click(form.NextBtn);
  }
  ASSERT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page14));
  Click(form.NextBtn);  // installs, then 16
  // On failure the current task is printed, which tells how far the installation came.
  ASSERT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page16)) << form.CurrentTask->text().toStdString();
  for (int i = 0; i < form.Progress->count(); ++i) EXPECT_TRUE(form.Progress->Checked(i)) << i;
  // Expects all three to be disabled, as one enabled button makes the whole condition true.
  EXPECT_FALSE(form.NextBtn->isEnabled() || form.PrevBtn->isEnabled() || form.ExitSetup->isEnabled());
  Click(form.NoSTF);
  ASSERT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page19));
  bool halted = false;
  // Replaces the closing of the form with a flag, so the form can still be used afterwards.
  form.OnHalt = [&] { halted = true; };
  Click(form.Button3);
  EXPECT_TRUE(halted);
  ASSERT_FALSE(runner_.calls.empty());
  // The program folder was given without a final slash, and the path here has exactly one before
  // the file name.
  EXPECT_EQ(runner_.calls.back(), std::vector<std::string>{program.string() + "/tesser"});
  // Called after the finish, in the same order as the program's own halt handler.
  const auto test_install = ConnectionTestAfterFinishing(controller);
  ASSERT_NE(test_install, nullptr);
  EXPECT_NE(test_install->StartTest, nullptr);
}

TEST_F(SetupFormTest, ARefusedPageShowsItsMessageAndStays) {
  TSetupController controller(env_);
  ASSERT_TRUE(controller.FormCreate());
  TSetupForm form(controller);
  prompts_.SetParent(&form);
  controller.SetActivePage(TPage::Page12);
  form.Refresh();
  // Emptied after the refresh, which would otherwise write the model's name back into the field.
  form.UserName->setText("");
  testing::TModalDriver driver;
  Click(form.NextBtn);
  // The text of interest is in the second message, so the count is checked before it is indexed.
  ASSERT_EQ(driver.Messages().size(), 2u);
  EXPECT_TRUE(driver.Messages()[1].text.startsWith("You have not entered a user name."));
  EXPECT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page12));
}

// An earlier installation recorded in the registry turns the walk into an update, which leads over
// its own page straight to the summary.
TEST_F(SetupFormTest, TheMigrationPageButtonsLeadToTheUpdatesSummary) {
  {
    // Written before FormCreate, which has to find the settings there; the inner block ends the
    // registry object's life before the controller starts.
    Registry registry;
    registry.OpenKey(kPrevSettingsKey, true);
    registry.WriteString("Version", "3.0");
    registry.WriteString("InstallDir", "/opt/tm/");
  }
  TSetupController controller(env_);
  ASSERT_TRUE(controller.FormCreate());
  TSetupForm form(controller);
  prompts_.SetParent(&form);
  EXPECT_EQ(form.Header->text(), "Updating Version 3.0");
  Click(form.NextBtn);
  Click(form.NextBtn);
  ASSERT_EQ(form.PageControl->currentWidget(), form.Page(TPage::OverWrite));
  // Next and Exit Setup are both disabled here, so the person has to go on by the page's own
  // buttons.
  EXPECT_FALSE(form.NextBtn->isEnabled());
  EXPECT_FALSE(form.ExitSetup->isEnabled());
  Click(form.OkMigrate);
  ASSERT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page14));
  EXPECT_EQ(form.NextBtn->text(), "&Continue");
  EXPECT_TRUE(form.InstallSet->toPlainText().contains("Updating From = 3.0\n"));
  EXPECT_TRUE(form.InstallSet->toPlainText().contains("Install Software Directory = /opt/tm/\n"));
}

// Clicks the same button twice with different answers. The counter shows that Cancel leaves the
// form running and that OK halts it exactly once.
TEST_F(SetupFormTest, ExitSetupEndsTheFormOnlyWhenConfirmed) {
  TSetupController controller(env_);
  ASSERT_TRUE(controller.FormCreate());
  TSetupForm form(controller);
  prompts_.SetParent(&form);
  int halts = 0;
  form.OnHalt = [&] { ++halts; };
  testing::TModalDriver driver;
  driver.AnswerWith = QStringLiteral("Cancel");
  Click(form.ExitSetup);
  EXPECT_EQ(halts, 0);
  driver.AnswerWith = QStringLiteral("OK");
  Click(form.ExitSetup);
  EXPECT_EQ(halts, 1);
  // One question for each click, the refused one included.
  ASSERT_EQ(driver.Messages().size(), 2u);
  EXPECT_EQ(driver.Messages()[0].text, "Are you sure you want to Exit TesserMail Setup?");
}

TEST(SetupSmallFormsTest, TheAdviceClosesWithOkFromItsPictureAndTheBackdropIsMaximized) {
  TCalyTimeout caly;
  EXPECT_EQ(caly.windowTitle(), "Letterbox Timeout Settings.");
  // exec() blocks until the dialog closes, so the click is queued beforehand and delivered from
  // inside the dialog's own event loop.
  testing::WhenIdle([&] {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), caly.Image1->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(caly.Image1, &release);
  });
  EXPECT_EQ(caly.exec(), QDialog::Accepted);

  TBackDropForm backdrop;
  backdrop.FormCreate();
  // The window state is a set of flags, hence the test of a single bit.
  EXPECT_TRUE(backdrop.windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(backdrop.isEnabled());
  EXPECT_EQ(backdrop.windowTitle(), "Installing TesserMail");
  EXPECT_EQ(TSaveData().windowTitle(), "Please Wait...");
}

// Compares the names in order, so a page added to a walk, or a call moved in RenderSetupShots, has
// to be repeated here. Only the standard walk lists 15, 16 and 19, because the business walk skips
// those pictures; the network kinds end with 26.
TEST(SetupShotsTest, EveryPageOfEachWalkAndTheFormsArePictured) {
  testing::TFixtureRoot root;
  const std::vector<std::string> names =
      testing::ExpectWholeShots(RenderSetupShots((root.Path() / "shots").string()));
  std::vector<std::string> expected;
  for (const char* page :
       {"1", "2", "3", "4", "5", "6", "28", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "19"})
    expected.push_back(std::string("setup_standard_") + page);
  for (const char* page : {"25", "2", "3", "4", "5", "6", "6a", "28", "7", "8", "9", "10", "11", "12", "13", "14"})
    expected.push_back(std::string("setup_business_") + page);
  for (const char* page : {"25", "21", "2", "27", "31", "4", "5", "6", "6a", "22", "23", "24", "9", "10", "12", "14",
                           "26"})
    expected.push_back(std::string("setup_network_") + page);
  for (const char* page : {"25", "21", "2", "27", "31", "24", "4", "5", "6", "6a", "20", "32", "33", "34", "35", "36",
                           "9", "10", "12", "14", "26"})
    expected.push_back(std::string("setup_gateway_") + page);
  for (const char* form : {"setup_backdrop", "setup_calytimeout", "setup_savedata"}) expected.emplace_back(form);
  EXPECT_EQ(names, expected);
}

// Starts the real program as a child process and checks that it gets past its start and keeps
// running. Its temporary folder lies below the fixture root, so anything that appears there comes
// from the program.
TEST(SetupProgramTest, StartedOffTheScreenItStaysUp) {
  testing::TFixtureRoot root;
  const fs::path temp = root.Path() / "tmp";
  fs::create_directories(temp);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TMPDIR", temp.c_str(), 1);
    ::execl(TM_SETUP_PATH, TM_SETUP_PATH, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The staging folder is made once the program is past its start; it is up as long as it is running.
  const auto started = [&] { return !fs::is_empty(temp); };
  int status = 0;
  // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended, so asking
  // does not block.
  const auto ended = [&] { return ::waitpid(pid, &status, WNOHANG) == pid; };
  // Waits for either outcome, so a program that ends early does not use up the whole time limit;
  // the checks below tell which it was.
  EXPECT_TRUE(testing::WaitUntil([&] { return started() || ended(); }));
  EXPECT_TRUE(started());
  EXPECT_FALSE(ended()) << "status " << status;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace tesser
