#pragma once
// Asking the person at the installation for passwords. The unattended program asks on its terminal
// (TerminalPrompt.h); tests script the answers.
#include <cstddef>
#include <string>
#include <string_view>

namespace tesser {

// A password is kept as the session record keeps it: at most this many characters.
inline constexpr std::size_t kPasswordCap = 80;
// How often a new password is asked for before differing entries end the installation.
inline constexpr int kPasswordRounds = 3;

class IPasswordPrompt {
 public:
  virtual ~IPasswordPrompt() = default;
  // The line typed after the prompt, without its line end and without echo. Raises ESetupError when
  // nothing can be read or the line is longer than kPasswordCap.
  virtual std::string Ask(std::string_view prompt) = 0;
  // Shows a line to the person.
  virtual void Tell(std::string_view line) = 0;
};

// A new password, typed twice; asked again while the two differ, at most kPasswordRounds times. Raises
// ESetupError when they never agree. An empty password is allowed: it is the empty-password placeholder.
std::string AskNewPassword(IPasswordPrompt& prompt);

}  // namespace tesser
