// A 1 MB message through one proxied connection on loopback, beside the same bytes sent straight to the
// server: what the router's relay costs. Each iteration sends the message and waits for the server's
// one-line receipt, which comes back through the same path.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchInstallation.h"
#include "platform/Socket.h"
#include "proxy/server/RelayRouter.h"

namespace {

constexpr std::size_t kMessageSize = 1 << 20;
constexpr std::chrono::seconds kWait{30};

// Runs the routers' main-thread work in the calling thread: nothing here shows a window.
class InlineMainThread : public tesser::IMainThread {
 public:
  bool Synchronize(const std::function<void()>& work) override {
    work();
    return true;
  }
  void Post(std::function<void()>) override {}
};

// A mail message of text lines, as a router sees one.
std::string Message() {
  std::string text = "From: Bench <bench@example.com>\r\nSubject: figures\r\n\r\n";
  while (text.size() < kMessageSize) text += "The quarterly figures for the northern region, as agreed.\r\n";
  text.resize(kMessageSize - 2);
  return text + "\r\n";
}

// A server that answers every kMessageSize bytes it takes with "250 ok".
class Sink {
 public:
  Sink() : listener_(tesser::Socket::ListenTcp("127.0.0.1", 0)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~Sink() {
    stop_.Signal();
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.LocalPort(); }

 private:
  void Serve() {
    if (listener_.WaitReadable(kWait, &stop_) != tesser::WaitResult::Ready) return;
    tesser::Socket peer = listener_.Accept();
    std::vector<char> bytes(1 << 16);
    std::size_t got = 0;
    while (peer.WaitReadable(kWait, &stop_) == tesser::WaitResult::Ready) {
      const std::ptrdiff_t n = peer.Receive(bytes.data(), bytes.size());
      if (n == 0) return;
      if (n < 0) continue;
      got += static_cast<std::size_t>(n);
      for (; got >= kMessageSize; got -= kMessageSize) peer.SendAll("250 ok\r\n");
    }
  }

  tesser::Socket listener_;
  tesser::WakeEvent stop_;
  std::thread thread_;
};

// The relay with the client's bytes cut into lines, as the protocol routers read commands.
class LineRelay : public tesser::TRelayRouter {
 public:
  LineRelay(tesser::Socket accepted, tesser::TRouterHost host) : TRelayRouter(std::move(accepted), std::move(host), "B") {
    SetClientMode(TDataMode::Lines);
    // Empty lines always go to the handler; this one passes them on like any other.
    client_line_handler_ = [](tesser::TRouterThread& self, const std::string&, const std::string& line) {
      static_cast<LineRelay&>(self).SendToServer(line);
    };
  }
};

void SendAndWait(benchmark::State& state, tesser::Socket& client, const std::string& message) {
  std::string receipt;
  for (auto _ : state) {
    client.SendAll(message);
    if (!client.ReadLine(receipt, 100, kWait) || receipt != "250 ok") {
      state.SkipWithError("no receipt");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void BM_DirectCopy(benchmark::State& state) {
  Sink sink;
  tesser::Socket client = tesser::Socket::ConnectTcp("127.0.0.1", sink.Port(), kWait);
  SendAndWait(state, client, Message());
}

// range(0): 0 relays raw, 1 cuts the client's bytes into lines as the protocol routers do.
void BM_RouterRelay(benchmark::State& state) {
  tesser::bench::TBenchInstallation installation;
  Sink sink;
  tesser::IniFile settings(tesser::SettingsFilePath());
  tesser::Socket listener = tesser::Socket::ListenTcp("127.0.0.1", 0);
  const std::string port = std::to_string(listener.LocalPort());
  settings.WriteString("ACCESS ALLOWED", "127.0.0.1", "");
  settings.WriteString("OutMapServer", "127.0.0.1:" + port, "127.0.0.1:" + std::to_string(sink.Port()));
  InlineMainThread main;
  tesser::TRouterHost host;
  host.MainThread = &main;
  tesser::Socket client = tesser::Socket::ConnectTcp("127.0.0.1", listener.LocalPort(), kWait);
  listener.WaitReadable(kWait);
  std::unique_ptr<tesser::TRouterThread> router;
  if (state.range(0) == 1)
    router = std::make_unique<LineRelay>(listener.Accept(), host);
  else
    router = std::make_unique<tesser::TRelayRouter>(listener.Accept(), host, "B");
  router->SetLocal("127.0.0.1", port);
  router->Start();
  SendAndWait(state, client, Message());
  state.SetLabel(state.range(0) == 1 ? "client lines" : "raw");
}

BENCHMARK(BM_DirectCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RouterRelay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
