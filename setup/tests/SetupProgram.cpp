/*
 * Forks a child that execs the set-up program and collects its standard output and error through
 * one descriptor, either a pipe or the master side of a pseudo-terminal. Both routes read with
 * ReadInto until it reports the end and then reap the child with WaitFor. A terminal session keeps
 * what it reads in one transcript, and Expect moves a mark through it, so a match starts after the
 * previous one.
 */
#include "setup/tests/SetupProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace tesser::testing {
namespace {

// Only so that a broken program cannot hang the test run; nothing measures it.
constexpr int kStallMilliseconds = 10 * 60 * 1000;

[[noreturn]] void Exec(const std::vector<std::string>& args, std::string program = TM_SETUP_UNATTENDED_PATH) {
  std::vector<char*> argv;
  argv.push_back(program.data());
  // execv takes writable char pointers, so argv points into these copies, which must outlive the
  // call.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  std::perror("execv");
  ::_exit(127);
}

int WaitFor(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  // An exit with 3 gives 3, and death by SIGKILL (9) gives 137. A failed exec shows up as 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Appends what the descriptor has; false at its end (EOF, or EIO once a terminal's other side is gone).
bool ReadInto(int fd, std::string& out) {
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, kStallMilliseconds);
  if (ready == 0) throw std::runtime_error("the program stalled");
  // An interrupted poll returns true with nothing appended, so the caller's loop simply tries
  // again.
  if (ready < 0) return errno == EINTR;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  out.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

ProgramRun RunSetup(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal, also when the tests run on one
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    Exec(args);
  }
  ::close(pipe_fds[1]);
  // The parent's write end had to be closed first: while it is open, the pipe never reaches EOF.
  ProgramRun run;
  while (ReadInto(pipe_fds[0], run.Output)) {
  }
  ::close(pipe_fds[0]);
  run.Status = WaitFor(pid);
  return run;
}

TerminalSession::TerminalSession(const std::vector<std::string>& args)
    : TerminalSession(TM_SETUP_UNATTENDED_PATH, args) {}

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& args) {
  std::fflush(nullptr);
  pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) Exec(args, program);
}

TerminalSession::~TerminalSession() {
  // Finish resets pid_ after reaping, so a finished session does not signal a process id that the
  // system may have reused.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    WaitFor(pid_);
  }
  if (master_ >= 0) ::close(master_);
}

bool TerminalSession::ReadSome() { return ReadInto(master_, transcript_); }

bool TerminalSession::Expect(const std::string& text) {
  for (;;) {
    // The whole unconsumed part is searched after each read, so a text split over two reads is
    // still found.
    const std::size_t at = transcript_.find(text, consumed_);
    if (at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    if (!ReadSome()) return false;
  }
}

void TerminalSession::Type(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot type on the terminal");
}

ProgramRun TerminalSession::Finish() {
  while (ReadSome()) {
  }
  ProgramRun run;
  run.Status = WaitFor(pid_);
  pid_ = -1;
  run.Output = transcript_;
  return run;
}

}  // namespace tesser::testing
