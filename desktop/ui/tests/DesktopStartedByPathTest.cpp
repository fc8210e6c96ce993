// TesserDesktop as a person starts it: by its path in an installation's folder, with nothing in the
// environment that names the installation. The test build's program reports its status into
// TESSERMAIL_DESKTOP_REPORT.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TempDir.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {
namespace {

using namespace std::chrono_literals;

class DesktopStartedByPathTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const pid_t pid : running) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // A clean environment: a home of its own, no registry named; the sanitizers' options pass through.
  std::vector<std::string> CleanEnv(const std::string& report) const {
    std::vector<std::string> env = {"/usr/bin/env",
                                    "-i",
                                    "PATH=/usr/bin:/bin",
                                    "HOME=" + (dir.Path() / "home").string(),
                                    "XDG_RUNTIME_DIR=" + (dir.Path() / "run").string(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "TESSERMAIL_SHM_PREFIX=tmbypath-" + std::to_string(::getpid()) + "-",
                                    "TESSERMAIL_DESKTOP_REPORT=" + report};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
  }

  static bool WaitForText(const std::string& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (FileText(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  TempDir dir;
  std::vector<pid_t> running;
};

TEST_F(DesktopStartedByPathTest, FindsTheInstallationOfItsFolderWithoutTheVariable) {
  // An installation as ./tm run makes it: its registry inside it, the program linked in beside WS.INI.
  const std::filesystem::path var = dir / "var";
  ASSERT_EQ(RunProgram({TM_SETUP_UNATTENDED_PATH, "--address", "admin@example.test", var}, dir / "setup.out",
                       {"TESSERMAIL_REGISTRY=" + (var / "registry").string()}),
            0)
      << FileText(dir / "setup.out");
  for (const char* folder : {"home", "run"}) std::filesystem::create_directories(dir / folder);
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  std::filesystem::create_symlink(TM_DESKTOP_PATH, var / "TesserDesktop");

  const std::string report = dir / "first.report";
  std::vector<std::string> argv = CleanEnv(report);
  argv.push_back((var / "TesserDesktop").string());
  const pid_t first = StartProgram(argv, report + ".out");
  ASSERT_GT(first, 0);
  running.push_back(first);
  ASSERT_TRUE(WaitForText(report, "No current user")) << FileText(report + ".out");

  // A second start by the relative path, from the installation's folder, hands over; the first logs on.
  std::vector<std::string> second = CleanEnv(dir / "second.report");
  second.push_back("var/TesserDesktop");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const int handed = RunProgram(second, dir / "second.out", {}, 120s);
  std::filesystem::current_path(before);
  ASSERT_EQ(handed, 0) << FileText(dir / "second.out");
  EXPECT_TRUE(WaitForText(report, "Current User : Administrator"))
      << FileText(report) << FileText(report + ".out");
}

}  // namespace
}  // namespace tesser::testing
