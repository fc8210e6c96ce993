#pragma once
// The users page's small dialogs without their widgets: the access level as eight check boxes, the new
// user's password with its confirmation, and the password change with the placeholder of an empty
// password. Pure functions; never raise.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "manager/UserPageController.h"

namespace tesser {

// Bit i of the level is check box i.
inline constexpr std::array<const char*, 8> kLevelCheckCaptions = {
    "Read Private Files", "Write Private Files", "Read Shared Files",        "Write Shared Files",
    "Edit User Settings", "Edit Trust Data",     "Local Settings and Tools", "Administrator"};

using TLevelChecks = std::array<bool, 8>;

TLevelChecks SetLevelChecks(std::int32_t level);
// The sum of 2^i over the checked boxes.
std::int32_t GetLevelFromChecks(const TLevelChecks& checks);

inline constexpr char kNewPasswordsDiffer[] =
    "The New Password and Confirm Password must be identical, please re-enter your new password";
inline constexpr char kChangedPasswordsDiffer[] = "The New Password must be the same as the Confirm Password";

// "&New" of the new-password dialog: the password when both edits agree, else nothing (the dialog shows
// kNewPasswordsDiffer and asks again).
std::optional<std::string> AcceptNewPassword(const std::string& new_password, const std::string& confirm);

// "OK" of the password-change dialog: empty passwords become the placeholder a logon without a typed
// password tries; nothing when the confirmation differs (the dialog shows kChangedPasswordsDiffer and
// stays).
std::optional<TPasswordChange> AcceptPasswordChange(const std::string& old_password,
                                                    const std::string& new_password,
                                                    const std::string& confirm);

}  // namespace tesser
