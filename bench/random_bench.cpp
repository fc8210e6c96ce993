/*
 * Times a full seeding of the random generator and the drawing of single bytes, both from the same
 * fixed 150-byte seed so that each run repeats the same work.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "crypto/RandomG.h"

namespace {

std::vector<std::uint8_t> SeedBytes() {
  return std::vector<std::uint8_t>(150, 0x42);
}

// Seeding runs the whole warm-up.
void BM_RandomGenSeed(benchmark::State &state) {
  const auto seed = SeedBytes();
  tesser::TRandomGen gen;
  gen.SetSeedLength(150);
  gen.SeedData = seed;
  for (auto _ : state)
    gen.Seed();
}
BENCHMARK(BM_RandomGenSeed)->Unit(benchmark::kMillisecond);

void BM_RandomGenByte(benchmark::State &state) {
  const auto seed = SeedBytes();
  tesser::TRandomGen gen;
  gen.SetSeedLength(150);
  gen.SeedData = seed;
  // Seeded before the loop, so that only RandomByte is timed.
  gen.Seed();
  for (auto _ : state)
    benchmark::DoNotOptimize(gen.RandomByte());
  state.SetBytesProcessed(state.iterations());
}
BENCHMARK(BM_RandomGenByte);

} // namespace
