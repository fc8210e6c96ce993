// The tesser program as a person runs it: made ready by setup-unattended, started in its own process,
// used by a real mail client through to a real mail server, and ended by another program of the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "platform/NamedInstance.h"
#include "platform/Socket.h"
#include "platform/testing/MailboxSink.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/RootServer.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {
namespace {

// Hang guard of every wait here.
const std::chrono::milliseconds kWait = HangGuard();

// A program of ours in a process of its own, with the installation's registry; its output in a file.
class Program {
 public:
  Program(const std::vector<std::string>& argv, const std::string& registry, const std::string& output,
          std::vector<std::string> extra_env = {})
      : pid_(StartProgram(argv, output, WithInstallation(std::move(extra_env), registry), true)) {}
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 when it did not end within limit.
  int Wait(std::chrono::milliseconds limit = kWait) {
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t Pid() const { return pid_; }

 private:
  static std::vector<std::string> WithInstallation(std::vector<std::string> env,
                                                   const std::string& registry) {
    env.push_back("TESSERMAIL_REGISTRY=" + registry);
    env.push_back("TESSERMAIL_PULSE_MS=20");
    return env;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Waits until the program has written the text.
bool WaitForText(const std::filesystem::path& path, const std::string& text) {
  return WaitUntil([&] { return FileText(path).find(text) != std::string::npos; });
}

bool WaitForPort(const std::string& address, std::uint16_t port) {
  return WaitUntil([&] {
    try {
      Socket::ConnectTcp(address, port, std::chrono::milliseconds(200));
      return true;
    } catch (const ESocketError&) {
      return false;
    }
  });
}

// The file limits of the running process as /proc shows them: "soft hard".
std::string OpenFileLimits(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Max open files", 0) != 0) continue;
    std::istringstream fields(line.substr(14));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + " " + hard;
  }
  return "";
}

// Lets this test hold as many connections as the system allows.
void RaiseOwnFileLimit() {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_GE(limit.rlim_cur, 1100u) << "the test needs room for its idle connections";
}

// The bound the proxy has to end in once told to.
const std::chrono::milliseconds kStopBound = Scaled(std::chrono::seconds(5));
// Connections of a hostile local program that never say a word.
constexpr int kIdleConnections = 1000;

class TesserProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address = PrivateLoopback(7);
    smtp = FreePort(address);
    pop3 = FreePort(address);
    imap = FreePort(address);
    sink_port = FreePort("127.0.0.1");
    registry = dir / "registry";
    install = dir / "var";
  }

  // setup-unattended into the temp folder, forwarding SMTP to the sink.
  void Install(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {TM_SETUP_UNATTENDED_PATH,
                                     "--listen",
                                     address,
                                     "--smtp",
                                     std::to_string(smtp),
                                     "--pop3",
                                     std::to_string(pop3),
                                     "--imap",
                                     std::to_string(imap),
                                     "--forward-smtp",
                                     "127.0.0.1:" + std::to_string(sink_port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(install);
    Program setup(argv, registry, dir / "setup.out");
    // Mail programs reach the proxy on this test's own loopback network, which set-up lets in.
    ASSERT_EQ(setup.Wait(), 0) << FileText(dir / "setup.out");
  }
  std::string InstanceName() const { return ProxyInstanceName(install + "/", "ALL"); }

  // The sink that the proxy forwards SMTP to, delivering into dir/mail.
  std::unique_ptr<MailboxSink> StartSink() {
    return std::make_unique<MailboxSink>("127.0.0.1", sink_port, dir / "mail");
  }
  // The proxy with the descriptors of a small system: 256, soft and hard, so it cannot take more.
  // The undefined-behaviour sanitizer of the test build probes an object's type through a pipe; with no
  // descriptor left the probe fails and it reports sound objects as of no type. In this process its
  // reports are written and the run goes on; the address sanitizer still ends it on a real fault.
  std::unique_ptr<Program> StartLimitedTesser() {
    std::string ubsan = "UBSAN_OPTIONS=print_stacktrace=1";
    if (const char* options = std::getenv("UBSAN_OPTIONS")) ubsan += std::string(":") + options;
    ubsan += ":halt_on_error=0";
    return std::make_unique<Program>(
        std::vector<std::string>{"/usr/bin/prlimit", "--nofile=256:256", TM_TESSER_PATH}, registry,
        dir / "tesser.out", std::vector<std::string>{ubsan});
  }
  std::vector<Socket> IdleConnections(int n) {
    std::vector<Socket> idle;
    for (int i = 0; i < n; ++i) idle.push_back(Socket::ConnectTcp(address, smtp, kWait));
    return idle;
  }
  // A good session of a real mail client through the proxy, tried again while the proxy still works
  // through connections that went away; True once the marker reached the sink.
  bool ServeAGoodSession(const MailboxSink& sink, const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + 4 * kWait;
    while (std::chrono::steady_clock::now() < deadline) {
      const int status =
          RunProgram({"/usr/bin/swaks", "--server", address + ":" + std::to_string(smtp), "--to",
                      "bob@example.test", "--from", "alice@example.test", "--body", marker},
                     dir / "swaks.out", {}, 2 * kWait);
      if (status == 0) break;
    }
    return sink.Stored().find(marker) != std::string::npos;
  }

  TempDir dir;
  std::string address;
  std::uint16_t smtp = 0, pop3 = 0, imap = 0, sink_port = 0;
  std::string registry;
  std::string install;
};

TEST_F(TesserProgramTest, RelaysARealClientToARealServerAndEndsOnQuit) {
  Install();
  const auto sink = StartSink();
  Program tesser({TM_TESSER_PATH}, registry, dir / "tesser.out");
  ASSERT_TRUE(WaitForPort(address, smtp)) << FileText(dir / "tesser.out");
  ASSERT_TRUE(WaitForPort(address, pop3));
  ASSERT_TRUE(WaitForPort(address, imap));

  Program second({TM_TESSER_PATH}, registry, dir / "second.out");
  EXPECT_NE(second.Wait(), 0) << "a second proxy for one installation";
  EXPECT_NE(FileText(dir / "second.out").find("already serves"), std::string::npos);

  Program swaks({"/usr/bin/swaks", "--server", address + ":" + std::to_string(smtp), "--to",
                 "bob@example.test", "--from", "alice@example.test", "--header", "Subject: through the proxy",
                 "--body", "marker-line-7c1e"},
                registry, dir / "swaks.out");
  ASSERT_EQ(swaks.Wait(), 0) << FileText(dir / "swaks.out");
  const std::string delivered = sink->Stored();
  EXPECT_NE(delivered.find("marker-line-7c1e"), std::string::npos) << FileText(dir / "swaks.out");
  EXPECT_NE(delivered.find("Subject: through the proxy"), std::string::npos);

  EXPECT_TRUE(NamedInstance::IsRunning(InstanceName()));
  EXPECT_TRUE(NamedInstance::StopAndWait(InstanceName(), kWait));
  EXPECT_EQ(tesser.Wait(), 0) << FileText(dir / "tesser.out");
  EXPECT_FALSE(NamedInstance::IsRunning(InstanceName()));
  EXPECT_TRUE(WaitForText(dir / "tesser.out", "tesser: stopped"));
}

TEST_F(TesserProgramTest, EndsOnSigtermAndRefusesAMissingInstallation) {
  Program bare({TM_TESSER_PATH}, registry, dir / "bare.out");
  EXPECT_EQ(bare.Wait(), 1);
  EXPECT_NE(FileText(dir / "bare.out").find("no settings file"), std::string::npos)
      << FileText(dir / "bare.out");

  Install();
  // Started with the usual soft limit, it takes all that the hard limit allows.
  Program tesser({"/usr/bin/prlimit", "--nofile=256:1500", TM_TESSER_PATH}, registry, dir / "tesser.out");
  ASSERT_TRUE(WaitForPort(address, smtp)) << FileText(dir / "tesser.out");
  EXPECT_EQ(OpenFileLimits(tesser.Pid()), "1500 1500");
  ::kill(tesser.Pid(), SIGTERM);
  EXPECT_EQ(tesser.Wait(), 0);
}

// Every debug log of the installation, one after the other.
std::string DebugLogs(const std::string& install) {
  std::string all;
  if (std::filesystem::exists(install + "/LOGS"))
    for (const auto& entry : std::filesystem::directory_iterator(install + "/LOGS"))
      all += FileText(entry.path());
  return all;
}

// A line from the proxy to a mail program that connected to it; "" when none came.
std::string Greeting(const std::string& address, std::uint16_t port) {
  Socket client = Socket::ConnectTcp(address, port, kWait);
  std::string line;
  return client.ReadLine(line, 4096, kWait) ? line : "";
}

// A typo in a port and a port already taken: each a line on the terminal and an entry in the error log
// naming the setting, the address and the reason; the other services listen.
TEST_F(TesserProgramTest, AListenerThatCannotStartIsSaidOnTheTerminalAndInTheErrorLog) {
  Install();
  IniFile(install + "/WS.INI").WriteString("WORKSTATION", "SMTP", "25x5");
  const Socket squatter = Socket::ListenTcp(address, imap);
  Program tesser({TM_TESSER_PATH}, registry, dir / "tesser.out");
  ASSERT_TRUE(WaitForPort(address, pop3)) << FileText(dir / "tesser.out");
  const std::string imap_text = "IMAP on " + address + ":" + std::to_string(imap) +
                                " not started ([WORKSTATION] IMAP=" + std::to_string(imap) +
                                ", [OUTMAPSERVER] " + address + ":" + std::to_string(imap) + "): bind " +
                                address + ":" + std::to_string(imap) + ": Address already in use";
  ASSERT_TRUE(WaitForText(dir / "tesser.out", "tesser: " + imap_text)) << FileText(dir / "tesser.out");
  EXPECT_NE(FileText(dir / "tesser.out")
                .find("tesser: SMTP not started ([WORKSTATION] SMTP=25x5): not a port number"),
            std::string::npos)
      << FileText(dir / "tesser.out");
  const std::string log = FileText(install + "/TesError.Log");
  EXPECT_NE(log.find(imap_text), std::string::npos) << log;
  EXPECT_NE(log.find("SMTP not started ([WORKSTATION] SMTP=25x5)"), std::string::npos) << log;
  ::kill(tesser.Pid(), SIGTERM);
  EXPECT_EQ(tesser.Wait(), 0);
}

// A forward server that does not answer: SMTP clients are told to try later, every client learns why it
// was turned away, and the error log names the route. A forward line without a port takes the protocol's.
TEST_F(TesserProgramTest, AnUnreachableForwardServerIsAPassingFaultAndLogged) {
  Install();  // SMTP forwards to the sink's port, where nothing listens
  IniFile(install + "/WS.INI").WriteString("OUTMAPSERVER", address + ":" + std::to_string(pop3), "127.0.0.1");
  Program tesser({TM_TESSER_PATH}, registry, dir / "tesser.out");
  ASSERT_TRUE(WaitForPort(address, smtp)) << FileText(dir / "tesser.out");
  EXPECT_EQ(Greeting(address, smtp),
            "421 Server Unavailable :127.0.0.1 port " + std::to_string(sink_port) + ")");
  const std::string route = "The TesserMail route " + address + ":" + std::to_string(smtp) +
                            " to 127.0.0.1:" + std::to_string(sink_port) + " ([OUTMAPSERVER] " + address +
                            ":" + std::to_string(smtp) +
                            ") can not reach its server: connect 127.0.0.1:" + std::to_string(sink_port) +
                            ": Connection refused";
  EXPECT_TRUE(WaitForText(install + "/TesError.Log", route)) << FileText(install + "/TesError.Log");

  Greeting(address, pop3);  // whatever 127.0.0.1:110 answers, the port it was sent to is logged
  EXPECT_TRUE(WaitUntil([&] {
    return DebugLogs(install).find("EXE: [OUTMAPSERVER] " + address + ":" + std::to_string(pop3) +
                                   " names no port; using the POP3 port 110") != std::string::npos;
  })) << DebugLogs(install);
  ::kill(tesser.Pid(), SIGTERM);
  EXPECT_EQ(tesser.Wait(), 0);
}

TEST_F(TesserProgramTest, OutOfDescriptorsItRestsThenServesAgainAndEndsOnSigterm) {
  Install();
  const auto sink = StartSink();
  const auto tesser = StartLimitedTesser();
  ASSERT_TRUE(WaitForPort(address, smtp)) << FileText(dir / "tesser.out");
  RaiseOwnFileLimit();
  {
    const std::vector<Socket> idle = IdleConnections(kIdleConnections);
    const std::string error_log = install + "/TesError.Log";
    // It holds what its descriptors allow, says so and rests, the other connections waiting.
    ASSERT_TRUE(WaitForText(error_log, "could not accept a connection")) << FileText(dir / "tesser.out");
    EXPECT_EQ(FileText(error_log).find("Un-trapped Exception"), std::string::npos) << FileText(error_log);
    EXPECT_EQ(::kill(tesser->Pid(), 0), 0) << "still running";
  }
  // The idle ones went away: the proxy takes connections again and serves a good one.
  EXPECT_TRUE(ServeAGoodSession(*sink, "marker-after-exhaustion-5d2a")) << FileText(dir / "swaks.out");
  ::kill(tesser->Pid(), SIGTERM);
  EXPECT_EQ(tesser->Wait(kStopBound), 0) << FileText(dir / "tesser.out");
}

TEST_F(TesserProgramTest, PastMaxSessionsConnectionsHearSoAndAGoodSessionIsServedAfterThem) {
  Install();
  IniFile(install + "/WS.INI").WriteString("WorkStation", "MaxSessions", "20");
  const auto sink = StartSink();
  const auto tesser = StartLimitedTesser();
  ASSERT_TRUE(WaitForPort(address, smtp)) << FileText(dir / "tesser.out");
  RaiseOwnFileLimit();
  {
    std::vector<Socket> idle = IdleConnections(kIdleConnections);
    int served = 0, refused = 0;
    for (Socket& connection : idle) {
      std::string line;
      ASSERT_TRUE(connection.ReadLine(line, 1000, kWait)) << served << " served, " << refused << " refused";
      if (line.rfind("220 ", 0) == 0) {
        ++served;
      } else {
        EXPECT_EQ(line, "421 Too many connections");
        EXPECT_FALSE(connection.ReadLine(line, 1000, kWait)) << "closed after the reply";
        ++refused;
      }
    }
    EXPECT_GE(served, 1);
    EXPECT_LE(served, 20);
    EXPECT_EQ(served + refused, kIdleConnections);
  }
  EXPECT_TRUE(ServeAGoodSession(*sink, "marker-past-the-limit-81fe")) << FileText(dir / "swaks.out");
  // Ended while sessions are open.
  const std::vector<Socket> open = IdleConnections(30);
  ::kill(tesser->Pid(), SIGTERM);
  EXPECT_EQ(tesser->Wait(kStopBound), 0) << FileText(dir / "tesser.out");
}

// Runs argv on a pseudo-terminal, typing each answer after the prompt text it waits for; the transcript.
std::string OnTerminal(const std::vector<std::string>& argv, const std::string& registry,
                       const std::vector<std::pair<std::string, std::string>>& script,
                       const std::string& until) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::setenv("TESSERMAIL_REGISTRY", registry.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  std::string transcript;
  std::string unread;  // the transcript after the last prompt answered
  std::size_t next = 0;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0) {
      char bytes[512];
      const ssize_t n = ::read(master, bytes, sizeof bytes);
      if (n <= 0) break;
      transcript.append(bytes, static_cast<std::size_t>(n));
      unread.append(bytes, static_cast<std::size_t>(n));
    }
    if (next < script.size() && unread.find(script[next].first) != std::string::npos) {
      const std::string answer = script[next].second + "\n";
      [[maybe_unused]] const auto written = ::write(master, answer.data(), answer.size());
      unread.erase(0, unread.find(script[next].first) + script[next].first.size());
      ++next;
    }
    if (!until.empty() && unread.find(until) != std::string::npos) break;
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return transcript;
}

TEST_F(TesserProgramTest, AsksForThePasswordOnItsTerminalThreeTimesAtMost) {
  Install();
  OnTerminal({TM_SETUP_UNATTENDED_PATH, "--ask-password", install}, registry,
             {{"Current password of Administrator: ", ""},
              {"New password: ", "tesser-pw-1"},
              {"Retype new password: ", "tesser-pw-1"}},
             "");
  // With a terminal a wrong password is said and asked again; the right one is taken.
  const std::string on_terminal = OnTerminal(
      {TM_TESSER_PATH}, registry,
      {{"password for Administrator: ", "wrong-pw-7"}, {"password for Administrator: ", "tesser-pw-1"}},
      "logged on as");
  EXPECT_NE(on_terminal.find("tesser: The password you entered was incorrect"), std::string::npos)
      << on_terminal;
  EXPECT_NE(on_terminal.find("logged on as Administrator"), std::string::npos) << on_terminal;
  EXPECT_EQ(on_terminal.find("tesser-pw-1"), std::string::npos) << "no echo";
  EXPECT_EQ(on_terminal.find("wrong-pw-7"), std::string::npos) << "no echo";
  // Three wrong ones end the tries; it serves with nobody logged on.
  const std::string three_wrong = OnTerminal({TM_TESSER_PATH}, registry,
                                             {{"password for Administrator: ", "wrong-pw-1"},
                                              {"password for Administrator: ", "wrong-pw-2"},
                                              {"password for Administrator: ", "wrong-pw-3"}},
                                             "nobody is logged on");
  EXPECT_NE(three_wrong.find("3 wrong passwords; no more tries"), std::string::npos) << three_wrong;
  EXPECT_NE(three_wrong.find("nobody is logged on"), std::string::npos) << three_wrong;
  // Without one, it says nobody is logged on and serves anyway.
  Program tesser({TM_TESSER_PATH}, registry, dir / "tesser.out");
  ASSERT_TRUE(WaitForPort(address, smtp)) << FileText(dir / "tesser.out");
  EXPECT_TRUE(WaitForText(dir / "tesser.out", "nobody is logged on")) << FileText(dir / "tesser.out");
  ::kill(tesser.Pid(), SIGINT);
  EXPECT_EQ(tesser.Wait(), 0);
}

}  // namespace
}  // namespace tesser::testing
