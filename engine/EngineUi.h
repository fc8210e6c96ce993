#pragma once
// What the engine needs from a person: a password at logon, an answer to a message box or a Yes/No
// question, the description of a new key, a please-wait window during long work, and the application
// window out of the way afterwards. The engine stays headless; each program implements this with its own
// widgets (the proxy marshals it to its main thread) and tests use a scripted fake.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

namespace tesser {

enum class TMsgButtons { OK, OKCancel, YesNo, YesNoCancel };
enum class TModalResult { OK, Cancel, Yes, No };

// What the logon dialog shows.
struct TLogonPrompt {
  std::vector<std::string> Users;  // the Userid list
  std::size_t Selected = 0;        // index into Users
  std::string ValidUntil;
  std::string Version;
  std::string Product;
};

// What the person answered: OK with the chosen user and the typed password, or cancel.
struct TLogonAnswer {
  bool Ok = false;
  std::string User;
  std::string Password;
};

// What the new-key dialog offers.
struct TNewKeyPrompt {
  std::vector<std::string> Owners;     // known owners for "Key Belongs to:"
  std::vector<std::string> Addresses;  // known addresses to add to the key's list
  std::vector<std::string> Policies;   // the first one is selected
};

// The new key as the person described it.
struct TNewKeyAnswer {
  std::string Owner;
  int EntityIndex = 0;  // 0 Person, 1 Work Group, 2 Organisation, 3 Secure Channel
  std::string Policy;
  TDateTime Expires = 0;             // the chosen date
  int KeyTypeIndex = 0;              // 0 Strong, 1 Extreme, 2 DSA, 3 PGP, 4 S/MIME
  std::vector<std::string> Aliases;  // the lines typed, empty ones included
};

// A please-wait window that is showing; freeing it hides it.
class IWorkBox {
 public:
  virtual ~IWorkBox() = default;
};
using TWorkBoxGuard = std::unique_ptr<IWorkBox>;

class IEngineUi {
 public:
  virtual ~IEngineUi() = default;
  // Shows the logon dialog modally.
  virtual TLogonAnswer PromptLogon(const TLogonPrompt& prompt) = 0;
  // An empty title shows the program's own, as a plain message does.
  virtual TModalResult MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) = 0;
  // An information box with Yes and No; True for Yes.
  virtual bool AskYesNo(std::string_view text, std::string_view title) = 0;
  // Shows the please-wait window with its caption and text and lets it paint before the work starts.
  virtual TWorkBoxGuard ShowWorkBox(std::string_view caption, std::string_view text) = 0;
  // Shows the new-key dialog modally; nothing when cancelled.
  virtual std::optional<TNewKeyAnswer> PromptNewKey(const TNewKeyPrompt& prompt) = 0;
  virtual void HideApplicationWindow() = 0;
};

// For engines without a person behind them: every logon prompt and new-key dialog is cancelled, every
// message box and question gets its most cautious answer (OK, Cancel or No) and nothing is shown.
IEngineUi& HeadlessEngineUi();

}  // namespace tesser
