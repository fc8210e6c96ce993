#pragma once
// A router of the proxy on loopback for the benchmarks: the installation's settings let 127.0.0.1 in and
// map a fresh listener to the server's port; the mail program's side connects, and the router made on
// the accepted connection is started with the benchmark user's logon and a seed.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchInstallation.h"
#include "platform/Socket.h"
#include "proxy/server/RouterThread.h"

namespace tesser::bench {

// Runs the routers' main-thread work in the calling thread: nothing here shows a window.
class TInlineMainThread : public IMainThread {
 public:
  bool Synchronize(const std::function<void()>& work) override {
    work();
    return true;
  }
  void Post(std::function<void()>) override {}
  void Close() override {}
};

// A server on 127.0.0.1 that serves its first connection with session, on a thread of its own; stop is
// signalled when the server goes.
class TBenchServer {
 public:
  using TSession = std::function<void(Socket& peer, WakeEvent& stop)>;

  TBenchServer(TSession session, std::chrono::seconds wait)
      : listener_(Socket::ListenTcp("127.0.0.1", 0)), session_(std::move(session)), wait_(wait) {
    thread_ = std::thread([this] {
      if (listener_.WaitReadable(wait_, &stop_) != WaitResult::Ready) return;
      Socket peer = listener_.Accept();
      session_(peer, stop_);
    });
  }
  ~TBenchServer() {
    stop_.Signal();
    thread_.join();
  }
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;

  std::uint16_t Port() const { return listener_.LocalPort(); }

 private:
  Socket listener_;
  TSession session_;
  std::chrono::seconds wait_;
  WakeEvent stop_;
  std::thread thread_;
};

class TBenchProxied {
 public:
  using TMake = std::function<std::unique_ptr<TRouterThread>(Socket, TRouterHost)>;

  TBenchProxied(std::uint16_t server_port, const TMake& make, std::chrono::seconds wait) {
    IniFile settings(SettingsFilePath());
    Socket listener = Socket::ListenTcp("127.0.0.1", 0);
    const std::string port = std::to_string(listener.LocalPort());
    settings.WriteString("ACCESS ALLOWED", "127.0.0.1", "");
    settings.WriteString("WorkStation", "DefaultUser", TBenchInstallation::User);
    settings.WriteString("OutMapServer", "127.0.0.1:" + port, "127.0.0.1:" + std::to_string(server_port));
    TRouterHost host;
    host.MainThread = &main_;
    client_ = Socket::ConnectTcp("127.0.0.1", listener.LocalPort(), wait);
    listener.WaitReadable(wait);
    router_ = make(listener.Accept(), host);
    router_->SetLocal("127.0.0.1", port);
    router_->SetSessionRecord(TSessionRecord(TBenchInstallation::User, TBenchInstallation::Password));
    router_->SetSeed(std::vector<std::uint8_t>(100, 0x17));
    router_->Start();
  }

  // The mail program's side.
  Socket& Client() { return client_; }

 private:
  TInlineMainThread main_;
  Socket client_;
  std::unique_ptr<TRouterThread> router_;
};

}  // namespace tesser::bench
