#pragma once
// The person in front of a router's engine: every prompt runs on the main thread, in the main thread's
// own IEngineUi, while the router waits. No window is ever opened from a router thread. When the main
// thread no longer takes work, every prompt gets the headless answer (cancel, No, OK).
#include "engine/EngineUi.h"
#include "proxy/server/MainThread.h"

namespace tesser {

class MainThreadEngineUi : public IEngineUi {
 public:
  MainThreadEngineUi(IMainThread& main_thread, IEngineUi& target) : main_(main_thread), target_(target) {}

  TLogonAnswer PromptLogon(const TLogonPrompt& prompt) override;
  TModalResult MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) override;
  bool AskYesNo(std::string_view text, std::string_view title) override;
  TWorkBoxGuard ShowWorkBox(std::string_view caption, std::string_view text) override;
  std::optional<TNewKeyAnswer> PromptNewKey(const TNewKeyPrompt& prompt) override;
  void HideApplicationWindow() override;
  bool PromptText(std::string_view title, std::string_view prompt, bool masked, std::string& value) override;

 private:
  IMainThread& main_;
  IEngineUi& target_;
};

}  // namespace tesser
