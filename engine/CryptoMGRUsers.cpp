/*
 * Lists, reads and changes the users, and lists policies and trust entries, all kept in INI files.
 * A user has two parts: a section of settings, handled by ReadUser and WriteUser, and a password
 * verifier under the users section, handled by AddUser and ChangeUserPassword; DeleteUser removes
 * both. What GetUsers and GetPolicies show depends on bits of UserLevel. The writing methods turn
 * exceptions into False with the text in LastError.
 */
#include <cstdio>

#include "engine/CryptoMGR.h"
#include "engine/PasswordVerifier.h"
#include "engine/SecretText.h"
#include "engine/TextForms.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

constexpr std::int32_t kSeeAllUsers = 0x20;
constexpr std::int32_t kSeeOwnUser = 0x10;
constexpr std::int32_t kSeePolicies = 0x40;

// Keeps the closing slash: "/data/USERS.INI" gives "/data/", and a name without a slash gives an
// empty text.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The sections of a trust file; none while the user has no trust file.
std::vector<std::string> TrustFileSections(const std::string& trust_file) {
  return trust_file.empty() ? std::vector<std::string>() : IniFile(trust_file).ReadSections();
}

}  // namespace

const TTesserMGR::TStringList& TTesserMGR::GetUsers() {
  user_list_.clear();
  if ((UserLevel & kSeeAllUsers) != 0) {
    // The entry names of the users section are the user names; the values, the verifiers, are not
    // read here.
    user_list_ = UsersIni().ReadSection(kUsersSection);
    // Added before the sort, which then moves it to its place in the list.
    user_list_.push_back(kDefaultUserEntry);
  } else if ((UserLevel & kSeeOwnUser) != 0) {
    user_list_.push_back(User);
  }
  SortTextAscii(user_list_);
  return user_list_;
}

const TTesserMGR::TStringList& TTesserMGR::GetPolicies() {
  policy_list_.clear();
  if ((UserLevel & kSeePolicies) != 0) policy_list_ = UsersIni().ReadSection(kPoliciesSection);
  SortTextAscii(policy_list_);
  return policy_list_;
}

const TTesserMGR::TStringList& TTesserMGR::GetTrustSections() {
  // The personal and the shared listing fill the same list, so a caller that needs both must copy
  // the first before asking for the second.
  trust_section_list_ = TrustFileSections(TrustFile);
  SortTextAscii(trust_section_list_);
  return trust_section_list_;
}

const TTesserMGR::TStringList& TTesserMGR::GetSharedTrustSections() {
  trust_section_list_ = TrustFileSections(SharedTrustFile);
  SortTextAscii(trust_section_list_);
  return trust_section_list_;
}

const TTesserMGR::TStringList& TTesserMGR::GetTrustEntries(int which, std::string_view section) {
  trust_entry_list_.clear();
  // Any other number than 0 or 1 gives an empty file name and so an empty list.
  const std::string trust_file = which == 0 ? TrustFile : which == 1 ? SharedTrustFile : std::string();
  if (!trust_file.empty()) trust_entry_list_ = IniFile(trust_file).ReadSection(section);
  SortTextAscii(trust_entry_list_);
  return trust_entry_list_;
}

TUserRec TTesserMGR::ReadUser(std::string_view name) {
  const std::string_view section = name == kDefaultUserEntry ? std::string_view(kDefaultSection) : name;
  const IniFile users = UsersIni();
  TUserRec user;
  user.Name = std::string(name);
  // Set for every name asked for, even one without a section; such a user comes back with the
  // default values below.
  user.Present = true;
  // Without a folder of its own the user gets the one that holds the users file.
  user.PersonalFolder = users.ReadString(section, "PERSONALDB", FolderOf(UsersFile));
  user.SharedFolder = users.ReadString(section, "SHAREDDB", "");
  user.PolicyName = users.ReadString(section, "POLICY", "Default");
  user.DefaultEmail = users.ReadString(section, "DefaultEmail", "");
  // The level is asked for by the name as given, " Default" included, not by the section name.
  user.Level = ReadUserLevel(name);
  return user;
}

bool TTesserMGR::WriteUser(const TUserRec& user) {
  // " Default" is how the manager's user list names the defaults of every user.
  const bool defaults = user.Name == kDefaultUserEntry;
  try {
    // " Default" is no user name, so it goes round the name check.
    if (!defaults) RequireValidUserName(user.Name);
    // The level is checked before the first write, so a refused record leaves the stored settings
    // as they were.
    if (user.Level < 0 || user.Level > kAdministratorLevel)
      throw EUserName("The access level " + std::to_string(user.Level) + " is not between 0 and 255");
    const std::string section = defaults ? std::string(kDefaultSection) : user.Name;
    IniFile users = UsersIni();
    users.WriteString(section, "PERSONALDB", user.PersonalFolder);
    users.WriteString(section, "SHAREDDB", user.SharedFolder);
    users.WriteString(section, "POLICY", user.PolicyName);
    users.WriteString(section, "DefaultEmail", user.DefaultEmail);
    // The administrator's level is never written, whatever the record says; the other settings
    // are.
    if (user.Name != kAdministrator) {
      char level[8];
      // The level is padded to three digits, so the name always begins at the fourth character:
      // level 5 for "Ann" becomes "005Ann" before scrambling. With at most 255 allowed above, the
      // text fits the buffer.
      std::snprintf(level, sizeof level, "%.3d", static_cast<int>(user.Level));
      users.WriteString(section, "USERLEVEL", ScrambleUserLevel(level + user.Name));
    }
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserMGR::AddUser(const TUserRec& user, std::string_view password) {
  try {
    // Only the name is used from the record; the folders, policy and level are stored by
    // WriteUser. An existing verifier under the same name is replaced.
    RequireValidUserName(user.Name);
    // A logon without a typed password tries this one; a user stored with "" could never log on.
    const std::string_view stored = password.empty() ? std::string_view(kEmptyPassword) : password;
    const SecretText form{SHA1Hex(stored)};
    UsersIni().WriteString(kUsersSection, user.Name,
                           SealVerifier(form.text, DatabaseSecret(), RandomBytes()));
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserMGR::DeleteUser(std::string_view name) {
  try {
    // The name is checked before anything is erased, so a refused name changes nothing.
    RequireValidUserName(name);
    IniFile users = UsersIni();
    users.EraseSection(name);
    // The settings section and the verifier are separate entries, so both have to go.
    users.DeleteKey(kUsersSection, name);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserMGR::ChangeUserPassword(std::string_view name, std::string_view old_password,
                                    std::string_view new_password) {
  try {
    RequireValidUserName(name);
    IniFile users = UsersIni();
    const std::string stored = users.ReadString(kUsersSection, name, "");
    // An empty text means there is no verifier under this name. This False and the one for a wrong
    // old password leave LastError untouched.
    if (stored.empty()) return false;
    // ChangePassword works on the stored text and gives an empty result when the old password does
    // not open it, so the write below happens only after a successful change.
    const std::string changed = ChangePassword(stored, old_password, new_password);
    if (changed.empty()) return false;
    users.WriteString(kUsersSection, name, changed);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

}  // namespace tesser
