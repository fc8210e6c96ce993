#pragma once
// A mail server whose every reply the test writes: the greeting (sent as given, so it may span lines or
// be empty for a listener that never speaks) and the reply to each command by its first word, "." for
// the end of the data. Commands and message data are recorded. Connections are served one after the
// other by a thread of its own until the server is destroyed.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/Socket.h"
#include "platform/testing/TimeScale.h"

namespace tesser::testing {

class ScriptedSmtpServer {
 public:
  using Replies = std::map<std::string, std::string>;  // "RCPT" -> "550 no\r\n"

  ScriptedSmtpServer(const std::string& address, std::uint16_t port, std::string greeting,
                     Replies replies = {})
      : listener_(Socket::ListenTcp(address, port)),
        greeting_(std::move(greeting)),
        replies_(std::move(replies)),
        thread_([this] { Serve(); }) {}
  ~ScriptedSmtpServer() {
    stop_.Signal();
    thread_.join();
  }

  std::uint16_t Port() const { return listener_.LocalPort(); }
  int Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
  }
  std::vector<std::string> Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  // The bytes between the reply to DATA and the end marker's line, line ends as CR LF.
  std::vector<std::string> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::string Reply(const std::string& word) const {
    const auto found = replies_.find(word);
    if (found != replies_.end()) return found->second;
    if (word == "DATA") return "354 go ahead\r\n";
    if (word == "QUIT") return "221 bye\r\n";
    return "250 ok\r\n";
  }
  void Serve() {
    while (listener_.WaitReadable(HangGuard(), &stop_) == WaitResult::Ready) {
      Socket peer = listener_.Accept();
      if (!peer.Valid()) continue;
      {
        std::lock_guard lock(mutex_);
        ++connections_;
      }
      try {
        Session(peer);
      } catch (const ESocketError&) {
        // The client went away first; the next connection is served all the same.
      }
    }
  }
  void Session(Socket& peer) {
    if (greeting_.empty()) {
      peer.WaitReadable(HangGuard(), &stop_);
      return;
    }
    peer.SendAll(greeting_);
    std::string line;
    while (peer.ReadLine(line, 1 << 16, HangGuard(), &stop_)) {
      const std::string word = UpperAscii(line.substr(0, line.find(' ')));
      {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
      }
      peer.SendAll(Reply(word));
      if (word == "QUIT") return;
      if (word != "DATA" || Reply(word).rfind("354", 0) != 0) continue;
      std::string message;
      while (peer.ReadLine(line, 1 << 16, HangGuard(), &stop_) && line != ".") message += line + "\r\n";
      {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
      }
      peer.SendAll(Reply("."));
    }
  }

  Socket listener_;
  WakeEvent stop_;
  std::string greeting_;
  Replies replies_;
  mutable std::mutex mutex_;
  int connections_ = 0;
  std::vector<std::string> commands_;
  std::vector<std::string> messages_;
  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace tesser::testing
