// The tesser program in its GUI mode, off the screen: it serves a real mail client through to a real
// server with its pulse on Qt's timer instead of a timerfd, says once that there is no tray, and ends when
// another program of the suite tells it to. The headless mode beside it keeps its timerfd.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/NamedInstance.h"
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

TEST(TesserGuiMode, ServesARealClientOnQtsLoopAndEndsOnQuit) {
  TempDir dir;
  const std::string address = PrivateLoopback(9);
  const std::uint16_t smtp = FreePort(address);
  const std::uint16_t sink_port = FreePort("127.0.0.1");
  const std::string install = dir / "var";
  ASSERT_EQ(
      RunProgram({TM_SETUP_UNATTENDED_PATH, "--listen", address, "--smtp", std::to_string(smtp), "--pop3",
                  std::to_string(FreePort(address)), "--imap", std::to_string(FreePort(address)),
                  "--forward-smtp", "127.0.0.1:" + std::to_string(sink_port), install},
                 dir / "setup.out"),
      0)
      << FileText(dir / "setup.out");
  IniFile(install + "/WS.INI")
      .WriteString("ACCESS ALLOWED", address.substr(0, address.rfind('.')) + ".0:255.255.255.0", "ALLOW");
  const std::string mail = dir / "mail";
  for (const char* part : {"tmp", "new", "cur"}) std::filesystem::create_directories(mail + "/" + part);
  TestPeer sink({.argv = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l",
                          "127.0.0.1:" + std::to_string(sink_port), "-c", "aiosmtpd.handlers.Mailbox", mail},
                 .address = "127.0.0.1",
                 .port = sink_port});

  struct Mode {
    const char* flag;
    bool gui;
  };
  for (const Mode mode : {Mode{"--gui", true}, Mode{"--headless", false}}) {
    SCOPED_TRACE(mode.flag);
    const std::string output = dir / (std::string("tesser") + mode.flag + ".out");
    TestPeer tesser(
        {.argv = {"/bin/sh", "-c", "exec \"$0\" \"$1\" >>\"$2\" 2>&1", TM_TESSER_PATH, mode.flag, output},
         .address = address,
         .port = smtp});
    EXPECT_EQ(TimerFds(tesser.Pid()) == 0, mode.gui) << "the GUI mode pulses on Qt's timer";

    const std::string marker = std::string("marker-") + (mode.gui ? "gui" : "headless");
    ASSERT_EQ(RunProgram({"/usr/bin/swaks", "--server", address + ":" + std::to_string(smtp), "--to",
                          "bob@example.test", "--from", "alice@example.test", "--body", marker},
                         dir / "swaks.out"),
              0)
        << FileText(dir / "swaks.out");
    std::string delivered;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mail))
      if (entry.is_regular_file()) delivered += FileText(entry.path());
    EXPECT_NE(delivered.find(marker), std::string::npos);

    const std::string instance = ProxyInstanceName(install + "/", "ALL");
    EXPECT_TRUE(NamedInstance::StopAndWait(instance, std::chrono::seconds(30)));
    tesser.Stop();
    const std::string said = FileText(output);
    EXPECT_NE(said.find("tesser: stopped"), std::string::npos) << said;
    EXPECT_EQ(Occurrences(said, "no system tray"), mode.gui ? 1 : 0) << said;
  }
}

TEST(TesserGuiMode, RefusesAnUnknownArgument) {
  TempDir dir;
  EXPECT_EQ(RunProgram({TM_TESSER_PATH, "--window"}, dir / "out"), 2);
  EXPECT_NE(FileText(dir / "out").find("usage: tesser [--gui | --headless]"), std::string::npos);
}

}  // namespace
}  // namespace tesser::testing
