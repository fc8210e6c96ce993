// TSecretKey sealing and opening 1 MiB under a pass phrase.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/QORSec.h"

namespace {

// The key gets its 20 bytes once, before the loop, so an iteration is one EncryptBuffer call.
void BM_SecretKeySeal(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
  const std::vector<std::uint8_t> r(20, 0x11);
  tesser::TSecretKey key;
  key.SetRandomBytes(r);
  for (auto _ : state) benchmark::DoNotOptimize(key.EncryptBuffer(data, "pass phrase"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_SecretKeyOpen(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
  const std::vector<std::uint8_t> r(20, 0x11);
  tesser::TSecretKey key;
  key.SetRandomBytes(r);
  // Sealed once outside the loop, so that only the opening is timed.
  const auto sealed = key.EncryptBuffer(data, "pass phrase");
  for (auto _ : state) benchmark::DoNotOptimize(key.DecryptBuffer(sealed, "pass phrase"));
  // Counts the plain bytes, not the sealed ones, as sealing does: 1,048,576 an iteration, so the
  // two rates can be compared.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_SecretKeySeal)->Arg(1 << 20);
BENCHMARK(BM_SecretKeyOpen)->Arg(1 << 20);
