// The tesser program in its GUI mode: off the screen it serves a real mail client through to a real
// server with its pulse on Qt's timer instead of a timerfd, says once that there is no tray, and ends when
// another program of the suite tells it to (the headless mode beside it keeps its timerfd); on a private X
// server with a status area it shows its icon there and serves all the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/NamedInstance.h"
#include "platform/testing/MailboxSink.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "proxy/server/RootServer.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {
namespace {

// How many timerfds the process holds.
int TimerFds(pid_t pid) {
  int count = 0;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.find("timerfd") != std::string::npos) ++count;
  }
  return count;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An installation forwarding SMTP to an aiosmtpd sink that stores into a maildir.
class TesserGuiModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address = PrivateLoopback(9);
    smtp = FreePort(address);
    const std::uint16_t sink_port = FreePort("127.0.0.1");
    ASSERT_EQ(
        RunProgram({TM_SETUP_UNATTENDED_PATH, "--listen", address, "--smtp", std::to_string(smtp), "--pop3",
                    std::to_string(FreePort(address)), "--imap", std::to_string(FreePort(address)),
                    "--forward-smtp", "127.0.0.1:" + std::to_string(sink_port), install},
                   dir / "setup.out"),
        0)
        << FileText(dir / "setup.out");
    IniFile(install + "/WS.INI")
        .WriteString("ACCESS ALLOWED", address.substr(0, address.rfind('.')) + ".0:255.255.255.0", "ALLOW");
    sink = std::make_unique<MailboxSink>("127.0.0.1", sink_port, dir / "mail");
  }

  // tesser with the arguments and the environment entries, its output appended to the file.
  std::unique_ptr<TestPeer> StartTesser(const std::string& flag, const std::string& output,
                                        const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(),
                {"/bin/sh", "-c", "exec \"$0\" \"$1\" >>\"$2\" 2>&1", TM_TESSER_PATH, flag, output});
    return std::make_unique<TestPeer>(TestPeerOptions{.argv = argv, .address = address, .port = smtp});
  }

  // swaks sends a message with the marker through the proxy; whether the sink got it.
  bool Relayed(const std::string& marker) {
    EXPECT_EQ(RunProgram({"/usr/bin/swaks", "--server", address + ":" + std::to_string(smtp), "--to",
                          "bob@example.test", "--from", "alice@example.test", "--body", marker},
                         dir / "swaks.out"),
              0)
        << FileText(dir / "swaks.out");
    return sink->Stored().find(marker) != std::string::npos;
  }

  bool Quit() {
    return NamedInstance::StopAndWait(ProxyInstanceName(install + "/", "ALL"), std::chrono::seconds(30));
  }

  TempDir dir;
  std::string address;
  std::uint16_t smtp = 0;
  std::string install = dir / "var";
  std::unique_ptr<MailboxSink> sink;
};

TEST_F(TesserGuiModeTest, ServesARealClientOnQtsLoopAndEndsOnQuit) {
  struct Mode {
    const char* flag;
    bool gui;
  };
  for (const Mode mode : {Mode{"--gui", true}, Mode{"--headless", false}}) {
    SCOPED_TRACE(mode.flag);
    const std::string output = dir / (std::string("tesser") + mode.flag + ".out");
    std::unique_ptr<TestPeer> tesser = StartTesser(mode.flag, output);
    EXPECT_EQ(TimerFds(tesser->Pid()) == 0, mode.gui) << "the GUI mode pulses on Qt's timer";
    EXPECT_TRUE(Relayed(std::string("marker-") + (mode.gui ? "gui" : "headless")));
    EXPECT_TRUE(Quit());
    tesser->Stop();
    const std::string said = FileText(output);
    EXPECT_NE(said.find("tesser: stopped"), std::string::npos) << said;
    EXPECT_EQ(Occurrences(said, "no system tray"), mode.gui ? 1 : 0) << said;
  }
}

TEST_F(TesserGuiModeTest, ShowsItsIconInTheStatusAreaOfAnXServer) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/trayer", X_OK) != 0)
    GTEST_SKIP() << "needs xvfb and trayer (./tm deps)";
  const std::string display_file = dir / "display";
  TestPeer xvfb(
      {.argv = {"/bin/sh", "-c", "exec Xvfb -displayfd 3 -screen 0 480x160x24 -nolisten tcp 3>\"$0\"",
                display_file}});
  std::string number;
  for (int i = 0; i < 500 && number.empty(); ++i) {
    number = FileText(display_file);
    if (number.empty()) ::usleep(20000);
  }
  ASSERT_FALSE(number.empty()) << "Xvfb chose no display";
  const std::string display = "DISPLAY=:" + number.substr(0, number.find('\n'));
  TestPeer trayer({.argv = {"/usr/bin/env", display, "trayer", "--edge", "top", "--align", "right",
                            "--widthtype", "request", "--height", "32", "--SetDockType", "true"}});
  // Qt's X11 support keeps a few bytes of the system bus library to the end: not ours to free.
  const std::vector<std::string> x_env = {display, "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"};
  // The shots program waits for the status area and puts an icon of its own into it.
  ASSERT_EQ(RunProgram({TM_PROXY_UI_SHOTS_PATH, "--tray", dir / "shots"}, dir / "shots.out", x_env), 0)
      << FileText(dir / "shots.out");
  EXPECT_TRUE(std::filesystem::exists(dir / "shots/tray.png"));

  const std::string output = dir / "tesser.out";
  std::unique_ptr<TestPeer> tesser = StartTesser("--gui", output, x_env);
  EXPECT_TRUE(Relayed("marker-x-server"));
  EXPECT_TRUE(Quit());
  tesser->Stop();
  const std::string said = FileText(output);
  EXPECT_NE(said.find("tesser: stopped"), std::string::npos) << said;
  EXPECT_EQ(said.find("no system tray"), std::string::npos) << said;
}

TEST(TesserGuiMode, RefusesAnUnknownArgument) {
  TempDir dir;
  EXPECT_EQ(RunProgram({TM_TESSER_PATH, "--window"}, dir / "out"), 2);
  EXPECT_NE(FileText(dir / "out").find("usage: tesser [--gui | --headless]"), std::string::npos);
}

}  // namespace
}  // namespace tesser::testing
