#pragma once
// Passwords asked on the controlling terminal with echo off, as passwd does. The terminal's settings come
// back when a password has been read, and also when the program is interrupted meanwhile.
#include <string>
#include <string_view>

#include "setup/PasswordPrompt.h"

namespace tesser {

class TTerminalPrompt final : public IPasswordPrompt {
 public:
  // Raises ESetupError when the process has no terminal.
  TTerminalPrompt();
  ~TTerminalPrompt() override;
  TTerminalPrompt(const TTerminalPrompt&) = delete;
  TTerminalPrompt& operator=(const TTerminalPrompt&) = delete;

  std::string Ask(std::string_view prompt) override;
  void Tell(std::string_view line) override;

 private:
  void Write(std::string_view text);

  int fd_ = -1;
};

}  // namespace tesser
