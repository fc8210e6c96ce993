/*
 * Starts real programs through PosixCommandRunner and checks what each way of starting them
 * promises. Start tells whether the program began, so its effects are polled for with WaitFor;
 * StartAndWait comes back with an exit status or an errno value, and its effects can be checked at
 * once. Where the argv alone matters, a recording runner takes the place of a real one. ScopedEnv
 * keeps changes to the environment within one loop pass. The tests rely on sh, touch, cat, mv and
 * sleep being on the path.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/CommandRunner.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/WaitUntil.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

bool WaitFor(const fs::path& path) {
  return testing::WaitUntil([&] { return fs::exists(path); });
}

TEST(CommandRunnerTest, StartsAnArgvWithoutAShell) {
  testing::TempDir dir;
  const std::string target = dir / "made; echo not a shell";
  PosixCommandRunner runner;
  ASSERT_EQ(runner.Start({"touch", target}), 0);
  EXPECT_TRUE(WaitFor(target));
  // The one argument holds a space and a semicolon. A shell would have split it and made a file
  // called "made"; a single entry, found above under the full name, shows that the argument
  // arrived whole.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(CommandRunnerTest, AStartWithInputFeedsItOnStandardInputAndNotOnTheCommandLine) {
  testing::TempDir dir;
  const std::string target = dir / "got";
  PosixCommandRunner runner;
  // An overload declared in a derived class hides those of the same name in its base, so the call
  // with input goes through the base type.
  CommandRunner& as_base = runner;
  // The program copies its standard input to the file and ends at the end of the input.
  ASSERT_EQ(as_base.Start({"sh", "-c", "cat > \"$0.part\" && mv \"$0.part\" \"$0\"", target}, "secret $(id)\n"), 0);
  // The script writes to a .part name and renames it after cat has seen the end of the input. Once
  // the target exists its content is complete, and the read below can't catch half of it.
  ASSERT_TRUE(WaitFor(target));
  std::ifstream in(target);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "secret $(id)\n");

  EXPECT_EQ(as_base.Start({"tesser-no-such-program"}, "x"), ENOENT);
  // One byte over the limit. The program itself exists, so the size is what gets refused.
  EXPECT_EQ(as_base.Start({"cat"}, std::string(CommandRunner::kMaxStartInput + 1, 'x')), E2BIG);
}

TEST(CommandRunnerTest, ReportsProgramsThatCannotStart) {
  PosixCommandRunner runner;
  EXPECT_EQ(runner.Start({"tesser-no-such-program"}), ENOENT);
  EXPECT_EQ(runner.Start({"/no/such/program"}), ENOENT);
  EXPECT_EQ(runner.Start({}), EINVAL);
}

TEST(CommandRunnerTest, DefaultRunnerCanBeReplaced) {
  testing::RecordingCommandRunner fake;
  SetDefaultCommandRunner(&fake);
  EXPECT_EQ(DefaultCommandRunner().Open("/tmp/a b.txt"), 0);
  // The fake is a local variable, so it has to be taken out before the test ends or the default
  // would point at a dead object.
  SetDefaultCommandRunner(nullptr);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0], (std::vector<std::string>{"xdg-open", "/tmp/a b.txt"}));
  EXPECT_NE(&DefaultCommandRunner(), &fake);
}

// Sets or clears an environment variable for a scope, putting the old value back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string at once, as the pointer from getenv may not outlive the setenv that
    // follows.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty optional means the variable was unset, which is not the same as set to an empty
    // string.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Held as a pointer, not copied: the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CommandRunnerTest, HasDisplayWhenEitherDisplayVariableIsSet) {
  struct Case {
    const char* display;
    const char* wayland;
    bool expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},    {"", "", false},  {":0", nullptr, true},
      {nullptr, "wayland-0", true}, {":1", "", true}, {"", "wayland-0", true},
  };
  for (const Case& c : cases) {
    // Both objects end with the loop pass, so each case starts from the original environment.
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(HasDisplay(), c.expected) << "DISPLAY=" << (c.display ? c.display : "(unset)")
                                        << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)");
  }
}

TEST(CommandRunnerTest, AWaitedStartGivesTheExitStatusOrWhyItDidNotRun) {
  testing::TempDir dir;
  const std::string made = dir / "a b";
  PosixCommandRunner runner;
  const auto limit = std::chrono::minutes(2);
  // The word after the script becomes $0, so the path arrives as $1. Exit status 3 tells two
  // results apart: the program ran (Error 0) but did not succeed.
  auto done = runner.StartAndWait({"sh", "-c", "touch \"$1\"; exit 3", "sh", made}, limit);
  // Waited for: the file is there when the call returns.
  EXPECT_EQ(done.Error, 0);
  EXPECT_EQ(done.ExitStatus, 3);
  EXPECT_FALSE(done.Succeeded());
  EXPECT_TRUE(fs::exists(made));
  EXPECT_TRUE(runner.StartAndWait({"true"}, limit).Succeeded());
  EXPECT_EQ(runner.StartAndWait({"tesser-no-such-program"}, limit).Error, ENOENT);
  EXPECT_EQ(runner.StartAndWait({}, limit).Error, EINVAL);

  testing::RecordingCommandRunner fake;
  EXPECT_TRUE(fake.StartAndWait({"update-mime-database", "/x"}, std::chrono::seconds(30)).Succeeded());
  EXPECT_EQ(fake.calls, (std::vector<std::vector<std::string>>{{"update-mime-database", "/x"}}));
  ASSERT_EQ(fake.limits.size(), 1u);
  EXPECT_EQ(fake.limits[0].second, std::chrono::seconds(30));
}

TEST(CommandRunnerTest, AWaitedStartPastItsLimitIsKilledWithWhatItStarted) {
  testing::TempDir dir;
  const std::string pid_file = dir / "pid";
  PosixCommandRunner runner;
  // The shell starts a second sleeper and records it; the limit ends both.
  const auto done = runner.StartAndWait(
      {"sh", "-c", "sleep 600 & echo $! > \"$1.new\"; mv \"$1.new\" \"$1\"; wait", "sh", pid_file},
      std::chrono::milliseconds(300));
  // A run cut off by its limit has no exit status of its own, hence -1 beside the error.
  EXPECT_EQ(done.Error, ETIMEDOUT);
  EXPECT_EQ(done.ExitStatus, -1);
  if (!fs::exists(pid_file)) return;  // killed before it got that far: nothing was left behind
  pid_t sleeper = 0;
  // The script wrote the process id under another name and then renamed it, so a file that exists
  // holds the whole number.
  std::ifstream(pid_file) >> sleeper;
  ASSERT_GT(sleeper, 0);
  // Gone, or a zombie where no one reaps orphans.
  EXPECT_TRUE(testing::WaitUntil([&] {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(sleeper) + "/stat"), stat);
    // The line reads like "4711 (sleep) Z 1 ...". The name in brackets may itself contain a
    // bracket, so the state is looked for after the last one. A process that is gone leaves the
    // line empty, and rfind gives npos.
    const auto end = stat.rfind(')');
    return end == std::string::npos || stat.compare(end, 3, ") Z") == 0;
  }));
}

}  // namespace
}  // namespace tesser
