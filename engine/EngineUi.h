#pragma once
// What the engine needs from a person: a password at logon, an answer to a message box, and the
// application window out of the way afterwards. The engine stays headless; each program implements
// this with its own widgets (the proxy marshals it to its main thread) and tests use a scripted fake.
#include <string>
#include <string_view>
#include <vector>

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

class IEngineUi {
 public:
  virtual ~IEngineUi() = default;
  // Shows the logon dialog modally.
  virtual TLogonAnswer PromptLogon(const TLogonPrompt& prompt) = 0;
  virtual TModalResult MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) = 0;
  virtual void HideApplicationWindow() = 0;
  // An input box with one line of text, starting from value and hidden as it is typed when masked:
  // True with the typed text in value on OK, False (value untouched) on Cancel. Without a person behind
  // it, every prompt is cancelled.
  virtual bool PromptText(std::string_view title, std::string_view prompt, bool masked, std::string& value);
};

// For engines without a person behind them: every logon prompt and input box is cancelled, every
// message box gets its most cautious answer (OK, Cancel or No) and nothing is shown.
IEngineUi& HeadlessEngineUi();

}  // namespace tesser
