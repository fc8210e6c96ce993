#pragma once
// Loopback stand-ins for the MX lookup's peers, each served by its own thread until destroyed: a DNS
// server that answers every query with the datagrams a test crafts from it, and an SMTP host that greets
// (or stays silent) on every connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Socket.h"

namespace tesser::testing {

class FakeDnsServer {
 public:
  // The datagrams to send back for a query (none: stay silent).
  using Responder = std::function<std::vector<std::string>(const std::string& query)>;

  FakeDnsServer(const std::string& address, std::uint16_t port, Responder responder)
      : socket_(Socket::BindUdp(address, port)),
        responder_(std::move(responder)),
        thread_([this] { Serve(); }) {}
  ~FakeDnsServer() {
    stop_.Signal();
    thread_.join();
  }

  std::uint16_t Port() const { return socket_.LocalPort(); }
  std::vector<std::string> Queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  void Serve() {
    for (;;) {
      const WaitResult waited = socket_.WaitReadable(std::chrono::seconds(1), &stop_);
      if (waited == WaitResult::Woken) return;
      if (waited != WaitResult::Ready) continue;
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      std::array<char, 4096> buffer{};
      const ssize_t got = ::recvfrom(socket_.Fd(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_size);
      if (got < 0) continue;
      const std::string query(buffer.data(), static_cast<std::size_t>(got));
      {
        std::lock_guard lock(mutex_);
        queries_.push_back(query);
      }
      for (const std::string& reply : responder_(query))
        ::sendto(socket_.Fd(), reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                 from_size);
    }
  }

  Socket socket_;
  WakeEvent stop_;
  Responder responder_;
  mutable std::mutex mutex_;
  std::vector<std::string> queries_;
  std::thread thread_;  // last: starts once the rest exists
};

class FakeGreeter {
 public:
  // greeting is sent as it is on each connection; empty: accept and say nothing. Connections stay open
  // until the greeter ends, so the prober is the side that closes.
  FakeGreeter(const std::string& address, std::uint16_t port, std::string greeting)
      : listener_(Socket::ListenTcp(address, port)),
        greeting_(std::move(greeting)),
        thread_([this] { Serve(); }) {}
  ~FakeGreeter() {
    stop_.Signal();
    thread_.join();
  }

  int Connections() const { return connections_; }

 private:
  void Serve() {
    std::vector<Socket> held;
    for (;;) {
      const WaitResult waited = listener_.WaitReadable(std::chrono::seconds(1), &stop_);
      if (waited == WaitResult::Woken) return;
      if (waited != WaitResult::Ready) continue;
      Socket peer = listener_.Accept();
      if (!peer.Valid()) continue;
      ++connections_;
      try {
        if (!greeting_.empty()) peer.SendAll(greeting_);
      } catch (const ESocketError&) {
        // The prober may already have given up.
      }
      held.push_back(std::move(peer));
    }
  }

  Socket listener_;
  WakeEvent stop_;
  std::string greeting_;
  std::atomic<int> connections_{0};
  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace tesser::testing
