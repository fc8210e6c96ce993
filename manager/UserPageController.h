#pragma once
// What the manager's users page does, without the widgets: the user list, the one user held for editing
// (level, folders, policy, address), adding and deleting users, password changes and the per-user
// settings with their three WS.INI keys. Every read and write of users goes through the engine; the page's
// own dialogs are asked through IUserPageDialogs, messages through the engine's person. Each handler first
// opens the session and does nothing when the logon is cancelled. Handlers never raise: a refusal of the
// engine shows its LastError and stores nothing further.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"
#include "engine/UsersFile.h"

namespace tesser {

// The user-settings dialog's values: the user's options and the three WS.INI keys.
struct TUserSettingsEdit {
  TUserOptions Options;
  bool PassShare = false;  // [WORKSTATION] SHARE
  bool StartLogon = true;  // [STARTUP] STARTUP
  int AutoLogoff = 0;      // [DESKTOP] TIMEOUT, minutes
};

struct TPasswordChange {
  std::string OldPassword;
  std::string NewPassword;
};

class IUserPageDialogs {
 public:
  virtual ~IUserPageDialogs() = default;
  // The access-level dialog filled from level: the checked level, or nothing on Cancel.
  virtual std::optional<std::int32_t> AskLevel(std::int32_t level) = 0;
  // The new-user password dialog with its caption: the password, or nothing on Cancel.
  virtual std::optional<std::string> AskNewPassword(const std::string& caption) = 0;
  // The password-change dialog for the user: both passwords as the dialog passes them, or nothing.
  virtual std::optional<TPasswordChange> AskPasswordChange(const std::string& user) = 0;
  // The user-settings dialog, edited in place: true on "&Update".
  virtual bool EditUserSettings(TUserSettingsEdit& values) = 0;
  // The data-file dialog opened in the folder: the chosen file, or nothing on Cancel.
  virtual std::optional<std::string> ChooseDataFile(const std::string& folder) = 0;
};

class TUserPageController {
 public:
  static constexpr char kCannotDelete[] = "You can not delete the Adminstrator or Default users.";
  static constexpr char kCannotChangeDefaultPassword[] =
      "You can not change the Password for the Default user";
  static constexpr char kCannotChangeDefaultSettings[] =
      "You can not change the User Settings for the Default user";

  // The engine, the window's session record and the dialogs outlive the controller.
  TUserPageController(TTesserMGR& engine, TSessionRecord& session, IUserPageDialogs& dialogs,
                      bool standard_view);

  // Shows the page: the list (every user only for an administrator in the full view), its first entry
  // selected. False when the logon was cancelled.
  bool ShowPage();
  // The window's view changed: the next showing lists by it.
  void SetStandardView(bool standard_view) { standard_view_ = standard_view; }
  // Reads the entry at index into the held record; -1 or outside the list selects nothing.
  void SelectUser(int index);

  // Edits that mark the page changed. The level is changed only by a user at level 255.
  void ChangeLevel();
  void ChoosePersonalFolder();
  void ChooseSharedFolder();
  void ClearPersonalFolder();
  void ClearSharedFolder();
  void ClearPolicy();
  void SetDefaultEmail(std::string email);

  // The policy chooser: opened only with level bit 0x40; leaving it with an entry stores the policy at
  // once. choice -1 leaves the chooser shown and stores nothing.
  void OpenPolicyChooser();
  void LeavePolicyChooser(int choice);

  void Cancel();
  // Stores the held record; a new user is asked for a password first (Cancel stores nothing).
  void Update();
  void AddUser();
  void DeleteUser();
  void ChangePassword();
  void EditUserSettings();

  // What the page shows.
  const std::vector<std::string>& Users() const { return users_; }
  int Selected() const { return selected_; }
  const TUserRec& Held() const { return held_; }
  std::string LevelText() const { return "Level " + std::to_string(held_.Level); }
  const std::string& PersonalFolder() const { return personal_folder_; }
  const std::string& SharedFolder() const { return shared_folder_; }
  const std::string& PolicyText() const { return policy_text_; }
  const std::string& DefaultEmail() const { return default_email_; }
  bool UpdateEnabled() const { return changed_; }
  bool UserSettingsEnabled() const { return user_settings_enabled_; }
  bool ChangePolicyEnabled() const { return change_policy_enabled_; }
  // The level panel and its button act only for a user at level 255.
  bool ChangeLevelEnabled() const;
  bool PolicyChooserShown() const { return policy_chooser_shown_; }
  const std::vector<std::string>& PolicyChoices() const { return policy_choices_; }
  int PolicyChoice() const { return policy_choice_; }

 private:
  bool Open();
  std::uint8_t Level() const { return static_cast<std::uint8_t>(engine_.UserLevel & 0xFF); }
  std::string SelectedName() const;
  void SetUser();
  void Message(std::string_view text);
  void ShowEngineError();

  TTesserMGR& engine_;
  TSessionRecord& session_;
  IUserPageDialogs& dialogs_;
  bool standard_view_;

  std::vector<std::string> users_;
  int selected_ = -1;
  TUserRec held_;
  std::string personal_folder_;
  std::string shared_folder_;
  std::string policy_text_;
  std::string default_email_;
  bool changed_ = false;
  bool user_settings_enabled_ = false;
  bool change_policy_enabled_ = false;
  bool policy_chooser_shown_ = false;
  std::vector<std::string> policy_choices_;
  int policy_choice_ = -1;
};

}  // namespace tesser
