/*
 * Carries a user's record between the engine and the values the window shows. Selecting a user
 * reads the record into held_, and SetUser copies its editable fields to the panel members. Edits
 * of folders and address change those copies and mark the page changed, and Update moves them back
 * into held_ and stores it. A chosen level goes into held_ directly, and a chosen policy is stored
 * at once. An added user exists in held_ alone until Update.
 */
#include "manager/UserPageController.h"

#include <algorithm>

#include "manager/GatingModel.h"
#include "platform/IniFile.h"

namespace tesser {
namespace {

// The folder of a chosen data file, with its trailing separator.
std::string FolderOfFile(const std::string& file) {
  // The cut comes after the last '/': "/data/ann/x.dat" gives "/data/ann/", and a name without a
  // '/' gives an empty folder.
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace

TUserPageController::TUserPageController(TTesserMGR& engine, TSessionRecord& session,
                                         IUserPageDialogs& dialogs, bool standard_view)
    : engine_(engine), session_(session), dialogs_(dialogs), standard_view_(standard_view) {}

bool TUserPageController::Open() { return engine_.OpenSession(session_); }

// The list's entry, not the held user: after AddUser the two differ until an entry is selected
// again. An empty result means that nothing is selected.
std::string TUserPageController::SelectedName() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(users_.size())) return "";
  return users_[static_cast<std::size_t>(selected_)];
}

void TUserPageController::Message(std::string_view text) {
  engine_.Ui().MessageBox(text, "TesserMail Manager", TMsgButtons::OK);
}

void TUserPageController::ShowEngineError() { Message(engine_.LastError); }

bool TUserPageController::ShowPage() {
  if (!Open()) return false;
  users_.clear();
  // Stays -1 when the list is empty or the selection below fails, so SelectedName then gives no
  // name.
  selected_ = -1;
  if (ListsAllUsers(Level(), standard_view_)) {
    users_ = engine_.GetUsers();
  } else {
    users_.push_back(engine_.User);
  }
  if (!users_.empty()) SelectUser(0);
  return true;
}

// A bad index or a cancelled logon leaves the held user and its unsaved edits as they are; a
// successful selection replaces both.
void TUserPageController::SelectUser(int index) {
  if (index < 0 || index >= static_cast<int>(users_.size())) return;
  if (!Open()) return;
  selected_ = index;
  held_ = engine_.ReadUser(users_[static_cast<std::size_t>(index)]);
  SetUser();
  user_settings_enabled_ = true;
  change_policy_enabled_ = EditsPolicies(Level());
  policy_chooser_shown_ = false;
  // The panel now equals the record just read, so Update has nothing to store until the next edit.
  changed_ = false;
}

void TUserPageController::SetUser() {
  personal_folder_ = held_.PersonalFolder;
  shared_folder_ = held_.SharedFolder;
  policy_text_ = held_.PolicyName;
  default_email_ = held_.DefaultEmail;
}

bool TUserPageController::ChangeLevelEnabled() const { return EditsLevels(Level()); }

void TUserPageController::ChangeLevel() {
  // Only a full administrator hands out levels; anyone else could give himself 255 here.
  if (!EditsLevels(Level())) return;
  const std::optional<std::int32_t> level = dialogs_.AskLevel(held_.Level);
  if (!level) return;
  // Keeps the level within one byte: 0x1FF would become 0xFF.
  held_.Level = *level & 0xFF;
  changed_ = true;
}

// The person picks a file, but its folder is what counts. Cancel leaves both the panel and the
// changed mark alone.
void TUserPageController::ChoosePersonalFolder() {
  const std::optional<std::string> file = dialogs_.ChooseDataFile(personal_folder_);
  if (!file) return;
  personal_folder_ = FolderOfFile(*file);
  changed_ = true;
}

void TUserPageController::ChooseSharedFolder() {
  const std::optional<std::string> file = dialogs_.ChooseDataFile(shared_folder_);
  if (!file) return;
  shared_folder_ = FolderOfFile(*file);
  changed_ = true;
}

void TUserPageController::ClearPersonalFolder() {
  personal_folder_.clear();
  changed_ = true;
}

void TUserPageController::ClearSharedFolder() {
  shared_folder_.clear();
  changed_ = true;
}

void TUserPageController::ClearPolicy() {
  // Only the panel: "&Update" does not read it.
  policy_text_.clear();
  changed_ = true;
}

void TUserPageController::SetDefaultEmail(std::string email) {
  default_email_ = std::move(email);
  changed_ = true;
}

void TUserPageController::OpenPolicyChooser() {
  if (!EditsPolicies(Level()) || !Open()) return;
  policy_choices_ = engine_.GetPolicies();
  const auto found = std::find(policy_choices_.begin(), policy_choices_.end(), policy_text_);
  // The shown policy is preselected by exact name: "Strict" in {"Default", "Strict"} gives 1, and
  // a name not in the list gives -1.
  policy_choice_ = found == policy_choices_.end() ? -1 : static_cast<int>(found - policy_choices_.begin());
  policy_chooser_shown_ = true;
}

void TUserPageController::LeavePolicyChooser(int choice) {
  if (!policy_chooser_shown_) return;
  if (choice < 0 || choice >= static_cast<int>(policy_choices_.size()) || !EditsPolicies(Level())) return;
  const std::string& policy = policy_choices_[static_cast<std::size_t>(choice)];
  // An empty name is treated like no choice: the chooser stays shown and nothing is stored.
  if (policy.empty()) return;
  policy_choice_ = choice;
  policy_text_ = policy;
  held_.PolicyName = policy;
  policy_chooser_shown_ = false;
  // Stored at once: the policy is not part of "&Update". A user not yet stored gets it with "&Update".
  if (held_.Present) {
    // The stored record is read afresh and just its policy replaced. Writing held_ here would also
    // store a level or other values not yet confirmed with Update.
    TUserRec stored = engine_.ReadUser(held_.Name);
    stored.PolicyName = policy;
    if (!engine_.WriteUser(stored)) ShowEngineError();
  }
}

// Refills the panel from held_ without asking the engine again.
void TUserPageController::Cancel() {
  changed_ = false;
  SetUser();
}

// changed_ is cleared at the very end, so a cancelled password box or a refused write leaves
// Update enabled for another try.
void TUserPageController::Update() {
  if (!changed_) return;
  held_.PersonalFolder = personal_folder_;
  held_.SharedFolder = shared_folder_;
  held_.DefaultEmail = default_email_;
  // Below 255 the stored level stays whatever the page holds.
  if (!EditsLevels(Level()) && held_.Present) held_.Level = engine_.ReadUser(held_.Name).Level;
  if (!held_.Present) {
    const std::optional<std::string> password = dialogs_.AskNewPassword("New Password for " + held_.Name);
    if (!password) return;
    // The user's settings first, so that a refused name leaves no verifier behind.
    if (!engine_.WriteUser(held_) || !engine_.AddUser(held_, *password)) {
      ShowEngineError();
      return;
    }
    // From now on Update takes the plain write and asks for no password.
    held_.Present = true;
  } else if (!engine_.WriteUser(held_)) {
    ShowEngineError();
    return;
  }
  changed_ = false;
}

void TUserPageController::AddUser() {
  if (!Open()) return;
  // The default entry supplies the two folders of the new user; its level and policy are not taken
  // over.
  const TUserRec defaults = engine_.ReadUser(TTesserMGR::kDefaultUserEntry);
  if (!EditsLevels(Level())) return;
  std::string name;
  if (!engine_.Ui().PromptText("Add New User", "Enter the name of the User", false, name) || name.empty())
    return;
  // held_ is touched after the prompt, so a cancelled or empty name leaves the user shown before
  // in place.
  held_.Name = name;
  // A new user starts with no level bit set; ChangeLevel can raise the level before Update stores
  // the record.
  held_.Level = 0;
  held_.Present = false;
  held_.UsersFile = engine_.UsersFile;
  held_.PersonalFolder = defaults.PersonalFolder;
  held_.SharedFolder = defaults.SharedFolder;
  // The policy and the address stay those shown before.
  held_.PolicyName = policy_text_;
  held_.DefaultEmail = default_email_;
  SetUser();
  user_settings_enabled_ = true;
  changed_ = true;
}

void TUserPageController::DeleteUser() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  // Both names are refused ahead of the level check, so a user without the right to delete gets
  // this message too.
  if (name == TTesserMGR::kDefaultUserEntry || name == kAdministrator) {
    Message(kCannotDelete);
    return;
  }
  if (!EditsLevels(Level())) return;
  if (engine_.Ui().MessageBox("Delete the User" + name, "TesserMail Manager", TMsgButtons::OKCancel) !=
      TModalResult::OK)
    return;
  if (!engine_.DeleteUser(name)) {
    ShowEngineError();
    return;
  }
  // Lists the users again and selects the first entry, which replaces the deleted user's record in
  // held_.
  ShowPage();
}

void TUserPageController::ChangePassword() {
  const std::string name = SelectedName();
  // Refused before the session is opened, so this answer needs no logon.
  if (name == TTesserMGR::kDefaultUserEntry) {
    Message(kCannotChangeDefaultPassword);
    return;
  }
  if (name.empty() || !Open()) return;
  const std::optional<TPasswordChange> change = dialogs_.AskPasswordChange(name);
  if (!change) return;
  // A wrong old password changes nothing, without a message.
  engine_.ChangeUserPassword(name, change->OldPassword, change->NewPassword);
}

void TUserPageController::EditUserSettings() {
  const std::string name = SelectedName();
  if (name == TTesserMGR::kDefaultUserEntry) {
    Message(kCannotChangeDefaultSettings);
    return;
  }
  if (name.empty() || !Open()) return;
  TUserSettingsEdit values;
  // The options are loaded for the named user; the three keys below come from the engine's
  // settings file, under sections that carry no user name.
  values.Options = engine_.LoadUserOptions(name);
  const IniFile settings(engine_.SettingsFile);
  // A missing key reads as the default given here: no sharing, start at logon, timeout 0.
  values.PassShare = settings.ReadBool("WORKSTATION", "SHARE", false);
  values.StartLogon = settings.ReadBool("STARTUP", "STARTUP", true);
  values.AutoLogoff = settings.ReadInteger("DESKTOP", "TIMEOUT", 0);
  if (!dialogs_.EditUserSettings(values)) return;
  // The options are saved first, so if that raises, the three keys are not written. The exception
  // ends here as a message.
  try {
    engine_.SaveUserOptions(name, values.Options);
    IniFile out(engine_.SettingsFile);
    out.WriteBool("WORKSTATION", "SHARE", values.PassShare);
    out.WriteBool("STARTUP", "STARTUP", values.StartLogon);
    out.WriteInteger("DESKTOP", "TIMEOUT", values.AutoLogoff);
  } catch (const std::exception& e) {
    Message(e.what());
  }
}

}  // namespace tesser
