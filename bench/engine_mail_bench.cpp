// The engine's main road for outgoing mail: making key pairs, preparing (digest and compression) a
// message once, and encrypting it into a "MAIL" message for one recipient. Runs on a throw-away
// installation in a temp folder, with a logged-on user.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchInstallation.h"

namespace {

// The installation, with recipients whose public keys are stored for encrypting to them.
class Installation : public tesser::bench::TBenchInstallation {
 public:
  // A Strong key pair whose public half is a recipient key of the address.
  void AddRecipient(const std::string& address) {
    if (!CreateKeyPair(tesser::TTesserCrypto::kpQORStrong, address)) throw std::runtime_error("no key");
    tesser::TKeyRecord recipient = Engine().OwnKey;
    recipient.Block2Len = 0;
    recipient.Encrypt = true;
    if (!Engine().StoreRecipientKey(recipient)) throw std::runtime_error("not stored");
  }
};

std::vector<std::uint8_t> TextMessage(std::size_t size) {
  const std::string line = "The quarterly figures for the northern region are attached below, as agreed.\r\n";
  std::vector<std::uint8_t> text;
  while (text.size() < size) text.insert(text.end(), line.begin(), line.end());
  text.resize(size);
  return text;
}

void BM_CreateKeyPair(benchmark::State& state) {
  Installation installation;
  int n = 0;
  for (auto _ : state)
    if (!installation.CreateKeyPair(static_cast<int>(state.range(0)), std::to_string(n++) + "@example.com"))
      state.SkipWithError(installation.Engine().LastError.c_str());
}
BENCHMARK(BM_CreateKeyPair)
    ->ArgName("kind")
    ->Arg(tesser::TTesserCrypto::kpQORStrong)
    ->Arg(tesser::TTesserCrypto::kpQORExtreme)
    ->Unit(benchmark::kMillisecond);

void BM_PrepareMail(benchmark::State& state) {
  Installation installation;
  tesser::MemoryStream message(TextMessage(100 * 1024));
  tesser::MemoryStream prepared;
  tesser::TTesserCrypto::TMessageDigest digest{};
  for (auto _ : state)
    if (!installation.Engine().PrepareMail(message, prepared, true, digest))
      state.SkipWithError(installation.Engine().LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_PrepareMail)->Unit(benchmark::kMillisecond);

void BM_EncryptMail(benchmark::State& state) {
  Installation installation;
  installation.AddRecipient("bob@example.com");
  tesser::MemoryStream message(TextMessage(100 * 1024));
  tesser::MemoryStream prepared;
  tesser::TTesserCrypto::TMessageDigest digest{};
  if (!installation.Engine().PrepareMail(message, prepared, true, digest))
    state.SkipWithError("prepare failed");
  tesser::MemoryStream out;
  for (auto _ : state)
    if (!installation.Engine().EncryptMail(prepared, out, digest, "bench@example.com", "Bench",
                                           "bob@example.com"))
      state.SkipWithError(installation.Engine().LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_EncryptMail)->Unit(benchmark::kMillisecond);

}  // namespace
