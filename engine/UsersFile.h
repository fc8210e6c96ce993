#pragma once
// The users file: [USERS] maps each user name to its password verifier, [Default] holds the settings of
// users without their own, [Policies] names the section of each policy, [GroupFiles] the escrow files,
// and every other section is one user's settings, named by the user. Section and key names ignore case.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace tesser {

inline constexpr char kUsersSection[] = "USERS";
inline constexpr char kDefaultSection[] = "Default";
inline constexpr char kPoliciesSection[] = "Policies";
inline constexpr char kGroupFilesSection[] = "GroupFiles";

// Stands for an empty password wherever a password is checked.
inline constexpr char kEmptyPassword[] = "EMPTYK7061";
// A session record carrying this password always brings the logon dialog.
inline constexpr char kRaisePanel[] = "RAISEPANEL";

// The user "Administrator" (exactly so spelt) always has every right.
inline constexpr char kAdministrator[] = "Administrator";
inline constexpr std::int32_t kAdministratorLevel = 255;

// Refused user names: writing them would land in another section or break the file.
TM_DECLARE_EXCEPTION(EUserName, Exception);

// False for an empty name, for the names of the four shared sections in any case (blanks around them
// ignored, as the file ignores them), and for names holding "[", "]", "=", CR, LF or NUL.
bool ValidUserName(std::string_view name);
// Raises EUserName unless ValidUserName.
void RequireValidUserName(std::string_view name);

// A user's message options.
struct TUserOptions {
  std::int32_t CompType = 0;      // COMPTYPE: 0 compress every message, 1 never, 2 over CompSize bytes
  std::int32_t CompSize = 16000;  // COMPSIZE
  std::int32_t EncType = 0;       // ENCTYPE: 0 decrypt all on delivery, 1 leave all, 2 under EncSize bytes
  std::int32_t EncSize = 16000;   // ENCSIZE
  bool HideProg = false;          // HIDEPROG: hide the progress displays

  bool operator==(const TUserOptions&) const = default;
};

// A user as the manager and the set-up program read and write it.
struct TUserRec {
  std::string Name;
  std::string PersonalFolder;  // PERSONALDB
  std::string SharedFolder;    // SHAREDDB
  std::string UsersFile;       // for the manager's page; the engine neither reads nor writes it
  std::string PolicyName;      // POLICY
  std::int32_t Level = 0;
  bool Present = false;
  std::string DefaultEmail;
};

}  // namespace tesser
