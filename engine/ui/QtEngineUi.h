#pragma once
// IEngineUi with Qt widgets: the logon dialog, message boxes, and the new-key and please-wait services
// the engine's manager side asks for. Main thread only; making one installs the Qt message pump.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineUi.h"
#include "engine/ui/LogonScreen.h"
#include "engine/ui/NewPrivateKeyModel.h"
#include "engine/ui/WorkBox.h"

namespace tesser {

class TQtEngineUi final : public IEngineUi {
 public:
  explicit TQtEngineUi(TLogonVariant variant = TLogonVariant::Engine,
                       std::chrono::milliseconds logon_timeout = TLogonController::DefaultTimeout);
  ~TQtEngineUi() override;

  // Shows the logon dialog; a retry after a wrong password shows the same dialog again, with what was
  // typed still in it.
  TLogonAnswer PromptLogon(const TLogonPrompt& prompt) override;
  TModalResult MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) override;
  // The logon is over: the typed password leaves the dialog. (A Qt program has no application window of
  // its own to hide.)
  void HideApplicationWindow() override;

  // An information box with Yes and No.
  bool AskYesNo(std::string_view text, std::string_view title) override;
  // The new-key dialog with its lists; the answers when confirmed.
  std::optional<TNewKeyAnswer> PromptNewKey(const TNewKeyPrompt& prompt) override;
  // The please-wait window; it goes when the returned guard is freed.
  TWorkBoxGuard ShowWorkBox(std::string_view caption, std::string_view text) override;

  // The logon dialog, once the first prompt made it.
  TLogonScreen* LogonScreen() const { return logon_.get(); }

 private:
  TLogonVariant variant_;
  std::chrono::milliseconds logon_timeout_;
  std::unique_ptr<TLogonScreen> logon_;
};

// Makes ProcessMessages() (platform/MessagePump.h) run Qt's pending events on the calling thread.
void InstallQtMessagePump();

}  // namespace tesser
