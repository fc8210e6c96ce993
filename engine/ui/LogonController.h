#pragma once
// What the logon dialog does, without the widgets: the user list and its selection, the password, the
// "Logon at System start up" setting in WS.INI, the inactivity time-out and the outcome.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "crypto/GetRand.h"

namespace tesser {

enum class TModalOutcome { Cancel, Ok };

class TLogonController {
 public:
  static constexpr std::chrono::milliseconds DefaultTimeout{60000};

  // timeout: the inactivity timer (it must outlive the controller), or nullptr for the desktop's dialog,
  // which waits without limit. The timer runs from creation.
  explicit TLogonController(IPulseTimer* timeout, std::chrono::milliseconds interval = DefaultTimeout);
  ~TLogonController();
  TLogonController(const TLogonController&) = delete;
  TLogonController& operator=(const TLogonController&) = delete;

  // Texts the engine sets before showing.
  std::string ValidUntil;
  std::string Version;
  std::string Product;

  // The time-out ran out: the outcome is Cancel and the dialog must close.
  std::function<void()> OnTimedOut;

  bool HasTimeout() const { return timer_ != nullptr; }
  std::chrono::milliseconds TimeoutInterval() const { return interval_; }

  // Replaces the list; the first entry is selected (none when empty).
  void SetUsers(std::vector<std::string> users);
  const std::vector<std::string>& Users() const { return users_; }
  // The entry equal to name, else the first; returns whether name was found.
  bool SelectUser(const std::string& name);
  // -1 selects none.
  void SetItemIndex(int index);
  int ItemIndex() const { return item_index_; }
  // The selected user, or "" when none is selected.
  std::string UserId() const;

  void SetPassword(std::string password);
  const std::string& Password() const { return password_; }
  void ClearPassword();

  // Read from WS.INI [StartUp] StartUp when the dialog shows (True when missing).
  bool AutoStartUp() const { return auto_start_up_; }
  // The check box was clicked: written to WS.INI at once, whatever the dialog's outcome.
  void SetAutoStartUp(bool checked);

  // The dialog is being shown: reads the setting, the outcome is Cancel until a button is pressed.
  void Showing();
  // Any other input that counts as activity.
  void UserActivity() { RestartTimeout(); }

  void Logon();
  void Cancel();
  TModalOutcome Outcome() const { return outcome_; }

 private:
  void RestartTimeout();
  void StopTimeout();

  IPulseTimer* timer_;
  std::chrono::milliseconds interval_;
  std::vector<std::string> users_;
  int item_index_ = -1;
  std::string password_;
  bool auto_start_up_ = true;
  TModalOutcome outcome_ = TModalOutcome::Cancel;
};

// The settings file and key that say whether the proxy logs on at start.
inline constexpr char kStartUpSection[] = "StartUp";
inline constexpr char kStartUpKey[] = "StartUp";

}  // namespace tesser
