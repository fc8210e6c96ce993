#pragma once
// A forked child process running one function, for tests where several processes share a file or a
// block of memory. The child ends with the function's result as its exit code (99 when it throws).
#include <sys/types.h>

#include <functional>

namespace tesser::testing {

class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int()>& body);
  // Kills and reaps a child that is still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit code, or 128 + the signal that ended the child.
  int Wait();
  void Kill(int signal);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Drops root rights to the "nobody" user in a child process, so that permission checks apply.
void DropRootRights();

}  // namespace tesser::testing
