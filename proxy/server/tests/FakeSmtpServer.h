#pragma once
// A mail server for router tests: it answers one connection at a time like a small ESMTP server and
// records every command and message it got. Addresses it refuses and its capabilities are set by the test.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/Socket.h"
#include "platform/testing/TimeScale.h"

namespace tesser::testing {

class FakeSmtpServer {
 public:
  explicit FakeSmtpServer(const std::string& address, std::uint16_t port = 0)
      : listener_(Socket::ListenTcp(address, port)), thread_([this] { Serve(); }) {}
  ~FakeSmtpServer() {
    stop_.Signal();
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.LocalPort(); }

  std::vector<std::string> Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::vector<std::string> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Refusal replies for RCPT addresses holding a text (whole reply text with CR LF).
  void Refuse(std::string address_part, std::string reply) {
    std::lock_guard lock(mutex_);
    refusals_.emplace_back(std::move(address_part), std::move(reply));
  }
  // The whole reply to "EXPN " + name (CR LF included).
  void Expand(std::string name, std::string reply) {
    std::lock_guard lock(mutex_);
    expansions_.emplace_back("EXPN " + std::move(name), std::move(reply));
  }
  // The reply to the next message's end of data waits for ReleaseData; WaitHeldData: True once that
  // message has arrived (the sender is then waiting for the reply).
  void HoldData() {
    std::lock_guard lock(mutex_);
    hold_data_ = true;
    data_held_ = false;
  }
  bool WaitHeldData() {
    std::unique_lock lock(mutex_);
    return held_.wait_for(lock, HangGuard(), [this] { return data_held_; });
  }
  void ReleaseData() {
    {
      std::lock_guard lock(mutex_);
      hold_data_ = false;
    }
    held_.notify_all();
  }
  // Commands that begin with this text (upper-case) get no answer from now on; "" answers all again.
  void SilentAt(std::string command) {
    std::lock_guard lock(mutex_);
    silent_at_ = std::move(command);
    silenced_ = false;
  }
  // True once a command went unanswered, or a held reply to the end of data waits.
  bool Silenced() const {
    std::lock_guard lock(mutex_);
    return silenced_ || data_held_;
  }
  // Closes the connection when the message data holds this text.
  std::atomic<bool> close_in_data{false};

 private:
  void Serve() {
    while (listener_.WaitReadable(HangGuard(), &stop_) == WaitResult::Ready) {
      Socket peer = listener_.Accept();
      if (!peer.Valid()) continue;
      try {
        Session(peer);
      } catch (const std::exception&) {
        // The router broke the connection off: the next one is served.
      }
    }
  }
  void Session(Socket& peer) {
    peer.SendAll("220 fake.example.test ESMTP\r\n");
    std::string line;
    while (peer.ReadLine(line, 1 << 20, HangGuard(), &stop_)) {
      const std::string upper = UpperAscii(line);
      {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
        if (!silent_at_.empty() && upper.rfind(silent_at_, 0) == 0) {
          silenced_ = true;
          continue;
        }
      }
      if (upper.rfind("EHLO", 0) == 0) {
        peer.SendAll(
            "250-fake.example.test\r\n250-PIPELINING\r\n250-STARTTLS\r\n250-CHUNKING\r\n250 SIZE "
            "1000000\r\n");
      } else if (upper.rfind("RCPT", 0) == 0) {
        std::string reply = "250 2.1.5 ok\r\n";
        std::lock_guard lock(mutex_);
        for (const auto& [part, refusal] : refusals_)
          if (line.find(part) != std::string::npos) reply = refusal;
        peer.SendAll(reply);
      } else if (upper == "DATA") {
        peer.SendAll("354 go ahead\r\n");
        std::string message;
        bool ended = false;
        while (peer.ReadLine(line, 1 << 20, HangGuard(), &stop_)) {
          if (line == ".") {
            ended = true;
            break;
          }
          message += line + "\r\n";
          if (close_in_data.load() && message.size() > 200) return;
        }
        // Data cut off by a close is no message.
        if (!ended) return;
        std::unique_lock lock(mutex_);
        messages_.push_back(message);
        if (hold_data_) {
          data_held_ = true;
          held_.notify_all();
          held_.wait_for(lock, HangGuard(), [this] { return !hold_data_; });
          data_held_ = false;
        }
        peer.SendAll("250 2.0.0 queued as " + std::to_string(messages_.size()) + "\r\n");
      } else if (upper.rfind("EXPN", 0) == 0) {
        std::string reply = "550 5.1.1 no such list\r\n";
        std::lock_guard lock(mutex_);
        for (const auto& [command, expansion] : expansions_)
          if (line == command) reply = expansion;
        peer.SendAll(reply);
      } else if (upper == "QUIT") {
        peer.SendAll("221 2.0.0 bye\r\n");
        return;
      } else {
        peer.SendAll("250 2.0.0 ok\r\n");
      }
    }
  }

  Socket listener_;
  WakeEvent stop_;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<std::string> messages_;
  std::vector<std::pair<std::string, std::string>> refusals_;
  std::vector<std::pair<std::string, std::string>> expansions_;
  std::string silent_at_;
  bool silenced_ = false;
  std::condition_variable held_;
  bool hold_data_ = false;
  bool data_held_ = false;
  std::thread thread_;
};

}  // namespace tesser::testing
