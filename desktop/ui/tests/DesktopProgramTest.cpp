// The program TesserDesktop, started twice on an installation of the unattended set-up. The test build's
// program reports its status and viewer into TESSERMAIL_DESKTOP_REPORT and cancels every logon prompt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/DesktopPaths.h"
#include "desktop/ui/DesktopStart.h"
#include "desktop/ui/tests/DesktopInstallBed.h"
#include "platform/NamedInstance.h"
#include "platform/testing/TimeScale.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;
using testing::FileText;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DesktopProgramTest : public testing::DesktopInstallBed {
 protected:
  void SetUp() override {
    DesktopInstallBed::SetUp();
    name = DesktopInstanceName(DesktopVersion());
  }
  void TearDown() override {
    for (const pid_t pid : running) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    DesktopInstallBed::TearDown();
  }

  std::vector<std::string> Env(const std::string& report, std::vector<std::string> more = {}) const {
    more.push_back("TESSERMAIL_DESKTOP_REPORT=" + report);
    more.push_back("QT_QPA_PLATFORM=offscreen");
    return more;
  }

  // Starts an instance that stays; its report once it has one (the guard only against a hang).
  pid_t Start(const std::vector<std::string>& args, const std::string& report,
              std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {TM_DESKTOP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = testing::StartProgram(argv, report + ".out", Env(report, std::move(env)));
    EXPECT_GT(pid, 0);
    running.push_back(pid);
    EXPECT_TRUE(WaitForReport(report, [](const std::vector<std::string>& lines) { return !lines.empty(); }))
        << FileText(report + ".out");
    return pid;
  }

  // Runs an instance to its end: its exit status.
  int Run(const std::vector<std::string>& args, const std::string& output,
          std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {TM_DESKTOP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProgram(argv, output, Env(dir / "second.report", std::move(env)), 120s);
  }

  static bool WaitForReport(const std::string& report,
                            const std::function<bool(const std::vector<std::string>&)>& ok) {
    const auto deadline = std::chrono::steady_clock::now() + testing::Scaled(2min);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(report) && ok(Lines(FileText(report)))) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Ends the first instance through its name, as its close would: the exit status.
  int Quit(pid_t pid) {
    EXPECT_TRUE(NamedInstance::SendQuit(name));
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + testing::Scaled(2min);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
    std::erase(running, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string name;
  std::vector<pid_t> running;
};

TEST_F(DesktopProgramTest, ASecondStartHandsItsCommandLineOverAndEnds) {
  const std::string files = dir / "files";
  Touch(files + "/sub/rel.txt");
  Touch(files + "/with blanks/a b.txt");
  Touch(files + "/say \"hi\".txt");
  const std::string report = dir / "first.report";
  const pid_t first = Start({}, report);
  EXPECT_EQ(Lines(FileText(report)), std::vector<std::string>{"No current user"});

  // Without paths: the running one only logs on.
  ASSERT_EQ(Run({}, dir / "second.out"), 0) << FileText(dir / "second.out");
  EXPECT_TRUE(WaitForReport(report, [](const std::vector<std::string>& lines) {
    return lines == std::vector<std::string>{"Current User : Administrator"};
  })) << FileText(report);

  // Relative paths are made absolute by the sender; blanks and quotes arrive as they are.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(files);
  const int handed =
      Run({"sub/rel.txt", files + "/with blanks/a b.txt", "say \"hi\".txt"}, dir / "second.out");
  std::filesystem::current_path(before);
  ASSERT_EQ(handed, 0) << FileText(dir / "second.out");
  std::vector<std::string> expected = {files + "/say \"hi\".txt", files + "/sub/rel.txt",
                                       files + "/with blanks/a b.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(WaitForReport(report, [&](std::vector<std::string> lines) {
    if (lines.empty()) return false;
    lines.erase(lines.begin());
    std::sort(lines.begin(), lines.end());
    return lines == expected;
  })) << FileText(report);
  EXPECT_EQ(Quit(first), 0) << FileText(report + ".out");
}

TEST_F(DesktopProgramTest, ACommandLineHandedOverWhileAStartDialogRunsIsRunWhenTheDialogCloses) {
  const std::string shred = dir / "shred.txt";
  const std::string later = dir / "later.txt";
  Touch(shred);
  Touch(later);
  const std::string report = dir / "first.report";
  // Its report comes once the shred dialog of "SHD" is up.
  const pid_t first = Start({"SHD", shred}, report);
  ASSERT_EQ(Run({later}, dir / "second.out"), 0) << FileText(dir / "second.out");
  // "quit" closes the dialog; the window then shows with the path handed over, and stays.
  ASSERT_TRUE(NamedInstance::SendQuit(name));
  EXPECT_TRUE(WaitForReport(report,
                            [&](const std::vector<std::string>& lines) {
                              return lines == std::vector<std::string>{"Current User : Administrator", later};
                            }))
      << FileText(report) << FileText(report + ".out");
  EXPECT_TRUE(std::filesystem::exists(shred));
  EXPECT_EQ(Quit(first), 0) << FileText(report + ".out");
}

TEST_F(DesktopProgramTest, WithoutAnAnswerTheSecondStartEndsFailedOnceTheWaitHasPassed) {
  // The first reads nothing, so it is ended by the fixture.
  Start({}, dir / "first.report", {"TESSERMAIL_DESKTOP_HOLD_ANSWER=1"});
  const int status = Run({dir / "x"}, dir / "second.out", {"TESSERMAIL_DESKTOP_FAST_WAIT=1"});
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "the guard ended it";
  EXPECT_EQ(
      Lines(FileText(dir / "second.out")),
      std::vector<std::string>{"TesserDesktop: the running TesserDesktop did not answer; this one ends"});
}

TEST_F(DesktopProgramTest, AFirstInstanceWithSingleInstanceOffLetsTheSecondRunOn) {
  SetDesktop("SingleInstance", "0");
  const std::string report = dir / "first.report";
  const pid_t first = Start({}, report);
  SetDesktop("SingleInstance", "1");
  const std::string file = dir / "one.txt";
  Touch(file);
  const std::string second_report = dir / "second.report";
  const pid_t second = Start({file}, second_report);
  EXPECT_TRUE(WaitForReport(second_report, [&](const std::vector<std::string>& lines) {
    return lines.size() == 2 && lines[1] == file;
  })) << FileText(second_report);
  // Both run: the first took the command line as well, the second still holds its window.
  EXPECT_TRUE(WaitForReport(report, [&](const std::vector<std::string>& lines) {
    return lines.size() == 2 && lines[1] == file;
  })) << FileText(report);
  EXPECT_EQ(::waitpid(second, nullptr, WNOHANG), 0);
  EXPECT_EQ(Quit(first), 0);
}

TEST_F(DesktopProgramTest, ARefusedLogonAtStartShowsTheErrorAndEnds) {
  IniFile(ini_path).WriteString("WORKSTATION", "DefaultUser", "Nobody");
  const std::string file = dir / "one.txt";
  Touch(file);
  const int status = Run({file}, dir / "first.out");
  EXPECT_EQ(status, 1) << FileText(dir / "first.out");
  EXPECT_NE(FileText(dir / "first.out").find("TesserDesktop message: Error opening TesserMail desktop\n"),
            std::string::npos);
  EXPECT_FALSE(NamedInstance::IsRunning(name));
}

}  // namespace
}  // namespace tesser
