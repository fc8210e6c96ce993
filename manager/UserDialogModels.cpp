/*
 * Turns an access level into eight check-box states and back, and compares the typed passwords of
 * the two password dialogs before they are passed on.
 */
#include "manager/UserDialogModels.h"

#include "engine/UsersFile.h"

namespace tesser {

TLevelChecks SetLevelChecks(std::int32_t level) {
  TLevelChecks checks{};
  // Bits above the eighth are dropped: 0x141 checks the same boxes as 0x41, numbers 0 and 6.
  for (std::size_t i = 0; i < checks.size(); ++i) checks[i] = ((level >> i) & 1) != 0;
  return checks;
}

std::int32_t GetLevelFromChecks(const TLevelChecks& checks) {
  std::int32_t level = 0;
  for (std::size_t i = 0; i < checks.size(); ++i)
    if (checks[i]) level += 1 << i;
  return level;
}

std::optional<std::string> AcceptNewPassword(const std::string& new_password, const std::string& confirm) {
  if (new_password != confirm) return std::nullopt;
  return new_password;
}

std::optional<TPasswordChange> AcceptPasswordChange(const std::string& old_password,
                                                    const std::string& new_password,
                                                    const std::string& confirm) {
  // Compared as typed, before the placeholder goes in, so two empty edits agree and both stand for
  // kEmptyPassword.
  if (confirm != new_password) return std::nullopt;
  TPasswordChange change;
  change.OldPassword = old_password.empty() ? std::string(kEmptyPassword) : old_password;
  change.NewPassword = new_password.empty() ? std::string(kEmptyPassword) : new_password;
  return change;
}

}  // namespace tesser
