#pragma once
// The person at a terminal, for the command-line tools: an input box is a prompt on stderr answered on
// stdin (not echoed when masked and stdin is a terminal; end of input cancels), a message box is a line
// on stderr answered OK. Everything else gets the headless engine's cautious answer.
#include "engine/EngineUi.h"

namespace tesser {

class TTerminalEngineUi : public IEngineUi {
 public:
  TLogonAnswer PromptLogon(const TLogonPrompt& prompt) override;
  TModalResult MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) override;
  bool AskYesNo(std::string_view text, std::string_view title) override;
  TWorkBoxGuard ShowWorkBox(std::string_view caption, std::string_view text) override;
  std::optional<TNewKeyAnswer> PromptNewKey(const TNewKeyPrompt& prompt) override;
  void HideApplicationWindow() override;
  bool PromptText(std::string_view title, std::string_view prompt, bool masked, std::string& value) override;
};

}  // namespace tesser
