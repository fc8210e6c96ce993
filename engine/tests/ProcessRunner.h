#pragma once
// Runs a body in several child processes that start together; for tests of files shared between programs.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace tesser::testing {

// Returns each child's exit code (-1 when it did not exit normally).
inline std::vector<int> RunInProcesses(int count, const std::function<int(int)>& body) {
  int gate[2];
  if (pipe(gate) != 0) return std::vector<int>(count, -1);
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      _exit(body(i));
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // every child sees end of file and starts
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
      codes.push_back(-1);
    else
      codes.push_back(WEXITSTATUS(status));
  }
  return codes;
}

}  // namespace tesser::testing
