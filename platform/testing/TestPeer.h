#pragma once
// A real peer for tests (a mail, DNS or FTP server): a program started in a process group of its own with
// its output captured in a temp file, waited for until its TCP port accepts, and ended with SIGTERM, then
// SIGKILL. The peer gets SIGKILL when the thread that started it ends (PR_SET_PDEATHSIG), so a test that
// crashes leaves no peer behind; start peers from the test's own thread.
//
// Each test program listens on loopback addresses of its own (PrivateLoopback), so the programs CTest runs
// side by side never meet on a port. A peer that can only use a fixed port must not run twice at once:
// give every test that starts it the same CTest RESOURCE_LOCK, e.g.
//   set_tests_properties(<tests> PROPERTIES RESOURCE_LOCK peer-dns-5353)
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tesser::testing {

// 127.a.b.index, a.b from the process id (never 127.0.x.y): distinct between the test
// programs that run at once, so their ports never collide. index is 1..254 (std::invalid_argument
// otherwise).
std::string PrivateLoopback(int index = 1);
// A TCP port free on address just now (the system's pick). Raises std::runtime_error.
std::uint16_t FreePort(const std::string& address);

// Every member has a default, so that {.argv = ..., .address = ..., .port = ...} leaves out the rest.
struct TestPeerOptions {
  std::vector<std::string> argv{};  // argv[0] by full path or found in PATH
  std::string address{};            // where the peer listens
  std::uint16_t port = 0;           // the TCP port to wait for (0: do not wait)
  std::string pid_file{};           // a daemonising peer is ended by the pid in this file
  std::chrono::milliseconds start_timeout{std::chrono::minutes(2)};  // times TimeScale()
  std::chrono::milliseconds stop_timeout{5000};  // from SIGTERM to SIGKILL
};

class TestPeer {
 public:
  // Starts the peer and waits until address:port accepts. Raises std::runtime_error, with the end of the
  // peer's output, when it cannot start, exits first (exit status 0 is the daemonising parent's normal
  // way when pid_file is given) or does not accept within start_timeout times TimeScale().
  explicit TestPeer(TestPeerOptions options);
  ~TestPeer();  // Stop()
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  // SIGTERM to the process group (and to the pid file's process), a wait of at most stop_timeout, then
  // SIGKILL; reaps the child. Safe to call again.
  void Stop();
  // The process Stop ends: the pid file's when given and readable, else the started child.
  pid_t Pid() const;

 private:
  void WaitUntilReady();
  pid_t DaemonPid() const;
  std::string OutputTail() const;
  std::string Describe() const;
  bool ChildRunning();

  TestPeerOptions options_;
  std::string output_path_;
  pid_t child_ = -1;
  bool child_reaped_ = true;
  int child_status_ = 0;
  bool stopped_ = false;
};

}  // namespace tesser::testing
