#pragma once
// Routers over real loopback sockets: an installation in a temp folder, a listener the "mail program"
// connects to, a fake mail server the router forwards to, and a fake main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tests/EngineTestBed.h"
#include "platform/DateTime.h"
#include "platform/Socket.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/RouterThread.h"
#include "proxy/server/tests/FakeMainThread.h"

namespace tesser::testing {

// Hang guard of every wait in these tests; no test takes anywhere near it.
inline const std::chrono::milliseconds kWait = HangGuard();

// A router whose protocol state the test sets before Start.
class TestRouter : public TRouterThread {
 public:
  using TRouterThread::TRouterThread;
  using TRouterThread::BeginCritical;
  using TRouterThread::client_capture_;
  using TRouterThread::client_capture_done_;
  using TRouterThread::client_capture_terminator_;
  using TRouterThread::client_intercepts_;
  using TRouterThread::client_line_handler_;
  using TRouterThread::Engine;
  using TRouterThread::error_prefix_;
  using TRouterThread::unavailable_prefix_;
  using TRouterThread::FlushClientToCapture;
  using TRouterThread::ReadServerLine;
  using TRouterThread::relay_server_lines_;
  using TRouterThread::SendToClient;
  using TRouterThread::SendToServer;
  using TRouterThread::server_capture_;
  using TRouterThread::server_capture_done_;
  using TRouterThread::server_capture_terminator_;
  using TRouterThread::server_intercepts_;
  using TRouterThread::server_line_handler_;
  using TRouterThread::SetClientMode;
  using TRouterThread::SetCommunication;
  using TRouterThread::SetServerMode;
  using TRouterThread::SyncLogOn;

  std::function<void(TestRouter&)> on_started;

 protected:
  void SessionStarted() override {
    if (on_started) on_started(*this);
  }
};

class RouterTestBed : public EngineTestBed {
 protected:
  void SetUp() override {
    EngineTestBed::SetUp();
    std::filesystem::create_directories(folder.Path() / "LOGS");
    IniFile settings = Settings();
    settings.WriteString("ACCESS ALLOWED", "127.0.0.0:255.0.0.0", "");
    settings.WriteInteger("WORKSTATION", "DEBUG", 3);
    address = PrivateLoopback(1);
    listener = Socket::ListenTcp(address, 0);
    mail_server = Socket::ListenTcp(address, 0);
    MapTo(address + ":" + std::to_string(mail_server.LocalPort()));
  }
  void TearDown() override {
    router.reset();
    main.Stop();
    EngineTestBed::TearDown();
  }

  std::string ListenPort() const { return std::to_string(listener.LocalPort()); }
  // The forward server of the listener's address and port.
  void MapTo(const std::string& value) { Settings().WriteString("OutMapServer", address + ":" + ListenPort(), value); }

  TRouterHost Host() {
    TRouterHost host;
    host.MainThread = &main;
    host.RequestProgramEnd = [this] { ++program_end_requests; };
    host.OnTerminated = [this](std::uint32_t id) {
      std::lock_guard lock(terminated_mutex);
      terminated.push_back(id);
    };
    return host;
  }

  // A mail program connects; its router is made (prepare sets its protocol state) and started; with
  // expect_server the fake server takes the router's connection.
  void Connect(const std::function<void(TestRouter&)>& prepare = {}, bool expect_server = true) {
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    router = std::make_unique<TestRouter>(listener.Accept(), Host());
    router->SetLocal(address, ListenPort());
    if (prepare) prepare(*router);
    router->Start();
    if (!expect_server) return;
    ASSERT_EQ(mail_server.WaitReadable(kWait), WaitResult::Ready);
    server = mail_server.Accept();
    ASSERT_TRUE(server.Valid());
  }

  static std::string Line(Socket& socket) {
    std::string line;
    if (!socket.ReadLine(line, 1 << 20, kWait)) return "<none>";
    return line;
  }
  // Everything the socket sends until it closes.
  static std::string ReadToClose(Socket& socket) {
    std::string all;
    char bytes[65536];
    while (socket.WaitReadable(kWait) == WaitResult::Ready) {
      const std::ptrdiff_t got = socket.Receive(bytes, sizeof bytes);
      if (got == 0) break;
      if (got > 0) all.append(bytes, static_cast<std::size_t>(got));
    }
    return all;
  }
  // Reads exactly n bytes.
  static std::string ReadBytes(Socket& socket, std::size_t n) {
    std::string all;
    char bytes[65536];
    while (all.size() < n && socket.WaitReadable(kWait) == WaitResult::Ready) {
      const std::ptrdiff_t got = socket.Receive(bytes, std::min(sizeof bytes, n - all.size()));
      if (got == 0) break;
      if (got > 0) all.append(bytes, static_cast<std::size_t>(got));
    }
    return all;
  }

  // Waits until the router's loop has ended and the main thread heard of it.
  bool WaitTerminated() {
    return WaitUntil([this] {
      main.Drain();
      std::lock_guard lock(terminated_mutex);
      return !terminated.empty();
    });
  }

  std::string RouterLogText() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "LOGS")) {
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  FakeMainThread main;
  std::string address;
  Socket listener;
  Socket mail_server;
  Socket client;
  Socket server;
  std::unique_ptr<TestRouter> router;
  std::atomic<int> program_end_requests{0};
  std::mutex terminated_mutex;
  std::vector<std::uint32_t> terminated;
};

}  // namespace tesser::testing
