// The queue inside the running tesser program: a spool file left in the message folder is picked up by
// the pulse and delivered, a proxy killed while it rewrites a retry file leaves the old file or the
// new one, whole, and one killed between recipients resumes with those not yet served.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "engine/CryptoCom.h"
#include "engine/Policy.h"
#include "engine/UsersFile.h"
#include "platform/Socket.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/SuiteSettings.h"
#include "proxy/server/tests/FakeSmtpServer.h"
#include "proxy/server/tests/QueueRouterTestBed.h"

namespace tesser::testing {
namespace {

// Setup registers this address, and the policy test sends from it, so the notice must come back to
// it.
constexpr char kUser[] = "alice@example.test";

// The process's state letter from /proc ("T" once it stopped itself).
char ProcessState(pid_t pid) {
  const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  // The line reads "pid (name) state ...", and the name may itself hold spaces and parentheses, so
  // only the last ')' ends it. In "42 (a) b) T 1" that is index 8, and the state is at 10. A
  // process that is gone gives no text and so '?'.
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Each test calls Install() once and then StartProxy(), twice where the first proxy is killed.
// Both runs use the same folder, registry and port, so the second one finds exactly what the first
// left behind.
class QueueRouterProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address = PrivateLoopback(50);
    smtp = FreePort(address);
    registry = (dir.Path() / "registry").string();
    install = (dir.Path() / "var").string();
  }

  // A program of ours with the installation's registry and a quick pulse; its output in a file.
  std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& argv, const std::string& output,
                                    const std::string& pause_at = "") {
    // The strings are captured by value, so the callback does not depend on the caller's arguments
    // still being alive.
    return std::make_unique<ChildProcess>([=, this] {
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      ::setenv("TESSERMAIL_REGISTRY", registry.c_str(), 1);
      ::setenv("TESSERMAIL_PULSE_MS", "2", 1);
      // Without the unset, a pause point inherited from the test's own environment would stop a
      // program that is meant to run through.
      if (pause_at.empty())
        ::unsetenv("TESSERMAIL_PAUSE_AT");
      else
        ::setenv("TESSERMAIL_PAUSE_AT", pause_at.c_str(), 1);
      // The pointers borrow from the captured argv, and execv needs the closing null. It does not
      // search PATH, so argv[0] has to be a path.
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      // Reached only when execv failed, as a successful one does not return; 127 is the shell's
      // status for a command not found.
      return 127;
    });
  }

  // setup-unattended into the temp folder, forwarding SMTP to host:port; no DNS server, so every
  // recipient goes by the forward server.
  void Install(const std::string& host, std::uint16_t port) {
    const std::string out = (dir.Path() / "setup.out").string();
    // The SMTP port is the one SetUp() picked, because StartProxy() and the tests connect to it.
    // The POP3 and IMAP ports are not used again and so are not kept.
    auto setup = Run({TM_SETUP_UNATTENDED_PATH, "--listen", address, "--smtp", std::to_string(smtp), "--pop3",
                      std::to_string(FreePort(address)), "--imap", std::to_string(FreePort(address)),
                      "--forward-smtp", host + ":" + std::to_string(port), "--address", kUser, install},
                     out);
    ASSERT_EQ(setup->Wait(), 0) << Slurp(out);
    IniFile settings(install + "/WS.INI");
    settings.WriteString("DNS", "Server1", "");
    settings.WriteString("DNS", "Server2", "");
    settings.WriteString("ACCESS ALLOWED", "127.0.0.0:255.0.0.0", "ALLOW");
    // The folder is taken from the installed settings rather than assumed. It is made here because
    // some tests put a spool file into it before the proxy first runs.
    messages = MessageFolder(TSuiteSettings(settings));
    std::filesystem::create_directories(messages);
  }

  // The proxy counts as started once its SMTP port accepts a connection, which is then dropped. A
  // proxy that has stopped itself at pause_at still passes if it was listening, since the kernel
  // completes the handshake for it.
  std::unique_ptr<ChildProcess> StartProxy(const std::string& output, const std::string& pause_at = "") {
    auto proxy = Run({TM_TESSER_PATH}, (dir.Path() / output).string(), pause_at);
    const bool listening = WaitUntil([&] {
      try {
        Socket::ConnectTcp(address, smtp, std::chrono::milliseconds(200));
        return true;
      } catch (const ESocketError&) {
        return false;
      }
    });
    // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions returning
    // void.
    EXPECT_TRUE(listening) << Slurp(dir.Path() / output);
    return proxy;
  }

  TempDir dir;
  std::string address;
  std::uint16_t smtp = 0;
  std::string registry;
  std::string install;
  // Empty until Install() has run.
  std::filesystem::path messages;
};

TEST_F(QueueRouterProgramTest, ANoticeLeftWhileTheProxyRunsIsDeliveredByItsPulse) {
  const std::string host = PrivateLoopback(51);
  // The sink comes first, as its port goes into the installation's settings.
  QueueSink sink(host, FreePort(host));
  Install(host, sink.Port());
  auto proxy = StartProxy("tesser.out");

  // Written only after StartProxy() has returned, so the file is found by a running proxy and not
  // by a scan at its start.
  const std::filesystem::path file = messages / ("ROUTE" + FormatDateTime("yyyymmddhhnnss", Now()) + ".msg");
  const std::string spool = WriteSpool(file, {"bob@example.test"}, {"A notice from the proxy"}, Now());
  ASSERT_TRUE(sink.WaitFor(1)) << Slurp(dir.Path() / "tesser.out");
  const std::string received = sink.Messages()[0];
  EXPECT_EQ(received.rfind(
                "Received: TesserMail Que using Route " + host + ":" + std::to_string(sink.Port()) + " [", 0),
            0u)
      << received;
  // The queue may add one line and nothing else: all that follows the first CRLF must equal the
  // spooled message byte for byte.
  EXPECT_EQ(received.substr(received.find("\r\n") + 2), SpoolMessage(spool));
  // The file goes after the delivery that the sink has already seen, so its removal is waited for.
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(file); }));

  proxy->Kill(SIGTERM);
  EXPECT_EQ(proxy->Wait(), 0) << Slurp(dir.Path() / "tesser.out");
}

// The proxy's own notice: a policy that drops mail to recipients without a key tells the sender so, by
// a spool file that the proxy's queue then sends.
TEST_F(QueueRouterProgramTest, APolicyNoticeOfTheProxyIsSentByItsQueue) {
  const std::string host = PrivateLoopback(53);
  QueueSink sink(host, FreePort(host));
  Install(host, sink.Port());
  // The engine below runs in the test's own process and has to work on the installation's files.
  PointProgramFolderAt(install);
  {
    // The block ends the engine's life before the proxy starts on the same installation.
    TTesserCrypto engine;
    std::string password = kEmptyPassword;
    ASSERT_TRUE(engine.CheckPassword("Administrator", password));
    engine.LoadUserSettings();
    TPolicy policy;
    policy.SendRules = 3;
    engine.SavePolicy(policy, "Default");  // the installation's policy, replaced
    ASSERT_EQ(engine.LastError, "");
  }
  auto proxy = StartProxy("tesser.out");
  const std::string out = (dir.Path() / "swaks.out").string();
  auto swaks =
      Run({"/usr/bin/swaks", "--server", address + ":" + std::to_string(smtp), "--to", "carol@elsewhere.test",
           "--from", kUser, "--header", "Subject: to a keyless recipient", "--body", "marker-9d2e"},
          out);
  // The proxy accepts the message, so swaks ends with 0 although the mail is dropped; the sender
  // learns of it only from the notice.
  ASSERT_EQ(swaks->Wait(), 0) << Slurp(out);

  ASSERT_TRUE(sink.WaitFor(1)) << Slurp(dir.Path() / "tesser.out");
  const std::string notice = sink.Messages()[0];
  EXPECT_EQ(notice.rfind("Received: TesserMail Que using Route " + host + ":", 0), 0u) << notice;
  EXPECT_NE(notice.find("Subject: TesserMail Security Policy Violation"), std::string::npos) << notice;
  EXPECT_NE(notice.find("carol@elsewhere.test"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("marker-9d2e"), std::string::npos) << "the message itself was dropped";
  // The line breaks on both sides make the address match as a whole line of the envelope, not as
  // part of a longer one.
  EXPECT_NE(sink.Envelopes()[0].find("\n" + std::string(kUser) + "\n"), std::string::npos)
      << sink.Envelopes()[0];
  // The proxy chose the file's name, so the test can only look for the ROUTE prefix.
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& entry : std::filesystem::directory_iterator(messages))
      if (entry.path().filename().string().rfind("ROUTE", 0) == 0) return false;
    return true;
  })) << "the notice's spool file goes once sent";
  proxy->Kill(SIGTERM);
  EXPECT_EQ(proxy->Wait(), 0) << Slurp(dir.Path() / "tesser.out");
}

TEST_F(QueueRouterProgramTest, AProxyKilledWhileRewritingARetryFileLeavesAWholeFile) {
  FakeSmtpServer fake(PrivateLoopback(52));
  // A 4xx reply is a temporary failure, so later@ is kept for another try while bob is served.
  // That mix is what forces the file to be rewritten.
  fake.Refuse("later@", "451 4.3.0 try again later\r\n");
  Install(PrivateLoopback(52), fake.Port());
  const std::filesystem::path file = messages / "retry.msg";
  const std::string spool = WriteSpool(file, {"bob@example.test", "later@example.test"}, {"Body"}, Now());
  // The new text is staged in the same folder as the old, so that a rename can replace the file in
  // one step.
  const std::filesystem::path staged = messages / ".retry.msg.retry";

  {
    auto proxy = StartProxy("killed.out", "queue-retry-rename");
    // The proxy stops itself at the pause point, which shows as state T. Killing it only then
    // fixes the moment of death between writing the staged file and renaming it.
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(proxy->Pid()) == 'T'; }))
        << Slurp(dir.Path() / "killed.out");
    proxy->Kill(SIGKILL);
    EXPECT_EQ(proxy->Wait(), 128 + SIGKILL);
  }
  // This is the retry file from the end of its first line on. Without the leading CRLF it is also
  // the old file once bob is struck, hence the substr(2) below.
  const std::string retry = "\r\nlater@example.test\r\n\r\n" + SpoolMessage(spool);
  EXPECT_EQ(Slurp(file), retry.substr(2))
      << "killed before the rename: the old file (bob, served, struck), whole";
  const std::string next = Slurp(staged);
  EXPECT_EQ(next.rfind("WAIT", 0), 0u);
  // The first line has 18 characters, WAIT and 14 more that are not compared. The min keeps substr
  // from throwing on a short or missing file, so the comparison fails with a message instead.
  EXPECT_EQ(next.substr(std::min<std::size_t>(next.size(), 18)), retry) << "the new text was whole beside it";

  // The next run finishes the rewrite.
  auto proxy = StartProxy("again.out");
  // No pause point this time, so the rename goes through and the WAIT line appears under the real
  // name.
  ASSERT_TRUE(WaitUntil([&] { return Slurp(file).rfind("WAIT", 0) == 0; }))
      << Slurp(dir.Path() / "again.out");
  const std::string rewritten = Slurp(file);
  EXPECT_EQ(rewritten.substr(std::min<std::size_t>(rewritten.size(), 18)), retry);
  EXPECT_FALSE(std::filesystem::exists(staged));
  proxy->Kill(SIGTERM);
  EXPECT_EQ(proxy->Wait(), 0);
}

// A proxy killed once the first of three recipients was served resumes with the other two: nobody gets
// the message twice.
TEST_F(QueueRouterProgramTest, AProxyKilledBetweenRecipientsResumesWithTheRest) {
  FakeSmtpServer fake(PrivateLoopback(54));
  Install(PrivateLoopback(54), fake.Port());
  const std::filesystem::path file = messages / "three.msg";
  const std::vector<std::string> recipients = {"bob@example.test", "carol@example.test", "dave@example.test"};
  const std::string spool = WriteSpool(file, recipients, {"Body"}, Now());
  // The fake server outlives both proxies, so the count covers both runs, and a recipient served
  // twice would show as 2.
  const auto rcpt_count = [&](const std::string& recipient) {
    const auto commands = fake.Commands();
    return std::count(commands.begin(), commands.end(), "RCPT TO: <" + recipient + ">");
  };

  {
    // This pause point lies after bob's delivery and after his line has left the file, but before
    // carol is tried.
    auto proxy = StartProxy("killed.out", "queue-recipient-served");
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(proxy->Pid()) == 'T'; }))
        << Slurp(dir.Path() / "killed.out");
    proxy->Kill(SIGKILL);
    EXPECT_EQ(proxy->Wait(), 128 + SIGKILL);
  }
  EXPECT_EQ(rcpt_count("bob@example.test"), 1);
  EXPECT_EQ(Slurp(file), "carol@example.test\r\ndave@example.test\r\n\r\n" + SpoolMessage(spool))
      << "the served recipient is struck from the file before the next is tried";

  auto proxy = StartProxy("again.out");
  // The file disappears only when no recipient is left, so the counts below are final.
  ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(file); })) << Slurp(dir.Path() / "again.out");
  for (const std::string& recipient : recipients) EXPECT_EQ(rcpt_count(recipient), 1) << recipient;
  proxy->Kill(SIGTERM);
  EXPECT_EQ(proxy->Wait(), 0);
}

}  // namespace
}  // namespace tesser::testing
