// setup-unattended run as "./tm run" runs it, its results read back through the engine as tesser reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/CryptoCom.h"
#include "engine/KeyDB.h"
#include "engine/tests/MailEngineBed.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "setup/NameServers.h"
#include "setup/tests/SetupProgram.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::RunSetup;
using testing::TerminalSession;

constexpr char kAddress[] = "ann@example.org";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Gives an empty string when the key does not exist, which is how the tests see that a refused run
// registered nothing.
std::string ExePath() {
  Registry registry;
  return registry.OpenKeyReadOnly(kCurrentVersionKey) ? registry.ReadString("exePath") : "";
}

// Every file and folder below the folder with its mode and contents.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // lstat describes a symbolic link itself rather than the file it points to.
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    // st_mode holds the file type as well as the permission bits, so a file replaced by a folder
    // changes the entry even before contents are compared.
    std::string value = std::to_string(st.st_mode);
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      value += ":" + std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The map sorts by path, so two snapshots compare equal whatever order the directory iterator
    // returned the entries in.
    entries[entry.path().string()] = value;
  }
  return entries;
}

// Masking with 07777 drops the file type and keeps the permission, setuid, setgid and sticky bits.
// A failed lstat is reported and yields 0, since the structure starts zeroed.
unsigned Mode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs the real program against a temp folder that holds both the registry and the installation.
// The two lie side by side, so a Snapshot of Folder() does not cover the registry, and tests that
// care about the hive file read it separately. The environment variable is inherited by the
// program and also steers the Registry objects and engines made in the test process.
class UnattendedProgram : public ::testing::Test {
 protected:
  // A registry of the test's own that the program makes, as it makes it on a machine without one.
  void SetUp() override {
    saved_registry_ = std::getenv("TESSERMAIL_REGISTRY");
    ::setenv("TESSERMAIL_REGISTRY", (root.Path() / "registry").c_str(), 1);
  }
  void TearDown() override { ::setenv("TESSERMAIL_REGISTRY", saved_registry_.c_str(), 1); }

  // Below a temp folder, not made yet.
  std::string Folder() const { return (root.Path() / "inst").string() + "/"; }
  IniFile Settings() const { return IniFile(Folder() + "WS.INI"); }
  IniFile Users() const { return IniFile(Folder() + "Data/Users.ini"); }

  // Puts the extra options first and the folder last. ASSERT_EQ leaves only this helper when the
  // run fails, so the calling test still goes on to its own checks.
  void Install(std::vector<std::string> more = {}) {
    more.insert(more.end(), {"--address", kAddress, Folder()});
    const ProgramRun run = RunSetup(more);
    ASSERT_EQ(run.Status, 0) << run.Output;
  }

  // The engine tesser makes on the installation, logged on with the password (empty: the placeholder).
  static bool LogsOn(TTesserCrypto& engine, const std::string& password) {
    // An installation without a password is opened with the placeholder kEmptyPassword, not with
    // an empty string. User settings are loaded only after the password was accepted.
    std::string typed = password.empty() ? kEmptyPassword : password;
    if (!engine.CheckPassword(kAdministrator, typed)) return false;
    engine.LoadUserSettings();
    return true;
  }

  // Make the engine after the install run: right after construction its UsersFile already has to
  // name the new installation. The seed is a fixed 40-byte pattern, so it is the same in every
  // run.
  static std::unique_ptr<TTesserCrypto> Engine() {
    auto engine = std::make_unique<TTesserCrypto>();
    engine->SetSeed(testing::PatternBytes(40, 5));
    return engine;
  }

  // Types the entries into --ask-password runs: each pair of a prompt and what is typed after it.
  static ProgramRun AskPasswordRun(const std::string& folder,
                                   const std::vector<std::pair<std::string, std::string>>& entries) {
    // Entries must stand in the order in which the program asks. Waiting for each prompt ties the
    // typed text to its question. A prompt that does not come is reported with the transcript, but
    // the loop goes on to the remaining entries.
    TerminalSession session({"--ask-password", "--address", kAddress, folder});
    for (const auto& [prompt, typed] : entries) {
      EXPECT_TRUE(session.Expect(prompt)) << session.Transcript();
      session.Type(typed);
    }
    return session.Finish();
  }

  testing::TempDir root;

 private:
  std::string saved_registry_;
};

TEST_F(UnattendedProgram, ANewInstallationLogsOnWithoutAPasswordAndHoldsItsKeyAndSettings) {
  Install({"--forward-pop3", "pop.example.org:995"});
  EXPECT_EQ(ExePath(), Folder());

  // The expected DNS server comes from the machine the test runs on: the first one listed, or an
  // empty value when there is none.
  const std::vector<std::string> servers = ReadNameServers("/etc/resolv.conf");
  const struct {
    const char* section;
    const char* key;
    std::string value;
  } keys[] = {
      {"WORKSTATION", "INSTALLED", "TesserMail 3"},
      {"WORKSTATION", "UsersFile", Folder() + "Data/Users.ini"},
      {"WORKSTATION", "DefaultUser", "Administrator"},
      {"WORKSTATION", "SMTP", "2525"},
      {"WORKSTATION", "POP3", "1110"},
      {"WORKSTATION", "IMAP", "1143"},
      {"WORKSTATION", "EnableSMTP", "1"},
      {"WORKSTATION", "EnablePOP3", "1"},
      {"WORKSTATION", "EnableIMAP", "1"},
      {"WORKSTATION", "SMTPGateway", "0"},
      {"WORKSTATION", "MSGFOLDER", Folder() + "Messages/"},
      {"WORKSTATION", "COMMTYPE", "3"},
      {"POSTGLASSER", "UseMAPI", "0"},
      {"ZEZUVOZUD", "SENDER", kAddress},
      {"ZEZUVOZUD", "SERVER", "127.0.0.1"},
      {"ZEZUVOZUD", "PORT", "25"},
      {"StartUp", "StartUp", "1"},
      {"DNS", "Server1", servers.empty() ? "" : servers[0]},
      {"ACCESS ALLOWED", "127.0.1.0:255.255.255.0", "ALLOW"},
      {"ACCESS ALLOWED", "127.0.2.0:255.255.255.0", "ALLOW"},
      {"OUTMAPSERVER", "127.0.2.1:2525", "127.0.0.1:25"},
      {"OUTMAPSERVER", "127.0.2.1:1110", "pop.example.org:995"},
      {"OUTMAPSERVER", "127.0.2.1:1143", "127.0.0.1:143"},
      {"INMAPSERVER", "pop.example.org:995", "127.0.2.1:1110"},
  };
  // The fallback text tells an absent key from one that is present but empty, as the DNS server
  // may be.
  for (const auto& k : keys)
    EXPECT_EQ(Settings().ReadString(k.section, k.key, "(missing)"), k.value) << k.section << " " << k.key;
  // One mapping for each of the three protocols and no stray ones, which the table alone would not
  // show.
  EXPECT_EQ(Settings().ReadSection("OUTMAPSERVER").size(), 3u);
  for (const char* folder : {"Messages", "Temp/Desktop", "LOGS", "PowerTables", "Data"})
    EXPECT_TRUE(fs::is_directory(Folder() + folder)) << folder;

  // As tesser logs its session on: no user named, no password, no dialog.
  auto engine = Engine();
  EXPECT_EQ(engine->UsersFile, Folder() + "Data/Users.ini");
  TSessionRecord record;
  ASSERT_TRUE(engine->OpenSession(record));
  EXPECT_EQ(engine->User, "Administrator");
  EXPECT_EQ(engine->UserLevel, 255);
  // The level is stored scrambled. Unscrambled, it is the number followed directly by the user's
  // name, 255 and Administrator.
  EXPECT_EQ(engine->UnscrambleUserLevel(Users().ReadString("Administrator", "USERLEVEL", "")),
            "255Administrator");
  EXPECT_EQ(engine->DefaultEmail, kAddress);
  EXPECT_EQ(engine->PolicyName, "Default");
  TPolicy policy;
  // Starts from a value that LoadPolicy has to overwrite: a load that left the field alone would
  // keep the 7 and fail the comparison with a default TPolicy.
  policy.SendReject = 7;
  EXPECT_TRUE(engine->LoadPolicy(policy, "Default"));
  EXPECT_EQ(policy, TPolicy{});
  EXPECT_EQ(engine->MyKeysFile, Folder() + "Data/MYKEYS.DAT");
  EXPECT_EQ(engine->DatabaseSecret().size(), 40u);

  const std::string key_id = engine->OwnKeyIdForAddress(kAddress);
  // The later lookups need a real key id, so the test stops here when none is found.
  ASSERT_EQ(key_id.size(), 8u);
  TKeyRecord key;
  ASSERT_TRUE(ReadKeyRecord(engine->MyKeysFile, key_id, key));
  EXPECT_EQ(key.Version, "QOR Strong 3.1-1");
  EXPECT_EQ(key.OwnerName, "Administrator");
  EXPECT_EQ(key.Policy, "Default");
  // Date() is read after the run, so midnight may have passed in between. With a start on day D
  // the key expires on D + 365; checked on D + 1, the lower bound is D + 1 + 364, which still
  // fits.
  EXPECT_GE(key.Expires, Date() + 364);  // a year from the day the run began
  EXPECT_LE(key.Expires, Date() + 365);
  EXPECT_TRUE(engine->FindRecipientKey(kAddress));  // mail to oneself is encrypted too
}

TEST_F(UnattendedProgram, TheInstallationIsPrivateAndASecondRunChangesNothing) {
  Install();
  // The snapshot serves only as a list of paths here; its values are not used.
  for (const auto& [path, ignored] : Snapshot(Folder())) {
    if (fs::is_directory(path))
      EXPECT_EQ(Mode(path), 0700u) << path;
    else
      EXPECT_EQ(Mode(path), 0600u) << path;
  }
  // Snapshot lists what lies below the folder but not the folder itself, so its own mode needs
  // this separate check.
  EXPECT_EQ(Mode(Folder()), 0700u);
  // Shows that the loop above really covered the key file; without it, a missing file would go
  // unnoticed.
  EXPECT_TRUE(fs::exists(Folder() + "Data/MYKEYS.DAT"));
  EXPECT_EQ(Mode(Registry::Folder()), 0700u);
  EXPECT_EQ(Mode(fs::path(Registry::Folder()) / "HKCU.reg"), 0600u);

  const auto before = Snapshot(Folder());
  std::ifstream hive_in(fs::path(Registry::Folder()) / "HKCU.reg");
  const std::string hive((std::istreambuf_iterator<char>(hive_in)), {});
  // Address and port differ from the first run, so any rewriting of the settings would show up in
  // the snapshot.
  const ProgramRun again = RunSetup({"--address", "other@example.org", "--smtp", "25", Folder()});
  // Finding an installation already in place counts as success, not as an error.
  EXPECT_EQ(again.Status, 0) << again.Output;
  EXPECT_TRUE(Contains(again.Output, "holds a TesserMail installation already; nothing was changed"))
      << again.Output;
  EXPECT_EQ(Snapshot(Folder()), before);
  std::ifstream hive_again(fs::path(Registry::Folder()) / "HKCU.reg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(hive_again), {}), hive);
}

// A second installation listens elsewhere: mail programs that reach it there are let in.
TEST_F(UnattendedProgram, TheListeningAddressesNetworkIsAllowed) {
  Install({"--listen", "127.0.3.1"});
  EXPECT_EQ(Settings().ReadSection("ACCESS ALLOWED"),
            (std::vector<std::string>{"127.0.1.0:255.255.255.0", "127.0.2.0:255.255.255.0",
                                      "127.0.3.0:255.255.255.0"}));
  EXPECT_EQ(Settings().ReadString("ACCESS ALLOWED", "127.0.3.0:255.255.255.0", ""), "ALLOW");
  EXPECT_EQ(Settings().ReadString("OUTMAPSERVER", "127.0.3.1:1110", ""), "127.0.0.1:110");
}

TEST_F(UnattendedProgram, AFolderOthersCanReachIsRefusedAndLeftAlone) {
  // One bit for group or others is enough for a refusal. The part of each mode under 077 is 055,
  // 050 and 001, the last being no more than the right to pass through.
  const struct {
    const char* name;
    unsigned mode;
    const char* says;
  } cases[] = {
      {"open to all", 0755, "is open to other users"},
      {"open to the group", 0750, "is open to other users"},
      {"others may pass", 0701, "is open to other users"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(Folder());
    fs::permissions(Folder(), static_cast<fs::perms>(c.mode));
    const ProgramRun run = RunSetup({Folder()});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Output, c.says)) << run.Output;
    EXPECT_TRUE(fs::is_empty(Folder()));
    EXPECT_EQ(ExePath(), "");
    // fs::remove deletes only an empty folder, and the next case needs to create it again with its
    // own mode.
    fs::remove(Folder());
  }

  // The path is now a plain file, while Folder() names the same path with a closing slash.
  std::ofstream(root / "inst") << "a file";
  const ProgramRun run = RunSetup({Folder()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Output, "setup-unattended: ")) << run.Output;
}

TEST_F(UnattendedProgram, BadCommandLinesShowTheUsage) {
  const ProgramRun run = RunSetup({"--smtp", "smtp", Folder()});
  // Status 2 marks a faulty command line, unlike status 1 for a run that failed later on.
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(Contains(run.Output, "--smtp takes a port number")) << run.Output;
  EXPECT_TRUE(Contains(run.Output, "usage: setup-unattended")) << run.Output;
  // The command line is judged before anything is created on disk.
  EXPECT_FALSE(fs::exists(Folder()));

  const ProgramRun help = RunSetup({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(Contains(help.Output, "usage: setup-unattended")) << help.Output;
}

TEST_F(UnattendedProgram, AskingForAPasswordWithoutATerminalFails) {
  const ProgramRun run = RunSetup({"--ask-password", Folder()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Output, "--ask-password needs a terminal")) << run.Output;
  // The lack of a terminal must be noticed before the folder is made.
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(UnattendedProgram, APasswordAskedOnTheTerminalProtectsTheNewInstallation) {
  const ProgramRun run =
      AskPasswordRun(Folder(), {{"New password: ", "s3cret-pw"}, {"Retype new password: ", "s3cret-pw"}});
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_FALSE(Contains(run.Output, "s3cret")) << run.Output;  // never echoed

  auto engine = Engine();
  // The placeholder must stop working once a real password is set; otherwise the password would
  // protect nothing.
  EXPECT_FALSE(LogsOn(*engine, ""));
  EXPECT_TRUE(LogsOn(*engine, "s3cret-pw"));
  EXPECT_FALSE(engine->OwnKeyIdForAddress(kAddress).empty());
}

TEST_F(UnattendedProgram, EntriesThatNeverMatchInstallNothing) {
  // Three pairs are typed because the program gives up after the third mismatch.
  const ProgramRun run = AskPasswordRun(Folder(), {{"New password: ", "one"},
                                                   {"Retype new password: ", "two"},
                                                   {"New password: ", "three"},
                                                   {"Retype new password: ", "four"},
                                                   {"New password: ", "five"},
                                                   {"Retype new password: ", "six"}});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Output, "The passwords did not match; nothing was changed")) << run.Output;
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(UnattendedProgram, APasswordChangeOnAnInstallationKeepsItsKeyReadable) {
  Install();
  const auto before = Snapshot(Folder());
  // A wrong current password ends the run at once, so that case has a single entry. In the second
  // case the empty entry is accepted, as the installation has no password yet, and three
  // mismatched pairs follow.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* says;
  } refused[] = {
      {"wrong current password",
       {{"Current password of Administrator: ", "guess"}},
       "The password you entered was incorrect"},
      {"mismatches",
       {{"Current password of Administrator: ", ""},
        {"New password: ", "a"},
        {"Retype new password: ", "b"},
        {"New password: ", "a"},
        {"Retype new password: ", "b"},
        {"New password: ", "a"},
        {"Retype new password: ", "b"}},
       "did not match"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const ProgramRun run = AskPasswordRun(Folder(), r.entries);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Output, r.says)) << run.Output;
    // Both refusals are measured against the same snapshot, so the second case also shows that the
    // first left nothing behind.
    EXPECT_EQ(Snapshot(Folder()), before);
  }

  const ProgramRun run = AskPasswordRun(Folder(), {{"Current password of Administrator: ", ""},
                                                   {"New password: ", "n3w pass"},
                                                   {"Retype new password: ", "n3w pass"}});
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_TRUE(Contains(run.Output, "The password is changed.")) << run.Output;

  auto engine = Engine();
  EXPECT_FALSE(LogsOn(*engine, ""));
  ASSERT_TRUE(LogsOn(*engine, "n3w pass"));

  // A message to oneself, encrypted by the engine, opens with the private key the new logon unseals.
  MemoryStream message(std::string("Subject: to me\r\n\r\nStill mine.\r\n"));
  // PrepareMail fills prepared and digest, and EncryptMail needs both to write mail. The prepared
  // form is kept because it is what the opened message is compared with at the end.
  MemoryStream prepared, mail;
  TTesserCrypto::TMessageDigest digest{};
  ASSERT_TRUE(engine->PrepareMail(message, prepared, true, digest)) << engine->LastError;
  ASSERT_TRUE(engine->EncryptMail(prepared, mail, digest, kAddress, "", kAddress)) << engine->LastError;
  TKeysDB db;
  // The key file is opened through the engine that logged on with the new password, so decrypting
  // the private block below proves that the key survived the change.
  engine->OpenKeysDB(db, engine->MyKeysFile, "");
  TKeyRecord key;
  ASSERT_TRUE(db.FindKey(engine->OwnKeyIdForAddress(kAddress), key));
  MemoryStream private_block, public_block;
  ASSERT_TRUE(db.DecryptBlock2(key, private_block));
  ASSERT_TRUE(db.DecryptBlock1(key, public_block));
  db.Close();
  const testing::OpenedMail opened =
      testing::OpenMail(mail.Bytes(), {private_block.Bytes(), public_block.Bytes(), key.KeyId});
  EXPECT_EQ(opened.KeyId, key.KeyId);
  const testing::Bytes expected = prepared.Bytes();
  // The opened text may be longer than the prepared one, so only its beginning is compared. The
  // size check comes first because std::equal would otherwise read past the end.
  ASSERT_GE(opened.Plain.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), opened.Plain.begin()));
}

TEST_F(UnattendedProgram, ARunThatFailsLateTakesBackWhatItMade) {
  {
    Registry registry;
    // An earlier value lets the test tell restoring exePath from merely deleting it.
    ASSERT_TRUE(registry.OpenKey(kCurrentVersionKey, true));
    registry.WriteString("exePath", "/elsewhere/");
  }
  // Something in the way of the settings file, found only after the users file and the key are made.
  fs::create_directories(Folder() + "WS.INI.new/in-the-way");
  // Sets the mode to 0700. A folder open to others would be refused at the start, and the late
  // failure would not be reached.
  fs::permissions(Folder(), fs::perms::owner_all, fs::perm_options::replace);
  const ProgramRun run = RunSetup({"--address", kAddress, Folder()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Output, "setup-unattended: ")) << run.Output;
  // The Data folder may stay, but the users file and the key made in it must be gone.
  EXPECT_TRUE(fs::is_directory(Folder() + "Data"));
  EXPECT_TRUE(fs::is_empty(Folder() + "Data"));
  EXPECT_FALSE(fs::exists(Folder() + "WS.INI"));
  EXPECT_EQ(ExePath(), "/elsewhere/");

  fs::remove_all(Folder() + "WS.INI.new");
  // The folders left by the failed run must not be taken for an existing installation, so a new
  // run has to succeed in the same place.
  Install();
  EXPECT_EQ(ExePath(), Folder());
}

}  // namespace
}  // namespace tesser
