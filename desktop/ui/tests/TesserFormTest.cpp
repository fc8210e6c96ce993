// The desktop's main window on an installation of the unattended set-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "desktop/testing/ScriptedMessages.h"
#include "desktop/ui/AboutForm.h"
#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/ProgressForm.h"
#include "desktop/ui/TesserForm.h"
#include "desktop/ui/tests/DesktopInstallBed.h"
#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/QtTesserMGR.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/CommandRunner.h"
#include "platform/testing/RecordingCommandRunner.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::WaitFor;

// Opens the main window over scripted services and follows its states: collapsed or expanded,
// logged on or off, busy or idle. The fixture replaces messages, passwords and the open dialog
// with members that a test can fill and read, and lets it shorten the timers' minute and second so
// that timeouts pass quickly. Settings are written to the ini file before the window is opened, as
// it starts from them. The effects are read from the widgets, the working folder, the ini file and
// the recorded messages.
class TesserFormTest : public testing::DesktopInstallBed {
 protected:
  // The window with scripted people; a minute and a second of the timers last as long as given.
  std::unique_ptr<TTesserForm> Open(std::chrono::milliseconds minute = std::chrono::minutes(1),
                                    std::chrono::milliseconds second = std::chrono::seconds(1000)) {
    TTesserFormServices services;
    services.Messages = &messages;
    services.Engine.Ui = &ui;
    // Both texts are recorded as one string, and the answer is whatever the test has put in typed
    // at that moment. An empty optional stands for Cancel.
    services.AskPassword = [this](const std::string& caption, const std::string& prompt) {
      asked.push_back(caption + "|" + prompt);
      return typed;
    };
    // Read at the time of the call, so a test may fill the list after the window is open.
    services.ChooseFiles = [this] { return chosen; };
    // By default a minute is real but a second lasts 1000 seconds, so a timeout counted in seconds
    // does not come due during a test that is about something else.
    services.Minute = minute;
    services.Second = second;
    auto window = std::make_unique<TTesserForm>(std::move(services));
    // A position away from zero makes the pop-up test notice when the window's own offset is left
    // out.
    window->move(100, 120);
    window->show();
    return window;
  }

  static QString Status(const TTesserForm& window) { return window.StatusPanels[0]->text(); }
  static bool Enabled(TTesserForm& window, const char* item) {
    return TTesserForm::Item(*window.DropPopUp, item)->isEnabled();
  }

  testing::ScriptedMessages messages;
  testing::FakeEngineUi ui;
  std::vector<std::string> asked;
  std::optional<std::string> typed;
  std::vector<std::string> chosen;
};

TEST_F(TesserFormTest, StartsCollapsedExpandsWithALogonAndCollapses) {
  // The whole round runs for both values of the setting, each time in a new window, because the
  // setting is written before opening.
  for (const bool log_off_on_collapse : {false, true}) {
    SCOPED_TRACE(log_off_on_collapse);
    SetDesktop("LogOffOnCollapse", log_off_on_collapse ? "1" : "0");
    auto window = Open();
    EXPECT_EQ(window->windowTitle().toStdString(), "TesserMail Desktop " + window->Dirs().Version);
    EXPECT_EQ(window->size(), QSize(370, 80));
    EXPECT_EQ(Status(*window), "No current user");
    EXPECT_FALSE(window->Expanded());
    EXPECT_FALSE(window->ExpandPanel->isVisible());
    EXPECT_FALSE(window->StatusBar->isVisible());

    // Expanding does three things at once: it logs on, grows the window from 80 to 390 and swaps
    // which of the two viewer items is enabled.
    ASSERT_TRUE(window->Expand());
    EXPECT_TRUE(ui.prompts.empty()) << "the empty password logs on without a dialog";
    EXPECT_EQ(Status(*window), "Current User : Administrator");
    EXPECT_EQ(window->size(), QSize(370, 390));
    EXPECT_TRUE(window->ExpandPanel->isVisible());
    EXPECT_TRUE(window->StatusBar->isVisible());
    EXPECT_FALSE(Enabled(*window, "Expand Viewer"));
    EXPECT_TRUE(Enabled(*window, "Collapse Viewer"));
    // The first panel holds the user's name, and the second one is wider than the rest of the
    // window.
    EXPECT_EQ(window->StatusPanels[0]->width(), 170);
    EXPECT_EQ(window->StatusPanels[1]->width(), 500);

    window->Collapse();
    EXPECT_EQ(window->size(), QSize(370, 80));
    EXPECT_FALSE(window->ExpandPanel->isVisible());
    EXPECT_TRUE(Enabled(*window, "Expand Viewer"));
    EXPECT_FALSE(Enabled(*window, "Collapse Viewer"));
    // The one place where the two rounds differ: collapsing keeps the user or logs off, as the
    // setting says.
    EXPECT_EQ(Status(*window), log_off_on_collapse ? "No current user" : "Current User : Administrator");

    // A double click on the drop zone toggles.
    QTest::mouseDClick(window->TesserDrop, Qt::LeftButton);
    EXPECT_TRUE(window->Expanded());
    // The second double click undoes the first, so the next round begins with nothing left open.
    QTest::mouseDClick(window->TesserDrop, Qt::LeftButton);
    EXPECT_FALSE(window->Expanded());
  }
}

TEST_F(TesserFormTest, CloseKeepsTheExpandedHeightWritesTheSettingsAndEmptiesTheWorkingFolder) {
  SetDesktop("ShredTimes", "3");
  // A key the program does not know. It must survive when the settings are written back on close.
  SetDesktop("Mine", "kept");
  auto window = Open();
  const std::string work = window->Dirs().WorkDir;
  // An archive, a file in a subfolder and a plain file. The timed sweep spares open.zip, but
  // closing the window takes all three.
  Touch(work + "open.zip");
  Touch(work + "sub/entry.txt");
  Touch(work + "plain.txt");

  ASSERT_TRUE(window->Expand());
  // A change of size while expanded is taken over into the settings at once.
  window->resize(370, 500);
  EXPECT_EQ(window->Settings().ExpandHeight, 500);
  // Collapsing is no resize of the expanded window: the next expand comes back at 500.
  window->Collapse();
  EXPECT_EQ(window->height(), 80);
  // The height comes back as 500, so the 80 of the collapsed window was not stored over it.
  ASSERT_TRUE(window->Expand());
  EXPECT_EQ(window->height(), 500);
  // Closing writes the settings, empties the working folder and logs off. The checks below cover
  // all three.
  window->close();

  // Opened after the close, so the values come from what was written to disk.
  IniFile ini(ini_path);
  EXPECT_EQ(ini.ReadInteger("DESKTOP", "ExpandHeight", 0), 500);
  EXPECT_EQ(ini.ReadInteger("DESKTOP", "ShredTimes", 0), 3);
  EXPECT_EQ(ini.ReadString("DESKTOP", "Mine", ""), "kept");
  // These values belong to another section, which the window must leave as it was.
  EXPECT_EQ(ini.ReadString("WORKSTATION", "DefaultUser", ""), "Administrator");
  EXPECT_EQ(ini.ReadInteger("WORKSTATION", "SMTP", 0), 2525);
  EXPECT_TRUE(FilesBelow(work).empty());
  // The window object still exists after close(), so its status can be read.
  EXPECT_EQ(Status(*window), "No current user");
}

TEST_F(TesserFormTest, PopUpsOpenBelowTheirButtons) {
  const std::string file = dir / "one.txt";
  Touch(file);
  auto window = Open();
  window->AddToViewer({file});
  const QRect item = window->FileView->visualItemRect(window->FileView->topLevelItem(0));
  // Archive needs a selected item: the next test holds a file without clicking it and finds the
  // button disabled.
  QTest::mouseClick(window->FileView->viewport(), Qt::LeftButton, {}, item.center());
  ASSERT_TRUE(window->ArchiveButton->isEnabled());
  const struct {
    QPushButton* button;
    QMenu* menu;
  } popups[] = {{window->ArchiveButton, window->ArchivePopUp}, {window->HelpButton, window->HelpPopup}};
  for (const auto& popup : popups) {
    SCOPED_TRACE(popup.button->text().toStdString());
    // The menu opens without blocking, so its position can be read right after the click.
    popup.button->click();
    ASSERT_TRUE(popup.menu->isVisible());
    // The menu hangs from the button's lower left corner: 3 pixels to the right and 23 down, the
    // offsets of window and panel added. With the window at x = 100 and a button at x = 10 that is
    // 100 + 10 + 3 = 113.
    const QPoint expected(
        popup.button->x() + window->x() + 3,
        window->ExpandPanel->y() + window->y() + popup.button->y() + popup.button->height() + 23);
    EXPECT_EQ(popup.menu->pos(), expected);
    // Hidden again, so the open menu does not take the next button's click.
    popup.menu->hide();
  }
  // The hidden items stay hidden.
  EXPECT_FALSE(TTesserForm::Item(*window->HelpPopup, "Overview")->isVisible());
  EXPECT_FALSE(TTesserForm::Item(*window->ArchivePopUp, "Store at secure FTP archive site")->isVisible());
  EXPECT_FALSE(window->SignButton->isVisible());
  EXPECT_FALSE(window->FTPButton->isVisible());
}

TEST_F(TesserFormTest, AnExpandAfterACollapseOffersOpenAndRemoveForTheItemsHeld) {
  const std::string file = dir / "one.txt";
  Touch(file);
  auto window = Open();
  // Tells whether the action itself is offered; the menu need not be open for that.
  const auto shown = [&](const char* item) {
    return TTesserForm::Item(*window->FileViewPopUp, item)->isVisible();
  };
  ASSERT_TRUE(window->Expand());
  EXPECT_FALSE(shown("Open"));  // an empty viewer offers nothing
  EXPECT_FALSE(shown("Remove from viewer"));
  window->AddToViewer({file});
  // Collapsing withdraws the items but keeps the file, as the next expand shows without anything
  // being added.
  window->Collapse();
  EXPECT_FALSE(shown("Open"));
  ASSERT_TRUE(window->Expand());
  EXPECT_TRUE(shown("Open"));
  EXPECT_TRUE(shown("Remove from viewer"));
  // A plain file offers nothing to extract.
  EXPECT_FALSE(shown("Extract"));
  // The file is held but not selected, so Archive stays disabled.
  EXPECT_FALSE(window->ArchiveButton->isEnabled());
}

TEST_F(TesserFormTest, TheDropZonesExitClosesTheWindowAsItsCloseWould) {
  auto window = Open();
  const std::string work = window->Dirs().WorkDir;
  Touch(work + "left.txt");
  const QList<QAction*> items = window->DropPopUp->actions();
  // ASSERT, because entries 6 and 7 are read by index. The count of eight includes separators.
  ASSERT_EQ(items.size(), 8);
  EXPECT_TRUE(items[6]->isSeparator());
  EXPECT_EQ(items[7]->text(), "E&xit");
  // The item must go the same way as a normal close, with the sweep of the working folder, and not
  // just hide the window.
  items[7]->trigger();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(FilesBelow(work).empty()) << "the close sweep ran";
}

TEST_F(TesserFormTest, InactivityLogsOffAndCollapsesAndEveryResetStartsItAgain) {
  // The timeout is two of these minutes, as the interval at the end of this test shows, so it
  // passes after about 80 milliseconds.
  auto window = Open(std::chrono::milliseconds(40));
  ASSERT_TRUE(window->Expand());
  EXPECT_TRUE(window->TWTimer->isActive());
  // The wait ends as soon as the window has collapsed; the high limit is there for slow machines.
  EXPECT_TRUE(WaitFor([&] { return !window->Expanded(); }, 20000));
  EXPECT_EQ(Status(*window), "No current user");

  // Each reset, with the timer stopped before it.
  const std::string file = dir / "one.txt";
  Touch(file);
  // Destroyed before the next one is opened. With the assignment alone the new window would be
  // built while the old one still exists.
  window.reset();
  window = Open();  // a minute that does not pass during the test
  ASSERT_TRUE(window->Expand());
  // The order counts: the viewer click needs the file added by the entry before it, and collapsing
  // comes last because the others work on the expanded window.
  const std::vector<std::pair<const char*, std::function<void()>>> resets = {
      {"expand", [&] { window->Expand(); }},
      {"status bar click", [&] { QTest::mouseClick(window->StatusPanels[0], Qt::LeftButton); }},
      {"adding to the viewer", [&] { window->AddToViewer({file}); }},
      {"viewer click",
       [&] {
         const QRect item = window->FileView->visualItemRect(window->FileView->topLevelItem(0));
         QTest::mouseClick(window->FileView->viewport(), Qt::LeftButton, {}, item.center());
       }},
      {"collapse", [&] { window->Collapse(); }},
  };
  for (const auto& [what, reset] : resets) {
    SCOPED_TRACE(what);
    // Stopped by hand, so a running timer afterwards can come only from the reset under test.
    window->TWTimer->stop();
    reset();
    EXPECT_TRUE(window->TWTimer->isActive());
    // Two minutes of 60000 milliseconds, 120000 in all: a full new period and not the rest of the
    // old one.
    EXPECT_EQ(window->TWTimer->interval(), 2 * 60000);
  }
}

TEST_F(TesserFormTest, TimeoutZeroLeavesTheInactivityTimerStopped) {
  SetDesktop("Timeout", "0");
  SetDesktop("ShredTimeout", "0");
  // With units of one millisecond, a zero taken as a very short timeout would fire well within the
  // 50 milliseconds waited below.
  auto window = Open(std::chrono::milliseconds(1), std::chrono::milliseconds(1));
  EXPECT_FALSE(window->ShredTimer->isActive());
  ASSERT_TRUE(window->Expand());
  // An explicit restart must not start the timer either while the timeout is 0.
  window->RestartInactivityTimer();
  EXPECT_FALSE(window->TWTimer->isActive());
  QTest::qWait(50);
  EXPECT_TRUE(window->Expanded());
  EXPECT_EQ(Status(*window), "Current User : Administrator");
}

TEST_F(TesserFormTest, TheSweepSparesOpenArchivesHeldFilesAndRunsNotDuringAnOperation) {
  SetDesktop("ShredTimeout", "1");
  auto window = Open(std::chrono::minutes(1), std::chrono::milliseconds(20));
  // The sweep runs from the moment the window opens, without a logon or an expand.
  ASSERT_TRUE(window->ShredTimer->isActive());
  const std::string work = window->Dirs().WorkDir;

  // While an operation runs nothing goes.
  window->Engine().Progress.State = 1;
  Touch(work + "busy.txt");
  // The sweep comes due about every 20 milliseconds, so 150 give it several chances to take the
  // file wrongly.
  QTest::qWait(150);
  EXPECT_EQ(FilesBelow(work), std::vector<std::string>{"busy.txt"});
  window->Engine().Progress.State = 0;
  // Nor while a modal dialog runs.
  QDialog dialog;
  // Starts as true, so the test fails if the callback below does not run.
  bool swept_in_dialog = true;
  // Queued before exec(), which blocks. It then runs inside the dialog's own event loop, calls the
  // sweep directly and closes the dialog.
  testing::WhenIdle([&] {
    window->ShredTick();
    swept_in_dialog = !fs::exists(work + "busy.txt");
    dialog.accept();
  });
  dialog.exec();
  EXPECT_FALSE(swept_in_dialog);

  Touch(work + "open.zip");
  Touch(work + "view/held.txt");
  // A hold protects a single file by its full path. An archive in the working folder is spared
  // without one.
  window->Holds().Hold(work + "view/held.txt");
  // The file spared twice goes now that nothing stands in the way, which shows that a sweep has
  // run and the other two were passed over.
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(work + "busy.txt"); }, 20000));
  EXPECT_EQ(FilesBelow(work), (std::vector<std::string>{"open.zip", "view/held.txt"}));
}

TEST_F(TesserFormTest, ProgressShowsTheWindowDisablesTheMainWindowAndGoesOnTheCloseRequest) {
  auto window = Open();
  TProgressUpdate& progress = window->Engine().Progress;
  progress.Title = "TesserMail Cryptography";
  progress.State = 1;
  // Texts and percentages for both phases are filled in, but this flag selects the compression
  // pair: 40 and not 10 must show.
  progress.Compressing = 1;
  progress.CompressionText = "Compressing report.txt";
  progress.CompressionPercent = 40;
  progress.EncryptionText = "Encrypting report.txt";
  progress.EncryptionPercent = 10;
  bool pending_ran = false;
  // A timer of zero fires when events are next processed. No event loop runs in this test, so it
  // can fire only if the handler processes events itself.
  QTimer::singleShot(0, [&] { pending_ran = true; });
  window->Engine().OnProgress(window->Engine());
  EXPECT_TRUE(pending_ran) << "the handler lets pending events run";
  // ASSERT, because the pointer is dereferenced from here on.
  ASSERT_NE(window->ProgressForm(), nullptr);
  EXPECT_TRUE(window->ProgressForm()->isVisible());
  EXPECT_EQ(window->ProgressForm()->windowTitle(), "TesserMail Cryptography");
  EXPECT_EQ(window->ProgressForm()->DialogLabel().text(), "Compressing report.txt");
  EXPECT_EQ(window->ProgressForm()->EncryptProgress().value(), 40);
  // The main window is disabled while events still run, so a person cannot start a second
  // operation from it.
  EXPECT_FALSE(window->isEnabled());

  progress.Compressing = 0;
  // The phases switch by flag. The old compression values are still set, so a bar at 40 would mean
  // that the wrong pair was read.
  progress.Encrypting = 1;
  progress.EncryptionPercent = 70;
  window->Engine().OnProgress(window->Engine());
  EXPECT_EQ(window->ProgressForm()->DialogLabel().text(), "Encrypting report.txt");
  EXPECT_EQ(window->ProgressForm()->EncryptProgress().value(), 70);

  // The progress window goes on this request, although State is still 1, and the main window can
  // be used again.
  progress.CloseRequest = 1;
  window->Engine().OnProgress(window->Engine());
  EXPECT_EQ(window->ProgressForm(), nullptr);
  EXPECT_TRUE(window->isEnabled());
}

TEST_F(TesserFormTest, ThePasswordEventAsksWithTheFileNameAndCancelStopsTrying) {
  auto window = Open();
  std::string password;
  // Starts as false, so the true after the first call was set by the handler.
  bool try_again = false;
  typed = "secret";
  window->Engine().OnPassword(window->Engine(), "/home/u/docs/report.twf", password, try_again);
  EXPECT_EQ(password, "secret");
  EXPECT_TRUE(try_again);
  // From now on the scripted person cancels. The handler must then set the flag, which still holds
  // true from the first call, back to false.
  typed.reset();
  window->Engine().OnPassword(window->Engine(), "/home/u/docs/other.twf", password, try_again);
  EXPECT_FALSE(try_again);
  const std::string caption = "TesserMail Desktop " + window->Dirs().Version + " Password Entry";
  // The prompt names the file without its folder: /home/u/docs/report.twf becomes report.twf.
  EXPECT_EQ(asked, (std::vector<std::string>{caption + "|Please enter password to open file report.twf",
                                             caption + "|Please enter password to open file other.twf"}));
}

TEST_F(TesserFormTest, ACommandLineLogsOnFirstAndAddsItsPathsToTheViewer) {
  const std::string a = dir / "a.txt";
  const std::string b = dir / "folder/b.txt";
  Touch(a);
  Touch(b);
  auto window = Open();
  // No paths: a logon only.
  EXPECT_EQ(window->ProcessCommandLine({"TesserDesktop"}, false, dir.Path()), TCommandOutcome::ShowWindow);
  EXPECT_EQ(Status(*window), "Current User : Administrator");
  // Logging on does not expand the window; that takes paths to show.
  EXPECT_FALSE(window->Expanded());
  EXPECT_TRUE(window->ViewerPaths().empty());

  // FTP and an unknown verb are treated alike: the verb is passed over and the paths go to the
  // viewer.
  for (const char* verb : {"FTP", "other"}) {
    SCOPED_TRACE(verb);
    // Emptied first, so the list below comes from this round and not from the one before.
    window->ClearViewer();
    EXPECT_EQ(
        window->ProcessCommandLine({"TesserDesktop", verb, "a.txt", dir / "missing", b}, false, dir.Path()),
        TCommandOutcome::ShowWindow);
    EXPECT_TRUE(window->Expanded());
    // The relative a.txt is completed with the folder passed last, the missing path is dropped,
    // and the full path stays as it is.
    EXPECT_EQ(window->ViewerPaths(), (std::vector<std::string>{a, b}));
  }
  // The open dialog's files join them.
  const std::string c = dir / "c.txt";
  Touch(c);
  // Set before the menu item is triggered, because the replaced open dialog returns this list.
  chosen = {c};
  TTesserForm::Item(*window->DropPopUp, "Add Files to Viewer")->trigger();
  EXPECT_EQ(window->ViewerPaths(), (std::vector<std::string>{a, b, c}));
  // A verb's dialog at start ends the program when it closes.
  testing::TModalDriver driver;
  driver.OnDialog = [](QWidget& dialog) { dialog.close(); };
  // The flag true makes the outcome Ended, although the window is expanded and holds files from
  // the steps above.
  EXPECT_EQ(window->ProcessCommandLine({"TesserDesktop", "SHD", a}, true, dir.Path()),
            TCommandOutcome::Ended);
  EXPECT_EQ(driver.Dialogs(), 1);
  // Holds for the whole test: the missing path was dropped without a message.
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TesserFormTest, ARefusedLogonShowsTheErrorAndAddsNothing) {
  // Written before the window opens, so the logon is tried for a user that the installation does
  // not have.
  IniFile(ini_path).WriteString("WORKSTATION", "DefaultUser", "Nobody");
  const std::string a = dir / "a.txt";
  Touch(a);
  auto window = Open();
  // A refused logon gives the same outcome and the same error at program start and in a running
  // window.
  for (const bool at_start : {true, false}) {
    // Cleared in each round, so one message means one for this attempt.
    messages.shown.clear();
    EXPECT_EQ(window->ProcessCommandLine({"TesserDesktop", a}, at_start, dir.Path()),
              TCommandOutcome::LogonFailed);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error opening TesserMail desktop"});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].Kind, TMessageKind::Error);
  }
  EXPECT_FALSE(ui.prompts.empty()) << "the logon dialog was offered and cancelled";
  EXPECT_TRUE(window->ViewerPaths().empty());
  EXPECT_FALSE(window->Expanded());
}

TEST_F(TesserFormTest, HelpOpensTheHelpFileOrNamesItWhenMissingAndAboutShowsTheBox) {
  testing::RecordingCommandRunner runner;
  // The runner is a local set as the global default, so it must be taken out again before the test
  // ends. Use no ASSERT before that line: its early return would leave a pointer to a destroyed
  // object.
  SetDefaultCommandRunner(&runner);
  auto window = Open();
  const std::string help = window->Dirs().HelpFile;
  EXPECT_EQ(fs::path(help).filename(), "Desktop.hlp");
  // None is installed: each way to help says where it looked, and nothing is opened.
  TTesserForm::Item(*window->HelpPopup, "Contents and Index")->trigger();
  TTesserForm::Item(*window->DropPopUp, "Help")->trigger();
  EXPECT_TRUE(runner.calls.empty());
  const std::string missing = "The help file is not installed: " + help;
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{missing, missing}));

  // Creating the file is enough: the window looks for it on each request and does not remember
  // that it was missing.
  Touch(help);
  TTesserForm::Item(*window->HelpPopup, "Contents and Index")->trigger();
  TTesserForm::Item(*window->DropPopUp, "Help")->trigger();
  // The recorded calls stay readable after the default is restored.
  SetDefaultCommandRunner(nullptr);
  const std::vector<std::string> open = {"xdg-open", help};
  EXPECT_EQ(runner.calls, (std::vector<std::vector<std::string>>{open, open}));
  // Still the two messages from before, so opening the file reported nothing.
  EXPECT_EQ(messages.shown.size(), 2u);

  testing::TModalDriver driver;
  QString caption;
  driver.OnDialog = [&](QWidget& dialog) {
    caption = dialog.windowTitle();
    EXPECT_NE(dynamic_cast<TAboutForm*>(&dialog), nullptr);
    // The box is modal, so it has to be closed here for trigger() to return.
    dynamic_cast<QDialog&>(dialog).accept();
  };
  TTesserForm::Item(*window->HelpPopup, "&About")->trigger();
  EXPECT_EQ(caption.toStdString(), "About TesserMail Desktop " + window->Dirs().Version);
}

}  // namespace
}  // namespace tesser
