/*
 * Prepares a logon for users of an old installation and records its outcome. Showing settles the
 * folder, loads the users and selects the first; Logon then builds the user's folder from that
 * selection. Folder browsing and messages go through callbacks the owner may leave unset.
 */
#include "engine/ui/OldLogonController.h"

#include <cstdlib>
#include <utility>

#include "platform/IniFile.h"
#include "platform/PathNames.h"

namespace tesser {

namespace {

// An unset or empty HOME gives the root folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? home : "/";
}

// A user name becomes a folder name below "users/": it must name exactly one folder there.
bool IsFolderName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
         name.find("..") == std::string::npos;
}

}  // namespace

TOldLogonController::TOldLogonController() { SetOldFolder(HomeFolder()); }

void TOldLogonController::SetOldFolder(const std::string& folder) { old_folder_ = JoinPath(folder, ""); }

std::vector<std::string> TOldLogonController::ReadOldUsers() const {
  std::vector<std::string> users;
  for (std::string& name : IniFile(ResolveExisting(old_folder_, "SAB.Ini")).ReadSection("Users"))
    if (IsFolderName(name)) users.push_back(std::move(name));
  return users;
}

bool TOldLogonController::Showing() {
  // Starting from Cancel makes each early return below count as cancelled.
  outcome_ = TModalOutcome::Cancel;
  if (AskForFolder) {
    // Without a BrowseForFolder callback, asking counts as not chosen.
    const std::optional<std::string> chosen = BrowseForFolder ? BrowseForFolder() : std::nullopt;
    if (!chosen) return false;
    SetOldFolder(*chosen);
  }
  try {
    users_ = ReadOldUsers();
  } catch (const std::exception& e) {
    Message(e.what());
    return false;
  }
  if (users_.empty()) {
    item_index_ = -1;
    Message(kNoUsers);
    return false;
  }
  item_index_ = 0;
  Version = kOldVersion;
  return true;
}

// An index outside the list becomes -1, for which UserId returns an empty string.
void TOldLogonController::SetItemIndex(int index) {
  item_index_ = index >= 0 && index < static_cast<int>(users_.size()) ? index : -1;
}

std::string TOldLogonController::UserId() const {
  return item_index_ < 0 ? std::string() : users_[static_cast<std::size_t>(item_index_)];
}

void TOldLogonController::Logon() {
  // The old folder already ends in "/": "/old/" and user "ann" give "/old/users/ann/".
  user_folder_ = old_folder_ + "users/" + UserId() + "/";
  outcome_ = TModalOutcome::Ok;
}

void TOldLogonController::Message(const std::string& text) const {
  if (ShowMessage) ShowMessage(text);
}

}  // namespace tesser
