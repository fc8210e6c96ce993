#pragma once
// Runs an outside reader (unzip) on a file the test made and captures what it prints.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tesser::testing {

struct ToolResult {
  int status = -1;  // the exit code, -1 when it did not run or end normally
  std::string output;
};

// The command goes through the shell: only for fixed commands and quoted temp paths.
inline ToolResult RunTool(const std::string& command) {
  ToolResult result;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace tesser::testing
