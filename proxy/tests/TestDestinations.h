#pragma once
// Socket-form destinations for tests: into a string, and over one end of a socket pair whose other end
// the test reads, with a hook at each start of engine work and the peer-close check of a router.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "proxy/RewriteDestination.h"

namespace tesser::testing {

class StringDestination : public TSocketFormDestination {
 public:
  std::string bytes;
  std::vector<std::string> log;

  void Log(int level, const std::string& text) override { log.push_back(std::to_string(level) + text); }

 protected:
  void Send(std::string_view sent) override { bytes += sent; }
};

// The writing end of a socket pair; everything that reaches the other end is kept in Received() once
// Finish has been called.
class SocketPairDestination : public TSocketFormDestination {
 public:
  SocketPairDestination() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("socketpair");
    writer_ = Socket(fds[0]);
    reader_fd_ = fds[1];
    reader_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t got = ::recv(reader_fd_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        received_.append(buffer, static_cast<std::size_t>(got));
        received_size_ = received_.size();
      }
    });
  }
  ~SocketPairDestination() override { Finish(); }

  // Called with 1, 2, ... at each start of engine work.
  std::function<void(int)> on_begin_critical;
  std::vector<std::string> log;

  // The reading side goes away, as a mail program that hangs up, once it has read what was sent.
  void HangUp() {
    while (received_size_.load() < sent_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::shutdown(reader_fd_, SHUT_RDWR);
  }
  // Bytes as the caller sends them ahead of the rewrite (the open progress line).
  void SendAhead(std::string_view bytes) {
    writer_.SendAll(bytes);
    sent_ += bytes.size();
  }

  const std::string& Finish() {
    if (reader_.joinable()) {
      writer_.Close();
      reader_.join();
      ::close(reader_fd_);
    }
    return received_;
  }

  void BeginCritical() override {
    if (on_begin_critical) on_begin_critical(++criticals_);
  }
  // As a router notices a peer that closed while its engine worked.
  bool EndCritical() override {
    pollfd fd{writer_.Fd(), POLLRDHUP, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  void Log(int level, const std::string& text) override { log.push_back(std::to_string(level) + text); }

 protected:
  void Send(std::string_view bytes) override {
    try {
      writer_.SendAll(bytes);
      sent_ += bytes.size();
    } catch (const std::exception&) {
      // The peer hung up; the rest goes nowhere, as through a router.
    }
  }

 private:
  Socket writer_;
  int reader_fd_ = -1;
  std::thread reader_;
  std::string received_;
  std::atomic<std::size_t> received_size_{0};
  std::size_t sent_ = 0;
  int criticals_ = 0;
};

}  // namespace tesser::testing
