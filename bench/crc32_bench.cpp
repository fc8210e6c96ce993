// CRC-32 throughput of the cryptosystem's CRC (through zlib) beside zlib's crc32 called directly, on the
// same buffer; 256 bytes is the combiner's chunk.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "crypto/CRC32.h"

namespace {

std::vector<std::uint8_t> Buffer(std::size_t size) {
  std::vector<std::uint8_t> b(size);
  std::mt19937 rng(1);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

void BM_TesserCRC32(benchmark::State& state) {
  const auto data = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::uint32_t reg = 0xFFFFFFFFu;
    tesser::CRC32Update(reg, data);
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCRC32(benchmark::State& state) {
  const auto data = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_TesserCRC32)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_ZlibCRC32)->Arg(256)->Arg(4096)->Arg(1 << 20);
