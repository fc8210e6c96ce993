/*
 * Talks to the person at a terminal: prompts and messages go to stderr and answers are read from
 * stdin, which leaves stdout free for a tool's own output. Only text input and messages with a
 * lone OK button are dealt with here; the other questions pass to a temporary HeadlessEngineUi. A
 * scoped guard silences the echo while a masked answer is read.
 */
#include "manager/tools/TerminalEngineUi.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

namespace tesser {
namespace {

// Turns the terminal's echo off for its life, when stdin is a terminal.
class NoEcho {
 public:
  NoEcho() {
    // saved_ must hold the real settings before anything is changed, since the destructor writes
    // it back.
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH also drops input typed before the prompt. active_ stays false when the change
      // fails, so nothing is restored then.
      active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~NoEcho() {
    if (active_) {
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
      // The person's Enter was not echoed, so the cursor is still on the prompt's line.
      std::cerr << "\n";
    }
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// Lines longer than this are no answer a person typed.
constexpr std::size_t kMaxAnswer = 1024;

}  // namespace

TLogonAnswer TTerminalEngineUi::PromptLogon(const TLogonPrompt& prompt) {
  return HeadlessEngineUi().PromptLogon(prompt);
}

TModalResult TTerminalEngineUi::MessageBox(std::string_view text, std::string_view title,
                                           TMsgButtons buttons) {
  // The text is printed for each button set, even when the headless engine then picks the answer.
  std::cerr << (title.empty() ? "" : std::string(title) + ": ") << text << "\n";
  return buttons == TMsgButtons::OK ? TModalResult::OK : HeadlessEngineUi().MessageBox(text, title, buttons);
}

bool TTerminalEngineUi::AskYesNo(std::string_view text, std::string_view title) {
  return HeadlessEngineUi().AskYesNo(text, title);
}

TWorkBoxGuard TTerminalEngineUi::ShowWorkBox(std::string_view caption, std::string_view text) {
  return HeadlessEngineUi().ShowWorkBox(caption, text);
}

std::optional<TNewKeyAnswer> TTerminalEngineUi::PromptNewKey(const TNewKeyPrompt& prompt) {
  return HeadlessEngineUi().PromptNewKey(prompt);
}

void TTerminalEngineUi::HideApplicationWindow() {}

bool TTerminalEngineUi::PromptText(std::string_view title, std::string_view prompt, bool masked,
                                   std::string& value) {
  std::cerr << title << "\n" << prompt << " " << std::flush;
  std::string line;
  bool ok = false;
  {
    // The block ends the guard's life right after the read, so echo is back before either return.
    std::optional<NoEcho> quiet;
    if (masked) quiet.emplace();
    ok = static_cast<bool>(std::getline(std::cin, line));
  }
  // Measured before the '\r' is cut: 1024 characters pass, 1025 are refused. On false, value keeps
  // its old content; an empty line is a valid answer.
  if (!ok || line.size() > kMaxAnswer) {
    std::cerr << "\n";
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  value = line;
  return true;
}

}  // namespace tesser
