// A 1 MB message through one proxied connection on loopback, beside the same bytes sent straight to the
// server: what the router's relay costs. Each iteration sends the message and waits for the server's
// one-line receipt, which comes back through the same path.
//
// Then outgoing mail: a 100 KB message for three key holders through the SMTP router to a loopback
// server, beside the same message sent straight to that server and the envelope's encryption alone;
// what the router adds beyond those two is its own cost. And large mail: 1, 10 and 50 MB captured by the
// router and delivered as an envelope to one key holder, beside the same message sent straight; the
// cost per MB is to stay flat as the message grows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchInstallation.h"
#include "bench/BenchRouter.h"
#include "platform/Socket.h"
#include "platform/Stream.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/server/RelayRouter.h"
#include "proxy/server/SMTPRouter.h"

namespace {

constexpr std::size_t kMessageSize = 1 << 20;
constexpr std::chrono::seconds kWait{30};

using InlineMainThread = tesser::bench::TInlineMainThread;

// A mail message of text lines, as a router sees one.
std::string Message() {
  std::string text = "From: Bench <bench@example.com>\r\nSubject: figures\r\n\r\n";
  while (text.size() < kMessageSize) text += "The quarterly figures for the northern region, as agreed.\r\n";
  text.resize(kMessageSize - 2);
  return text + "\r\n";
}

// A server session that answers every kMessageSize bytes it takes with "250 ok".
void AnswerEachMessage(tesser::Socket& peer, tesser::WakeEvent& stop) {
  std::vector<char> bytes(1 << 16);
  std::size_t got = 0;
  while (peer.WaitReadable(kWait, &stop) == tesser::WaitResult::Ready) {
    const std::ptrdiff_t n = peer.Receive(bytes.data(), bytes.size());
    if (n == 0) return;
    if (n < 0) continue;
    got += static_cast<std::size_t>(n);
    for (; got >= kMessageSize; got -= kMessageSize) peer.SendAll("250 ok\r\n");
  }
}

// The relay with the client's bytes cut into lines, as the protocol routers read commands.
class LineRelay : public tesser::TRelayRouter {
 public:
  LineRelay(tesser::Socket accepted, tesser::TRouterHost host)
      : TRelayRouter(std::move(accepted), std::move(host), "B") {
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
  tesser::bench::TBenchServer sink(AnswerEachMessage, kWait);
  tesser::Socket client = tesser::Socket::ConnectTcp("127.0.0.1", sink.Port(), kWait);
  SendAndWait(state, client, Message());
}

// range(0): 0 relays raw, 1 cuts the client's bytes into lines as the protocol routers do.
void BM_RouterRelay(benchmark::State& state) {
  tesser::bench::TBenchInstallation installation;
  tesser::bench::TBenchServer sink(AnswerEachMessage, kWait);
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

// --- Outgoing mail to three key holders ----------------------------------------------------------------

constexpr std::size_t kMailSize = 100 * 1024;
constexpr char kMailSender[] = "bench@example.com";
const std::vector<std::string> kKeyHolders = {"ann@example.org", "ben@example.org", "cid@example.org"};

std::string MailText(std::size_t size = kMailSize) {
  std::string text = std::string("From: Bench <") + kMailSender + ">\r\nSubject: figures\r\n\r\n";
  text.reserve(size + 64);
  while (text.size() < size) text += "The quarterly figures for the northern region, as agreed.\r\n";
  return text;
}

// An SMTP server that takes every command and message and keeps nothing: one thread per connection.
class SmtpSink {
 public:
  SmtpSink() : listener_(tesser::Socket::ListenTcp("127.0.0.1", 0)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~SmtpSink() {
    stop_.Signal();
    thread_.join();
    for (std::thread& session : sessions_) session.join();
  }
  std::uint16_t Port() const { return listener_.LocalPort(); }

 private:
  void Serve() {
    while (listener_.WaitReadable(kWait * 10, &stop_) == tesser::WaitResult::Ready) {
      tesser::Socket peer = listener_.Accept();
      if (peer.Valid()) sessions_.emplace_back([this, p = std::move(peer)]() mutable { Session(p); });
    }
  }
  void Session(tesser::Socket& peer) {
    peer.SendAll("220 sink ESMTP\r\n");
    std::string line;
    while (peer.ReadLine(line, 1 << 16, kWait, &stop_)) {
      std::string upper = line.substr(0, 4);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "EHLO") {
        peer.SendAll("250-sink\r\n250 SIZE 200000000\r\n");
      } else if (upper == "DATA") {
        peer.SendAll("354 go ahead\r\n");
        while (peer.ReadLine(line, 1 << 16, kWait, &stop_) && line != ".") {
        }
        peer.SendAll("250 ok\r\n");
      } else if (upper == "QUIT") {
        peer.SendAll("221 bye\r\n");
        return;
      } else {
        peer.SendAll("250 ok\r\n");
      }
    }
  }

  tesser::Socket listener_;
  tesser::WakeEvent stop_;
  std::thread thread_;
  std::list<std::thread> sessions_;
};

// One SMTP reply, its lines joined; "" when the connection ended.
std::string Reply(tesser::Socket& socket) {
  std::string all, line;
  while (socket.ReadLine(line, 1 << 16, kWait)) {
    all += line;
    if (line.size() < 4 || line[3] != '-') return all;
    all += "|";
  }
  return {};
}

using Clock = std::chrono::steady_clock;

// Where one message's time went: the commands up to the 354, then the text up to the final reply.
struct TMailTimes {
  Clock::duration commands{};
  Clock::duration text{};
};

// One message from the sender to the recipients, its times added to times; False when a reply was not the
// one expected.
bool SendMail(tesser::Socket& client, const std::string& text, TMailTimes& times,
              const std::vector<std::string>& recipients = kKeyHolders) {
  const auto start = Clock::now();
  client.SendAll(std::string("MAIL FROM:<") + kMailSender + ">\r\n");
  if (Reply(client).rfind("250", 0) != 0) return false;
  for (const std::string& to : recipients) {
    client.SendAll("RCPT TO:<" + to + ">\r\n");
    if (Reply(client).rfind("250", 0) != 0) return false;
  }
  client.SendAll("DATA\r\n");
  if (Reply(client).rfind("354", 0) != 0) return false;
  const auto ready = Clock::now();
  client.SendAll(text + ".\r\n");
  const bool saved = Reply(client).rfind("250", 0) == 0;
  times.commands += ready - start;
  times.text += Clock::now() - ready;
  return saved;
}

// An installation whose user sends as kMailSender to key holders who take one envelope for several
// recipients, an SMTP router in front of a sink, and two clients past their greeting and EHLO: one
// through the router, one straight to the sink. Error() says what failed to set up.
class TSmtpRouterBed {
 public:
  explicit TSmtpRouterBed(const std::vector<std::string>& key_holders) {
    tesser::TTesserCrypto& engine = installation_.Engine();
    if (!installation_.CreateKeyPair(tesser::TTesserCrypto::kpQORStrong, kMailSender)) {
      error_ = "sender key: " + engine.LastError;
      return;
    }
    for (const std::string& to : key_holders) {
      if (!installation_.CreateKeyPair(tesser::TTesserCrypto::kpQORStrong, to) ||
          !engine.FindRecipientKey(to)) {
        error_ = "key of " + to + ": " + engine.LastError;
        return;
      }
      tesser::TKeyRecord record = engine.RecipientKey;
      record.MultiRecip = true;
      engine.StoreRecipientKey(record);
    }
    tesser::IniFile settings(tesser::SettingsFilePath());
    tesser::Socket listener = tesser::Socket::ListenTcp("127.0.0.1", 0);
    const std::string port = std::to_string(listener.LocalPort());
    settings.WriteString("ACCESS ALLOWED", "127.0.0.1", "");
    settings.WriteString("WorkStation", "DefaultUser", tesser::bench::TBenchInstallation::User);
    settings.WriteString("OutMapServer", "127.0.0.1:" + port, "127.0.0.1:" + std::to_string(sink_.Port()));
    host_.MainThread = &main_;
    proxied_ = tesser::Socket::ConnectTcp("127.0.0.1", listener.LocalPort(), kWait);
    listener.WaitReadable(kWait);
    router_ = std::make_unique<tesser::TSMTPRouter>(listener.Accept(), host_);
    router_->SetLocal("127.0.0.1", port);
    router_->SetSessionRecord(tesser::TSessionRecord(tesser::bench::TBenchInstallation::User,
                                                     tesser::bench::TBenchInstallation::Password));
    router_->SetSeed(std::vector<std::uint8_t>(100, 0x17));
    router_->Start();
    direct_ = tesser::Socket::ConnectTcp("127.0.0.1", sink_.Port(), kWait);
    for (tesser::Socket* client : {&proxied_, &direct_}) {
      Reply(*client);
      client->SendAll("EHLO bench.example.com\r\n");
      Reply(*client);
    }
  }

  const std::string& Error() const { return error_; }
  tesser::TTesserCrypto& Engine() { return installation_.Engine(); }
  tesser::Socket& Proxied() { return proxied_; }
  tesser::Socket& Direct() { return direct_; }

 private:
  tesser::bench::TBenchInstallation installation_;
  std::string error_;
  SmtpSink sink_;
  InlineMainThread main_;
  tesser::TRouterHost host_;
  tesser::Socket proxied_;
  tesser::Socket direct_;
  std::unique_ptr<tesser::TSMTPRouter> router_;
};

// Each iteration times the three in turn; the counters are their means and what the router adds.
void BM_SmtpRouterAddedCost(benchmark::State& state) {
  TSmtpRouterBed bed(kKeyHolders);
  if (!bed.Error().empty()) {
    state.SkipWithError(bed.Error().c_str());
    return;
  }
  tesser::TTesserCrypto& engine = bed.Engine();
  tesser::Socket& proxied = bed.Proxied();
  tesser::Socket& direct = bed.Direct();

  const std::string text = MailText();
  tesser::TEnvelopeSet envelopes(engine);
  tesser::MemoryStream message;
  message.Write(text.data(), text.size());
  TMailTimes direct_times, router_times;
  Clock::duration envelope_time{};
  for (auto _ : state) {
    if (!SendMail(direct, text, direct_times)) {
      state.SkipWithError("the sink refused the message");
      return;
    }

    const auto start = Clock::now();
    message.SetPosition(0);
    tesser::MemoryStream sealed;
    if (!envelopes.EncryptEnvelope(message, sealed, kKeyHolders, kMailSender, "")) {
      state.SkipWithError(("EncryptEnvelope: " + engine.LastError).c_str());
      return;
    }
    envelope_time += Clock::now() - start;

    if (!SendMail(proxied, text, router_times)) {
      state.SkipWithError("the router refused the message");
      return;
    }
  }
  const auto mean_ms = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  const Clock::duration direct_time = direct_times.commands + direct_times.text;
  const Clock::duration router_time = router_times.commands + router_times.text;
  state.counters["direct_ms"] = mean_ms(direct_time);
  state.counters["envelope_ms"] = mean_ms(envelope_time);
  state.counters["router_ms"] = mean_ms(router_time);
  state.counters["added_ms"] = mean_ms(router_time - direct_time - envelope_time);
  // The added cost split: recipients looked up before the 354, and the rest of the delivery after it.
  state.counters["added_commands_ms"] = mean_ms(router_times.commands - direct_times.commands);
  state.counters["added_text_ms"] = mean_ms(router_times.text - direct_times.text - envelope_time);
  state.SetLabel("100 KB, three key holders; goal: added_ms under 5");
}

BENCHMARK(BM_SmtpRouterAddedCost)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Large outgoing mail to one key holder ------------------------------------------------------------

// range(0) megabytes captured by the router and delivered as one envelope, beside the same message sent
// straight. The counters are milliseconds per MB of each: flat from 1 to 50 MB when the capture and the
// delivery cost time in proportion to the size.
void BM_LargeMailToAKeyHolder(benchmark::State& state) {
  const std::vector<std::string> key_holder = {"ann@example.org"};
  TSmtpRouterBed bed(key_holder);
  if (!bed.Error().empty()) {
    state.SkipWithError(bed.Error().c_str());
    return;
  }
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  const std::string text = MailText(megabytes << 20);
  TMailTimes direct_times, router_times;
  for (auto _ : state) {
    if (!SendMail(bed.Direct(), text, direct_times, key_holder)) {
      state.SkipWithError("the sink refused the message");
      return;
    }
    if (!SendMail(bed.Proxied(), text, router_times, key_holder)) {
      state.SkipWithError("the router refused the message");
      return;
    }
  }
  const auto per_mb_ms = [&](const TMailTimes& times) {
    return std::chrono::duration<double, std::milli>(times.commands + times.text).count() /
           static_cast<double>(state.iterations()) / static_cast<double>(megabytes);
  };
  state.counters["direct_ms_per_MB"] = per_mb_ms(direct_times);
  state.counters["router_ms_per_MB"] = per_mb_ms(router_times);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::to_string(megabytes) + " MB, one key holder; goal: router_ms_per_MB flat");
}

BENCHMARK(BM_LargeMailToAKeyHolder)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
