/*
 * Installs into a folder, changes the password of the installation there, or does nothing,
 * depending on whether the folder holds WS.INI and whether a password is to be asked. Both working
 * paths make the registry name the folder before they create an engine, because the engine works
 * on the installation named there. Install does its work under a TNewInstallation, which compares
 * the data folder with an earlier listing to know what to take back. Passwords stay in SecretText
 * objects while the steps run.
 */
#include "setup/UnattendedSetup.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "crypto/SystemRandom.h"
#include "engine/CryptoCom.h"
#include "engine/SecretText.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SecureWipe.h"
#include "setup/CreateBaseFile.h"
#include "setup/CreateBaseKey.h"
#include "setup/MakeLocations.h"
#include "setup/MakePasswordVerifier.h"
#include "setup/NameServers.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

constexpr char kExePath[] = "exePath";
constexpr std::size_t kSeedBytes = 100;

// No value is kept apart from an empty one, so that StoreExePath can later delete the value
// instead of writing an empty text.
std::optional<std::string> ReadExePath() {
  Registry registry;
  if (!registry.OpenKeyReadOnly(kCurrentVersionKey) || !registry.ValueExists(kExePath)) return std::nullopt;
  return registry.ReadString(kExePath);
}

void StoreExePath(const std::optional<std::string>& folder) {
  Registry registry;
  if (!registry.OpenKey(kCurrentVersionKey, true)) throw ESetupError("Cannot open the registry key");
  if (folder)
    registry.WriteString(kExePath, *folder);
  else
    registry.DeleteValue(kExePath);
}

// A seeded engine on the installation the registry now names.
std::unique_ptr<TTesserCrypto> SeededEngine() {
  auto engine = std::make_unique<TTesserCrypto>();
  std::array<std::uint8_t, kSeedBytes> seed{};
  SystemRandomBytes(seed);
  engine->SetSeed(seed);
  // The seed would give away the generator's starting state, so the local array is wiped as soon
  // as the engine has been seeded.
  WipeBytes(seed);
  return engine;
}

// The password as the users file keeps it: the empty one is the placeholder.
std::string Stored(const std::string& password) { return password.empty() ? kEmptyPassword : password; }

// A folder that does not exist gives an empty set and no exception, as the iterator reports
// through ec. For a new installation that means everything found in the data folder later counts
// as new.
std::set<std::string> EntriesOf(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

// Takes back what a new installation made unless it is committed: the files that appeared in the data
// folder, the settings file in the making, and the registry value as it was.
class TNewInstallation {
 public:
  // Must be constructed before the first step that creates anything, as the listing and the
  // registry value taken here are what the destructor goes back to. It keeps a reference to the
  // settings, which therefore have to outlive it.
  explicit TNewInstallation(const TInstallSettings& settings)
      : settings_(settings),
        data_before_(EntriesOf(settings.DataFolder())),
        exe_path_before_(ReadExePath()) {}
  ~TNewInstallation() {
    if (committed_) return;
    // A destructor that runs while an exception is on its way must not throw another, so the
    // removals report into ec and the registry's errors are caught.
    std::error_code ec;
    for (const std::string& name : EntriesOf(settings_.DataFolder()))
      if (!data_before_.contains(name)) fs::remove_all(fs::path(settings_.DataFolder()) / name, ec);
    fs::remove(PendingSettingsFile(), ec);
    try {
      if (exe_path_written_) StoreExePath(exe_path_before_);
    } catch (const std::exception&) {
      // The value names a folder without WS.INI, which every program treats as no installation.
    }
  }
  TNewInstallation(const TNewInstallation&) = delete;
  TNewInstallation& operator=(const TNewInstallation&) = delete;

  void WriteExePath() {
    // Set before the write, so that a write which fails partway is undone as well.
    exe_path_written_ = true;
    StoreExePath(settings_.Folder);
  }
  std::string PendingSettingsFile() const { return settings_.SettingsFile() + ".new"; }
  void Commit() { committed_ = true; }

 private:
  const TInstallSettings& settings_;
  std::set<std::string> data_before_;
  std::optional<std::string> exe_path_before_;
  bool exe_path_written_ = false;
  bool committed_ = false;
};

// Takes the settings by value because it fills in the name servers. A null prompt means an empty
// password.
TSetupResult Install(TInstallSettings settings, const std::string& resolv_conf, IPasswordPrompt* prompt) {
  if (fs::exists(settings.UsersFile()))
    throw ESetupError("The users file " + settings.UsersFile() +
                      " exists already and is left as it is. Installation Aborted!");
  SecretText password;
  // Asked before the guard exists and before anything is created, so giving up at the prompt
  // leaves nothing to undo.
  if (prompt) password.text = AskNewPassword(*prompt);
  settings.NameServers = ReadNameServers(resolv_conf);

  TNewInstallation installation(settings);
  MakeLocations(settings);
  installation.WriteExePath();

  // Has to follow WriteExePath, or the engine would be made on whatever installation the registry
  // named before.
  const auto engine = SeededEngine();
  // WS.INI, which would name the users file, comes last.
  engine->UsersFile = settings.UsersFile();
  WriteBaseUsersFile(*engine, settings, MakePasswordVerifier(*engine, password.text));
  SecretText logon{Stored(password.text)};
  // Logs on with the file just written, which proves the verifier before a key pair is made for
  // that user.
  if (!engine->CheckPassword(settings.UserName, logon.text))
    throw ESetupError("The new users file does not let " + settings.UserName + " log on");
  engine->LoadUserSettings();
  TSetupResult result{TSetupOutcome::Installed, CreateBaseKey(*engine, settings)};
  if (engine->OwnKeyIdForAddress(settings.Email) != result.KeyId)
    throw ESetupError("The new key is not found for " + settings.Email);

  const std::string pending = installation.PendingSettingsFile();
  // The name has to be free for the new file, and the link below then gives the finished file its
  // real name in one step. Unlike rename, link fails when WS.INI exists, so one that another run
  // put there meanwhile is not overwritten.
  fs::remove(pending);  // left by a run that was cut short
  WriteBaseSettingsFile(pending, settings);
  if (::link(pending.c_str(), settings.SettingsFile().c_str()) != 0)
    throw ESetupError("Cannot put " + settings.SettingsFile() + " in place: " + std::strerror(errno));
  // Both names lead to the same file by now; removing this one leaves WS.INI whole.
  fs::remove(pending);
  installation.Commit();
  return result;
}

TSetupResult ChangePassword(const TInstallSettings& settings, IPasswordPrompt& prompt) {
  // The registry may name another installation or none; an absent value also compares as different
  // and is written.
  if (ReadExePath() != settings.Folder) StoreExePath(settings.Folder);
  const auto engine = SeededEngine();
  const std::string user = engine->User;
  IniFile users(engine->UsersFile);
  const std::string verifier = users.ReadString(kUsersSection, user, "");
  if (verifier.empty())
    throw ESetupError("The users file " + engine->UsersFile + " has no password of " + user);

  // Pressing Enter stands for the empty password and is turned into the placeholder, so an
  // installation made without a password can be given one.
  SecretText current{Stored(prompt.Ask("Current password of " + user + ": "))};
  // CheckPassword gets its own copy, so current.text is still whole for ChangePassword below,
  // whatever the check does to its argument.
  SecretText check{current.text};
  if (!engine->CheckPassword(user, check.text)) throw ESetupError("The password you entered was incorrect");
  const SecretText wanted{Stored(AskNewPassword(prompt))};
  const std::string changed = engine->ChangePassword(verifier, current.text, wanted.text);
  // An empty result means failure, and it is tested before the write so that the old verifier
  // stays in the users file.
  if (changed.empty()) throw ESetupError("The password of " + user + " could not be changed");
  users.WriteString(kUsersSection, user, changed);
  return {TSetupOutcome::PasswordChanged, ""};
}

}  // namespace

TSetupResult RunUnattendedSetup(const TUnattendedOptions& options, const std::string& resolv_conf,
                                IPasswordPrompt* prompt) {
  const TInstallSettings& settings = options.Settings;
  if (options.AskPassword && !prompt) throw ESetupError("--ask-password needs someone to ask");
  CheckInstallFolder(settings.Folder);
  if (fs::exists(ResolveExisting(settings.Folder, "WS.INI"))) {
    if (!options.AskPassword) return {TSetupOutcome::AlreadyInstalled, ""};
    return ChangePassword(settings, *prompt);
  }
  // The prompt is passed on only with AskPassword; a caller may supply one every time and nobody
  // is asked needlessly.
  return Install(settings, resolv_conf, options.AskPassword ? prompt : nullptr);
}

}  // namespace tesser
