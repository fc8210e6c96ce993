#pragma once
// Starts other programs. An argv is always run as it is (never through a shell), detached from us:
// we do not wait for it and it outlives us. "Open" hands a file to the desktop's opener. A waited start
// is the one exception: it runs a short tool to its end, within a time limit.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tesser {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // Starts argv[0] (searched in PATH when it holds no "/") with the arguments; returns 0 when the
  // program was started, else an errno value (ENOENT when the program is not found).
  virtual int Start(const std::vector<std::string>& argv) = 0;

  // As Start, with input written to the program's standard input through a pipe that is closed after it
  // (so a secret never shows on a command line). E2BIG for an input above kMaxStartInput.
  int Start(const std::vector<std::string>& argv, const std::string& input) { return StartWithInput(argv, input); }
  static constexpr std::size_t kMaxStartInput = 4096;

  // Opens a file or URL with the user's preferred program ("xdg-open"); result as Start.
  int Open(const std::string& target) { return Start({"xdg-open", target}); }

  // How a waited start ended.
  struct WaitResult {
    int Error = 0;        // 0 when the program ran to its end; else an errno value: ENOENT not found,
                          // ETIMEDOUT still running at the limit (it was killed), as Start otherwise
    int ExitStatus = -1;  // its exit status when it exited; -1 when it did not run or a signal ended it
    bool Succeeded() const { return Error == 0 && ExitStatus == 0; }
  };

  // Runs argv (found as Start finds it) and waits for its end at most limit; a program still running then
  // is killed with its process group. Its standard input is /dev/null; its output goes where ours does.
  virtual WaitResult StartAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds limit) = 0;

 protected:
  // A runner that cannot feed a program starts nothing: ENOSYS.
  virtual int StartWithInput(const std::vector<std::string>& argv, const std::string& input);
};

// The runner that really starts processes.
class PosixCommandRunner : public CommandRunner {
 public:
  using CommandRunner::Start;
  int Start(const std::vector<std::string>& argv) override;
  WaitResult StartAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds limit) override;

 protected:
  int StartWithInput(const std::vector<std::string>& argv, const std::string& input) override;

 private:
  int StartDetached(const std::vector<std::string>& argv, const std::string* input);
};

// The process-wide runner: the POSIX one unless a test or a program set another (nullptr restores it).
CommandRunner& DefaultCommandRunner();
void SetDefaultCommandRunner(CommandRunner* runner);

// True when a graphical session is there to show windows in (DISPLAY or WAYLAND_DISPLAY set, not empty).
bool HasDisplay();

}  // namespace tesser
