#include "platform/NamedInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/RuntimeFolder.h"
#include "platform/SHA1.h"
#include "platform/UniqueFd.h"

namespace tesser {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kQuitTag[] = "quit";
constexpr char kCommandLineTag[] = "argv";
constexpr char kHandOverTag[] = "hand";

[[noreturn]] void Fail(const std::string& what, int error_number) {
  throw ENamedInstanceError(what + ": " + std::strerror(error_number));
}

// The name's files, without their extension: the name itself never becomes part of a path.
std::string FileStem(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string stem = PrivateRuntimeFolder();
  for (const std::uint8_t byte : ComputeSHA1(name)) {
    stem += kDigits[byte >> 4];
    stem += kDigits[byte & 0x0F];
  }
  return stem;
}

struct flock WholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;
  return range;
}

sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    throw ENamedInstanceError("Socket path too long for a local socket: " + path);
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

std::optional<InstanceMessage> Decode(std::string_view data) {
  if (data.empty() || data.back() != '\0') return std::nullopt;
  std::vector<std::string> fields;
  while (!data.empty()) {
    const std::size_t end = data.find('\0');
    fields.emplace_back(data.substr(0, end));
    data.remove_prefix(end + 1);
  }
  InstanceMessage message;
  if (fields[0] == kQuitTag && fields.size() == 1) return message;
  auto first_argument = fields.begin() + 1;
  if (fields[0] == kCommandLineTag) {
    message.kind = InstanceMessage::Kind::CommandLine;
  } else if (fields[0] == kHandOverTag && fields.size() >= 2) {
    message.kind = InstanceMessage::Kind::HandOver;
    message.folder = std::move(fields[1]);
    ++first_argument;
  } else {
    return std::nullopt;
  }
  message.argv.assign(std::make_move_iterator(first_argument), std::make_move_iterator(fields.end()));
  return message;
}

void CheckSize(const std::string& message) {
  if (message.size() > NamedInstance::kMaxMessageSize)
    throw ENamedInstanceError("Cannot hand over a message of " + std::to_string(message.size()) +
                              " bytes (at most " + std::to_string(NamedInstance::kMaxMessageSize) + ")");
}

// The tag and each field followed by a NUL; stops early once the size cap is passed (CheckSize refuses it).
std::string Encode(const char* tag, const std::vector<std::string>& fields) {
  std::string message = std::string(tag) + '\0';
  for (const std::string& field : fields) {
    if (field.find('\0') != std::string::npos)
      throw ENamedInstanceError("Cannot hand over a command line: an argument holds a NUL byte");
    message += field;
    message += '\0';
    if (message.size() > NamedInstance::kMaxMessageSize) break;
  }
  return message;
}

// A connection to the name's holder; none (invalid) when nobody listens or the holder is too busy.
UniqueFd Connect(const std::string& name) {
  const std::string path = NamedInstance::SocketPath(name);
  const sockaddr_un address = UnixAddress(path);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) Fail("Cannot make a local socket", errno);
  // Bounds the connect (a full backlog) and every send (a holder that does not read).
  const auto timeout = NamedInstance::kSendTimeout.count();
  const timeval limit{static_cast<time_t>(timeout / 1000), static_cast<suseconds_t>(timeout % 1000 * 1000)};
  if (::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
    Fail("Cannot set a send time-out", errno);
  int rc;
  do rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // No socket, or one left by a holder that died, or a holder too busy to answer in time.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN) return UniqueFd();
    Fail("Cannot connect to " + path, errno);
  }
  return fd;
}

// Sends the whole message and closes the sending side; false when the holder did not take it.
bool WriteAll(int fd, std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      rest.remove_prefix(static_cast<std::size_t>(sent));
    } else if (errno == EAGAIN || errno == EPIPE || errno == ECONNRESET) {
      return false;
    } else if (errno != EINTR) {
      Fail("Cannot send to the running instance", errno);
    }
  }
  ::shutdown(fd, SHUT_WR);
  return true;
}

// Hands one message to the name's holder; false when none listens or it does not take the message.
bool Send(const std::string& name, const std::string& message) {
  CheckSize(message);
  const UniqueFd fd = Connect(name);
  return fd.Valid() && WriteAll(fd.Get(), message);
}

using TimeSource = std::function<Clock::time_point()>;

// The holder's four-byte answer, waited for in short real slices until the deadline on the given clock.
std::optional<std::int32_t> ReadAnswer(int fd, const TimeSource& now, Clock::time_point deadline) {
  constexpr int kSliceMs = 50;
  std::uint8_t answer[4];
  std::size_t got = 0;
  while (got < sizeof answer) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kSliceMs);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready > 0) {
      const ssize_t n = ::recv(fd, answer + got, sizeof answer - got, MSG_DONTWAIT);
      if (n == 0) return std::nullopt;  // the holder dropped the message unanswered
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        continue;
      }
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    }
    if (now() >= deadline) return std::nullopt;
  }
  return static_cast<std::int32_t>(std::uint32_t{answer[0]} << 24 | std::uint32_t{answer[1]} << 16 |
                                   std::uint32_t{answer[2]} << 8 | std::uint32_t{answer[3]});
}

}  // namespace

std::string NamedInstance::LockPath(const std::string& name) { return FileStem(name) + ".lock"; }

std::string NamedInstance::SocketPath(const std::string& name) { return FileStem(name) + ".sock"; }

NamedInstance::NamedInstance(const std::string& name) {
  const std::string stem = FileStem(name);
  const std::string lock_path = stem + ".lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.Valid()) Fail("Cannot open lock file " + lock_path, errno);
  struct flock whole = WholeFile(F_WRLCK);
  if (::fcntl(lock.Get(), F_OFD_SETLK, &whole) != 0) {
    if (errno == EAGAIN || errno == EACCES) return;  // a live process holds the name
    Fail("Cannot lock " + lock_path, errno);
  }

  const std::string socket_path = stem + ".sock";
  const sockaddr_un address = UnixAddress(socket_path);
  // The lock proves that nobody else holds the name: a socket file here was left by a holder that died.
  if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) Fail("Cannot remove " + socket_path, errno);
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.Valid()) Fail("Cannot make a local socket", errno);
  if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    Fail("Cannot bind " + socket_path, errno);
  if (::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listener.Get(), 16) != 0) {
    const int error_number = errno;
    ::unlink(socket_path.c_str());
    Fail("Cannot listen on " + socket_path, error_number);
  }
  socket_path_ = socket_path;
  lock_fd_ = lock.Release();
  listen_fd_ = listener.Release();
}

NamedInstance::~NamedInstance() {
  if (listen_fd_ >= 0) {
    ::unlink(socket_path_.c_str());  // first, so that no sender reaches a socket nobody will read
    ::close(listen_fd_);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::optional<InstanceMessage> NamedInstance::ReadMessage() {
  if (listen_fd_ < 0) return std::nullopt;
  UniqueFd connection(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!connection.Valid()) return std::nullopt;
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  if (::getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
      peer.uid != ::geteuid())
    return std::nullopt;

  // A silent or endless sender is cut off, so that it cannot hold up the holder's own work.
  const auto deadline = Clock::now() + kReadTimeout;
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(connection.Get(), buffer, sizeof buffer, 0);
    if (got > 0) {
      data.append(buffer, static_cast<std::size_t>(got));
      if (data.size() > kMaxMessageSize) return std::nullopt;
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{connection.Get(), POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) return std::nullopt;
  }
  auto message = Decode(data);
  if (message && message->kind == InstanceMessage::Kind::HandOver) {
    const auto answer = static_cast<std::uint32_t>(hand_over_answer_);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(answer >> 24),
                                   static_cast<std::uint8_t>(answer >> 16),
                                   static_cast<std::uint8_t>(answer >> 8), static_cast<std::uint8_t>(answer)};
    // Four bytes always fit an empty socket buffer; a sender that already gave up changes nothing.
    (void)::send(connection.Get(), bytes, sizeof bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  return message;
}

bool NamedInstance::SendQuit(const std::string& name) { return Send(name, std::string(kQuitTag) + '\0'); }

bool NamedInstance::SendCommandLine(const std::string& name, const std::vector<std::string>& argv) {
  return Send(name, Encode(kCommandLineTag, argv));
}

std::optional<std::int32_t> NamedInstance::HandOver(const std::string& name,
                                                    const std::vector<std::string>& argv,
                                                    const std::string& folder, const HandOverWait& wait) {
  std::vector<std::string> fields;
  fields.reserve(argv.size() + 1);
  fields.push_back(folder);
  fields.insert(fields.end(), argv.begin(), argv.end());
  const std::string message = Encode(kHandOverTag, fields);
  CheckSize(message);
  const TimeSource now = wait.now ? wait.now : TimeSource([] { return Clock::now(); });
  const auto deadline = now() + wait.limit;
  for (;;) {
    // A holder that has its lock but not yet its socket is reached on a later round.
    const UniqueFd fd = Connect(name);
    if (fd.Valid() && WriteAll(fd.Get(), message)) return ReadAnswer(fd.Get(), now, deadline);
    if (now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

bool NamedInstance::IsRunning(const std::string& name) {
  const std::string path = LockPath(name);
  UniqueFd lock(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!lock.Valid()) {
    if (errno == ENOENT) return false;
    Fail("Cannot open lock file " + path, errno);
  }
  struct flock probe = WholeFile(F_WRLCK);
  if (::fcntl(lock.Get(), F_OFD_GETLK, &probe) != 0) Fail("Cannot test the lock on " + path, errno);
  return probe.l_type != F_UNLCK;
}

bool NamedInstance::StopAndWait(const std::string& name, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  bool sent = false;
  for (;;) {
    if (!IsRunning(name)) return true;
    // A holder that has its lock but not yet its socket gets the message on a later round.
    if (!sent) sent = SendQuit(name);
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(milliseconds(20), deadline - now));
  }
}

}  // namespace tesser
