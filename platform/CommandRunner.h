#pragma once
// Starts other programs. An argv is always run as it is (never through a shell), detached from us:
// we do not wait for it and it outlives us. "Open" hands a file to the desktop's opener.
#include <string>
#include <vector>

namespace tesser {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // Starts argv[0] (searched in PATH when it holds no "/") with the arguments; returns 0 when the
  // program was started, else an errno value (ENOENT when the program is not found).
  virtual int Start(const std::vector<std::string>& argv) = 0;

  // Opens a file or URL with the user's preferred program ("xdg-open"); result as Start.
  int Open(const std::string& target) { return Start({"xdg-open", target}); }
};

// The runner that really starts processes.
class PosixCommandRunner : public CommandRunner {
 public:
  int Start(const std::vector<std::string>& argv) override;
};

// The process-wide runner: the POSIX one unless a test or a program set another (nullptr restores it).
CommandRunner& DefaultCommandRunner();
void SetDefaultCommandRunner(CommandRunner* runner);

// True when a graphical session is there to show windows in (DISPLAY or WAYLAND_DISPLAY set, not empty).
bool HasDisplay();

}  // namespace tesser
