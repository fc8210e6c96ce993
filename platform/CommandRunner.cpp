#include "platform/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

namespace tesser {
namespace {

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// PATH search happens before fork: the child may only make async-signal-safe calls.
std::string ResolveProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    std::string dir = path.substr(from, to - from);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutable(candidate)) return candidate;
    from = to + 1;
  }
  return {};
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// In a forked child: standard input from input (a pipe's read end) or else /dev/null, then the program; a
// failed exec is reported through the close-on-exec pipe. Async-signal-safe calls only.
[[noreturn]] void ExecReporting(const std::string& program, char* const* args, int report, int input = -1) {
  const int source = input >= 0 ? input : open("/dev/null", O_RDONLY);
  if (source >= 0) {
    dup2(source, STDIN_FILENO);
    if (source != STDIN_FILENO) close(source);
  }
  execv(program.c_str(), args);
  const int error = errno;
  WriteAll(report, &error, sizeof error);
  _exit(127);
}

// In the parent: the errno of a failed exec from the report pipe (which it closes), 0 when the exec
// succeeded and the pipe closed empty.
int ReadExecReport(int report) {
  int error = 0;
  ssize_t got;
  do {
    got = read(report, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

std::atomic<CommandRunner*> g_runner{nullptr};

// Reaps the child if it has ended: true then, with its status.
bool Reaped(pid_t child, int& status) {
  for (;;) {
    const pid_t got = waitpid(child, &status, WNOHANG);
    if (got == child) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Waits until the child ends or the deadline passes: true when it ended, with its status.
bool WaitUntilEnded(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
  using namespace std::chrono;
  // A process descriptor becomes readable when the child ends; without one (an old kernel) we look now
  // and then.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  for (;;) {
    if (Reaped(child, status)) {
      if (pidfd >= 0) close(pidfd);
      return true;
    }
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left <= milliseconds::zero()) {
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    if (pidfd >= 0) {
      pollfd ready{pidfd, POLLIN, 0};
      poll(&ready, 1, static_cast<int>(std::min<milliseconds::rep>(left.count(), 60000)));
    } else {
      std::this_thread::sleep_for(std::min(left, milliseconds(10)));
    }
  }
}

}  // namespace

CommandRunner::WaitResult PosixCommandRunner::StartAndWait(const std::vector<std::string>& argv,
                                                           std::chrono::milliseconds limit) {
  WaitResult result;
  if (argv.empty() || argv[0].empty()) {
    result.Error = EINVAL;
    return result;
  }
  const std::string program = ResolveProgram(argv[0]);
  if (program.empty()) {
    result.Error = ENOENT;
    return result;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.Error = errno;
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const pid_t child = fork();
  if (child < 0) {
    result.Error = errno;
    close(report[0]);
    close(report[1]);
    return result;
  }
  if (child == 0) {
    // Its own process group, so that a program past the limit goes together with what it started.
    setpgid(0, 0);
    ExecReporting(program, args.data(), report[1]);
  }
  setpgid(child, child);  // also here, so the group exists whichever of us runs first
  close(report[1]);
  const int exec_error = ReadExecReport(report[0]);

  int status = 0;
  if (!WaitUntilEnded(child, deadline, status)) {
    kill(-child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.Error = ETIMEDOUT;
    return result;
  }
  if (exec_error != 0) {
    result.Error = exec_error;
    return result;
  }
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  return result;
}

int CommandRunner::StartWithInput(const std::vector<std::string>&, const std::string&) { return ENOSYS; }

int PosixCommandRunner::Start(const std::vector<std::string>& argv) { return StartDetached(argv, nullptr); }

int PosixCommandRunner::StartWithInput(const std::vector<std::string>& argv, const std::string& input) {
  return StartDetached(argv, &input);
}

int PosixCommandRunner::StartDetached(const std::vector<std::string>& argv, const std::string* input) {
  if (argv.empty() || argv[0].empty()) return EINVAL;
  if (input && input->size() > kMaxStartInput) return E2BIG;
  const std::string program = ResolveProgram(argv[0]);
  if (program.empty()) return ENOENT;

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The grandchild reports a failed exec through a close-on-exec pipe; EOF means it started.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  // The input is written into a pipe of its own before the program starts and the writing end closed: it
  // fits the pipe's buffer, so nothing waits, and no early end of the program can break the write.
  int feed = -1;
  if (input) {
    int ends[2];
    int error = pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno;
    if (error == 0) {
      if (!WriteAll(ends[1], input->data(), input->size())) error = errno ? errno : EIO;
      close(ends[1]);
      if (error == 0)
        feed = ends[0];
      else
        close(ends[0]);
    }
    if (error != 0) {
      close(report[0]);
      close(report[1]);
      return error;
    }
  }
  const auto close_feed = [&] {
    if (feed >= 0) close(std::exchange(feed, -1));
  };
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    close_feed();
    return error;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild < 0) {
      const int error = errno;
      WriteAll(report[1], &error, sizeof error);
      _exit(1);
    }
    if (grandchild == 0) ExecReporting(program, args.data(), report[1], feed);
    _exit(0);
  }
  close(report[1]);
  close_feed();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return ReadExecReport(report[0]);
}

CommandRunner& DefaultCommandRunner() {
  static PosixCommandRunner posix;
  CommandRunner* runner = g_runner.load();
  return runner ? *runner : posix;
}

void SetDefaultCommandRunner(CommandRunner* runner) { g_runner.store(runner); }

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace tesser
