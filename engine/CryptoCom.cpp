/*
 * Sets up the engine's state at construction, wipes its secrets at the end and opens key databases
 * for the other operations. Construction runs as a chain: the registry leads to WS.INI, WS.INI
 * names the users file, and the users file names the escrow files. OpenKeysDB ties a database to
 * the session's secret and to the engine's random bytes.
 */
#include "engine/CryptoCom.h"

#include <algorithm>
#include <thread>

#include "engine/KeyDB.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SecureWipe.h"
#include "platform/SharedBlock.h"

namespace tesser {
namespace {

constexpr char kRegistryKey[] = "\\Software\\TesserMail\\Current Version\\";
constexpr char kWorkStation[] = "WorkStation";

// The suite's registry key, made when missing, and WS.INI in the folder it names (else beside the
// program). A registry that cannot be read or written leaves the program's own folder.
std::string LocateSettingsFile() {
  try {
    Registry registry(RootKey::HKEY_CURRENT_USER);
    // OpenKey gets one leading and no trailing backslash: \Software\TesserMail\Current Version.
    registry.OpenKey("\\" + StripBackslashes(kRegistryKey), true);
    return SettingsFilePath();
  } catch (const ESettingsFileError&) {
    return ResolveExisting(ExecutableFolder(), "WS.INI");
  }
}

// Keeps the final slash, so names can be appended directly: /a/WS.INI gives /a/. A path without a
// slash gives an empty text.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// A negative n counts as 0; n = 5 waits 4320 ms.
void BusyWait(int n, const TWaitFunction& wait) {
  const std::chrono::milliseconds span(864LL * std::max(n, 0));
  if (wait)
    wait(span);
  else
    std::this_thread::sleep_for(span);
}

// A lone backslash becomes an empty text, two become one.
std::string StripBackslashes(std::string_view path) {
  if (path.ends_with('\\')) path.remove_suffix(1);
  if (path.size() > 1 && path.starts_with('\\')) path.remove_prefix(1);
  return std::string(path);
}

// ui_ reads the member services_, not the moved-from parameter; this relies on services_ being
// declared before ui_.
TTesserCrypto::TTesserCrypto(TEngineServices services)
    : services_(std::move(services)), ui_(services_.Ui ? services_.Ui : &HeadlessEngineUi()) {
  SettingsFile = LocateSettingsFile();
  const std::string program_folder = FolderOf(SettingsFile);

  const IniFile settings = SettingsIni();
  Share = settings.ReadBool(kWorkStation, "SHARE", false);
  const std::string users_file = settings.ReadString(kWorkStation, "UsersFile", "NONE");
  User = settings.ReadString(kWorkStation, "DefaultUser", kAdministrator);
  MessageFolder = FromStoredPath(settings.ReadString(kWorkStation, "MSGFOLDER", program_folder));
  // NONE, stored or by default, selects Users.INI beside WS.INI. UsersFile must be set before
  // UsersIni() is called below.
  UsersFile = users_file == "NONE" ? JoinPath(program_folder, "Users.INI") : FromStoredPath(users_file);

  const IniFile users = UsersIni();
  EscrowKeyFile = users.ReadString(kGroupFilesSection, "EscrowKeyFile", "");
  EscrowDirFile = users.ReadString(kGroupFilesSection, "EscrowDirFile", "");

  InitKeyRecord(RecipientKey);
  InitKeyRecord(OwnKey);
  PowerTableFolder = program_folder + "PowerTables/";
}

TTesserCrypto::~TTesserCrypto() {
  FreeKeyRecord(RecipientKey);
  FreeKeyRecord(OwnKey);
  ForgetLogon();
  WipeBytes(seed_);
  WipeBytes(random_buffer_);
}

void TTesserCrypto::ForgetLogon() {
  User.clear();
  WipeString(database_secret_);
  WipeString(password_form_);
}

void TTesserCrypto::OpenKeysDB(TKeysDB& db, const std::string& personal_path,
                               const std::string& shared_path) {
  db.Open(personal_path, shared_path, database_secret_, [this](std::span<std::uint8_t> out) {
    while (!out.empty()) {
      // Takes at most 100 bytes per refill, leaving out the constant zero at the buffer's end: a
      // request for 250 bytes is filled as 100, 100 and 50. The callback captures this, so the
      // engine must outlive its use.
      const auto fresh = RandomBytes().first(std::min<std::size_t>(out.size(), RandomBufferSize - 1));
      std::copy(fresh.begin(), fresh.end(), out.begin());
      out = out.subspan(fresh.size());
    }
  });
}

}  // namespace tesser
