// A large message fetched whole by UID through the IMAP router on loopback: the time, and the most memory
// the fetch had allocated at once beyond what was live before it (the fake server's copy of the message
// among that), as a multiple of the message's size. A plain message of 128 MiB passes as it arrives; an
// envelope is held once, whole, for the engine, which then works on its decoded copies.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "bench/BenchInstallation.h"
#include "bench/BenchRouter.h"
#include "mail/Base64Lines.h"
#include "platform/Socket.h"
#include "platform/Stream.h"
#include "proxy/EnvelopeHead.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/server/IMAPRouter.h"

namespace {

// --- Live bytes of operator new, and their high-water mark ---------------------------------------------

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t live = g_live.fetch_add(size) + size;
  for (std::size_t peak = g_peak.load(); live > peak && !g_peak.compare_exchange_weak(peak, live);) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  g_live.fetch_sub(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

namespace {

constexpr std::chrono::seconds kWait{120};
constexpr char kReader[] = "reader@example.org";
constexpr char kSender[] = "bench@example.com";

// A message of size bytes, of text lines that do not compress, as an attachment's would not.
std::string MessageOf(std::size_t size) {
  std::string text =
      std::string("From: Bench <") + kSender + ">\r\nTo: <" + kReader + ">\r\nSubject: figures\r\n\r\n";
  text.reserve(size + 80);
  std::uint32_t state = 0x2545F491;
  while (text.size() < size) {
    for (int i = 0; i < 76; ++i) {
      state = state * 1664525u + 1013904223u;
      text += static_cast<char>('A' + (state >> 24) % 26);
    }
    text += "\r\n";
  }
  text.resize(size - 2);
  return text + "\r\n";
}

// The sending proxy's envelope around an encrypted message.
std::string EnvelopeOf(tesser::Stream& encrypted) {
  class Text : public tesser::TSocketFormDestination {
   public:
    std::string bytes;

   protected:
    void Send(std::string_view more) override { bytes += more; }
  } text;
  const std::string boundary =
      tesser::WriteEnvelopeHeader(text, kReader, kSender, "TesserMail 3.0 Encrypted Envelope", "figures");
  encrypted.SetPosition(0);
  std::string line;
  for (bool more = true; more;) {
    more = tesser::ReadBase64StreamLine(encrypted, line);
    if (line.empty()) break;
    text.bytes += line + "\r\n";
  }
  return text.bytes + "\r\n--" + boundary + "\r\n";
}

// An IMAP session that answers every UID FETCH with the one message it holds.
tesser::bench::TBenchServer::TSession ImapSink(const std::string& message) {
  return [&message](tesser::Socket& peer, tesser::WakeEvent& stop) {
    peer.SendAll("* OK ready\r\n");
    std::string line;
    while (peer.ReadLine(line, 1 << 16, kWait, &stop)) {
      const std::string tag = line.substr(0, line.find(' '));
      peer.SendAll("* 1 FETCH (UID 1 BODY[] {" + std::to_string(message.size()) + "}\r\n");
      peer.SendAll(message);
      peer.SendAll(")\r\n" + tag + " OK Fetch completed.\r\n");
    }
  };
}

// Reads one fetch answer: its literal's bytes counted, not kept; False when it did not come whole.
bool ReadFetch(tesser::Socket& client, const std::string& tag, std::size_t& literal_size) {
  std::string line;
  if (!client.ReadLine(line, 1 << 16, kWait) || line.back() != '}') return false;
  literal_size = std::strtoull(line.c_str() + line.rfind('{') + 1, nullptr, 10);
  std::vector<char> bytes(1 << 16);
  for (std::size_t left = literal_size; left > 0;) {
    if (client.WaitReadable(kWait) != tesser::WaitResult::Ready) return false;
    const std::ptrdiff_t got = client.Receive(bytes.data(), std::min(bytes.size(), left));
    if (got <= 0) return false;
    left -= static_cast<std::size_t>(got);
  }
  return client.ReadLine(line, 1 << 16, kWait) && line == ")" && client.ReadLine(line, 1 << 16, kWait) &&
         line.rfind(tag + " OK", 0) == 0;
}

// Arg 0: plain message of Arg 1 MiB; arg 1: an envelope of a message of Arg 1 MiB.
void BM_ImapFetchPeakMemory(benchmark::State& state) {
  const bool envelope = state.range(0) == 1;
  const std::size_t size = static_cast<std::size_t>(state.range(1)) << 20;
  tesser::bench::TBenchInstallation installation;
  tesser::TTesserCrypto& engine = installation.Engine();
  if (!installation.CreateKeyPair(tesser::TTesserCrypto::kpQORStrong, kSender) ||
      !installation.CreateKeyPair(tesser::TTesserCrypto::kpQORStrong, kReader)) {
    state.SkipWithError(("keys: " + engine.LastError).c_str());
    return;
  }
  std::string message = MessageOf(size);
  if (envelope) {
    tesser::TEnvelopeSet envelopes(engine);
    tesser::MemoryStream plain;
    plain.Write(message.data(), message.size());
    plain.SetPosition(0);
    tesser::MemoryStream sealed;
    if (!envelopes.EncryptEnvelope(plain, sealed, {kReader}, kSender, "")) {
      state.SkipWithError(("EncryptEnvelope: " + engine.LastError).c_str());
      return;
    }
    message = EnvelopeOf(sealed);
  }
  tesser::bench::TBenchServer sink(ImapSink(message), kWait);
  tesser::bench::TBenchProxied proxied(
      sink.Port(),
      [](tesser::Socket accepted, tesser::TRouterHost host) {
        return std::make_unique<tesser::TIMAPRouter>(std::move(accepted), std::move(host));
      },
      kWait);
  tesser::Socket& client = proxied.Client();
  std::string greeting;
  client.ReadLine(greeting, 1 << 16, kWait);

  double peak_ratio = 0;
  std::size_t delivered = 0;
  int n = 0;
  for (auto _ : state) {
    const std::string tag = "f" + std::to_string(++n);
    const std::size_t before = g_live.load();
    g_peak.store(before);
    client.SendAll(tag + " UID FETCH 1 (BODY.PEEK[])\r\n");
    if (!ReadFetch(client, tag, delivered)) {
      state.SkipWithError("the fetch did not come whole");
      return;
    }
    peak_ratio = std::max(peak_ratio,
                          static_cast<double>(g_peak.load() - before) / static_cast<double>(message.size()));
  }
  state.counters["literal_MiB"] = static_cast<double>(message.size()) / (1 << 20);
  state.counters["delivered_MiB"] = static_cast<double>(delivered) / (1 << 20);
  state.counters["peak_MiB"] = peak_ratio * static_cast<double>(message.size()) / (1 << 20);
  state.counters["peak_per_literal"] = peak_ratio;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(message.size()));
  state.SetLabel(envelope ? "envelope, decrypted" : "plain, passed as it arrives");
}

BENCHMARK(BM_ImapFetchPeakMemory)
    ->Args({0, 128})
    ->Args({1, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
