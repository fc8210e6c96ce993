/*
 * Holds the logon dialog's state and decides its outcome. A given timer starts at creation and
 * again on showing, selection, password changes and reported activity; when it fires, it cancels
 * and then tells the dialog through OnTimedOut. Logon and Cancel stop it.
 */
#include "engine/ui/LogonController.h"

#include <algorithm>
#include <utility>

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

namespace tesser {

namespace {

// Overwrites before releasing, so the typed password does not linger in freed memory.
void Wipe(std::string& text) {
  // Must precede clear(), after which the range would be empty and nothing overwritten.
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

}  // namespace

TLogonController::TLogonController(IPulseTimer* timeout, std::chrono::milliseconds interval)
    : timer_(timeout), interval_(interval) {
  RestartTimeout();
}

TLogonController::~TLogonController() {
  // The timer outlives the controller and its callback holds this.
  StopTimeout();
  Wipe(password_);
}

void TLogonController::SetUsers(std::vector<std::string> users) {
  users_ = std::move(users);
  // Set directly, since SetItemIndex would restart the time-out.
  item_index_ = users_.empty() ? -1 : 0;
}

bool TLogonController::SelectUser(const std::string& name) {
  const auto found = std::find(users_.begin(), users_.end(), name);
  if (found == users_.end()) {
    SetItemIndex(users_.empty() ? -1 : 0);
    return false;
  }
  SetItemIndex(static_cast<int>(found - users_.begin()));
  return true;
}

void TLogonController::SetItemIndex(int index) {
  // With three users, 3 or -5 becomes -1; UserId relies on this when it indexes.
  item_index_ = index >= 0 && index < static_cast<int>(users_.size()) ? index : -1;
  RestartTimeout();
}

std::string TLogonController::UserId() const {
  return item_index_ < 0 ? std::string() : users_[static_cast<std::size_t>(item_index_)];
}

void TLogonController::SetPassword(std::string password) {
  // The move assignment may release the old buffer with its characters still in it.
  Wipe(password_);
  password_ = std::move(password);
  RestartTimeout();
}

void TLogonController::ClearPassword() { Wipe(password_); }

void TLogonController::SetAutoStartUp(bool checked) {
  auto_start_up_ = checked;
  IniFile(SettingsFilePath()).WriteBool(kStartUpSection, kStartUpKey, checked);
}

void TLogonController::Showing() {
  outcome_ = TModalOutcome::Cancel;
  RestartTimeout();
  // If reading throws, the setting is already at its default.
  auto_start_up_ = true;
  auto_start_up_ = IniFile(SettingsFilePath()).ReadBool(kStartUpSection, kStartUpKey, true);
}

void TLogonController::Logon() {
  StopTimeout();
  outcome_ = TModalOutcome::Ok;
}

void TLogonController::Cancel() {
  StopTimeout();
  outcome_ = TModalOutcome::Cancel;
}

void TLogonController::RestartTimeout() {
  if (timer_ == nullptr) return;
  timer_->Start(interval_, [this] {
    // Sets the outcome before the handler closes the dialog.
    Cancel();
    if (OnTimedOut) OnTimedOut();
  });
}

void TLogonController::StopTimeout() {
  if (timer_ != nullptr) timer_->Stop();
}

}  // namespace tesser
