#pragma once
// One-shot programs of a peer test (openssl, python scripts, fetchmail, tmux): run to their end with
// standard input empty and both outputs in one file, waited for at most a limit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TimeScale.h"

extern char** environ;

namespace tesser::testing {

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Starts argv (argv[0] by full path or found in PATH) with standard input empty, the extra "NAME=value"
// entries over the environment, and both outputs into the file (its text replaced, or added to with
// append). The process id, or -1 when it could not start.
inline pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& output,
                          const std::vector<std::string>& extra_env = {}, bool append = false) {
  std::vector<std::string> env_text = extra_env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& extra : extra_env)
      replaced = replaced || entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
    if (!replaced) env_text.push_back(entry);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Runs a program to its end as StartProgram starts it (its output replacing the file's text). The exit
// status, 128 + signal, or -1 when it could not start or had not ended within limit times TimeScale() (it
// is then killed).
inline int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& output,
                      const std::vector<std::string>& extra_env = {},
                      std::chrono::milliseconds limit = std::chrono::minutes(2)) {
  const pid_t pid = StartProgram(argv, output, extra_env);
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + Scaled(limit);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tesser::testing
