#pragma once
// IPv4 sockets for the proxy: TCP (connect with a time-out, listen, accept) and UDP. Sockets are
// blocking descriptors whose every wait is a poll with a time-out that also watches an optional
// wake-up event, so a thread blocked in a wait can always be ended from outside.
//
// Sends take the socket's write lock for the whole send, so two threads never interleave their bytes:
// SendAll loops over partial writes until everything is sent; TrySend (for keep-alives) gives up rather
// than block a caller that must not wait. Reads are the owner's alone (one reading thread per socket).
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace tesser {

// A socket call failed; the text names the call, the address where there is one, and the system's
// reason ("connect 127.0.0.1:9: Connection refused").
TM_DECLARE_EXCEPTION(ESocketError, Exception);

// A wake-up descriptor (an eventfd) that a wait watches besides its socket. Signal is safe from any
// thread and from the pulse; the event stays signalled until Reset.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  void Signal();
  // Clears the event; True when it was signalled.
  bool Reset();
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// What a wait ended with.
enum class WaitResult { Ready, Timeout, Woken };

class Socket {
 public:
  static constexpr std::chrono::milliseconds DefaultSendTimeout{std::chrono::minutes(5)};

  Socket() = default;
  // Takes ownership of a connected or listening descriptor.
  explicit Socket(int fd);
  // Shuts the write side down, then closes.
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // A TCP connection to host (a dotted address or a name) and port, given up after timeout. A wake-up
  // during the connect raises too ("connect ...: interrupted").
  static Socket ConnectTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                           const WakeEvent* wake = nullptr);
  // A listening TCP socket on address:port (SO_REUSEADDR; "0.0.0.0" is every address). The default backlog
  // is the system's largest: a burst of connections beyond a full queue would leave clients connected to
  // nothing, waiting for a greeting that never comes.
  static Socket ListenTcp(const std::string& address, std::uint16_t port, int backlog = SOMAXCONN);
  // A UDP socket connected to host:port, so Send and Receive speak with that peer only.
  static Socket ConnectUdp(const std::string& host, std::uint16_t port);
  // A UDP socket bound to address:port (port 0: any), for peers in tests.
  static Socket BindUdp(const std::string& address, std::uint16_t port);

  bool Valid() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // A pending connection of a listening socket; an invalid Socket when none is waiting.
  Socket Accept();

  // The dotted addresses and ports of both ends ("" and 0 when unknown).
  std::string PeerAddress() const;
  std::uint16_t PeerPort() const;
  std::string LocalAddress() const;
  std::uint16_t LocalPort() const;

  // Waits until data (or the peer's close) can be read, the wake event fires, or timeout passes. Woken
  // wins when both happen; bytes that ReadLine kept make it Ready at once.
  WaitResult WaitReadable(std::chrono::milliseconds timeout, const WakeEvent* wake = nullptr) const;

  // Reads what is there, at most count bytes, without waiting for more: the count read, 0 when the peer
  // closed (or, for UDP, an empty datagram), -1 when nothing is there yet. Bytes that ReadLine kept
  // come first. Raises on errors.
  std::ptrdiff_t Receive(void* buffer, std::size_t count);

  // Sends every byte under the write lock, waiting for room as long as the send time-out allows and
  // the wake event stays quiet. Raises on errors, time-out and wake-up. For UDP, one datagram.
  void SendAll(std::string_view bytes, const WakeEvent* wake = nullptr);
  // Sends text only when it can go whole within timeout: skips (False) when another send holds the
  // write lock past timeout or the peer has not read enough to make room. Never leaves part of text
  // behind while reporting False: should the kernel take only part of it, the rest is sent as SendAll
  // would (waiting up to the send time-out, raising on failure) and the result is True.
  bool TrySend(std::string_view text, std::chrono::milliseconds timeout);
  void SetSendTimeout(std::chrono::milliseconds timeout) { send_timeout_ = timeout; }

  // Reads one line ended by LF (a CR before it is dropped) into line, waiting up to timeout in all
  // (TCP only). False on time-out, wake-up or the peer's close before the end of a line; the part read
  // so far stays buffered. A line longer than cap raises ESocketError without reading past cap + 2
  // bytes, and its bytes read so far are dropped. Bytes after the line stay buffered for the next
  // ReadLine or Receive.
  bool ReadLine(std::string& line, std::size_t cap, std::chrono::milliseconds timeout,
                const WakeEvent* wake = nullptr);

  // shutdown(SHUT_WR) then close; harmless on an invalid socket.
  void Close();

 private:
  void SendLocked(std::string_view bytes, std::chrono::steady_clock::time_point deadline,
                  const WakeEvent* wake);

  int fd_ = -1;
  std::chrono::milliseconds send_timeout_ = DefaultSendTimeout;
  // Heap-held so the socket can move while the lock's address stays put.
  std::unique_ptr<std::timed_mutex> write_lock_ = std::make_unique<std::timed_mutex>();
  std::string line_buffer_;
  // "address:port" of the far end (our own end when there is none), for error texts.
  std::string where_;
};

}  // namespace tesser
