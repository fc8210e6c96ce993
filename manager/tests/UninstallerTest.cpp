/*
 * Runs Uninstall on a complete installation built inside a fixture root and compares what is gone
 * with what must stay. Remove deletes files, folders and registry entries, while Disable just ends
 * the automatic start; both give mail programs their own servers back. Commands go to a recording
 * runner, except in the test that starts the real regsvr. Hooks supply the confirmation, progress,
 * clock and event loop, so questions and pauses need no user and no real time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "manager/ClientContext.h"
#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/OutlookRegistration.h"
#include "manager/RegistryClientDetect.h"
#include "manager/RegistryClientRouting.h"
#include "manager/SystemControl.h"
#include "manager/Uninstaller.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/RecordingCommandRunner.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

const fs::path kMailClients = fs::path(TM_TEST_DATA_DIR) / "mailclients";

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// An installation in a fixture root: program folder, start-menu group, data folder, the suite's registry
// entries, the control in the system folder, a Run value; programs are recorded, not started.
class UninstallerTest : public ::testing::Test {
 protected:
  // The scenario is a folder of prepared mail client data for the root; by default there is none.
  // The rest of the installation is laid on top of it.
  explicit UninstallerTest(const fs::path& scenario = {}) : root_(scenario) {
    SetDefaultCommandRunner(&runner_);
    env_.Set("TESSERMAIL_SYSTEM_DIR", root_.Path() / "system");
    program_ = (root_.Path() / "program").string() + "/";
    // Besides the suite's own files there is other.desktop, a neighbour of the start-menu group
    // that no uninstall may touch.
    for (const char* file : {"program/WS.INI", "program/TesserMGR", "program/Messages/m.msg",
                             "program/PowerTables/p.tab", "program/Temp/t.tmp", "data/applications/TesserMail 3/a.desktop",
                             "data/applications/other.desktop", "userdata/MYKEYS.DAT", "system/TesserOCX.ocx"})
      Touch(root_.Path() / file);
    Registry user;
    user.OpenKey(kCurrentVersionKey, true);
    for (const char* value : {"Version", "Source", "InstallDir", "OldVersion"}) user.WriteString(value, "v");
    // The data folder lies outside the program folder, so the uninstaller can find it through this
    // value alone.
    user.WriteString("DataDir", (root_.Path() / "userdata").string());
    user.WriteString("exePath", program_);
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    machine.OpenKey(std::string(kUninstallKey) + "\\TesserMail", true);
    machine.WriteString("DisplayName", "TesserMail");
    machine.WriteString("UninstallString", program_ + "TesserMGR UNI");
    machine.OpenKey(kExchangeExtensionsKey, true);
    machine.WriteString(kSecureMessageExtension, kSecureMessageExtensionValue);
    // A value of another product under the shared key: the suite's value must be deleted by name,
    // not the key as a whole.
    machine.WriteString("Other Extension", "kept");
    SetRunValue(kRunValueName, program_ + "tesser", false);
  }
  // The default runner points at a member, so it must be taken back before runner_ is destroyed.
  ~UninstallerTest() override { SetDefaultCommandRunner(nullptr); }

  TUninstallResult Run(TUninstallChoice choice) { return Uninstall(program_, choice, hooks_); }
  bool Exists(const char* relative) const { return fs::exists(root_.Path() / relative); }

  testing::TFixtureRoot root_;
  testing::EnvScope env_;
  testing::RecordingCommandRunner runner_;
  std::string program_;
  TUninstallHooks hooks_;
  std::vector<std::string> captions_;
};

TEST_F(UninstallerTest, NoToTheFullRemovalQuestionChangesNothing) {
  // The whole registry is dumped before and after, so even a small change made ahead of the
  // question would show.
  const std::string registry = root_.RegistryDump();
  // Other tests leave this hook unset and the removal goes through, so an unset hook counts as a
  // yes.
  hooks_.ConfirmFullRemoval = [] { return false; };
  EXPECT_EQ(Run(TUninstallChoice::Remove), TUninstallResult::Cancelled);
  EXPECT_TRUE(Exists("system/TesserOCX.ocx"));
  EXPECT_TRUE(runner_.calls.empty());
  EXPECT_EQ(root_.RegistryDump(), registry);
}

TEST_F(UninstallerTest, RemovingDeletesTheSuitesFilesAndEntriesInOrder) {
  hooks_.Progress = [this](const std::string& caption) { captions_.push_back(caption); };
  // This sub-folder keeps the program folder itself from being removed, while the files next to it
  // still go.
  Touch(root_.Path() / "program/client/kept.ini");
  EXPECT_EQ(Run(TUninstallChoice::Remove), TUninstallResult::Removed);

  // The single call takes the control's registration away. No service is set up here, so the
  // service commands are absent from the list.
  EXPECT_EQ(runner_.calls, (std::vector<Argv>{{program_ + "regsvr", "/s", "/u", (root_.Path() / "system/TesserOCX.ocx").string()}}));
  // Waited for: the control is removed only after regsvr had it.
  ASSERT_EQ(runner_.limits.size(), 1u);
  EXPECT_FALSE(Exists("system/TesserOCX.ocx"));
  // The captions show the order of the steps. The program files go last, after the steps that
  // still need something from that folder, such as the settings.
  EXPECT_EQ(captions_, (std::vector<std::string>{"Stopping TesserMail Running", "Remove Auto Start TesserMail",
                                                 "Reset Email Software", "Remove TesserMail Data Directory",
                                                 "Remove TesserMail Message Directory",
                                                 "Remove TesserMail PowerTables Directory",
                                                 "Remove TesserMail Temp Directory", "Remove TesserMail Program Files"}));
  for (const char* gone : {"data/applications/TesserMail 3", "userdata", "program/Messages", "program/PowerTables",
                           "program/Temp", "program/WS.INI", "program/TesserMGR"})
    EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_TRUE(Exists("data/applications/other.desktop"));
  EXPECT_TRUE(Exists("program/client/kept.ini"));  // a folder holding a sub-folder stays

  EXPECT_FALSE(HasRunValue(kRunValueName, false));
  Registry user;
  EXPECT_FALSE(user.KeyExists("\\Software\\TesserMail"));
  Registry machine(RootKey::HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.KeyExists(std::string(kUninstallKey) + "\\TesserMail"));
  ASSERT_TRUE(machine.OpenKey(kExchangeExtensionsKey, false));
  EXPECT_FALSE(machine.ValueExists(kSecureMessageExtension));
  EXPECT_TRUE(machine.ValueExists("Other Extension"));
}

TEST_F(UninstallerTest, TheRealRegsvrTakesTheControlsEntriesAwayBeforeItsFileGoes) {
  SetDefaultCommandRunner(nullptr);  // the programs are started
  fs::copy_file(TM_REGSVR_PATH, program_ + "regsvr", fs::copy_options::overwrite_existing);
  const fs::path control = root_.Path() / "system/TesserOCX.ocx";
  // The fixture's control is a one-letter file that can't be loaded, so the real library replaces
  // it.
  fs::copy_file(TM_TESSEROCX_PATH, control, fs::copy_options::overwrite_existing);
  Registry classes(RootKey::HKEY_CLASSES_ROOT);
  // Registers the control first, so there are entries to take away. The quotes keep paths with
  // spaces whole in the shell.
  ASSERT_EQ(std::system(("\"" + program_ + "regsvr\" /s \"" + control.string() + "\"").c_str()), 0);
  ASSERT_TRUE(classes.KeyExists("\\TesserOCX.TesserOCX\\CLSID"));

  EXPECT_EQ(Run(TUninstallChoice::Remove), TUninstallResult::Removed);
  EXPECT_FALSE(Exists("system/TesserOCX.ocx"));
  // regsvr still found the library: every entry it had written is gone.
  for (const char* key : {"\\TesserOCX.TesserOCX", "\\CLSID", "\\TypeLib", "\\Interface"})
    EXPECT_FALSE(classes.KeyExists(key)) << key;
}

TEST_F(UninstallerTest, AServiceIsStoppedAndRemovedByItsCommandsAfterThePause) {
  // This setting makes the uninstaller treat the proxy as a service; without it neither service
  // command is run.
  IniFile(program_ + "WS.INI").WriteString("WORKSTATION", "SERVICE", "NT");
  // With the control's file gone there is no regsvr call, and the recorded list holds the service
  // commands alone. The tests that disable do the same.
  fs::remove(root_.Path() / "system/TesserOCX.ocx");
  // The clock starts at zero and moves just when events are processed, so the wait takes no real
  // time.
  auto now = std::chrono::steady_clock::time_point();
  int events = 0;
  hooks_.Now = [&] { return now; };
  hooks_.ProcessEvents = [&] {
    ++events;
    // The rounds bring the clock to 3, 6, 9 and 12 seconds. At 9 the ten-second pause isn't over
    // yet, so a fourth round is needed.
    now += std::chrono::seconds(3);
    // Until the pause has passed, only the stop has been asked for.
    EXPECT_EQ(runner_.calls, (std::vector<Argv>{{"NET", "STOP", "Tessermail Root Service"}}));
  };
  EXPECT_EQ(Run(TUninstallChoice::Disable), TUninstallResult::Disabled);
  EXPECT_EQ(events, 4);  // 12 s > 10 s
  EXPECT_EQ(runner_.calls, (std::vector<Argv>{{"NET", "STOP", "Tessermail Root Service"}, {program_ + "TesserSrv", "-remove"}}));
  EXPECT_TRUE(HasRunValue(kRunValueName, false));  // the service's start is the system's business
}

TEST_F(UninstallerTest, DisablingStopsTheStartAtLogonAndKeepsEverythingElse) {
  fs::remove(root_.Path() / "system/TesserOCX.ocx");
  EXPECT_EQ(Run(TUninstallChoice::Disable), TUninstallResult::Disabled);
  EXPECT_TRUE(runner_.calls.empty());  // no service: neither command
  EXPECT_FALSE(HasRunValue(kRunValueName, false));
  for (const char* kept : {"program/WS.INI", "program/Messages/m.msg", "userdata/MYKEYS.DAT",
                           "data/applications/TesserMail 3/a.desktop"})
    EXPECT_TRUE(Exists(kept)) << kept;
  Registry user;
  EXPECT_TRUE(user.KeyExists(kCurrentVersionKey));
}

TEST_F(UninstallerTest, FoldersNamedByEmptyOrForeignValuesAreLeftAlone) {
  Registry user;
  user.OpenKey(kCurrentVersionKey, false);
  // The fixture sets no GroupName, and the group is then removed. Set but empty, the value must
  // not make the programs folder itself, where other.desktop lies, count as the group.
  user.WriteString("GroupName", "");
  // The data folder now names the user's home. It must be left alone, yet the uninstall goes on
  // and still reports Removed.
  user.WriteString("DataDir", root_.Home().string());
  Touch(root_.Home() / "letter.doc");
  EXPECT_EQ(Run(TUninstallChoice::Remove), TUninstallResult::Removed);
  EXPECT_TRUE(Exists("data/applications/other.desktop"));
  EXPECT_TRUE(Exists("data/applications/TesserMail 3/a.desktop"));
  EXPECT_TRUE(fs::exists(root_.Home() / "letter.doc"));
  EXPECT_FALSE(Exists("program/WS.INI"));
}

// Mail programs get their own servers back, every stored account, active or not; Active stays.
class UninstallerMailClientTest : public UninstallerTest {
 protected:
  // Starts from prepared Outlook Express accounts, on top of which the base class puts its
  // installation.
  UninstallerMailClientTest() : UninstallerTest(kMailClients / "outlookexpress") {}
};

TEST_F(UninstallerMailClientTest, DisablingRestoresEveryStoredAccount) {
  fs::remove(root_.Path() / "system/TesserOCX.ocx");
  {
    TClientContext context(program_, DriveTable({}), program_);
    RegisterRegistryClientRoutines(context);
    DetectOutlookExpress(context);
    // Uninstall is given the program folder and not this context, so the accounts have to be
    // stored there for it to find them.
    SaveClientList(program_, context.ClientList());
    // Account 1 is protected with the default ports and account 2 with ports of its own. Account 3
    // is left as detected, which gives the restore one account that was never changed.
    ProtectClient(context, 1, TProxyPorts{});
    ProtectClient(context, 2, TProxyPorts{"110", "2525", "143"});
  }
  // The base fixture's own entries are taken out from here on, because the comparison below is
  // with a registry snapshot of the protected accounts that doesn't hold them.
  DeleteRunValue(kRunValueName, false);
  Registry machine(RootKey::HKEY_LOCAL_MACHINE);
  machine.DeleteKey("\\Software");
  Registry user;
  user.DeleteKey("\\Software\\TesserMail");
  ASSERT_TRUE(root_.RegistryMatches(kMailClients / "outlookexpress/protected"));

  EXPECT_EQ(Run(TUninstallChoice::Disable), TUninstallResult::Disabled);
  // Tells a missing value from one that isn't a string, so the checks can ask for time-outs
  // without reading a number as text.
  const auto value = [](const char* account, const char* name) {
    Registry user;
    user.OpenKeyReadOnly(std::string("\\Software\\Microsoft\\Internet Account Manager\\Accounts\\") + account);
    return user.GetDataType(name) == RegDataType::rdUnknown ? "<none>"
           : user.GetDataType(name) == RegDataType::rdString ? user.ReadString(name)
                                                            : "<dword>";
  };
  // The accounts name their providers' servers again, for POP3, SMTP and IMAP alike, and whichever
  // ports they were protected with.
  EXPECT_EQ(value("00000001", "POP3 Server"), "pop.example.net");
  EXPECT_EQ(value("00000001", "SMTP Server"), "smtp.example.net");
  EXPECT_EQ(value("00000002", "SMTP Server"), "smtp.example.com");
  EXPECT_EQ(value("00000002", "IMAP Server"), "imap.example.com");
  // The account that was never protected is restored too: its restore writes the time-outs.
  EXPECT_EQ(value("00000003", "POP3 Server"), "pop3.email.msn.com");
  EXPECT_NE(value("00000003", "POP3 Timeout"), "<none>");
  // Restoring the servers doesn't clear the Active mark in the stored list, so it says nothing
  // about whether the account is protected now.
  EXPECT_TRUE(IniFile(program_ + "WS.INI").ReadBool("UNINSTALL1", "Active", false));
}

}  // namespace
}  // namespace tesser
