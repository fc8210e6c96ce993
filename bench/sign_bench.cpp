// File signatures of one 100 MB file of random bytes with a DSA signing key made by the engine in a
// logged-on desktop engine: SignFile (the contents signature alone) and VerifyFile, and SignFiles, which
// also signs the name, follows the key chain and writes the ".twx". Each reports MB/s of the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchInstallation.h"
#include "bench/StillDevices.h"
#include "desktop/DesktopFileSet.h"
#include "desktop/SignatureFormat.h"
#include "engine/KeyDB.h"

namespace {

namespace fs = std::filesystem;
using tesser::bench::TBenchInstallation;

constexpr std::uint64_t kFileSize = 100'000'000;

// The one set-up the three cases share: the input file, the logged-on engine, its new key pair and
// the last signature made. Get builds it on first use, since the file and the keys are too costly
// to make for each case.
class TSignBench {
 public:
  static TSignBench& Get() {
    static TSignBench bench;
    return bench;
  }

  bool Sign() { return set_->SignFile(Input(), private_key_, signature_, public_key_); }
  // Needs an earlier Sign in the same process: signature_ is empty until then and the case counts
  // as failed. BM_SignFile is therefore registered before BM_VerifyFile.
  bool Verify() { return !signature_.empty() && set_->VerifyFile(Input(), public_key_, signature_); }
  bool SignFiles() {
    // The ".twx" of the iteration before is removed, so that each one starts without a signature
    // file.
    fs::remove(Input() + tesser::kSignatureExtension);
    std::vector<std::string> made;
    return set_->SignFiles({Input()}, made, tesser::SignatureHeaderLines(), tesser::kSignatureExtension,
                           key_line_);
  }

  ~TSignBench() {
    // The file set works on the engine by reference, so it goes first; the folder is removed once
    // neither is left to use it.
    set_.reset();
    engine_.reset();
    std::error_code ignored;
    fs::remove_all(files_, ignored);
  }

 private:
  TSignBench() {
    // The process id in the name keeps runs at the same time out of each other's folder.
    files_ = fs::temp_directory_path() / ("tm-sign-bench-" + std::to_string(getpid()));
    fs::create_directories(files_);
    // A fixed seed, so the generator gives the same sequence in each run.
    std::mt19937_64 rng(41);
    tesser::bench::WriteRandomFile(Input(), kFileSize, "", rng);
    engine_ = std::make_unique<tesser::TTesserMGR>(timer_, cursor_, tesser::TMgrFlavour::Desktop);
    std::string typed = TBenchInstallation::Password;
    if (!engine_->CheckPassword(TBenchInstallation::User, typed)) throw std::runtime_error("logon failed");
    engine_->LoadUserSettings();
    engine_->SetSeed(std::vector<std::uint8_t>(40, 0x77));
    if (!engine_->CreateKeyPair(false, tesser::TTesserCrypto::kpDSASigning, "31/12/2099", "Default",
                                {"bench@example.com"}, 1, "Bench", "Bench"))
      throw std::runtime_error("no key pair: " + engine_->LastError);
    // The new pair is read back from the key database by the id in OwnKey: SignFile and VerifyFile
    // take the key texts themselves, while SignFiles takes the display name kept in key_line_.
    tesser::TKeysDB db;
    engine_->OpenKeysDB(db, engine_->MyKeysFile, engine_->SharedKeysFile);
    tesser::TKeyRecord key;
    tesser::InitKeyRecord(key);
    if (!db.FindKey(engine_->OwnKey.KeyId, key)) throw std::runtime_error("the key pair is not stored");
    key_line_ = tesser::MakeDisplayName("Bench", key.KeyId, key.GroupName);
    private_key_ = db.DecryptBlock2Text(key);
    public_key_ = db.DecryptBlock1Text(key);
    set_ = std::make_unique<tesser::TDesktopFileSet>(*engine_);
  }

  std::string Input() const { return (files_ / "random.bin").string(); }

  // Declared ahead of the engine, as are the timer and the cursor, so these exist before it is
  // made and outlive it.
  TBenchInstallation installation_;
  tesser::bench::TStillTimer timer_;
  tesser::bench::TStillCursor cursor_;
  fs::path files_;
  std::unique_ptr<tesser::TTesserMGR> engine_;
  std::unique_ptr<tesser::TDesktopFileSet> set_;
  std::string key_line_;
  std::string private_key_;
  std::string public_key_;
  std::string signature_;
};

void Measure(benchmark::State& state, bool (TSignBench::*work)()) {
  // Fetched before the loop, so the set-up stays out of the timing even for the case that triggers
  // it.
  TSignBench& bench = TSignBench::Get();
  for (auto _ : state) {
    if (!(bench.*work)()) {
      state.SkipWithError("the operation failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_SignFile(benchmark::State& state) { Measure(state, &TSignBench::Sign); }
void BM_VerifyFile(benchmark::State& state) { Measure(state, &TSignBench::Verify); }
void BM_SignFiles(benchmark::State& state) { Measure(state, &TSignBench::SignFiles); }

BENCHMARK(BM_SignFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignFiles)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
