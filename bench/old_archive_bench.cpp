// Extraction speed of our own ARJ and ARC readers: a 20 MB text packed once by arj -m1 and by arc
// (crunched), each extracted whole through the extraction sink into a temporary folder. Reports MB/s of
// the extracted text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "desktop/ArcArchiveReader.h"
#include "desktop/ArjArchiveReader.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTextSize = 20'000'000;

// The text and both archives, made once for the run and removed at its end.
class TOldArchives {
 public:
  static TOldArchives& Get() {
    static TOldArchives archives;
    return archives;
  }
  ~TOldArchives() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path Arj() const { return root_ / "text.arj"; }
  fs::path Arc() const { return root_ / "text.arc"; }
  fs::path Out() const { return root_ / "out"; }

 private:
  TOldArchives() {
    std::string pattern = (fs::temp_directory_path() / "old-archive-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta ",  "mail ",
                                         "proxy ", "key ",  "table ", "header ", "window\n"};
    std::mt19937 gen(1);
    std::string text;
    text.reserve(kTextSize + 16);
    while (text.size() < kTextSize) text += kWords[gen() % 10];
    std::ofstream(root_ / "text.txt", std::ios::binary) << text;
    const std::string cd = "cd '" + root_.string() + "' && ";
    if (std::system((cd + "arj a -m1 text.arj text.txt >/dev/null 2>&1").c_str()) != 0 ||
        std::system((cd + "arc a text.arc text.txt >/dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("arj or arc failed");
  }
  fs::path root_;
};

void Extract(benchmark::State& state, bool arj) {
  TOldArchives& archives = TOldArchives::Get();
  for (auto _ : state) {
    fs::remove_all(archives.Out());
    fs::create_directories(archives.Out());
    tesser::TExtractSink sink(archives.Out().string(), false);
    std::unique_ptr<tesser::TArchiveReader> reader;
    if (arj)
      reader = std::make_unique<tesser::TArjArchiveReader>(archives.Arj().string());
    else
      reader = std::make_unique<tesser::TArcArchiveReader>(archives.Arc().string());
    reader->Extract(nullptr, sink);
    if (sink.Failed()) state.SkipWithError(sink.FirstError().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextSize));
}

void BM_ArjMethod1Extract(benchmark::State& state) { Extract(state, true); }
void BM_ArcCrunchedExtract(benchmark::State& state) { Extract(state, false); }

BENCHMARK(BM_ArjMethod1Extract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArcCrunchedExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
