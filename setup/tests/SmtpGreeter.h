#pragma once
// A small mail server for the set-up's server tests: it accepts one connection on 127.0.0.1, sends its
// greeting (nothing when empty) and keeps the connection until the client closes it or the server goes.
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "platform/testing/TimeScale.h"

namespace tesser::testing {

class Greeter {
 public:
  explicit Greeter(std::string greeting)
      : listener_(Socket::ListenTcp("127.0.0.1", 0)), greeting_(std::move(greeting)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~Greeter() {
    stop_.Signal();
    thread_.join();
  }
  std::string Port() const { return std::to_string(listener_.LocalPort()); }

 private:
  void Serve() {
    while (listener_.WaitReadable(HangGuard(), &stop_) == WaitResult::Ready) {
      Socket client = listener_.Accept();
      if (!client.Valid()) continue;
      if (!greeting_.empty()) client.SendAll(greeting_);
      client.WaitReadable(HangGuard(), &stop_);
      return;
    }
  }

  Socket listener_;
  std::string greeting_;
  WakeEvent stop_;
  std::thread thread_;
};

}  // namespace tesser::testing
