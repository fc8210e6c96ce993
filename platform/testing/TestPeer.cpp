/*
 * Starts a server program for a test, finds out when it is usable and ends it again. The
 * constructor forks, learns through a pipe whether the exec worked, then polls the TCP port until
 * it accepts, so a constructed peer with a port is ready for clients. Child and daemon are tracked
 * separately: the child through waitpid, whose one-time result is kept in child_reaped_ and
 * child_status_, the daemon through its pid file and /proc. Any failure on the way runs Stop and
 * removes the output file before the exception leaves.
 */
#include "platform/testing/TestPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/UniqueFd.h"
#include "platform/testing/TimeScale.h"

namespace tesser::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The number of bytes at the end of the peer's output that a failure message quotes.
constexpr std::size_t kTailSize = 4096;

// Takes dotted numbers only, since inet_pton looks up no names: "localhost" raises an exception.
sockaddr_in Ipv4(const std::string& address, std::uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + address);
  return result;
}

// Makes one connection attempt without blocking for long: a connect still in progress gets 200 ms,
// then counts as not accepted, and the caller tries again.
bool Accepts(const std::string& address, std::uint16_t port) {
  const sockaddr_in target = Ipv4(address, port);
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid()) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd wait{fd.Get(), POLLOUT, 0};
  if (::poll(&wait, 1, 200) != 1) return false;
  // The socket also becomes writable when the connect fails, so SO_ERROR has to tell a connection
  // from a refusal.
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Done in the parent because execv does not search PATH. An empty PATH entry stands for the
// current folder, as in a shell.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("test peer program not found in PATH: " + program);
}

// A process that has ended, also one left a zombie by a parent that does not reap.
bool Gone(pid_t pid) {
  // Signal 0 only probes. An error other than ESRCH, such as EPERM, means that the process exists.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself contain ") ", so the last one counts: in
  // "812 (a) b) Z 1" the state letter after it is Z.
  const std::size_t end = line.rfind(") ");
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
}

// Takes the raw status from waitpid: 9 reads as ended by signal 9, 256 as exited with status 1.
std::string StatusText(int status) {
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string PrivateLoopback(int index) {
  // Index 0 and 255 are left out, so the last byte is never all zeros or all ones.
  if (index < 1 || index > 254) throw std::invalid_argument("loopback index out of 1..254");
  // Never 127.0.x.y, which fixed-port peers, the end-to-end proof and the demo installation use.
  const unsigned value = static_cast<unsigned>(::getpid()) % (65535u - 255u) + 256u;
  // value lies in 256..65535, so its high byte is at least 1. Process id 70000 gives 70000 % 65280
  // + 256 = 4976, which is 19 * 256 + 112, so index 1 becomes 127.19.112.1.
  return "127." + std::to_string(value >> 8) + "." + std::to_string(value & 0xFFu) + "." +
         std::to_string(index);
}

// Binds to port 0 and asks which port the system chose. The socket closes on return, so the port
// is not reserved for the caller.
std::uint16_t FreePort(const std::string& address) {
  const sockaddr_in any = Ipv4(address, 0);
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0)
    throw std::runtime_error("no free port on " + address + ": " + std::strerror(errno));
  return ntohs(bound.sin_port);
}

TestPeer::TestPeer(TestPeerOptions options) : options_(std::move(options)) {
  if (options_.argv.empty()) throw std::invalid_argument("test peer without a program");
  const std::string program = ResolveProgram(options_.argv[0]);
  std::string pattern = (std::filesystem::temp_directory_path() / "test-peer-XXXXXX").string();
  UniqueFd output(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!output.Valid()) throw std::runtime_error("cannot make a test peer output file: " + pattern);
  output_path_ = pattern;
  try {
    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<char*> argv;
    // The pointers lead into options_.argv, which must not change before the exec; execv needs the
    // closing null pointer.
    for (std::string& argument : options_.argv) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A peer that reads standard input gets end of file at once. Descriptors made by dup2 lose
    // close-on-exec, so 0, 1 and 2 survive the exec while the originals close.
    UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int report[2];  // the exec's errno, should it fail; closed by a successful exec
    if (!nothing.Valid() || ::pipe2(report, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("cannot prepare a test peer: ") + std::strerror(errno));
    UniqueFd report_read(report[0]), report_write(report[1]);
    // A child inherits the signal mask of the forking thread; with SIGTERM blocked there, the peer
    // would not react to Stop until SIGKILL.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);  // the parent is already gone
      ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
      ::dup2(nothing.Get(), 0);
      ::dup2(output.Get(), 1);
      ::dup2(output.Get(), 2);
      ::execv(program.c_str(), argv.data());
      const int error = errno;
      (void)!::write(report_write.Get(), &error, sizeof error);
      ::_exit(127);
    }
    child_ = child;
    // Until this point child_reaped_ is true, so a Stop after an earlier failure signals nothing;
    // child_ is still -1 then, and kill(-child_) would address process 1.
    child_reaped_ = false;
    ::setpgid(child, child);  // also here, so that Stop finds the group whichever runs first
    report_write.Reset();     // so that the read below ends when the exec closes the child's copy
    int error = 0;
    ssize_t got;
    do got = ::read(report_read.Get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    // A successful exec closes the pipe and the read returns 0; a full int means that the exec
    // failed and holds its errno.
    if (got == sizeof error)
      throw std::runtime_error("cannot start " + Describe() + ": " + std::strerror(error));
    output.Reset();
    WaitUntilReady();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the cleanup is
    // repeated here.
    Stop();
    ::unlink(output_path_.c_str());
    throw;
  }
}

void TestPeer::WaitUntilReady() {
  if (options_.port == 0) return;
  const std::string where = options_.address + ":" + std::to_string(options_.port);
  const milliseconds bound = Scaled(options_.start_timeout);
  const auto deadline = Clock::now() + bound;
  for (;;) {
    // The child is checked before the port, so an early exit is reported with its status instead
    // of as a timeout.
    if (!child_reaped_ && !ChildRunning()) {
      // A daemonising peer's parent exits with 0 once its server runs; any other end is a failure.
      const bool daemonised =
          !options_.pid_file.empty() && WIFEXITED(child_status_) && WEXITSTATUS(child_status_) == 0;
      if (!daemonised)
        throw std::runtime_error(Describe() + " " + StatusText(child_status_) + " before " + where +
                                 " accepted; its output ends:\n" + OutputTail());
    }
    if (child_reaped_) {
      // The pid file may not be written yet; DaemonPid then gives 0 and polling goes on.
      const pid_t daemon = DaemonPid();
      if (daemon > 0 && Gone(daemon))
        throw std::runtime_error(Describe() + " (pid " + std::to_string(daemon) + ") ended before " + where +
                                 " accepted; its output ends:\n" + OutputTail());
    }
    if (Accepts(options_.address, options_.port)) return;
    // Checked after the attempt, so even a zero timeout tries the port once.
    if (Clock::now() >= deadline)
      throw std::runtime_error(Describe() + " did not accept on " + where + " within " +
                               std::to_string(bound.count()) + " ms; its output ends:\n" + OutputTail());
    std::this_thread::sleep_for(milliseconds(10));
  }
}

TestPeer::~TestPeer() {
  Stop();
  ::unlink(output_path_.c_str());
}

void TestPeer::Stop() {
  if (stopped_) return;
  // Set before any signal, so the destructor does nothing after an explicit Stop.
  stopped_ = true;
  // The group is signalled only while its leader is ours to reap: after that its number may be reused.
  const bool group = ChildRunning();
  // Read once, up front, because a daemon may delete its pid file while it shuts down.
  const pid_t daemon = DaemonPid();
  const auto signal_all = [&](int signal) {
    if (group) ::kill(-child_, signal);  // helpers the peer started go with it
    if (daemon > 0) ::kill(daemon, signal);
  };
  // ChildRunning also reaps the child, so polling this collects its exit status.
  const auto all_gone = [&] { return !ChildRunning() && (daemon <= 0 || Gone(daemon)); };

  signal_all(SIGTERM);
  // stop_timeout is used unscaled; when it runs out, SIGKILL follows.
  auto deadline = Clock::now() + options_.stop_timeout;
  while (!all_gone() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
  if (all_gone()) return;
  signal_all(SIGKILL);
  if (!child_reaped_) {
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_reaped_ = true;
    child_status_ = status;
  }
  // SIGKILL cannot be refused; this only waits for the kernel to finish the process.
  deadline = Clock::now() + milliseconds(5000);
  while (daemon > 0 && !Gone(daemon) && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
}

// Reads the pid file on each call, so the answer can change from the child to the daemon once the
// file is written.
pid_t TestPeer::Pid() const {
  const pid_t daemon = DaemonPid();
  return daemon > 0 ? daemon : child_;
}

pid_t TestPeer::DaemonPid() const {
  if (options_.pid_file.empty()) return 0;
  std::ifstream file(options_.pid_file);
  long pid = 0;
  // kill treats 0 and negative numbers as process groups, so these are refused, as are process 1,
  // the test itself and numbers too large for pid_t.
  if (!(file >> pid) || pid <= 1 || pid == ::getpid() || pid > 0x7FFFFFFF) return 0;
  return static_cast<pid_t>(pid);
}

bool TestPeer::ChildRunning() {
  if (child_reaped_) return false;
  int status = 0;
  // With WNOHANG, 0 means still running. The child's status can be collected only once, so it is
  // stored for later callers.
  const pid_t done = ::waitpid(child_, &status, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) return true;
  child_reaped_ = true;
  child_status_ = status;
  return false;
}

std::string TestPeer::Describe() const {
  std::string text = "test peer";
  for (const std::string& argument : options_.argv) text += " " + argument;
  return text;
}

std::string TestPeer::OutputTail() const {
  std::ifstream file(output_path_, std::ios::binary | std::ios::ate);
  // The file is opened at its end, so tellg gives its size, or -1 if it could not be opened. With
  // 10000 bytes, start is 5904 and the last 4096 follow "...".
  const std::streamoff size = file.tellg();
  if (size <= 0) return "(no output)";
  const std::streamoff start = size > static_cast<std::streamoff>(kTailSize) ? size - kTailSize : 0;
  file.seekg(start);
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  tail.resize(static_cast<std::size_t>(file.gcount()));
  return (start > 0 ? "..." : "") + tail;
}

}  // namespace tesser::testing
