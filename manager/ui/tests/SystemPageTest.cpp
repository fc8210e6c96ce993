// The system page and the uninstall page on an installation of the unattended set-up, with its proxy
// running as the real program.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "engine/ui/testing/ShotsCheck.h"
#include "manager/SystemControl.h"
#include "manager/Uninstaller.h"
#include "manager/ui/KeyManager.h"
#include "manager/ui/OutlookExtensionsBox.h"
#include "manager/ui/SystemPage.h"
#include "manager/ui/SystemShots.h"
#include "manager/ui/UninstallPage.h"
#include "platform/Autostart.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FileText;

// Each test gets its own installation in a temporary folder, made by running the set-up program.
// The tests then open the manager window on it and, where needed, start the installed proxy.
class SystemPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TESSERMAIL_SHM_PREFIX", ("tmsyst-" + std::to_string(::getpid()) + "-").c_str(), 1);
    address = testing::PrivateLoopback(61);
    // The port is kept because StartProxy has to name the same one that the set-up writes into the
    // installation.
    smtp = testing::FreePort(address);
    install = dir / "install";
    const std::vector<std::string> argv = {TM_SETUP_UNATTENDED_PATH, "--address", "admin@example.test", "--listen",
                                           address, "--smtp", std::to_string(smtp), "--pop3",
                                           std::to_string(testing::FreePort(address)), "--imap",
                                           std::to_string(testing::FreePort(address)), install};
    // A fatal failure in SetUp makes the test body be skipped, and the output of the set-up
    // program is shown as the reason.
    ASSERT_EQ(testing::RunProgram(argv, dir / "setup.out"), 0) << FileText(dir / "setup.out");
    IniFile(install + "/WS.INI").WriteString("DNS", "Server1", "");
  }
  void TearDown() override {
    // The runner is a member of the fixture and dies with it, so the global pointer to it has to
    // be cleared here, also after a failed test.
    SetDefaultCommandRunner(nullptr);
    Registry registry;
    if (registry.OpenKey(kCurrentVersionKey, false)) registry.DeleteValue("exePath");
    ::unsetenv("TESSERMAIL_SHM_PREFIX");
  }

  // The arguments act like those of the command line: the uninstall tests pass DIS to disable the
  // suite and UNI to remove it.
  std::unique_ptr<TKeyManager> Open(const QStringList& arguments = {}) {
    TEngineServices services;
    services.Ui = &ui;
    return std::make_unique<TKeyManager>(arguments, std::move(services));
  }
  // Runs the real proxy program with no arguments; address and port must be those given to the
  // set-up.
  std::unique_ptr<testing::TestPeer> StartProxy() {
    return std::make_unique<testing::TestPeer>(
        testing::TestPeerOptions{.argv = {TM_TESSER_PATH}, .address = address, .port = smtp});
  }

  testing::TempDir dir;
  std::string install, address;
  std::uint16_t smtp = 0;
  testing::FakeEngineUi ui;
  // Records command lines instead of running them, once a test has made it the default runner.
  testing::RecordingCommandRunner runner;
};

TEST_F(SystemPageTest, TheServiceGroupsShowTheProxyAndItsStartAndChangeThemOnlyWhenClicked) {
  auto window = Open();
  ASSERT_FALSE(window->Ended());
  const auto proxy = StartProxy();
  window->Button(TMgrCommand::SystFilesButton)->click();
  TSystemPage& page = *window->SystemPage;
  // Showing the running proxy stops nothing.
  EXPECT_EQ(page.ServStat->checkedId(), 0);
  // In this group button 0 turns the automatic start on and button 1 turns it off; in ServStat
  // they start and stop the proxy.
  EXPECT_EQ(page.ServStart->checkedId(), 1);
  // Filling in the groups sets their checked buttons from code, which must not act like a click
  // and stop the proxy.
  EXPECT_TRUE(TaskRunning(ProgramFolder()));
  EXPECT_FALSE(page.OpSys->text().isEmpty());
  EXPECT_NE(page.OpSys->text(), "Not Detected");

  // The recording runner is not installed yet, so this click has to stop the real process.
  page.ServStat->button(1)->click();
  EXPECT_FALSE(TaskRunning(ProgramFolder()));
  EXPECT_EQ(page.ServStat->checkedId(), 1);

  // From here a start is only recorded, so no second proxy is left running when the test ends.
  SetDefaultCommandRunner(&runner);
  page.ServStat->button(0)->click();
  EXPECT_EQ(runner.calls, (std::vector<std::vector<std::string>>{{install + "/tesser"}}));

  page.ServStart->button(0)->click();
  // Turning the start on has two effects, a run value and an entry file. Turning it off must
  // remove both.
  EXPECT_EQ(ReadAutostart(TAutostartKind::Run, kRunValueName), install + "/tesser");
  EXPECT_TRUE(fs::exists(AutostartEntryPath(kRunValueName)));
  page.ServStart->button(1)->click();
  EXPECT_FALSE(HasRunValue(kRunValueName, false));
  EXPECT_FALSE(fs::exists(AutostartEntryPath(kRunValueName)));
}

TEST_F(SystemPageTest, AServiceInstallationLeavesTheProxyToTheSystem) {
  // The setting is written before the window opens, so the window finds a service installation
  // from the beginning.
  IniFile(install + "/WS.INI").WriteString("WORKSTATION", "SERVICE", "NT");
  auto window = Open();
  window->show();
  window->Button(TMgrCommand::SystFilesButton)->click();
  EXPECT_EQ(window->SystemPage->SystemPanel->title(), kServiceControlCaption);
  // isHidden tells whether the group itself was hidden, while isVisible would also depend on its
  // parents.
  EXPECT_TRUE(window->SystemPage->ServStatGroup->isHidden());
  EXPECT_TRUE(window->SystemPage->ServStartGroup->isHidden());
}

TEST_F(SystemPageTest, EscrowFilesAreChosenClearedAndStoredByAnAdministratorOnly) {
  auto window = Open();
  std::vector<std::string> asked;
  // The page is built apart from the window's own one so that this function can take the place of
  // the file chooser. It notes what it was asked for and gives back a fixed path.
  TSystemPage page(*window->Engine(), [&](const std::string& title, const std::string& folder, const std::string& file) {
    asked.push_back(title + "|" + folder + "|" + file);
    return std::optional<std::string>("/srv/escrow/key.ini");
  });
  page.ShowSystem();
  EXPECT_FALSE(page.UpdateSyst->isEnabled());
  page.EscrowPanelClick(page.SEscrowKey);
  const std::string users_folder = fs::path(window->Engine()->UsersFile).parent_path().string();
  EXPECT_EQ(asked, (std::vector<std::string>{"Escrow Public Key|" + users_folder + "|*.INI;*.CFG;*.QOC"}));
  EXPECT_EQ(page.SEscrowKey->text(), "/srv/escrow/key.ini");
  EXPECT_TRUE(page.UpdateSyst->isEnabled());

  // The whole text is kept, so that any write by a user without the right would be noticed.
  const std::string users_file = FileText(window->Engine()->UsersFile);
  // 0x5F lacks the bits 0x20 and 0x80, and 255 has them all. The handler is called directly, so it
  // has to check the level itself and cannot rely on a disabled button.
  window->Engine()->UserLevel = 0x5F;
  page.UpdateSystClick();
  EXPECT_EQ(FileText(window->Engine()->UsersFile), users_file);
  window->Engine()->UserLevel = 255;
  page.UpdateSystClick();
  EXPECT_EQ(IniFile(window->Engine()->UsersFile).ReadString("GroupFiles", "EscrowKeyFile", ""), "/srv/escrow/key.ini");
  EXPECT_FALSE(page.UpdateSyst->isEnabled());

  // A right click empties the field but stores nothing, which is why the reset afterwards brings
  // back the path saved above.
  page.EscrowPanelRightClick(page.SEscrowKey);
  EXPECT_TRUE(page.SEscrowKey->text().isEmpty());
  page.ResetSystClick();
  EXPECT_EQ(page.SEscrowKey->text(), "/srv/escrow/key.ini");
}

TEST_F(SystemPageTest, UninstallPageDisablesTheSuiteAndEnds) {
  // The run value is set first so that its absence at the end shows a removal.
  SetRunValue(kRunValueName, install + "/tesser", false);
  auto window = Open({"DIS"});
  window->show();
  TUninstallPage& page = *window->UninstallPage;
  bool ended = false;
  // The callback only notes the end, so the test can go on to examine the window and the page.
  page.OnEnd = [&] { ended = true; };
  page.UNIOK->click();
  EXPECT_TRUE(ended);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].Text, kCloseMailProgramsText);
  EXPECT_EQ(ui.messages[1].Text, kDisabledText);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(page.ProgressCap->text(), "Reset Email Software");
  EXPECT_FALSE(page.UNIOK->isEnabled());
  EXPECT_FALSE(HasRunValue(kRunValueName, false));
  // Disabling takes away the automatic start but leaves the installed files in place.
  EXPECT_TRUE(fs::exists(install + "/WS.INI"));
}

TEST_F(SystemPageTest, UninstallPageStaysWhenTheFullRemovalIsNotConfirmed) {
  auto window = Open({"UNI"});
  TUninstallPage& page = *window->UninstallPage;
  bool ended = false;
  page.OnEnd = [&] { ended = true; };
  // The refusal must be queued before the click. It has to leave the files alone, the progress
  // hidden and the button usable, so the user can try again or leave by UNIHALT.
  ui.yes_no_answers.push_back(false);
  page.UNIOK->click();
  EXPECT_FALSE(ended);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, kFullRemovalQuestion);
  EXPECT_TRUE(page.UNIOK->isEnabled());
  EXPECT_TRUE(page.Progress->isHidden());
  EXPECT_TRUE(fs::exists(install + "/WS.INI"));

  page.UNIHALT->click();
  EXPECT_TRUE(ended);
}

// A client whose automation works up to publishing, which fails.
class TFailingOutlook : public IOutlookAutomation {
 public:
  void CreateItemFromTemplate(const std::string&) override {}
  void SetFormName(const std::string&) override {}
  void SetFormDisplayName(const std::string&) override {}
  // The only step that fails, so the box gets through the earlier calls and has to turn this
  // exception into a message.
  void PublishForm(int) override { throw EOutlookAutomation("no such template"); }
  bool GetNameSpace(const std::string&) override { return true; }
  void AddFolder(int, const std::string&) override {}
  void Quit() override {}
};

TEST_F(SystemPageTest, OutlookExtensionButtonsTellWhatHappened) {
  std::vector<std::string> shown;
  const auto message = [&](const std::string& text) { shown.push_back(text); };
  TOutlookExtensionsBox quiet(message);
  quiet.InstOutlook->click();  // no client here: nothing to say
  // Removal reports its success even without a client, which gives the first of the two expected
  // texts.
  quiet.RemoveOutlook->click();
  // The second argument makes the automation object, so this box works with the failing client
  // instead of looking for a real one.
  TOutlookExtensionsBox failing(message, [] { return std::make_unique<TFailingOutlook>(); });
  failing.InstOutlook->click();
  EXPECT_EQ(shown, (std::vector<std::string>{kOutlookRemovedText, kOutlookIncompatibleText}));
}

TEST(SystemShotsTest, ThePagesAreRenderedWhole) {
  testing::TempDir folder;
  // The names are compared as a complete list in order, so a page added to or dropped from the
  // rendering needs a change here too.
  EXPECT_EQ(testing::ExpectWholeShots(RenderSystemShots(folder / "shots")), (std::vector<std::string>{"system_page", "system_page_service", "uninstall_page",
                                             "uninstall_page_running"}));
}

}  // namespace
}  // namespace tesser
