// The whole proxy under load: a real `tesser` (its own process, made ready by setup-unattended) between
// SMTP clients and a byte-keeping SMTP sink, beside the same clients sending straight to the sink.
// 1, 10 and 100 clients each send 100 KB messages one after another in their own session for a bounded
// time; the recipient is keyless (the message is relayed plain) or the installation's own key holder
// (captured and sealed into an envelope). Counters: messages a second, the latency of one message from
// MAIL FROM to the final reply (p50, p99), errors, and the ratio to straight in the same run.
//
// Then POP3 through the same `tesser` from a private dovecot: 100 envelopes (made by sending 100
// messages to the key holder through the proxy) fetched through the proxy, and straight from dovecot;
// and 100 plain messages fetched the same two ways.
//
// Each throughput case runs TM_THROUGHPUT_SECONDS seconds (2 unless set; e.g. TM_THROUGHPUT_SECONDS=10
// for steadier figures). Figures on a shared machine are to be read as the ratios of one run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <latch>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Socket.h"
#include "platform/testing/TestPeer.h"
#include "proxy/server/tests/DovecotPeer.h"
#include "proxy/server/tests/ProgramRun.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kMessageSize = 100 * 1024;
constexpr int kPopMessages = 100;
constexpr std::chrono::seconds kWait{60};
constexpr char kKeyHolder[] = "bench@example.com";
constexpr char kKeyless[] = "someone@elsewhere.example";
constexpr char kEnvelopeUser[] = "envelopes@example.test";
constexpr char kPlainUser[] = "plain@example.test";
constexpr char kPopPassword[] = "bench-pop";

double CaseSeconds() {
  const char* given = std::getenv("TM_THROUGHPUT_SECONDS");
  const double seconds = given ? std::atof(given) : 0;
  return seconds > 0 ? seconds : 2.0;
}

std::string MessageText(const std::string& to) {
  std::string text =
      std::string("From: Bench <") + kKeyHolder + ">\r\nTo: <" + to + ">\r\nSubject: figures\r\n\r\n";
  while (text.size() < kMessageSize) text += "The quarterly figures for the northern region, as agreed.\r\n";
  return text;
}

// Lines off a socket through a buffer of our own (the messages are far larger than a line).
class LineReader {
 public:
  explicit LineReader(tesser::Socket& socket) : socket_(socket) {}

  // One line without its CR LF; False on close or time-out.
  bool Line(std::string& line) {
    for (;;) {
      const std::size_t end = buffer_.find("\r\n", start_);
      if (end != std::string::npos) {
        line.assign(buffer_, start_, end - start_);
        start_ = end + 2;
        return true;
      }
      if (!Fill()) return false;
    }
  }
  // Everything up to and without the terminator, which is taken too; False on close or time-out.
  bool Until(const std::string& terminator, std::string& data) {
    std::size_t searched = start_;
    for (;;) {
      const std::size_t at = buffer_.find(terminator, searched);
      if (at != std::string::npos) {
        data.assign(buffer_, start_, at - start_);
        start_ = at + terminator.size();
        return true;
      }
      searched = std::max(start_, buffer_.size() - std::min(buffer_.size(), terminator.size()));
      if (!Fill()) return false;
    }
  }

 private:
  bool Fill() {
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    if (socket_.WaitReadable(kWait) != tesser::WaitResult::Ready) return false;
    char bytes[64 * 1024];
    const std::ptrdiff_t got = socket_.Receive(bytes, sizeof bytes);
    if (got == 0) return false;
    if (got > 0) buffer_.append(bytes, static_cast<std::size_t>(got));
    return true;
  }

  tesser::Socket& socket_;
  std::string buffer_;
  std::size_t start_ = 0;
};

// Dot-stuffing undone: the message as its sender wrote it.
std::string Unstuffed(const std::string& data) {
  std::string out;
  out.reserve(data.size());
  for (std::size_t start = 0; start < data.size();) {
    std::size_t end = data.find("\r\n", start);
    end = end == std::string::npos ? data.size() : end + 2;
    const std::size_t skip = data.compare(start, 2, "..") == 0 ? 1 : 0;
    out.append(data, start + skip, end - start - skip);
    start = end;
  }
  return out;
}

// An SMTP server that takes any message and keeps its bytes until the next one of the session, one thread
// per connection; a delivery hook, when set, gets every message.
class ByteKeepingSink {
 public:
  using Delivery = std::function<void(const std::string& message)>;

  ByteKeepingSink() : listener_(tesser::Socket::ListenTcp("127.0.0.1", 0)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~ByteKeepingSink() {
    stop_.Signal();
    thread_.join();
    for (std::thread& session : sessions_) session.join();
  }
  std::uint16_t Port() const { return listener_.LocalPort(); }
  void SetDelivery(Delivery delivery) {
    std::lock_guard lock(mutex_);
    delivery_ = std::move(delivery);
  }
  std::uint64_t Messages() const { return messages_.load(); }

 private:
  void Serve() {
    while (listener_.WaitReadable(std::chrono::hours(1), &stop_) == tesser::WaitResult::Ready) {
      tesser::Socket peer = listener_.Accept();
      if (peer.Valid()) sessions_.emplace_back([this, p = std::move(peer)]() mutable { Session(p); });
    }
  }
  void Session(tesser::Socket& peer) {
    try {
      LineReader in(peer);
      peer.SendAll("220 sink ESMTP\r\n");
      std::string line, kept;
      while (in.Line(line)) {
        std::string verb = line.substr(0, 4);
        for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (verb == "EHLO") {
          peer.SendAll("250-sink\r\n250 SIZE 20000000\r\n");
        } else if (verb == "DATA") {
          peer.SendAll("354 go ahead\r\n");
          // The terminator's CR LF ends the last line; a message of no lines is "." at once.
          std::string data;
          if (!in.Until("\r\n.\r\n", data)) return;
          kept = "\r\n" + data;
          messages_.fetch_add(1);
          Delivery delivery;
          {
            std::lock_guard lock(mutex_);
            delivery = delivery_;
          }
          if (delivery) delivery(Unstuffed(data + "\r\n"));
          peer.SendAll("250 kept\r\n");
        } else if (verb == "QUIT") {
          peer.SendAll("221 bye\r\n");
          return;
        } else {
          peer.SendAll("250 ok\r\n");
        }
      }
    } catch (const std::exception&) {
      // A client gone in the middle: its session ends.
    }
  }

  tesser::Socket listener_;
  tesser::WakeEvent stop_;
  std::thread thread_;
  std::list<std::thread> sessions_;
  std::mutex mutex_;
  Delivery delivery_;
  std::atomic<std::uint64_t> messages_{0};
};

// One SMTP session of a client.
class SmtpClient {
 public:
  bool Open(const std::string& address, std::uint16_t port) {
    try {
      socket_ = tesser::Socket::ConnectTcp(address, port, kWait);
      reader_ = std::make_unique<LineReader>(socket_);
      return Reply() == "220" && Command("EHLO bench.example.com", "250");
    } catch (const std::exception&) {
      return false;
    }
  }
  bool Send(const std::string& to, const std::string& text) {
    try {
      if (!Command(std::string("MAIL FROM:<") + kKeyHolder + ">", "250") ||
          !Command("RCPT TO:<" + to + ">", "250") || !Command("DATA", "354"))
        return false;
      socket_.SendAll(text + ".\r\n");
      return Reply() == "250";
    } catch (const std::exception&) {
      return false;
    }
  }
  void Close() {
    try {
      Command("QUIT", "221");
    } catch (const std::exception&) {
    }
    socket_.Close();
  }

 private:
  // The code of a whole (perhaps multi-line) reply; "" when none came.
  std::string Reply() {
    std::string line;
    while (reader_->Line(line))
      if (line.size() < 4 || line[3] != '-') return line.substr(0, 3);
    return {};
  }
  bool Command(const std::string& line, const char* code) {
    socket_.SendAll(line + "\r\n");
    return Reply() == code;
  }

  tesser::Socket socket_;
  std::unique_ptr<LineReader> reader_;
};

// The installation, its running `tesser`, the sink, and dovecot where it can start: made once, for every
// case, and ended when the program ends.
class Harness {
 public:
  static Harness& Get() {
    static Harness harness;
    return harness;
  }
  ~Harness() {
    if (tesser_ > 0) {
      ::kill(tesser_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 500 && ::waitpid(tesser_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (::waitpid(tesser_, &status, WNOHANG) == 0) {
        ::kill(tesser_, SIGKILL);
        ::waitpid(tesser_, &status, 0);
      }
    }
    dovecot_.reset();
    sink_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const std::string& Error() const { return error_; }
  const std::string& DovecotError() const { return dovecot_error_; }
  ByteKeepingSink& Sink() { return *sink_; }
  tesser::testing::DovecotPeer* Dovecot() { return dovecot_.get(); }
  const std::string& Address() const { return address_; }
  std::uint16_t SmtpPort() const { return smtp_; }
  std::uint16_t Pop3Port() const { return pop3_; }

 private:
  Harness() {
    try {
      Start();
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }

  void Start() {
    std::string pattern = (fs::temp_directory_path() / "tm-throughput-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    sink_ = std::make_unique<ByteKeepingSink>();
    try {
      dovecot_ = std::make_unique<tesser::testing::DovecotPeer>(
          folder_ / "peers", tesser::testing::PrivateLoopback(2),
          std::vector<tesser::testing::DovecotPeer::User>{{kEnvelopeUser, kPopPassword},
                                                          {kPlainUser, kPopPassword}});
    } catch (const std::exception& e) {
      dovecot_error_ = std::string("no dovecot: ") + e.what();
    }
    address_ = tesser::testing::PrivateLoopback(1);
    smtp_ = tesser::testing::FreePort(address_);
    pop3_ = tesser::testing::FreePort(address_);
    const std::uint16_t imap = tesser::testing::FreePort(address_);
    const std::string registry = (folder_ / "registry").string();
    const std::string install = (folder_ / "var").string();
    std::vector<std::string> argv = {TM_SETUP_UNATTENDED_PATH,
                                     "--address",
                                     kKeyHolder,
                                     "--listen",
                                     address_,
                                     "--smtp",
                                     std::to_string(smtp_),
                                     "--pop3",
                                     std::to_string(pop3_),
                                     "--imap",
                                     std::to_string(imap),
                                     "--forward-smtp",
                                     "127.0.0.1:" + std::to_string(sink_->Port())};
    if (dovecot_) {
      argv.push_back("--forward-pop3");
      argv.push_back(dovecot_->Address() + ":" + std::to_string(dovecot_->Pop3Port()));
    }
    argv.push_back(install);
    const fs::path setup_output = folder_ / "setup.out";
    if (tesser::testing::RunProgram(argv, setup_output, {"TESSERMAIL_REGISTRY=" + registry}) != 0)
      throw std::runtime_error("setup-unattended: " + tesser::testing::FileText(setup_output));
    tesser::IniFile(install + "/WS.INI")
        .WriteString("ACCESS ALLOWED", address_.substr(0, address_.rfind('.')) + ".0:255.255.255.0", "ALLOW");
    const fs::path output = folder_ / "tesser.out";
    tesser_ = tesser::testing::StartProgram({TM_TESSER_PATH, "--headless"}, output,
                                            {"TESSERMAIL_REGISTRY=" + registry});
    if (tesser_ < 0) throw std::runtime_error("tesser did not start");
    for (const auto deadline = Clock::now() + kWait;;) {
      try {
        tesser::Socket::ConnectTcp(address_, smtp_, std::chrono::milliseconds(200));
        break;
      } catch (const std::exception&) {
        if (Clock::now() > deadline || ::waitpid(tesser_, nullptr, WNOHANG) != 0)
          throw std::runtime_error("tesser does not listen: " + tesser::testing::FileText(output));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  fs::path folder_;
  std::string error_;
  std::string dovecot_error_;
  std::unique_ptr<ByteKeepingSink> sink_;
  std::unique_ptr<tesser::testing::DovecotPeer> dovecot_;
  std::string address_;
  std::uint16_t smtp_ = 0;
  std::uint16_t pop3_ = 0;
  pid_t tesser_ = -1;
};

struct TRunFigures {
  double seconds = 0;
  std::uint64_t messages = 0;
  std::uint64_t errors = 0;
  double p50_ms = 0;
  double p99_ms = 0;
};

// clients sessions to address:port, each sending one message after another until the time is up.
TRunFigures RunClients(int clients, const std::string& address, std::uint16_t port, const std::string& to,
                       double seconds) {
  const std::string text = MessageText(to);
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<std::uint64_t> errors{0};
  std::latch ready(clients + 1);
  std::atomic<bool> go{false};
  Clock::time_point deadline;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      SmtpClient client;
      bool open = client.Open(address, port);
      ready.count_down();
      while (!go.load()) std::this_thread::yield();
      while (Clock::now() < deadline) {
        if (!open && !(open = client.Open(address, port))) {
          errors.fetch_add(1);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        const auto start = Clock::now();
        if (client.Send(to, text)) {
          latencies[static_cast<std::size_t>(c)].push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        } else {
          errors.fetch_add(1);
          client.Close();
          open = false;
        }
      }
      if (open) client.Close();
    });
  }
  ready.arrive_and_wait();
  const auto start = Clock::now();
  deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go = true;
  for (std::thread& thread : threads) thread.join();
  TRunFigures figures;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& one : latencies) all.insert(all.end(), one.begin(), one.end());
  std::sort(all.begin(), all.end());
  figures.messages = all.size();
  figures.errors = errors.load();
  if (!all.empty()) {
    figures.p50_ms = all[all.size() / 2];
    figures.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return figures;
}

enum Route : int { kStraight = 0, kProxyKeyless = 1, kProxyKeyHolder = 2 };

// Straight messages a second of each client count, for the ratios of the proxied cases that follow.
std::map<int, double>& StraightRates() {
  static std::map<int, double> rates;
  return rates;
}

void BM_SmtpThroughput(benchmark::State& state) {
  Harness& harness = Harness::Get();
  if (!harness.Error().empty()) {
    state.SkipWithError(harness.Error().c_str());
    return;
  }
  const int clients = static_cast<int>(state.range(0));
  const auto route = static_cast<Route>(state.range(1));
  TRunFigures figures;
  for (auto _ : state) {
    if (route == kStraight)
      figures = RunClients(clients, "127.0.0.1", harness.Sink().Port(), kKeyless, CaseSeconds());
    else
      figures = RunClients(clients, harness.Address(), harness.SmtpPort(),
                           route == kProxyKeyless ? kKeyless : kKeyHolder, CaseSeconds());
    state.SetIterationTime(figures.seconds);
  }
  const double rate = figures.seconds > 0 ? static_cast<double>(figures.messages) / figures.seconds : 0;
  state.counters["msg_per_s"] = rate;
  state.counters["p50_ms"] = figures.p50_ms;
  state.counters["p99_ms"] = figures.p99_ms;
  state.counters["errors"] = static_cast<double>(figures.errors);
  if (route == kStraight) {
    StraightRates()[clients] = rate;
  } else if (const auto straight = StraightRates().find(clients);
             straight != StraightRates().end() && straight->second > 0) {
    state.counters["ratio"] = rate / straight->second;
  }
  static const char* const kRoutes[] = {"straight to the sink", "through tesser, keyless recipient",
                                        "through tesser, key holder"};
  state.SetLabel(std::to_string(clients) + " clients, 100 KB, " + kRoutes[route]);
}

BENCHMARK(BM_SmtpThroughput)
    ->ArgsProduct({{1, 10, 100}, {kStraight, kProxyKeyless, kProxyKeyHolder}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- POP3 -----------------------------------------------------------------------------------------------

// Fills both mailboxes once: the envelopes by sending through the proxy to the key holder, with the
// sink handing each to dovecot; the plain messages straight into dovecot. An error text, "" when done.
std::string FillMailboxes(Harness& harness) {
  static std::string error = [&harness]() -> std::string {
    tesser::testing::DovecotPeer* dovecot = harness.Dovecot();
    if (!dovecot) return harness.DovecotError();
    std::mutex delivered;
    harness.Sink().SetDelivery([&](const std::string& message) {
      std::lock_guard lock(delivered);
      dovecot->Deliver(kEnvelopeUser, message);
    });
    SmtpClient client;
    bool sent = client.Open(harness.Address(), harness.SmtpPort());
    const std::string text = MessageText(kKeyHolder);
    for (int i = 0; sent && i < kPopMessages; ++i) sent = client.Send(kKeyHolder, text);
    client.Close();
    harness.Sink().SetDelivery({});
    if (!sent) return "the proxy did not take the envelopes' messages";
    for (int i = 0; i < kPopMessages; ++i) dovecot->Deliver(kPlainUser, MessageText(kKeyless));
    return {};
  }();
  return error;
}

// Logs in as user and fetches every message, each up to its "." line; the bytes fetched, or -1.
std::int64_t FetchAll(const std::string& address, std::uint16_t port, const std::string& user) {
  try {
    tesser::Socket socket = tesser::Socket::ConnectTcp(address, port, kWait);
    LineReader in(socket);
    std::string line;
    const auto command = [&](const std::string& text) {
      socket.SendAll(text + "\r\n");
      return in.Line(line) && line.rfind("+OK", 0) == 0;
    };
    if (!in.Line(line) || !command("USER " + user) || !command(std::string("PASS ") + kPopPassword))
      return -1;
    std::int64_t bytes = 0;
    for (int i = 1; i <= kPopMessages; ++i) {
      if (!command("RETR " + std::to_string(i))) return -1;
      std::string message;
      if (!in.Until("\r\n.\r\n", message)) return -1;
      bytes += static_cast<std::int64_t>(message.size());
    }
    command("QUIT");
    return bytes;
  } catch (const std::exception&) {
    return -1;
  }
}

// range(0): 0 plain messages straight from dovecot, 1 plain messages through tesser, 2 envelopes
// straight, 3 envelopes through tesser. Each records its mean time for the ratios of the later ones.
void BM_Pop3Fetch(benchmark::State& state) {
  static std::map<std::int64_t, double> seconds_of;
  Harness& harness = Harness::Get();
  if (!harness.Error().empty()) {
    state.SkipWithError(harness.Error().c_str());
    return;
  }
  if (const std::string error = FillMailboxes(harness); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::int64_t kind = state.range(0);
  const bool proxied = kind % 2 == 1;
  const bool envelopes = kind >= 2;
  const std::string user = envelopes ? kEnvelopeUser : kPlainUser;
  std::int64_t bytes = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    bytes = proxied ? FetchAll(harness.Address(), harness.Pop3Port(), user)
                    : FetchAll(harness.Dovecot()->Address(), harness.Dovecot()->Pop3Port(), user);
    if (bytes < 0) {
      state.SkipWithError("the fetch failed");
      return;
    }
  }
  const double mean = std::chrono::duration<double>(Clock::now() - start).count() /
                      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  seconds_of[kind] = mean;
  state.counters["seconds"] = mean;
  state.counters["bytes_fetched"] = static_cast<double>(bytes);
  const auto ratio = [&](const char* name, std::int64_t to) {
    if (seconds_of.count(to) && seconds_of[to] > 0) state.counters[name] = mean / seconds_of[to];
  };
  if (proxied) ratio("ratio_to_straight", kind - 1);
  if (kind == 3) ratio("ratio_to_plain_through_tesser", 1);
  state.SetLabel(std::to_string(kPopMessages) + (envelopes ? " envelopes, " : " plain messages, ") +
                 (proxied ? "through tesser" : "straight from dovecot"));
}

BENCHMARK(BM_Pop3Fetch)->DenseRange(0, 3)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
