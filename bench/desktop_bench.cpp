// ".twf" archives of one file (random bytes, and text; 20 MB each, 100 MB with TM_BENCH_FULL), made with
// EncryptFiles and opened with DecryptFile, by password and for a Strong key, in a logged-on desktop
// engine; beside them gpg --batch --symmetric and gpg --decrypt of the same file with a private GNUPGHOME.
// Each benchmark reports MB/s of the input file; gpg's are the real time of its process.
// Then a folder (128 MiB, 1 GiB with TM_BENCH_FULL; files of 16 MiB, half text, half random) sealed by
// password into a ".twf" in a process of its own, beside `tar | gpg --symmetric` of the same folder in the
// same run: both times, their ratio, and the peak resident set of both (ours with what the process held
// when it started, and the largest file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchInstallation.h"
#include "bench/ChildRuns.h"
#include "bench/StillDevices.h"
#include "desktop/DesktopFileSet.h"
#include "desktop/Wiper.h"

namespace {

namespace fs = std::filesystem;
using tesser::bench::TBenchInstallation;

const std::uint64_t kFileSize = tesser::bench::BenchSize(100'000'000, 20'000'000);
const std::uint64_t kFolderSize = tesser::bench::BenchSize(1ull << 30, 128ull << 20);
constexpr std::uint64_t kFolderFileSize = 16ull << 20;
constexpr char kPassword[] = "bench password";
constexpr char kAddress[] = "bench@example.com";

enum class Kind { Random, Text };

bool RunProgram(const std::vector<std::string>& argv) { return tesser::bench::Program(argv).ok; }

// The installation, a desktop engine logged on with a Strong key pair, the inputs and a gpg home, made once
// for the whole run and removed at its end.
class TWorkbench {
 public:
  static TWorkbench& Get() {
    static TWorkbench bench;
    return bench;
  }

  fs::path Input(Kind kind) const { return files_ / (kind == Kind::Random ? "random.bin" : "text.txt"); }
  fs::path Archive(Kind kind, bool by_password) const {
    return Input(kind).string() + (by_password ? ".pw.twf" : ".key.twf");
  }
  fs::path GpgFile(Kind kind) const { return Input(kind).string() + ".gpg"; }

  bool Encrypt(Kind kind, bool by_password) {
    tesser::TDesktopFileSet set(*engine_);
    set.WorkFolder = (files_ / "work").string();
    set.OutputFile = Archive(kind, by_password).string();
    return set.EncryptFiles({{files_.string(), {Input(kind).string()}, {}}},
                            by_password ? std::string(kPassword) : key_line_, by_password);
  }

  bool Decrypt(Kind kind, bool by_password) {
    if (!fs::exists(Archive(kind, by_password)) && !Encrypt(kind, by_password)) return false;
    tesser::TDesktopFileSet set(*engine_);
    set.WorkFolder = (files_ / "work").string();
    std::vector<std::string> entries;
    std::string zip_path;
    const bool ok = set.DecryptFile(Archive(kind, by_password).string(), entries, zip_path);
    if (ok) fs::remove(zip_path);
    return ok && entries.size() == 1;
  }

  // The folder's files, made the first time.
  const std::vector<std::string>& FolderFiles() {
    if (!folder_files_.empty()) return folder_files_;
    std::mt19937_64 rng(33);
    for (std::uint64_t i = 0; i * kFolderFileSize < kFolderSize; ++i) {
      const fs::path file = files_ / "folder" / ("f" + std::to_string(i) + (i % 2 ? ".bin" : ".txt"));
      fs::create_directories(file.parent_path());
      if (i % 2)
        tesser::bench::WriteRandomFile(file, kFolderFileSize, "", rng);
      else
        tesser::bench::WriteWordText(file, kFolderFileSize, "", Words(), "\n", rng);
      folder_files_.push_back(file.string());
    }
    return folder_files_;
  }

  tesser::bench::TRun TwfFolder() {
    const std::vector<std::string>& files = FolderFiles();
    return tesser::bench::InChild([&] {
      tesser::TDesktopFileSet set(*engine_);
      set.WorkFolder = (files_ / "work").string();
      set.OutputFile = (files_ / "folder.twf").string();
      return set.EncryptFiles({{files_.string(), files, {}}}, kPassword, true) ? 0 : 1;
    });
  }

  tesser::bench::TRun TarGpgFolder() {
    FolderFiles();
    return tesser::bench::Program({"sh", "-c",
                                   "tar -cf - -C '" + files_.string() +
                                       "' folder | gpg --batch --yes --quiet --pinentry-mode loopback "
                                       "--passphrase '" +
                                       kPassword + "' --symmetric --output '" +
                                       (files_ / "folder.tar.gpg").string() + "'"});
  }

  bool GpgEncrypt(Kind kind) {
    return RunProgram({"gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase",
                       kPassword, "--symmetric", "--output", GpgFile(kind).string(), Input(kind).string()});
  }

  bool GpgDecrypt(Kind kind) {
    if (!fs::exists(GpgFile(kind)) && !GpgEncrypt(kind)) return false;
    return RunProgram({"gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase",
                       kPassword, "--decrypt", "--output", (files_ / "gpg-opened").string(),
                       GpgFile(kind).string()});
  }

  ~TWorkbench() {
    engine_.reset();
    RunProgram({"gpgconf", "--kill", "gpg-agent"});
    std::error_code ignored;
    fs::remove_all(files_, ignored);
  }

 private:
  TWorkbench() {
    files_ = fs::temp_directory_path() / ("tm-desktop-bench-" + std::to_string(getpid()));
    fs::create_directories(files_ / "work");
    fs::create_directories(files_ / "tables");
    fs::create_directories(files_ / "gnupg");
    fs::permissions(files_ / "gnupg", fs::perms::owner_all, fs::perm_options::replace);
    setenv("GNUPGHOME", (files_ / "gnupg").c_str(), 1);
    WriteInputs();

    engine_ = std::make_unique<tesser::TTesserMGR>(timer_, cursor_, tesser::TMgrFlavour::Desktop);
    std::string typed = TBenchInstallation::Password;
    if (!engine_->CheckPassword(TBenchInstallation::User, typed)) throw std::runtime_error("logon failed");
    engine_->LoadUserSettings();
    engine_->SetSeed(std::vector<std::uint8_t>(40, 0x77));
    engine_->PowerTableFolder = (files_ / "tables").string() + "/";
    engine_->OnPassword = [](tesser::TTesserCrypto&, const std::string&, std::string& password,
                             bool& try_again) {
      password = kPassword;
      try_again = true;
    };
    if (!engine_->CreateKeyPair(false, tesser::TTesserCrypto::kpQORStrong, "31/12/2099", "Default",
                                {kAddress}, 1, "Bench", "Bench"))
      throw std::runtime_error("no key pair: " + engine_->LastError);
    key_line_ = engine_->OwnKey.DisplayName.empty()
                    ? tesser::MakeDisplayName("Bench", engine_->OwnKey.KeyId, "Bench")
                    : engine_->OwnKey.DisplayName;
    // gpg starts its agent on first use; that start is not part of a measured run.
    std::ofstream(files_ / "warm") << "warm";
    RunProgram({"gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase",
                kPassword, "--symmetric", "--output", (files_ / "warm.gpg").string(),
                (files_ / "warm").string()});
  }

  void WriteInputs() const {
    std::mt19937_64 rng(21);
    tesser::bench::WriteRandomFile(Input(Kind::Random), kFileSize, "", rng);
    tesser::bench::WriteWordText(Input(Kind::Text), kFileSize, "", Words(), "\n", rng);
  }

  // A small vocabulary: about as compressible as office documents.
  static const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = {
        "the",     "of",       "and",      "to",       "in",      "a",        "is",        "that",
        "for",     "it",       "as",       "was",      "with",    "be",       "by",        "on",
        "report",  "meeting",  "agreed",   "attached", "below",   "contract", "delivery",  "invoice",
        "payment", "account",  "schedule", "project",  "review",  "budget",   "customer",  "supplier",
        "order",   "shipment", "Monday",   "Friday",   "January", "London",   "September", "office"};
    return words;
  }

  TBenchInstallation installation_;
  tesser::bench::TStillTimer timer_;
  tesser::bench::TStillCursor cursor_;
  fs::path files_;
  std::unique_ptr<tesser::TTesserMGR> engine_;
  std::string key_line_;
  std::vector<std::string> folder_files_;
};

// The resident set of this process now, in MiB: what a forked child starts with.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

template <typename Work>
void Measure(benchmark::State& state, Work work) {
  TWorkbench::Get();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
      state.SkipWithError("the operation failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_TwfEncrypt(benchmark::State& state, Kind kind, bool by_password) {
  Measure(state, [&] { return TWorkbench::Get().Encrypt(kind, by_password); });
}
void BM_TwfDecrypt(benchmark::State& state, Kind kind, bool by_password) {
  Measure(state, [&] { return TWorkbench::Get().Decrypt(kind, by_password); });
}
void BM_GpgSymmetric(benchmark::State& state, Kind kind) {
  Measure(state, [&] { return TWorkbench::Get().GpgEncrypt(kind); });
}
void BM_GpgDecrypt(benchmark::State& state, Kind kind) {
  Measure(state, [&] { return TWorkbench::Get().GpgDecrypt(kind); });
}

void BM_TwfFolderBesideTarGpg(benchmark::State& state) {
  TWorkbench& bench = TWorkbench::Get();
  bench.FolderFiles();
  for (auto _ : state) {
    const tesser::bench::TRun gpg = bench.TarGpgFolder();
    const double start_mib = ResidentMiB();
    const tesser::bench::TRun ours = bench.TwfFolder();
    tesser::bench::ReportBesideGpg(state, ours, gpg);
    state.counters["start_MiB"] = start_mib;
    state.counters["largest_file_MiB"] = static_cast<double>(kFolderFileSize >> 20);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFolderSize));
}

#define TM_DESKTOP_BENCH(fn, name, ...) \
  BENCHMARK_CAPTURE(fn, name, __VA_ARGS__)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond)

TM_DESKTOP_BENCH(BM_TwfEncrypt, random_password, Kind::Random, true);
TM_DESKTOP_BENCH(BM_TwfEncrypt, random_key, Kind::Random, false);
TM_DESKTOP_BENCH(BM_GpgSymmetric, random, Kind::Random);
TM_DESKTOP_BENCH(BM_TwfDecrypt, random_password, Kind::Random, true);
TM_DESKTOP_BENCH(BM_TwfDecrypt, random_key, Kind::Random, false);
TM_DESKTOP_BENCH(BM_GpgDecrypt, random, Kind::Random);
TM_DESKTOP_BENCH(BM_TwfEncrypt, text_password, Kind::Text, true);
TM_DESKTOP_BENCH(BM_TwfEncrypt, text_key, Kind::Text, false);
TM_DESKTOP_BENCH(BM_GpgSymmetric, text, Kind::Text);
TM_DESKTOP_BENCH(BM_TwfDecrypt, text_password, Kind::Text, true);
TM_DESKTOP_BENCH(BM_TwfDecrypt, text_key, Kind::Text, false);
TM_DESKTOP_BENCH(BM_GpgDecrypt, text, Kind::Text);

BENCHMARK(BM_TwfFolderBesideTarGpg)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
