#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace tesser {
namespace {

using Clock = std::chrono::steady_clock;

std::string Reason(int error) { return std::strerror(error); }

[[noreturn]] void Raise(const std::string& call, const std::string& where, const std::string& reason) {
  throw ESocketError(call + (where.empty() ? "" : " " + where) + ": " + reason);
}

std::string HostPort(const std::string& host, std::uint16_t port) {
  return host + ":" + std::to_string(port);
}

std::string Dotted(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? text : "";
}

// IPv4 addresses of host, in the resolver's order; "" is every address. Names go through the resolver,
// so this can wait on DNS beyond any time-out of the caller.
std::vector<sockaddr_in> Resolve(const std::string& host, std::uint16_t port, int type) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = type;
  hints.ai_flags = host.empty() ? AI_PASSIVE : 0;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    Raise("getaddrinfo", HostPort(host, port), rc == EAI_SYSTEM ? Reason(errno) : gai_strerror(rc));
  }
  std::vector<sockaddr_in> addresses;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in address;
    std::memcpy(&address, a->ai_addr, sizeof address);
    address.sin_port = htons(port);
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  if (addresses.empty()) Raise("getaddrinfo", HostPort(host, port), "no IPv4 address");
  return addresses;
}

// Owns a descriptor until it is handed to a Socket.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int NewSocket(int type, const std::string& where) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) Raise("socket", where, Reason(errno));
  return fd;
}

void SetNoDelay(int fd) {
  // Protocol replies go out line by line; Nagle would hold each one back for the previous one's ACK.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up, so a wait never wakes just before its deadline and spins.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

Clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
  const auto now = Clock::now();
  if (timeout <= std::chrono::milliseconds::zero()) return now;
  if (timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
    return Clock::time_point::max();
  }
  return now + timeout;
}

// Waits for events on fd, the wake event (which wins when both are there) or the deadline.
WaitResult PollUntil(int fd, short events, Clock::time_point deadline, const WakeEvent* wake,
                     const std::string& where) {
  pollfd fds[2] = {{fd, events, 0}, {wake ? wake->Fd() : -1, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, wake ? 2 : 1, RemainingMs(deadline));
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise("poll", where, Reason(errno));
    }
    if (wake && (fds[1].revents & POLLIN)) return WaitResult::Woken;
    if (fds[0].revents & POLLNVAL) Raise("poll", where, Reason(EBADF));
    if (fds[0].revents) return WaitResult::Ready;
    if (n == 0 && Clock::now() >= deadline) return WaitResult::Timeout;
  }
}

// A send that never blocks in the kernel: the count sent, or -1 when there is no room now.
std::ptrdiff_t SendNow(int fd, std::string_view bytes, const std::string& where) {
  for (;;) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    Raise("send", where, Reason(errno));
  }
}

}  // namespace

// ---- WakeEvent ----

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) Raise("eventfd", "", Reason(errno));
}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) close(fd_);
}

void WakeEvent::Signal() {
  const std::uint64_t one = 1;
  // EAGAIN means the counter is full, which is signalled all the same.
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeEvent::Reset() {
  std::uint64_t count = 0;
  for (;;) {
    if (read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) return true;
    if (errno != EINTR) return false;
  }
}

// ---- Socket: life ----

Socket::Socket(int fd) : fd_(fd) {
  if (fd_ < 0) return;
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // Taken now: once the peer has reset the connection, the system no longer tells who it was.
  const std::string peer = PeerAddress();
  where_ = peer.empty() ? HostPort(LocalAddress(), LocalPort()) : HostPort(peer, PeerPort());
}

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      send_timeout_(other.send_timeout_),
      line_buffer_(std::move(other.line_buffer_)),
      where_(std::move(other.where_)) {
  // The moved-from socket keeps a lock of its own, so it stays usable as an empty Socket.
  std::swap(write_lock_, other.write_lock_);
  other.line_buffer_.clear();
  other.where_.clear();
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    send_timeout_ = other.send_timeout_;
    std::swap(write_lock_, other.write_lock_);
    line_buffer_ = std::move(other.line_buffer_);
    other.line_buffer_.clear();
    where_ = std::move(other.where_);
    other.where_.clear();
  }
  return *this;
}

void Socket::Close() {
  line_buffer_.clear();
  where_.clear();
  if (fd_ < 0) return;
  // Sends our FIN before the close; fails harmlessly on listening and UDP sockets.
  shutdown(fd_, SHUT_WR);
  close(std::exchange(fd_, -1));
}

// ---- Socket: making ----

Socket Socket::ConnectTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                          const WakeEvent* wake) {
  const std::string where = HostPort(host, port);
  const Clock::time_point deadline = DeadlineAfter(timeout);
  std::string last_reason;
  for (const sockaddr_in& address : Resolve(host, port, SOCK_STREAM)) {
    // Non-blocking only while connecting, so the connect can be timed and woken.
    FdGuard fd(NewSocket(SOCK_STREAM | SOCK_NONBLOCK, where));
    int error = 0;
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      error = errno;
      if (error == EINPROGRESS || error == EINTR) {
        const WaitResult waited = PollUntil(fd.Get(), POLLOUT, deadline, wake, where);
        if (waited == WaitResult::Woken) Raise("connect", where, "interrupted");
        if (waited == WaitResult::Timeout) {
          error = ETIMEDOUT;
        } else {
          socklen_t size = sizeof error;
          if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        }
      }
    }
    if (error == 0) {
      const int flags = fcntl(fd.Get(), F_GETFL);
      if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Raise("fcntl", where, Reason(errno));
      }
      SetNoDelay(fd.Get());
      return Socket(fd.Release());
    }
    last_reason = Reason(error);
    if (error == ETIMEDOUT) break;
  }
  Raise("connect", where, last_reason);
}

Socket Socket::ListenTcp(const std::string& address, std::uint16_t port, int backlog) {
  const std::string where = HostPort(address, port);
  const sockaddr_in local = Resolve(address, port, SOCK_STREAM).front();
  // Non-blocking so that Accept never waits for a connection that went away after poll saw it.
  FdGuard fd(NewSocket(SOCK_STREAM | SOCK_NONBLOCK, where));
  const int on = 1;
  if (setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    Raise("setsockopt", where, Reason(errno));
  }
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    Raise("bind", where, Reason(errno));
  }
  if (listen(fd.Get(), backlog) != 0) Raise("listen", where, Reason(errno));
  return Socket(fd.Release());
}

Socket Socket::ConnectUdp(const std::string& host, std::uint16_t port) {
  const std::string where = HostPort(host, port);
  const sockaddr_in peer = Resolve(host, port, SOCK_DGRAM).front();
  FdGuard fd(NewSocket(SOCK_DGRAM, where));
  if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    Raise("connect", where, Reason(errno));
  }
  return Socket(fd.Release());
}

Socket Socket::BindUdp(const std::string& address, std::uint16_t port) {
  const std::string where = HostPort(address, port);
  const sockaddr_in local = Resolve(address, port, SOCK_DGRAM).front();
  FdGuard fd(NewSocket(SOCK_DGRAM, where));
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    Raise("bind", where, Reason(errno));
  }
  return Socket(fd.Release());
}

Socket Socket::Accept() {
  if (fd_ < 0) Raise("accept", "", Reason(EBADF));
  // A listening descriptor handed in from outside may be blocking: look before taking.
  pollfd ready{fd_, POLLIN, 0};
  while (poll(&ready, 1, 0) < 0) {
    if (errno != EINTR) Raise("poll", where_, Reason(errno));
  }
  if (!(ready.revents & POLLIN)) return Socket();
  for (;;) {
    // accept4 without SOCK_NONBLOCK: the new descriptor is blocking whatever the listener is.
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      SetNoDelay(fd);
      return Socket(fd);
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return Socket();
    Raise("accept", where_, Reason(errno));
  }
}

// ---- Socket: addresses ----

namespace {

bool Name(int fd, bool peer, sockaddr_in& address) {
  if (fd < 0) return false;
  socklen_t size = sizeof address;
  const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                      : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return rc == 0 && address.sin_family == AF_INET;
}

}  // namespace

std::string Socket::PeerAddress() const {
  sockaddr_in address{};
  return Name(fd_, true, address) ? Dotted(address) : "";
}

std::uint16_t Socket::PeerPort() const {
  sockaddr_in address{};
  return Name(fd_, true, address) ? ntohs(address.sin_port) : 0;
}

std::string Socket::LocalAddress() const {
  sockaddr_in address{};
  return Name(fd_, false, address) ? Dotted(address) : "";
}

std::uint16_t Socket::LocalPort() const {
  sockaddr_in address{};
  return Name(fd_, false, address) ? ntohs(address.sin_port) : 0;
}

// ---- Socket: reading ----

namespace {

std::ptrdiff_t ReceiveNow(int fd, void* buffer, std::size_t count, const std::string& where) {
  for (;;) {
    const ssize_t n = recv(fd, buffer, count, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    Raise("recv", where, Reason(errno));
  }
}

}  // namespace

WaitResult Socket::WaitReadable(std::chrono::milliseconds timeout, const WakeEvent* wake) const {
  if (fd_ < 0) Raise("poll", "", Reason(EBADF));
  if (!line_buffer_.empty()) {
    const bool woken = PollUntil(fd_, POLLIN, Clock::now(), wake, where_) == WaitResult::Woken;
    return woken ? WaitResult::Woken : WaitResult::Ready;
  }
  return PollUntil(fd_, POLLIN, DeadlineAfter(timeout), wake, where_);
}

std::ptrdiff_t Socket::Receive(void* buffer, std::size_t count) {
  if (fd_ < 0) Raise("recv", "", Reason(EBADF));
  if (!line_buffer_.empty()) {
    const std::size_t n = std::min(count, line_buffer_.size());
    std::memcpy(buffer, line_buffer_.data(), n);
    line_buffer_.erase(0, n);
    return static_cast<std::ptrdiff_t>(n);
  }
  return ReceiveNow(fd_, buffer, count, where_);
}

bool Socket::ReadLine(std::string& line, std::size_t cap, std::chrono::milliseconds timeout,
                      const WakeEvent* wake) {
  if (fd_ < 0) Raise("recv", "", Reason(EBADF));
  line.clear();
  const Clock::time_point deadline = DeadlineAfter(timeout);
  // A line of cap bytes and its CR LF: nothing beyond this is ever taken from the kernel for one line.
  const std::size_t limit = cap > std::numeric_limits<std::size_t>::max() - 2 ? cap : cap + 2;
  const auto too_long = [&] {
    Raise("ReadLine", where_, "line longer than " + std::to_string(cap) + " bytes");
  };
  std::size_t scanned = 0;
  for (;;) {
    const std::size_t end = line_buffer_.find('\n', scanned);
    if (end != std::string::npos) {
      std::size_t length = end;
      if (length > 0 && line_buffer_[length - 1] == '\r') --length;
      if (length > cap) {
        line_buffer_.erase(0, end + 1);
        too_long();
      }
      line.assign(line_buffer_, 0, length);
      line_buffer_.erase(0, end + 1);
      return true;
    }
    scanned = line_buffer_.size();
    if (line_buffer_.size() >= limit) {
      line_buffer_.clear();
      too_long();
    }
    if (PollUntil(fd_, POLLIN, deadline, wake, where_) != WaitResult::Ready) return false;
    const std::size_t want = std::min<std::size_t>(limit - line_buffer_.size(), 64 * 1024);
    const std::size_t had = line_buffer_.size();
    line_buffer_.resize(had + want);
    const std::ptrdiff_t n = ReceiveNow(fd_, line_buffer_.data() + had, want, where_);
    line_buffer_.resize(had + static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)));
    if (n == 0) return false;  // the peer closed inside a line
  }
}

// ---- Socket: sending ----

void Socket::SendLocked(std::string_view bytes, Clock::time_point deadline, const WakeEvent* wake) {
  // At least one send, so an empty UDP datagram still goes.
  for (;;) {
    const std::ptrdiff_t n = SendNow(fd_, bytes, where_);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      if (bytes.empty()) return;
      if (n > 0) continue;
    }
    const WaitResult waited = PollUntil(fd_, POLLOUT, deadline, wake, where_);
    if (waited == WaitResult::Woken) Raise("send", where_, "interrupted");
    if (waited == WaitResult::Timeout) Raise("send", where_, Reason(ETIMEDOUT));
  }
}

void Socket::SendAll(std::string_view bytes, const WakeEvent* wake) {
  if (fd_ < 0) Raise("send", "", Reason(EBADF));
  const Clock::time_point deadline = DeadlineAfter(send_timeout_);
  std::unique_lock<std::timed_mutex> hold(*write_lock_, std::defer_lock);
  if (!hold.try_lock_until(deadline)) Raise("send", where_, Reason(ETIMEDOUT));
  SendLocked(bytes, deadline, wake);
}

bool Socket::TrySend(std::string_view text, std::chrono::milliseconds timeout) {
  if (fd_ < 0) Raise("send", "", Reason(EBADF));
  const Clock::time_point deadline = DeadlineAfter(timeout);
  std::unique_lock<std::timed_mutex> hold(*write_lock_, std::defer_lock);
  if (!hold.try_lock_until(deadline)) return false;
  for (;;) {
    const std::ptrdiff_t n = SendNow(fd_, text, where_);
    if (n == static_cast<std::ptrdiff_t>(text.size())) return true;
    if (n > 0) {
      // Part of the text is on the wire: the rest must follow it before anyone else's bytes, so
      // finish it as SendAll would rather than report a text that is half sent.
      SendLocked(text.substr(static_cast<std::size_t>(n)), DeadlineAfter(send_timeout_), nullptr);
      return true;
    }
    // Writable means the kernel has room for at least a third of its buffer, so a short text goes whole.
    if (PollUntil(fd_, POLLOUT, deadline, nullptr, where_) != WaitResult::Ready) return false;
  }
}

}  // namespace tesser
