/*
 * Exercises TestPeer, which starts a server program and ends it again, against real processes. A
 * test takes an address from PrivateLoopback and a port from FreePort, builds a TestPeer from a
 * command line and options, and calls Stop when done. The cases cover an ordinary server, commands
 * that fail at the start, a server left in the background and one that ignores SIGTERM. The SMTP
 * cases need /usr/bin/python3 with the aiosmtpd module.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"

namespace tesser::testing {
namespace {

// The first line a TCP server sends, or "" when none comes.
std::string Greeting(const std::string& address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
  std::string line;
  // A refused connection leaves the line empty, which is how the tests see that a server has
  // stopped.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    char c;
    pollfd wait{fd, POLLIN, 0};
    // Reads one byte at a time, each wait bounded by HangGuard, so a silent server cannot hang the
    // test. The loop also ends at 512 bytes, at the end of the stream and at the newline, which is
    // not kept; a line broken off early is returned as far as it came.
    while (line.size() < 512 && ::poll(&wait, 1, static_cast<int>(HangGuard().count())) == 1 &&
           ::read(fd, &c, 1) == 1 && c != '\n')
      line += c;
  }
  ::close(fd);
  return line;
}

// Signal 0 delivers nothing and only looks the process up. Errors other than ESRCH, such as EPERM,
// mean that it still exists. A child that has exited but was not waited for also still exists, so
// a true result shows that it was reaped too.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Address and port are given twice, in argv for the server to listen on and in the options for
// TestPeer, and the two must agree. The -n switch keeps aiosmtpd from switching to another user,
// which would need root.
TestPeerOptions SmtpSink(const std::string& address, std::uint16_t port) {
  return {.argv = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", address + ":" + std::to_string(port)},
          .address = address,
          .port = port};
}

TEST(TestPeerTest, AnSmtpSinkOnAPrivateLoopbackGreetsAndStops) {
  const std::string address = PrivateLoopback();
  const std::uint16_t port = FreePort(address);
  TestPeer peer(SmtpSink(address, port));
  // Taken before Stop, so that the process can still be looked up afterwards.
  const pid_t pid = peer.Pid();
  EXPECT_EQ(Greeting(address, port).substr(0, 4), "220 ");

  peer.Stop();
  EXPECT_TRUE(ProcessGone(pid));
  EXPECT_EQ(Greeting(address, port), "");
  peer.Stop();  // again: nothing left to do
}

TEST(TestPeerTest, LoopbackAddressesDifferPerProcessAndIndex) {
  const std::string mine = PrivateLoopback();
  EXPECT_EQ(mine.substr(0, 4), "127.");
  EXPECT_NE(mine.substr(0, 6), "127.0.");
  EXPECT_EQ(mine.substr(mine.rfind('.')), ".1");
  const std::string second = PrivateLoopback(2);
  // The index changes only the last number of the address; 0 and 255 are refused.
  EXPECT_EQ(second.substr(0, second.rfind('.')), mine.substr(0, mine.rfind('.')));
  EXPECT_EQ(second.substr(second.rfind('.')), ".2");
  EXPECT_THROW(PrivateLoopback(0), std::invalid_argument);
  EXPECT_THROW(PrivateLoopback(255), std::invalid_argument);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ChildProcess child([&] {
    const std::string theirs = PrivateLoopback();
    return ::write(fds[1], theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size()) ? 0 : 1;
  });
  // Waiting before reading cannot block the child, because the short address fits into the pipe's
  // buffer. The exit code tells whether it was written whole.
  ASSERT_EQ(child.Wait(), 0);
  ::close(fds[1]);
  char buffer[64];
  const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  ASSERT_GT(got, 0);
  EXPECT_NE(std::string(buffer, static_cast<std::size_t>(got)), mine);
}

TEST(TestPeerTest, APeerThatCannotStartOrExitsAtOnceNamesItsOutput) {
  const std::string address = PrivateLoopback();
  const std::uint16_t port = FreePort(address);
  // In the second command $$ is the shell's own pid, so it dies of a signal and has no exit code
  // to report. The last two differ in where the search fails: a full path that does not exist, and
  // a bare name looked up in PATH.
  const struct {
    std::vector<std::string> argv;
    std::string expected;
  } cases[] = {
      {{"/bin/sh", "-c", "echo 'fatal: no such mailbox folder' >&2; exit 3"},
       "fatal: no such mailbox folder"},
      {{"/bin/sh", "-c", "echo 'killed itself'; kill -KILL $$"}, "signal 9"},
      {{"/no/such/peer"}, "cannot start test peer /no/such/peer"},
      {{"no-such-peer-program"}, "not found in PATH: no-such-peer-program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    try {
      // The constructor itself has to throw, since none of these commands ever listens on the
      // port.
      TestPeer peer({.argv = c.argv, .address = address, .port = port});
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(TestPeerTest, ADaemonisingPeerIsEndedByItsPidFile) {
  TempDir dir;
  const std::string pid_file = dir / "sink.pid";
  const std::string address = PrivateLoopback();
  const std::uint16_t port = FreePort(address);
  TestPeerOptions options = SmtpSink(address, port);
  std::string command;
  // The arguments are joined with plain spaces and split again by the shell, which works only
  // while none of them holds a space or a shell character.
  for (const std::string& argument : options.argv) command += argument + " ";
  // The started process leaves the server behind and exits, as a daemon's parent does.
  options.argv = {"/bin/sh", "-c", command + "& echo $! > " + pid_file + "; exit 0"};
  // $! is the pid of the background server. The shell that was started exits with 0, so the pid
  // file is what leads to the server.
  options.pid_file = pid_file;
  TestPeer peer(options);
  const pid_t pid = peer.Pid();
  std::ifstream file(pid_file);
  pid_t written = 0;
  file >> written;
  EXPECT_EQ(pid, written);
  EXPECT_EQ(Greeting(address, port).substr(0, 4), "220 ");

  peer.Stop();
  // Once the shell has exited, the server is no child of this test and its pid may linger until
  // its new parent reaps it, so a refused connection is checked instead.
  EXPECT_EQ(Greeting(address, port), "");
}

TEST(TestPeerTest, APeerDeafToSigtermIsKilled) {
  const std::string address = PrivateLoopback();
  const std::uint16_t port = FreePort(address);
  // An ignored signal stays ignored across exec, so the listener is deaf to SIGTERM once it accepts.
  const std::string listener = "import socket, time; s = socket.socket(); s.bind(('" + address + "', " +
                               std::to_string(port) + ")); s.listen(); time.sleep(600)";
  // exec replaces the shell with Python under the same pid, so Pid names the listener itself. The
  // short stop_timeout keeps the futile wait after SIGTERM brief.
  TestPeer peer({.argv = {"/bin/sh", "-c", "trap '' TERM; exec /usr/bin/python3 -c \"" + listener + "\""},
                 .address = address,
                 .port = port,
                 .stop_timeout = std::chrono::milliseconds(100)});
  const pid_t pid = peer.Pid();
  peer.Stop();
  EXPECT_TRUE(ProcessGone(pid));
}

}  // namespace
}  // namespace tesser::testing
