/*
 * The constructor forks: the parent returns with the child's pid, while the child runs the body
 * and leaves inside the constructor, so code after it runs only in the parent.
 */
#include "platform/testing/ChildProcess.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace tesser::testing {

ChildProcess::ChildProcess(const std::function<int()>& body) {
  // Text still buffered would be copied by the fork and could be printed by both processes.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ > 0) return;
  int code = 99;
  try {
    code = body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child process: %s\n", e.what());
  } catch (...) {
  }
  std::fflush(nullptr);
  ::_exit(code);  // no exit handlers: they belong to the test process
}

ChildProcess::~ChildProcess() {
  if (status_ < 0 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

int ChildProcess::Wait() {
  if (status_ >= 0) return status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // A child ended by SIGKILL (9) gives 128 + 9 = 137. The result is never negative, so a negative
  // status_ means not yet reaped.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

void ChildProcess::Kill(int signal) { ::kill(pid_, signal); }

void DropRootRights() {
  if (::geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  // Order matters: after setuid the process may no longer change its groups or gid.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
    throw std::runtime_error("cannot drop root rights");
}

}  // namespace tesser::testing
