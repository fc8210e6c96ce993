#pragma once
// The person in front of a headless proxy: the logon at start may be answered on the terminal the program
// runs in, with echo off, up to three times; what the engine says meanwhile (a wrong password) is written
// on the terminal. Once the start is over (EndStartupLogon), every prompt, like every prompt without a
// terminal, gets the headless answer (cancelled), so a router is refused as for a cancelled logon.
#include <functional>
#include <optional>
#include <string>

#include "engine/EngineUi.h"

namespace tesser {

class TerminalLogonUi : public IEngineUi {
 public:
  // Reads one password after the prompt; nothing when there is no terminal or the reading failed.
  using TPasswordReader = std::function<std::optional<std::string>(const std::string& prompt)>;

  // Writes one line for the person.
  using TLineWriter = std::function<void(const std::string& line)>;

  static constexpr int kMaxAttempts = 3;

  // Without a reader, the process's controlling terminal is asked (when standard input is one); without a
  // writer, lines go to standard error.
  explicit TerminalLogonUi(TPasswordReader reader = {}, TLineWriter writer = {});

  TLogonAnswer PromptLogon(const TLogonPrompt& prompt) override;
  TModalResult MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) override;
  bool AskYesNo(std::string_view text, std::string_view title) override;
  TWorkBoxGuard ShowWorkBox(std::string_view caption, std::string_view text) override;
  std::optional<TNewKeyAnswer> PromptNewKey(const TNewKeyPrompt& prompt) override;
  void HideApplicationWindow() override;
  bool PromptText(std::string_view title, std::string_view prompt, bool masked, std::string& value) override;

  // The logon at start is over: no prompt reaches the terminal any more.
  void EndStartupLogon() { ended_ = true; }
  bool Asked() const { return attempts_ > 0; }

 private:
  TPasswordReader reader_;
  TLineWriter writer_;
  int attempts_ = 0;
  bool ended_ = false;
};

// Reads a line from the controlling terminal with echo off; nothing when standard input is no terminal.
std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt);

}  // namespace tesser
