// The installation of page 15 and the finishing pages: what lands in the chosen folders, the users file
// and keys, the registry, and what finishing starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/CryptoCom.h"
#include "engine/KeyTags.h"
#include "engine/UsersFile.h"
#include "manager/SystemControl.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"
#include "setup/CreateBaseFile.h"
#include "setup/CreateBaseKey.h"
#include "setup/MakeLocations.h"
#include "setup/MakePasswordVerifier.h"
#include "setup/HeadlessEngine.h"
#include "setup/SaveAuths.h"
#include "setup/SetupError.h"
#include "setup/tests/SetupBed.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::SetupBed;

const fs::path kMailClients = TM_MAILCLIENTS_DATA_DIR;

// A file that cannot be opened gives an empty string and no error, because the iterator on a
// failed stream equals the end at once. The comparison with the expected bytes is then what fails.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  // The full path is the key, so two snapshots are equal only when the same files hold the same
  // bytes. Empty folders, permissions and times leave no trace in the map. The folder has to
  // exist, as the iterator throws otherwise.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = FileText(entry.path());
  return files;
}

// The clock at a fixed day while the test runs.
class FixedClock {
 public:
  FixedClock() {
    // This is day 20000 after the clock's epoch, at 10:00 UTC. Local times from ten hours behind
    // UTC to thirteen ahead still fall on the same calendar day.
    SetClock([] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000 + 10)); });
  }
  ~FixedClock() { SetClock({}); }
};

// A wizard on the Outlook Express machine, its folders chosen in the fixture root, walked to the summary.
class InstallBed : public SetupBed {
 public:
  explicit InstallBed(const fs::path& scenario = kMailClients / "outlookexpress") : SetupBed(scenario) {
    env.MakeEngine = [] { return std::make_unique<THeadlessTesserMGR>(); };
    // The script names two programs and one system file, but only tesser and Vellum32.dll are
    // written to the medium below. Without the absent missing-program, nothing would show that a
    // listed file that is not there is skipped.
    WriteScript(
        "Installer=TesserMail 3\nRelease=3.1\nRunType=1\n\nSTART COPY\ntesser\nmissing-program\nSTOP COPY\n"
        "SYS START COPY\nVellum32.dll\nSYS STOP COPY\n");
    WriteFile(medium / "tesser", "#!/bin/sh\n");
    // The execute bit is set on the source so that the first test can look for it on the installed
    // copy.
    fs::permissions(medium / "tesser", fs::perms(0755));
    WriteFile(medium / "Vellum32.dll", "library");
  }

  TSetupController& ToSummary() {
    TSetupController& c = Start();
    c.Model().SoftwareLocation = program.string();
    c.Model().DataLocation = data.string();
    EXPECT_TRUE(WalkTo(TPage::Page5));
    c.Model().SoftwareLocation = program.string();
    EXPECT_TRUE(WalkTo(TPage::Page6));
    c.Model().DataLocation = data.string();
    EXPECT_TRUE(WalkTo(TPage::Page11));
    c.Model().EmailAddrs.push_back("ann@example.org");
    c.Model().PrimeEmail = "ann@example.org";
    EXPECT_TRUE(WalkTo(TPage::Page14));
    return c;
  }

  // A fresh engine on what the registry now names, logged on as the user with the empty password.
  std::unique_ptr<TTesserCrypto> LoggedOn(const std::string& user) {
    // No UsersFile is set on this engine, unlike the engines made by hand further down, so a logon
    // succeeds only if the installation left a registry that leads to the right files. The
    // password check comes before the settings are loaded, as in the other logons here.
    auto engine = std::make_unique<THeadlessTesserMGR>();
    std::string password = kEmptyPassword;
    EXPECT_TRUE(engine->CheckPassword(user, password)) << user;
    engine->LoadUserSettings();
    return engine;
  }

  // These initialisers use the root of the base class, which is complete by then, and they run
  // before the constructor's body. Neither folder is created here.
  fs::path program = root.Path() / "Program Files" / "TesserMail 3";
  fs::path data = root.Path() / "Personal Data";
};

TEST(InstallationTest, ANewInstallationLandsInTheChosenFoldersAndMovesOnToTheKeyPage) {
  // Declared before the bed and so destroyed after it: the fixed day covers the whole installation
  // and the checks that follow.
  FixedClock clock;
  InstallBed bed;
  TSetupController& c = bed.ToSummary();
  c.NextClick();
  // The test stops here if the last page was not reached, since the checks below read files that
  // only a finished installation leaves. The message shows the task the model was at.
  ASSERT_EQ(c.ActivePage(), TPage::Page16) << c.Model().CurrentTask;
  EXPECT_TRUE(c.Installed());
  for (const TProgressItem& item : c.Model().ProgressItems) EXPECT_TRUE(item.ticked) << item.text;
  // One enabled button of the three is enough to fail this.
  EXPECT_FALSE(c.Model().NextEnabled || c.Model().PrevEnabled || c.Model().ExitEnabled);

  // Folders: no clients' folder outside a network installation.
  for (const char* sub : {"Messages", "Temp/Desktop", "PowerTables", "Blocked"})
    EXPECT_TRUE(fs::is_directory(bed.program / sub)) << sub;
  EXPECT_FALSE(fs::exists(bed.program / "WSClient"));
  EXPECT_TRUE(fs::is_directory(bed.data));

  // WS.INI as the installation writes it, with the protected accounts' routes.
  const IniFile ws((bed.program / "WS.INI").string());
  EXPECT_EQ(ws.ReadString("WORKSTATION", "INSTALLED", ""), "TesserMail 3");
  EXPECT_EQ(ws.ReadString("WORKSTATION", "UsersFile", ""), (bed.data / "Users.ini").string());
  EXPECT_EQ(ws.ReadString("WORKSTATION", "DefaultUser", ""), "ann");
  EXPECT_EQ(ws.ReadString("WORKSTATION", "SMTP", ""), "25");
  // The stored folder ends in a slash, which the path's own string lacks, so the slash is added to
  // the expected value.
  EXPECT_EQ(ws.ReadString("WORKSTATION", "MSGFOLDER", ""), (bed.program / "Messages").string() + "/");
  EXPECT_FALSE(ws.ValueExists("WORKSTATION", "SERVICE"));
  EXPECT_EQ(ws.ReadString("ZEZUVOZUD", "SERVER", ""), "localhost");
  EXPECT_EQ(ws.ReadString("ZEZUVOZUD", "SENDER", ""), "ann@example.org");
  EXPECT_EQ(ws.ReadString("ACCESS ALLOWED", "127.0.1.0:255.255.255.0", ""), "ALLOW");
  EXPECT_EQ(ws.ReadString("ACCESS ALLOWED", "127.0.2.0:255.255.255.0", ""), "ALLOW");
  // The alias that holds the route is not fixed by this test, so one entry of the section that
  // leads to smtp.example.net:587 is enough. A failure prints the whole settings file.
  bool routed = false;
  for (const std::string& alias : ws.ReadSection("OUTMAPSERVER"))
    routed |= ws.ReadString("OUTMAPSERVER", alias, "") == "smtp.example.net:587";
  EXPECT_TRUE(routed) << FileText(bed.program / "WS.INI");
  EXPECT_FALSE(ws.ReadString("UNINSTALL1", "Software", "").empty());

  // The users file: the empty password opens both users, the user is at level 255, the policy loads.
  const auto engine = bed.LoggedOn("ann");
  EXPECT_TRUE(bed.LoggedOn(kAdministrator)->LoggedOn);
  EXPECT_EQ(engine->ReadUserLevel("ann"), 255);
  TPolicy policy;
  EXPECT_TRUE(engine->LoadPolicy(policy, "Default"));
  // The service user belongs to a network installation, as the last test of this file shows.
  EXPECT_FALSE(IniFile((bed.data / "Users.ini").string()).ValueExists(kUsersSection, kServiceUser));

  // The key: every address, the default first, a year from the clock's today.
  const std::string key_id = engine->OwnKeyIdForAddress("ann@example.org");
  ASSERT_FALSE(key_id.empty());
  TKeyRecord key;
  // The second lookup runs only if the first finds nothing. Either form of the name may supply the
  // record.
  ASSERT_TRUE(engine->ReadOwnKey("ann/" + key_id + ":", key) || engine->ReadOwnKey(engine->OwnKey.DisplayName, key));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // Carol's address may stand anywhere in the list.
  EXPECT_EQ(key.Addresses.rfind("ann@example.org", 0), 0u) << key.Addresses;
  EXPECT_NE(key.Addresses.find("carol@example.net"), std::string::npos) << key.Addresses;
  // Both sides are cut to the day, so the time of day in Expires does not matter. With the clock
  // fixed, midnight cannot pass between the installation and this check.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", key.Expires), FormatDateTime("dd/mm/yyyy", Date() + 365));

  // The copy lists: the program with its mode, a missing file skipped, the system folder's file.
  EXPECT_EQ(FileText(bed.program / "tesser"), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(bed.program / "tesser").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_FALSE(fs::exists(bed.program / "missing-program"));
  EXPECT_EQ(FileText(fs::path(bed.env.SystemFolder) / "Vellum32.dll"), "library");
  // The value is present before a finishing button is pressed, which is why the finishing test
  // deletes it before checking that it gets written.
  EXPECT_TRUE(HasRunValue(kRunValueName, false));
}

TEST(InstallationTest, NoToAnExistingUsersFileAbortsAndLeavesTheDataFolderAsItWas) {
  InstallBed bed;
  bed.WriteFile(bed.data / "Users.ini", "[Users]\nann=old verifier\n");
  bed.WriteFile(bed.data / "MyKeys.db", "old keys");
  // Taken before the wizard starts, so a change made by an earlier page would count as well as one
  // made by the installation step.
  const auto before = Snapshot(bed.data);
  TSetupController& c = bed.ToSummary();
  // The answer is queued after the walk, so it is there for the question that this NextClick
  // raises.
  bed.prompts.answers = {"No"};
  c.NextClick();
  EXPECT_TRUE(c.Halted());
  EXPECT_FALSE(c.Installed());
  ASSERT_FALSE(bed.prompts.questions.empty());
  EXPECT_EQ(bed.prompts.questions.back(),
            "TesserMail is about to overwrite existing Data files with this installation.\r\nClick Yes to "
            "Overwrite files or Click No to abort Installation");
  EXPECT_EQ(bed.prompts.messages.back(), "Installation Aborted!");
  EXPECT_EQ(Snapshot(bed.data), before);
  // The abort comes before the settings file is written to the program folder.
  EXPECT_FALSE(fs::exists(bed.program / "WS.INI"));
}

TEST(InstallationTest, AnotherInstallationsKeysAndTheDeliveredKeyAreImported) {
  InstallBed bed;
  // A correspondent's installation made first, elsewhere: its exported public key.
  std::vector<std::string> exported;
  {
    const fs::path other = bed.root.Path() / "other";
    TInstallSettings friend_settings;
    friend_settings.Folder = other.string() + "/";
    friend_settings.Email = "fred@example.com";
    friend_settings.UserName = "fred";
    bed.WriteFile(other / "WS.INI", "");
    THeadlessTesserMGR engine;
    // The users file is named directly because this block writes no registry value that could lead
    // the engine to it.
    engine.UsersFile = friend_settings.UsersFile();
    // The folders have to exist before the users file and the key can be written into them.
    fs::create_directories(friend_settings.DataFolder());
    fs::create_directories(friend_settings.PowerTableFolder());
    // One element more than the count, because the digest takes bytes 0 to kSampleCount inclusive.
    // A buffer of exactly kSampleCount bytes is refused with ESetupError.
    std::array<std::uint8_t, kSampleCount + 1> samples{};
    std::array<std::uint8_t, 32> extra{};
    // The verifier is made from an empty string, yet the logon below uses kEmptyPassword: an empty
    // password is replaced by that placeholder when the verifier is made.
    WriteBaseUsersFile(engine, friend_settings, MakePasswordVerifier(engine, samples, kSampleCount, extra, ""));
    std::string password = kEmptyPassword;
    ASSERT_TRUE(engine.CheckPassword("fred", password));
    engine.LoadUserSettings();
    // The key is made only after the logon and the loading of the settings. The id it returns
    // selects the key to export, and the exported lines outlive this block.
    const std::string id = CreateBaseKey(engine, friend_settings);
    ASSERT_TRUE(engine.ExportPublicKey(exported, id));
  }
  // Its block as the medium's authority keys, the last block without "KEY-END".
  std::string twk = "QOR-PUBLIC-KEY\n";
  for (const std::string& line : exported) twk += line + "\n";
  bed.WriteFile(bed.medium / kAuthorityKeyFile, twk);
  // And the same key delivered in the Windows folder for a second address.
  const TKeyTags tags = ReadKeyTags(exported, TTagCase::Ignore);
  // The delivered file carries the same key in another form: each of its two key values is a pair
  // of tag parts joined without a separator. It has another address, so finding both addresses
  // later shows that both sources were imported.
  bed.WriteFile(fs::path(bed.env.WindowsFolder()) / kDistribFile,
                "[Distrib]\nName=Fred Delivered\nEmail=fred.delivered@example.com\nExpire=" + tags.Expiry +
                    "\nKeyRef=" + tags.KeyId + "D\nPky1=" + tags.Low + tags.Low2 + "\nPKy2=" + tags.High + tags.High2 + "\n");

  TSetupController& c = bed.ToSummary();
  c.NextClick();
  ASSERT_EQ(c.ActivePage(), TPage::Page16) << (bed.prompts.messages.empty() ? "" : bed.prompts.messages.back());
  const auto engine = bed.LoggedOn("ann");
  EXPECT_TRUE(engine->FindRecipientKey("fred@example.com"));
  EXPECT_TRUE(engine->FindRecipientKey("fred.delivered@example.com"));
  EXPECT_EQ(engine->RecipientKey.KeyType, "QOR");
}

TEST(InstallationTest, ACancelledLogonInAnUpdateKeepingTheSettingsChangesNothing) {
  InstallBed bed;
  {
    // The first controller's reference ends with this block, before Start is called again on the
    // same bed.
    TSetupController& first = bed.ToSummary();
    first.NextClick();
    ASSERT_EQ(first.ActivePage(), TPage::Page16) << first.Model().CurrentTask;
  }
  // All three records are taken after the first installation and before the second wizard starts,
  // so a write made merely by opening the update would show up too.
  const auto program_before = Snapshot(bed.program);
  const auto data_before = Snapshot(bed.data);
  const std::string registry_before = bed.root.RegistryDump();

  // The same release again: the migration page keeps the information, the logon is cancelled.
  TSetupController& update = bed.Start();
  // The second wizard runs on the same bed and therefore meets the registry and folders that the
  // first one left.
  ASSERT_TRUE(update.SameLineUpdate());
  ASSERT_TRUE(bed.WalkTo(TPage::OverWrite));
  update.OkMigrateClick();
  ASSERT_EQ(update.ActivePage(), TPage::Page14);
  update.NextClick();
  EXPECT_TRUE(update.Halted());
  EXPECT_FALSE(update.Installed());
  EXPECT_EQ(bed.prompts.messages.back(), "Installation Aborted!");
  EXPECT_EQ(Snapshot(bed.program), program_before);
  EXPECT_EQ(Snapshot(bed.data), data_before);
  EXPECT_EQ(bed.root.RegistryDump(), registry_before);
}

TEST(FinishingTest, DoItNowStartsTheViewerWithThePasswordOnItsInput) {
  InstallBed bed;
  TSetupController& c = bed.ToSummary();
  c.NextClick();
  ASSERT_EQ(c.ActivePage(), TPage::Page16);
  c.StartSTFClick();
  ASSERT_EQ(bed.runner.inputs.size(), 1u);
  const std::string folder = bed.program.string() + "/";
  // The password is not among the arguments, where other processes could list it. It goes through
  // standard input, as the exact text below with no line end after it.
  EXPECT_EQ(bed.runner.inputs[0].first, (std::vector<std::string>{folder + "Postglass", "DIST", "ann", "-"}));
  EXPECT_EQ(bed.runner.inputs[0].second, "EMPTYK7061");
  EXPECT_EQ(c.ActivePage(), TPage::Page19);
  EXPECT_TRUE(c.Model().NextEnabled);
}

TEST(FinishingTest, FinishedStartsTheProxyAndWritesTheRunValueEvenWhenTheStartFails) {
  // The second round makes the runner report ENOENT, as for a program that is not there. The
  // wizard must still halt and write the run value; only ProxyStarted and the message differ.
  for (const int result : {0, ENOENT}) {
    SCOPED_TRACE(result);
    InstallBed bed;
    TSetupController& c = bed.ToSummary();
    c.NextClick();
    c.NoSTFClick();
    ASSERT_EQ(c.ActivePage(), TPage::Page19);
    // The installation has already written this value. Without deleting it, the check below would
    // pass even if Finished wrote nothing.
    DeleteRunValue(kRunValueName, false);
    // Calls made during the installation are dropped, so the one counted below is the start of the
    // proxy. The result is changed only now, so that the installation itself runs undisturbed.
    bed.runner.calls.clear();
    bed.runner.result = result;
    c.Button3Click();
    EXPECT_TRUE(c.Halted());
    ASSERT_EQ(bed.runner.calls.size(), 1u);
    EXPECT_EQ(bed.runner.calls[0], std::vector<std::string>{bed.program.string() + "/tesser"});
    EXPECT_EQ(c.ProxyStarted(), result == 0);
    EXPECT_TRUE(HasRunValue(kRunValueName, false));
    if (result != 0) {
      ASSERT_FALSE(bed.prompts.messages.empty());
      EXPECT_EQ(bed.prompts.messages.back(), kProxyNotStartedText);
    }
  }
}

TEST(FinishingTest, AServiceInstallationAsksTheServiceToStartOnceFifteenSecondsPassed) {
  SetupBed bed;
  bed.WriteScript("NT=1\n");
  // Time is simulated: it moves only when the wizard pumps, by 500 ms each time. Thirty pumps make
  // exactly 15 seconds, and the check asks for more than that, so at least 31 are needed. No real
  // waiting takes place.
  auto now = std::chrono::steady_clock::time_point{};
  bed.env.Now = [&] { return now; };
  bed.env.PumpAndWait = [&] {
    ++bed.pumps;
    now += std::chrono::milliseconds(500);
  };
  TSetupController& c = bed.Start();
  // The test jumps straight to the last page, so no installation runs and the call recorded below
  // can come only from the start of the service.
  c.SetActivePage(TPage::Page19);
  c.Button3Click();
  ASSERT_EQ(bed.runner.calls.size(), 1u);
  EXPECT_EQ(bed.runner.calls[0], (std::vector<std::string>{"NET", "START", "Tessermail Root Service"}));
  EXPECT_GT(now - std::chrono::steady_clock::time_point{}, std::chrono::seconds(15));
  EXPECT_FALSE(HasRunValue(kRunValueName, false));
  EXPECT_TRUE(c.Halted());
}

TEST(BaseSettingsFileTest, EachKindOfInstallationGetsItsKeys) {
  const struct {
    const char* name;
    int run_type;
    bool business;
    bool service;
    bool access;
  } cases[] = {
      {"desktop", 1, false, false, true},
      {"business desktop", 2, true, false, true},
      {"network", 2, false, false, false},
      {"desktop as a service", 1, false, true, true},
  };
  // Run type 2 covers two kinds. With BusinessDesktop it gets the loopback access rows as a
  // desktop does; without it, it is a network installation and gets none. Each case has its own
  // root, so no key is carried over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TFixtureRoot root;
    TInstallSettings settings;
    // With the demonstration routes off, the OUTMAPSERVER section has to come out empty, which is
    // checked below.
    settings.DemoRoutes = false;
    settings.Folder = root.Path().string() + "/";
    settings.RunType = c.run_type;
    settings.BusinessDesktop = c.business;
    settings.Service = c.service;
    const std::string path = (root.Path() / "WS.INI").string();
    WriteBaseSettingsFile(path, settings);
    const IniFile ws(path);
    EXPECT_EQ(ws.ValueExists("ACCESS ALLOWED", "127.0.1.0:255.255.255.0"), c.access);
    EXPECT_EQ(ws.ReadString("WORKSTATION", "SERVICE", ""), c.service ? "NT" : "");
    EXPECT_EQ(ws.ValueExists("TWGR", "StandardView"), c.business);
    EXPECT_TRUE(ws.ReadSection("OUTMAPSERVER").empty());
    EXPECT_FALSE(ws.ValueExists("StartUp", "StartUp"));
  }
}

TEST(BaseUsersFileTest, ANetworkInstallationsServiceUserOpensTheSameKeys) {
  testing::TFixtureRoot root;
  TInstallSettings settings;
  settings.DemoRoutes = false;
  settings.Folder = root.Path().string() + "/";
  settings.RunType = 2;
  settings.UserName = "ann";
  settings.Email = "ann@example.org";
  settings.SharedFolder = (root.Path() / "shared").string() + "/";
  MakeLocations(settings);
  EXPECT_TRUE(fs::is_directory(root.Path() / "WSClient"));
  EXPECT_TRUE(fs::is_directory(settings.SharedDataFolder()));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before an engine reads it.
  std::ofstream(settings.SettingsFile()) << "[WORKSTATION]\nUsersFile=" << settings.UsersFile() << "\n";
  Registry registry;
  // The second engine below is given no UsersFile. This value and the settings file written above
  // are what lead it to the installation.
  registry.OpenKey(kCurrentVersionKey, true);
  registry.WriteString("exePath", settings.Folder);

  THeadlessTesserMGR engine;
  engine.UsersFile = settings.UsersFile();
  std::array<std::uint8_t, kSampleCount + 1> samples{};
  samples[5] = 9;
  std::array<std::uint8_t, 32> extra{};
  extra[0] = 1;
  // With run type 2 the form with a single verifier has to raise. The call after it adds the
  // service user's verifier and goes through on the same settings.
  EXPECT_THROW(WriteBaseUsersFile(engine, settings, "v"), ESetupError);
  // Both verifiers are made from the same samples and extra bytes, so they enclose the same secret
  // under two different passwords. That is why the service user can open the key that ann makes,
  // as the last check shows. Different samples would give the two users different secrets.
  WriteBaseUsersFile(engine, settings, MakePasswordVerifier(engine, samples, kSampleCount, extra, "pw"),
                     MakePasswordVerifier(engine, samples, kSampleCount, extra, kEmptyPassword));
  const IniFile users(settings.UsersFile());
  EXPECT_EQ(users.ReadString(kServiceUser, "HIDEPROG", ""), "1");
  EXPECT_EQ(users.ReadString("ann", "SHAREDDB", ""), settings.SharedDataFolder());

  std::string password = "pw";
  ASSERT_TRUE(engine.CheckPassword("ann", password));
  engine.LoadUserSettings();
  const std::string key_id = CreateBaseKey(engine, settings);

  THeadlessTesserMGR service;
  std::string empty = kEmptyPassword;
  ASSERT_TRUE(service.CheckPassword(kServiceUser, empty));
  service.LoadUserSettings();
  EXPECT_EQ(service.ReadUserLevel(kServiceUser), 0);
  EXPECT_EQ(service.OwnKeyIdForAddress("ann@example.org"), key_id);
}

}  // namespace
}  // namespace tesser
