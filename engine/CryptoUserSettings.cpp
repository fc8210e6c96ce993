/*
 * Turns the users file into the engine's working state for the user who logged on: data file
 * paths, policy, level and options. LoadUserSettings reads the section named by User, with the
 * default section behind it, and converts older entries on the way. Its results steer the other
 * methods: CompressionEnabled follows Options, and CheckAccess follows UserLevel. A level other
 * than the plain "1" is stored sealed together with the user's name, and a value that does not
 * check out counts as level 1.
 */
#include "engine/CryptoCom.h"
#include "engine/StringCipher.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

// Seals USERLEVEL values; the same in every program of the suite.
constexpr char kUserLevelKey[] = "Q7r!Lv#TesserM@k3y";
static_assert(sizeof(kUserLevelKey) - 1 == 18);

constexpr std::size_t kShortString = 255;

// The folder part of a stored file path, with its trailing separator.
std::string FolderOfStoredPath(std::string_view stored) {
  const std::string path = FromStoredPath(stored);
  // "/data/ann/MYKEYS.DAT" gives "/data/ann/"; a bare file name gives an empty folder.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TTesserCrypto::LoadUserSettings() {
  IniFile users = UsersIni();
  const std::string default_personal = users.ReadString(kDefaultSection, "PERSONALDB", "");
  const std::string default_shared = users.ReadString(kDefaultSection, "SHAREDDB", "");
  const std::string default_policy = users.ReadString(kDefaultSection, "POLICY", "Default");
  DefaultEmail = users.ReadString(kDefaultSection, "DefaultEmail", "");
  // The user's own entry wins over the default; if both are empty, the conversion below starts.
  std::string personal = users.ReadString(User, "PERSONALDB", default_personal);
  std::string shared = users.ReadString(User, "SHAREDDB", default_shared);

  // Older users files name each key file; from now on only the folders are kept.
  if (personal.empty()) {
    RequireValidUserName(User);
    // Without a MYKEYS entry, the folder of the users file itself serves.
    personal = FolderOfStoredPath(users.ReadString(User, "MYKEYS", UsersFile));
    // The folder is written before the old entries go, so a failure in between loses no path.
    users.WriteString(User, "PERSONALDB", personal);
    for (const char* legacy : {"MYKEYS", "PEOPLE", "AUTH", "KNOWNKEYS", "SETTINGS"})
      users.DeleteKey(User, legacy);
  }
  MyKeysFile = JoinPath(personal, "MYKEYS.DAT");
  RecipientsFile = JoinPath(personal, "RECIPS.DAT");
  TrustFile = JoinPath(personal, "TRUST.INI");

  if (shared.empty()) {
    RequireValidUserName(User);
    shared = FolderOfStoredPath(users.ReadString(User, "SHAREDKEYS", UsersFile));
    users.WriteString(User, "SHAREDDB", shared);
    for (const char* legacy : {"SHAREDKEYS", "SHAREDPEOPLE", "SHAREDAUTH"}) users.DeleteKey(User, legacy);
  }
  SharedRecipientsFile = JoinPath(shared, "SHRRecip.DAT");
  SharedKeysFile = JoinPath(shared, "SHRKeys.DAT");
  SharedTrustFile = JoinPath(shared, "SHRTRUST.INI");

  PolicyName = users.ReadString(User, "POLICY", default_policy);
  DefaultEmail = users.ReadString(User, "DefaultEmail", "");
  UserLevel = ReadUserLevel(User);
  Options = LoadUserOptions(User);
  ShowProgress = !Options.HideProg;
  LoadPolicy(Policy, PolicyName);
}

TUserOptions TTesserCrypto::LoadUserOptions(std::string_view user) const {
  const IniFile users = UsersIni();
  TUserOptions options;
  options.CompType = users.ReadInteger(user, "COMPTYPE", 0);
  options.CompSize = users.ReadInteger(user, "COMPSIZE", 16000);
  options.EncType = users.ReadInteger(user, "ENCTYPE", 0);
  options.EncSize = users.ReadInteger(user, "ENCSIZE", 16000);
  options.HideProg = users.ReadBool(user, "HIDEPROG", false);
  return options;
}

// Changes the file only; the Options in use follow at the next LoadUserSettings.
void TTesserCrypto::SaveUserOptions(std::string_view user, const TUserOptions& options) {
  RequireValidUserName(user);
  IniFile users = UsersIni();
  users.WriteInteger(user, "COMPTYPE", options.CompType);
  users.WriteInteger(user, "COMPSIZE", options.CompSize);
  users.WriteInteger(user, "ENCTYPE", options.EncType);
  users.WriteInteger(user, "ENCSIZE", options.EncSize);
  users.WriteBool(user, "HIDEPROG", options.HideProg);
}

bool TTesserCrypto::CompressionEnabled(std::int64_t size) const {
  switch (Options.CompType) {
    case 0:
      return true;
    case 2:
      // With a CompSize of 16000, a message of 16000 bytes stays uncompressed and one of 16001 is
      // compressed.
      return size > Options.CompSize;
    default:
      return false;
  }
}

bool TTesserCrypto::CheckAccess(std::string_view task, std::int32_t mask) {
  // One common bit is enough: level 5 passes mask 4 but not mask 2, and mask 0 admits nobody.
  if ((mask & UserLevel) != 0) return true;
  if (!task.empty())
    Ui().MessageBox("The user " + User + " is not allowed to perform task " + std::string(task),
                    "Restricted Security Access", TMsgButtons::OK);
  return false;
}

// For ReadUserLevel to accept the result, plain must be three digits and then the user's name,
// such as "012Bob".
std::string TTesserCrypto::ScrambleUserLevel(std::string_view plain) {
  const auto random = RandomBytes();
  return EncryptString(plain.substr(0, kShortString), kUserLevelKey, false, random).substr(0, kShortString);
}

std::string TTesserCrypto::UnscrambleUserLevel(std::string_view letters) const {
  return DecryptString(letters, kUserLevelKey, false);
}

// The administrator's level does not depend on the file; for others a missing entry reads as "1".
std::int32_t TTesserCrypto::ReadUserLevel(std::string_view user) const {
  if (user == kAdministrator) return kAdministratorLevel;
  const std::string stored = UsersIni().ReadString(user, "USERLEVEL", "1");
  if (stored == "1") return 1;
  // Only a value sealed for this very user counts: one copied from "Bobby" must not serve "Bob".
  const std::string plain = UnscrambleUserLevel(stored.substr(0, kShortString));
  // The length is tested first, so the digit tests cannot run past the end of a short value.
  if (plain.size() != 3 + user.size() || !IsDigit(plain[0]) || !IsDigit(plain[1]) || !IsDigit(plain[2]) ||
      std::string_view(plain).substr(3) != user)
    return 1;
  // "012Bob" gives 0 + 10 + 2 = 12; "300Bob" gives 300, which is above 255 and so becomes 1.
  const int level = (plain[0] - '0') * 100 + (plain[1] - '0') * 10 + (plain[2] - '0');
  return level <= 255 ? level : 1;
}

}  // namespace tesser
