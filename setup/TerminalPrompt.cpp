/*
 * Talks to the controlling terminal itself rather than to standard input or output, so a password
 * can be asked while those are redirected. Ask holds an EchoOff just for the time it reads: the
 * constructor saves the terminal's settings and hooks the signals, and the destructor undoes both,
 * on return and on an exception alike. The saved settings sit in file-level variables where the
 * signal handler can reach them, so two EchoOff objects must not be alive at once.
 */
#include "setup/TerminalPrompt.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SecureWipe.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

// What a signal handler needs to give the terminal its echo back.
volatile sig_atomic_t g_echo_off = 0;
int g_tty = -1;
struct termios g_saved {};

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// After the settings are back, the signal gets its default action and is raised again, so the
// process still ends by that signal and its parent sees the true cause.
void RestoreAndRaise(int signal) {
  if (g_echo_off != 0) ::tcsetattr(g_tty, TCSANOW, &g_saved);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Echo is off while it lives.
class EchoOff {
 public:
  explicit EchoOff(int fd) {
    if (::tcgetattr(fd, &g_saved) != 0)
      throw ESetupError(std::string("Cannot read the terminal: ") + std::strerror(errno));
    g_tty = fd;
    struct sigaction action {};
    action.sa_handler = RestoreAndRaise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
      ::sigaction(kRestoringSignals[i], &action, &previous_[i]);
    struct termios quiet = g_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    // Line mode leaves erasing to the terminal driver: a typed backspace is worked out before Ask
    // reads the line.
    quiet.c_lflag |= ICANON;
    // Set once g_saved and g_tty are filled but before echo changes, so a signal on either side of
    // the next call finds settings it can put back.
    g_echo_off = 1;
    // TCSAFLUSH also drops input typed before this point.
    if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
      // A constructor that throws gets no destructor call, so the handlers are put back here.
      Restore();
      throw ESetupError(std::string("Cannot turn the terminal's echo off: ") + std::strerror(errno));
    }
  }
  ~EchoOff() { Restore(); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  void Restore() {
    if (g_echo_off != 0) ::tcsetattr(g_tty, TCSANOW, &g_saved);
    g_echo_off = 0;
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
      ::sigaction(kRestoringSignals[i], &previous_[i], nullptr);
  }

  struct sigaction previous_[std::size(kRestoringSignals)]{};
};

}  // namespace

TTerminalPrompt::TTerminalPrompt() {
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0 || !::isatty(fd_)) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (fd_ >= 0) ::close(fd_);
    throw ESetupError("--ask-password needs a terminal to ask on, and this program has none");
  }
}

TTerminalPrompt::~TTerminalPrompt() { ::close(fd_); }

void TTerminalPrompt::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ESetupError(std::string("Cannot write to the terminal: ") + std::strerror(errno));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TTerminalPrompt::Tell(std::string_view line) {
  Write(line);
  Write("\n");
}

std::string TTerminalPrompt::Ask(std::string_view prompt) {
  std::string line;
  line.reserve(kPasswordCap + 1);  // no reallocation leaves a copy of the password behind
  bool too_long = false;
  bool ended = false;
  {
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed.
    EchoOff quiet(fd_);
    Write(prompt);
    for (;;) {
      char c = 0;
      const ssize_t n = ::read(fd_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (c == '\n') {
        ended = true;
        break;
      }
      // The rest of an over-long line is read and dropped, so that it is not taken for the next answer.
      if (line.size() < kPasswordCap)
        line += c;
      else
        too_long = true;
      c = 0;
    }
  }
  Write("\n");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Enter alone is an answer and returns an empty password; the end of input with nothing typed is
  // an error. Input that ends after "abc" without Enter still returns "abc".
  if (!ended && line.empty() && !too_long) {
    throw ESetupError("No password was typed");
  }
  if (too_long) {
    WipeString(line);
    throw ESetupError("The password is longer than " + std::to_string(kPasswordCap) + " characters");
  }
  return line;
}

}  // namespace tesser
