// The receiving road: opening and authenticating "MAIL" and "FMT2" messages, and sealing one "FMT2"
// message for several recipients. Runs on a throw-away installation in a temp folder whose user holds
// the key pairs of every address, so it opens what it sealed.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchInstallation.h"
#include "proxy/EnvelopeSet.h"

namespace {

constexpr char kSender[] = "bench@example.com";

// The installation, whose user holds the key pairs of the sender and of every recipient.
class Installation : public tesser::bench::TBenchInstallation {
 public:
  explicit Installation(int recipients) {
    envelopes_ = std::make_unique<tesser::TEnvelopeSet>(Engine());
    // The key pairs store their public halves among the recipient keys too.
    AddKeyPair(kSender);
    for (int i = 0; i < recipients; ++i) {
      // Built by appends: GCC's -Wrestrict misjudges "r" + std::to_string(i) here.
      std::string address = "r";
      address += std::to_string(i);
      address += "@example.com";
      addresses_.push_back(address);
      AddKeyPair(addresses_.back());
    }
  }
  tesser::TEnvelopeSet& Envelopes() { return *envelopes_; }
  const std::vector<std::string>& Recipients() const { return addresses_; }

 private:
  void AddKeyPair(const std::string& address) {
    if (!CreateKeyPair(tesser::TTesserCrypto::kpQORStrong, address))
      throw std::runtime_error("no key pair: " + Engine().LastError);
  }

  std::unique_ptr<tesser::TEnvelopeSet> envelopes_;
  std::vector<std::string> addresses_;
};

std::string TextMessage(std::size_t size) {
  std::string text = "From: Bench <bench@example.com>\r\nSubject: figures\r\n\r\n";
  while (text.size() < size) text += "The quarterly figures for the northern region, as agreed.\r\n";
  text.resize(size);
  return text;
}

void BM_EncryptEnvelope(benchmark::State& state) {
  Installation installation(static_cast<int>(state.range(0)));
  tesser::MemoryStream message(TextMessage(100 * 1024));
  tesser::MemoryStream out;
  for (auto _ : state)
    if (!installation.Envelopes().EncryptEnvelope(message, out, installation.Recipients(), kSender, ""))
      state.SkipWithError(installation.Engine().LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_EncryptEnvelope)->ArgName("recipients")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Opening and judging a message of the given size for the last of ten recipients.
void BM_AuthenticateEnvelope(benchmark::State& state) {
  Installation installation(10);
  tesser::MemoryStream message(TextMessage(static_cast<std::size_t>(state.range(0))));
  tesser::MemoryStream envelope;
  if (!installation.Envelopes().EncryptEnvelope(message, envelope, installation.Recipients(), kSender, ""))
    state.SkipWithError(installation.Engine().LastError.c_str());
  tesser::MemoryStream out;
  for (auto _ : state)
    if (!installation.Envelopes().AuthenticateMessage(envelope, out))
      state.SkipWithError(installation.Engine().LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_AuthenticateEnvelope)
    ->ArgName("bytes")
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_AuthenticateMail(benchmark::State& state) {
  Installation installation(1);
  tesser::MemoryStream message(TextMessage(static_cast<std::size_t>(state.range(0))));
  tesser::MemoryStream prepared;
  tesser::MemoryStream mail;
  tesser::TTesserCrypto::TMessageDigest digest{};
  tesser::TTesserCrypto& engine = installation.Engine();
  if (!engine.PrepareMail(message, prepared, true, digest) ||
      !engine.EncryptMail(prepared, mail, digest, kSender, "Bench", installation.Recipients()[0]))
    state.SkipWithError(engine.LastError.c_str());
  tesser::MemoryStream out;
  for (auto _ : state)
    if (!installation.Envelopes().AuthenticateMessage(mail, out))
      state.SkipWithError(engine.LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_AuthenticateMail)->ArgName("bytes")->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Opening a "MAIL" message of 4 KiB, plain (claim 0) or with a body whose container claims 128 MiB
// (claim 1): anyone can send the latter, so refusing it should cost about what opening the former does.
void BM_OpenMailClaimingSize(benchmark::State& state) {
  Installation installation(1);
  tesser::MemoryStream message(TextMessage(4 << 10));
  tesser::MemoryStream prepared;
  tesser::MemoryStream mail;
  tesser::TTesserCrypto::TMessageDigest digest{};
  tesser::TTesserCrypto& engine = installation.Engine();
  if (!engine.PrepareMail(message, prepared, true, digest)) state.SkipWithError(engine.LastError.c_str());
  if (state.range(0) == 1) {
    const std::uint8_t claim[4] = {0x00, 0x00, 0x00, 0x08};  // the original size field, 128 MiB
    prepared.SetPosition(9);
    prepared.WriteBuffer(claim, sizeof claim);
  }
  prepared.SetPosition(0);
  if (!engine.EncryptMail(prepared, mail, digest, kSender, "Bench", installation.Recipients()[0]))
    state.SkipWithError(engine.LastError.c_str());
  const bool should_open = state.range(0) == 0;
  for (auto _ : state) {
    mail.SetPosition(0);
    tesser::MemoryStream out;
    if (installation.Envelopes().DecryptMailMessage(mail, out) != should_open)
      state.SkipWithError("the message did not open as expected");
  }
}
BENCHMARK(BM_OpenMailClaimingSize)->ArgName("claim")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
