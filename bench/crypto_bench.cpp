// The cryptosystem's costs: keystream throughput of the combiner and the time of one exponentiation.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "crypto/Combiner.h"
#include "crypto/expo.h"

namespace {

using tesser::TGeneratorSize;
using Words = std::vector<std::uint32_t>;

Words RandomWords(std::mt19937& rng, int n) {
  Words w(static_cast<std::size_t>((n - 1) / 32 + 1));
  for (auto& x : w) x = static_cast<std::uint32_t>(rng());
  return w;
}

tesser::TTrinomial SizeOf(int n) {
  for (int m = 0; m < tesser::GeneratorSizeCount; ++m)
    if (tesser::Trinomial(static_cast<TGeneratorSize>(m)).N == n)
      return tesser::Trinomial(static_cast<TGeneratorSize>(m));
  return {0, 0};
}

void BM_Keystream(benchmark::State& state, tesser::TGranularity granularity) {
  const tesser::TGeneratorSizes sizes{tesser::gs127_97, tesser::gs521_158, tesser::gs607_273};
  std::mt19937 rng(1);
  tesser::TKey key(sizes);
  for (int i = 1; i <= key.SubkeyCount(); ++i)
    key.GetSubKey(i)->LoadWords(RandomWords(rng, key.GetSubKey(i)->BitCount()).data());
  tesser::TS3MixtureGenerator generator(3, sizes);
  generator.LoadKey(key);
  tesser::TCombiner combiner(generator);
  combiner.SetBufferSize(2048);
  combiner.Granularity = granularity;
  std::vector<std::uint8_t> buffer(1 << 20);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  for (auto _ : state) benchmark::DoNotOptimize(combiner.EncryptBuffer(buffer));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(buffer.size()));
}

void BM_ExponentiateGenerator(benchmark::State& state) {
  const tesser::TTrinomial t = SizeOf(static_cast<int>(state.range(0)));
  std::mt19937 rng(2);
  const Words e = RandomWords(rng, t.N);
  Words r(e.size());
  for (auto _ : state) {
    tesser::TExpo::ExponentiateGenerator(t.N, t.K, e.data(), r.data());
    benchmark::DoNotOptimize(r.data());
  }
}

template <auto Exponentiate>
void BM_GeneralPower(benchmark::State& state) {
  const tesser::TTrinomial t = SizeOf(static_cast<int>(state.range(0)));
  std::mt19937 rng(3);
  const Words e = RandomWords(rng, t.N), b = RandomWords(rng, t.N);
  Words r(e.size());
  for (auto _ : state) {
    Exponentiate(t.N, t.K, e.data(), b.data(), r.data());
    benchmark::DoNotOptimize(r.data());
  }
}

// Carry-less multiplication in polynomial form.
void BM_Exponentiate(benchmark::State& state) { BM_GeneralPower<tesser::TExpo::Exponentiate>(state); }
// The register multiplier and tables it is checked against.
void BM_ExponentiateByRegister(benchmark::State& state) {
  BM_GeneralPower<tesser::TExpo::ExponentiateByRegister>(state);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Keystream, gBit, tesser::gBit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystream, gByte, tesser::gByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExponentiateGenerator)->Arg(607)->Arg(1279)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exponentiate)->Arg(607)->Arg(1279)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExponentiateByRegister)->Arg(607)->Arg(1279)->Unit(benchmark::kMillisecond);
