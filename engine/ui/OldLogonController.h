#pragma once
// What the logon dialog for the previous program version does, without the widgets: find the old
// installation folder, offer the users of its "SAB.Ini", and name the chosen user's folder of old key files.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/LogonController.h"

namespace tesser {

class TOldLogonController {
 public:
  static constexpr char kBrowseTitle[] = "Select the TesserMail 2.1x File Directory";
  static constexpr char kNoUsers[] = "The Old Version has no users";
  static constexpr char kOldVersion[] = "Old version ";

  // The old folder starts as the home folder.
  TOldLogonController();

  // Whether Showing asks for the old folder first.
  bool AskForFolder = false;
  // Ends in "/".
  const std::string& OldFolder() const { return old_folder_; }
  void SetOldFolder(const std::string& folder);
  // The result: old folder + "users/" + user + "/".
  const std::string& UserFolder() const { return user_folder_; }

  std::string Version;
  std::string Product;

  // Asks for the old folder; nullopt when the person cancelled.
  std::function<std::optional<std::string>()> BrowseForFolder;
  std::function<void(const std::string& text)> ShowMessage;

  // The showing steps; False when the dialog must close at once as cancelled (folder not chosen, or no
  // users to offer).
  bool Showing();

  // The [Users] of the old folder's "SAB.Ini" that can name a folder inside "users/": names that are
  // empty or hold "/", "\" or ".." are left out.
  std::vector<std::string> ReadOldUsers() const;

  const std::vector<std::string>& Users() const { return users_; }
  void SetItemIndex(int index);
  int ItemIndex() const { return item_index_; }
  std::string UserId() const;

  void SetPassword(std::string password) { password_ = std::move(password); }
  const std::string& Password() const { return password_; }

  void Logon();
  void Cancel() { outcome_ = TModalOutcome::Cancel; }
  TModalOutcome Outcome() const { return outcome_; }

 private:
  void Message(const std::string& text) const;

  std::string old_folder_;
  std::string user_folder_;
  std::vector<std::string> users_;
  int item_index_ = -1;
  std::string password_;
  TModalOutcome outcome_ = TModalOutcome::Cancel;
};

}  // namespace tesser
