// "MAIL" encryption and opening of a 100 MB random file and a 100 MB text file, each a whole process (log-on
// and seeding included, as a program that starts for one message), beside gpg --batch --symmetric on the
// same file. Each benchmark prints both times, the ratio and the peak memory (resident set) of both
// processes; the real time of the project's process is the benchmark's time. Last, a Strong key pair made
// and stored by a logged-on engine beside gpg --quick-gen-key of its "future-default" (Ed25519) pair.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchInstallation.h"
#include "proxy/EnvelopeSet.h"

namespace {

namespace fs = std::filesystem;
using tesser::bench::TBenchInstallation;

constexpr std::uint64_t kFileSize = 100'000'000;
constexpr char kAddress[] = "bench@example.com";
constexpr char kPassphrase[] = "bench passphrase";

enum class Kind { Random, Text };

struct TRun {
  double seconds = 0;
  double peak_mib = 0;
  bool ok = false;
};

TRun Finished(pid_t pid, std::chrono::steady_clock::time_point start) {
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  TRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The body in a child process of its own; its exit code says whether it did its work.
TRun InChild(const std::function<int()>& body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return Finished(pid, start);
}

TRun Program(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = tesser::bench::SpawnQuiet(argv);
  if (pid < 0) return {};
  return Finished(pid, start);
}

bool SameFiles(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
      return false;
  }
  return fa.eof() && fb.eof();
}

// A throw-away installation with a key pair for the address, the two input files and a gpg home, made
// once for every benchmark of the run; all of it is removed at the end.
class TWorkbench {
 public:
  static TWorkbench& Get() {
    static TWorkbench bench;
    return bench;
  }

  fs::path Input(Kind kind) const { return files_ / (kind == Kind::Random ? "random.bin" : "text.txt"); }
  fs::path Path(Kind kind, const std::string& suffix) const { return Input(kind).string() + suffix; }

  // The project's "MAIL" message of the input, made when it is not there yet.
  const fs::path& Sealed(Kind kind) {
    const fs::path& sealed = sealed_[kind == Kind::Random ? 0 : 1];
    if (!fs::exists(sealed) && !Encrypt(kind).ok) throw std::runtime_error("no MAIL message");
    return sealed;
  }
  const fs::path& Gpg(Kind kind) {
    const fs::path& sealed = gpg_[kind == Kind::Random ? 0 : 1];
    if (!fs::exists(sealed) && !GpgEncrypt(kind).ok) throw std::runtime_error("no gpg message");
    return sealed;
  }

  TRun Encrypt(Kind kind) {
    const fs::path in = Input(kind), out = sealed_[kind == Kind::Random ? 0 : 1],
                   prepared = Path(kind, ".prepared");
    return InChild([&] {
      tesser::TTesserCrypto engine;
      if (!LogOn(engine)) return 2;
      tesser::FileStream message(in.string(), tesser::FileMode::OpenRead);
      tesser::FileStream prepared_file(prepared.string(), tesser::FileMode::Create);
      tesser::TTesserCrypto::TMessageDigest digest{};
      if (!engine.PrepareMail(message, prepared_file, true, digest)) return 3;
      tesser::MemoryStream mail;
      if (!engine.EncryptMail(prepared_file, mail, digest, kAddress, "Bench", kAddress)) return 4;
      tesser::FileStream file(out.string(), tesser::FileMode::Create);
      file.WriteBuffer(mail.Bytes());
      return 0;
    });
  }

  TRun Decrypt(Kind kind) {
    const fs::path in = Sealed(kind), out = Path(kind, ".opened");
    TRun run = InChild([&] {
      tesser::TTesserCrypto engine;
      if (!LogOn(engine)) return 2;
      tesser::TEnvelopeSet envelopes(engine);
      tesser::FileStream mail(in.string(), tesser::FileMode::OpenRead);
      tesser::FileStream opened(out.string(), tesser::FileMode::Create);
      return envelopes.DecryptMailMessage(mail, opened) ? 0 : 3;
    });
    run.ok = run.ok && SameFiles(out, Input(kind));
    return run;
  }

  TRun GpgEncrypt(Kind kind) {
    return Program({"gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase",
                    kPassphrase, "--symmetric", "--output", gpg_[kind == Kind::Random ? 0 : 1].string(),
                    Input(kind).string()});
  }

  TRun GpgDecrypt(Kind kind) {
    const fs::path in = Gpg(kind), out = Path(kind, ".gpg-opened");
    TRun run = Program({"gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase",
                        kPassphrase, "--decrypt", "--output", out.string(), in.string()});
    run.ok = run.ok && SameFiles(out, Input(kind));
    return run;
  }

  // One Strong key pair made and stored by the logged-on engine; the real time.
  double KeyPair(int n) {
    const auto start = std::chrono::steady_clock::now();
    if (!installation_.CreateKeyPair(tesser::TTesserCrypto::kpQORStrong,
                                     "pair" + std::to_string(n) + "@example.com"))
      return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  TRun GpgKeyPair(int n) {
    return Program({"gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase", "",
                    "--quick-gen-key",
                    "Pair " + std::to_string(n) + " <pair" + std::to_string(n) + "@example.com>",
                    "future-default", "default", "never"});
  }

  ~TWorkbench() {
    Program({"gpgconf", "--kill", "gpg-agent"});
    std::error_code ignored;
    fs::remove_all(files_, ignored);
  }

 private:
  TWorkbench() {
    files_ = fs::temp_directory_path() / ("tm-mail-gpg-" + std::to_string(getpid()));
    fs::create_directories(files_ / "gnupg");
    fs::permissions(files_ / "gnupg", fs::perms::owner_all, fs::perm_options::replace);
    setenv("GNUPGHOME", (files_ / "gnupg").c_str(), 1);
    sealed_[0] = Path(Kind::Random, ".mail");
    sealed_[1] = Path(Kind::Text, ".mail");
    gpg_[0] = Path(Kind::Random, ".gpg");
    gpg_[1] = Path(Kind::Text, ".gpg");
    WriteInputs();
    // The installation's key pair; its public half is also the recipient key of the same address.
    if (!installation_.CreateKeyPair(tesser::TTesserCrypto::kpQORStrong, kAddress))
      throw std::runtime_error("no key pair: " + installation_.Engine().LastError);
    tesser::TKeyRecord recipient = installation_.Engine().OwnKey;
    recipient.Block2Len = 0;
    recipient.Encrypt = true;
    if (!installation_.Engine().StoreRecipientKey(recipient)) throw std::runtime_error("no recipient key");
    // gpg starts its agent on first use; that start is not part of a measured run.
    std::ofstream(files_ / "warm") << "warm";
    Program({"gpg", "--batch", "--yes", "--quiet", "--pinentry-mode", "loopback", "--passphrase", kPassphrase,
             "--symmetric", "--output", (files_ / "warm.gpg").string(), (files_ / "warm").string()});
  }

  // Each file is a message: a head that names the sender, then random bytes or text up to 100 MB.
  void WriteInputs() const {
    const std::string head = std::string("From: Bench <") + kAddress + ">\r\nSubject: figures\r\n\r\n";
    std::mt19937_64 rng(21);
    tesser::bench::WriteRandomFile(Input(Kind::Random), kFileSize, head, rng);
    // A small vocabulary: about as compressible as correspondence.
    const std::vector<std::string> words = {
        "the",      "of",        "and",      "to",       "in",        "a",       "is",       "that",
        "for",      "it",        "as",       "was",      "with",      "be",      "by",       "on",
        "not",      "he",        "this",     "are",      "or",        "his",     "from",     "at",
        "which",    "but",       "have",     "an",       "had",       "they",    "you",      "were",
        "their",    "one",       "all",      "we",       "can",       "her",     "has",      "there",
        "been",     "if",        "more",     "when",     "will",      "would",   "who",      "so",
        "no",       "quarterly", "figures",  "region",   "northern",  "report",  "meeting",  "agreed",
        "attached", "below",     "contract", "delivery", "invoice",   "payment", "account",  "schedule",
        "project",  "review",    "budget",   "customer", "supplier",  "order",   "shipment", "warehouse",
        "Monday",   "Tuesday",   "Friday",   "January",  "September", "London",  "Berlin",   "Chicago",
        "office"};
    tesser::bench::WriteWordText(Input(Kind::Text), kFileSize, head, words, "\r\n", rng);
  }

  static bool LogOn(tesser::TTesserCrypto& engine) {
    std::string typed = TBenchInstallation::Password;
    if (!engine.CheckPassword(TBenchInstallation::User, typed)) return false;
    engine.LoadUserSettings();
    engine.SetSeed(std::vector<std::uint8_t>(40, 0x77));
    return true;
  }

  fs::path files_;
  TBenchInstallation installation_;
  fs::path sealed_[2];
  fs::path gpg_[2];
};

void Report(benchmark::State& state, const TRun& ours, const TRun& gpg) {
  if (!ours.ok || !gpg.ok) state.SkipWithError(ours.ok ? "gpg failed" : "the project's run failed");
  state.SetIterationTime(ours.seconds);
  state.counters["tesser_s"] = ours.seconds;
  state.counters["gpg_s"] = gpg.seconds;
  state.counters["tesser/gpg"] = gpg.seconds > 0 ? ours.seconds / gpg.seconds : 0;
  state.counters["tesser_MiB"] = ours.peak_mib;
  state.counters["gpg_MiB"] = gpg.peak_mib;
}

void BM_Encrypt(benchmark::State& state, Kind kind) {
  TWorkbench& bench = TWorkbench::Get();
  for (auto _ : state) {
    const TRun gpg = bench.GpgEncrypt(kind);
    const TRun ours = bench.Encrypt(kind);
    Report(state, ours, gpg);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize));
}

void BM_Decrypt(benchmark::State& state, Kind kind) {
  TWorkbench& bench = TWorkbench::Get();
  bench.Sealed(kind);
  bench.Gpg(kind);
  for (auto _ : state) {
    const TRun gpg = bench.GpgDecrypt(kind);
    const TRun ours = bench.Decrypt(kind);
    Report(state, ours, gpg);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize));
}

// Ten pairs each; the mean times.
void BM_KeyPair(benchmark::State& state) {
  TWorkbench& bench = TWorkbench::Get();
  constexpr int kPairs = 10;
  for (auto _ : state) {
    double ours = 0, gpg = 0;
    bool ok = true;
    for (int i = 0; i < kPairs; ++i) {
      const double t = bench.KeyPair(i);
      const TRun run = bench.GpgKeyPair(i);
      ok = ok && t >= 0 && run.ok;
      ours += t / kPairs;
      gpg += run.seconds / kPairs;
    }
    if (!ok) state.SkipWithError("a key pair failed");
    state.SetIterationTime(ours);
    state.counters["tesser_ms"] = 1000 * ours;
    state.counters["gpg_ms"] = 1000 * gpg;
    state.counters["tesser/gpg"] = gpg > 0 ? ours / gpg : 0;
  }
}

}  // namespace

// clang-format off
BENCHMARK_CAPTURE(BM_Encrypt, random_100MB, Kind::Random)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, random_100MB, Kind::Random)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encrypt, text_100MB, Kind::Text)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, text_100MB, Kind::Text)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyPair)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// clang-format on
