/*
 * Answers the engine's logon prompt from the terminal and hands the other prompts to the headless
 * answers. PromptLogon counts the tries and gets the password from a replaceable reader, by
 * default ReadPasswordFromTerminal, which turns echo off while it collects bytes. The try count
 * and the ended flag also decide whether MessageBox repeats its text on the terminal: only after a
 * first try and before the end. Once the ended flag is set, nothing here clears it.
 */
#include "proxy/server/TerminalLogonUi.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/SecureWipe.h"

namespace tesser {

// An empty function counts as false and is replaced by the terminal default, so both members can
// be called without a check.
TerminalLogonUi::TerminalLogonUi(TPasswordReader reader, TLineWriter writer)
    : reader_(reader ? std::move(reader) : TPasswordReader(ReadPasswordFromTerminal)),
      writer_(writer ? std::move(writer) : TLineWriter([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
      })) {}

TLogonAnswer TerminalLogonUi::PromptLogon(const TLogonPrompt& prompt) {
  if (ended_ || prompt.Users.empty()) return {};
  // The count stays at three, so every later call gets the same notice and an empty answer.
  if (attempts_ >= kMaxAttempts) {
    writer_("tesser: " + std::to_string(kMaxAttempts) + " wrong passwords; no more tries");
    return {};
  }
  ++attempts_;
  // A selection past the end falls on the last user: 7 among 3 users gives index 2. The empty list
  // was turned away above, so the subtraction cannot wrap.
  const std::string user = prompt.Users[std::min(prompt.Selected, prompt.Users.size() - 1)];
  std::optional<std::string> password = reader_("TesserMail password for " + user + ": ");
  if (!password) {
    // No terminal, or the prompt was cancelled: no further try.
    ended_ = true;
    return {};
  }
  TLogonAnswer answer{true, user, std::move(*password)};
  // A moved-from string may still hold a short password in its own buffer, so it is wiped as well.
  WipeString(*password);
  return answer;
}

TModalResult TerminalLogonUi::MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) {
  // What the engine says while the person at the terminal logs on (a wrong password) is said there.
  if (!ended_ && attempts_ > 0) writer_("tesser: " + std::string(text));
  return HeadlessEngineUi().MessageBox(text, title, buttons);
}

bool TerminalLogonUi::AskYesNo(std::string_view text, std::string_view title) {
  return HeadlessEngineUi().AskYesNo(text, title);
}

TWorkBoxGuard TerminalLogonUi::ShowWorkBox(std::string_view caption, std::string_view text) {
  return HeadlessEngineUi().ShowWorkBox(caption, text);
}

std::optional<TNewKeyAnswer> TerminalLogonUi::PromptNewKey(const TNewKeyPrompt& prompt) {
  return HeadlessEngineUi().PromptNewKey(prompt);
}

void TerminalLogonUi::HideApplicationWindow() {}

bool TerminalLogonUi::PromptText(std::string_view title, std::string_view prompt, bool masked, std::string& value) {
  return HeadlessEngineUi().PromptText(title, prompt, masked, value);
}

std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt) {
  if (!::isatty(STDIN_FILENO)) return std::nullopt;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  // Only echo is cleared; the terminal still edits the line and hands it over at Enter.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Echo goes off before the prompt shows, and nothing typed after it is thrown away.
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  std::string line;
  bool ended = false;
  for (;;) {
    // SIGINT and SIGTERM are held for the program's loop: one that comes now cancels the prompt.
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    if (sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM)) break;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    // Nothing typed within 200 ms, or an interrupted wait, leads back to the signal check.
    if (::poll(&ready, 1, 200) <= 0) continue;
    char c = 0;
    // End of input or a read error counts as cancelled, and what was typed so far is wiped below.
    if (::read(STDIN_FILENO, &c, 1) != 1) break;
    if (c == '\n' || c == '\r') {
      ended = true;
      break;
    }
    // Bytes past 255 are read and dropped, so they do not stay behind as input for the next
    // reader.
    if (line.size() < 255) line.push_back(c);
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // The person's Enter was not echoed, so the line break is written here.
  std::fputs("\n", stderr);
  if (!ended) {
    WipeString(line);
    return std::nullopt;
  }
  return line;
}

}  // namespace tesser
