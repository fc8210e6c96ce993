// "MAIL" encryption and opening of a random file and a text file (20 MB each, 100 MB with TM_BENCH_FULL),
// each a whole process (log-on and seeding included, as a program that starts for one message), beside
// gpg --batch --symmetric on the same file. Each benchmark prints both times, the ratio and the peak memory
// (resident set) of both processes, and encryption both output sizes; the real time of the project's
// process is the benchmark's time. Then the deflate settings of "SPIS" containers (level 0) and each zlib
// level: time and output on the text file beside the size of gpg's message of it (the settings to use are
// the fastest whose output stays below gpg's). Last, a Strong key pair made and stored by a logged-on engine
// beside gpg --quick-gen-key of its "future-default" (Ed25519) pair.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchInstallation.h"
#include "bench/ChildRuns.h"
#include "engine/SpisContainer.h"
#include "proxy/EnvelopeSet.h"

namespace {

namespace fs = std::filesystem;
using tesser::bench::InChild;
using tesser::bench::Program;
using tesser::bench::TBenchInstallation;
using tesser::bench::TRun;

// 100 MB with TM_BENCH_FULL, else 20 MB.
const std::uint64_t kFileSize = tesser::bench::BenchSize(100'000'000, 20'000'000);
constexpr char kAddress[] = "bench@example.com";
constexpr char kPassphrase[] = "bench passphrase";

enum class Kind { Random, Text };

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

void BM_Encrypt(benchmark::State& state, Kind kind) {
  TWorkbench& bench = TWorkbench::Get();
  for (auto _ : state) {
    const TRun gpg = bench.GpgEncrypt(kind);
    const TRun ours = bench.Encrypt(kind);
    tesser::bench::ReportBesideGpg(state, ours, gpg);
    const double ours_mb = static_cast<double>(fs::file_size(bench.Sealed(kind))) / 1e6;
    const double gpg_mb = static_cast<double>(fs::file_size(bench.Gpg(kind))) / 1e6;
    state.counters["tesser_MB"] = ours_mb;
    state.counters["gpg_MB"] = gpg_mb;
    state.counters["size/gpg"] = ours_mb / gpg_mb;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize));
}

// The text file deflated at a zlib level (zlib stream, default window and memory), or with level 0 as a
// "SPIS" container deflates it, in memory; beside it the size of gpg's message of the same file.
void BM_SpisDeflate(benchmark::State& state) {
  TWorkbench& bench = TWorkbench::Get();
  const int level = static_cast<int>(state.range(0));
  std::ifstream in(bench.Input(Kind::Text), std::ios::binary);
  std::vector<std::uint8_t> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double gpg_mb = static_cast<double>(fs::file_size(bench.Gpg(Kind::Text))) / 1e6;
  std::vector<std::uint8_t> coded(compressBound(static_cast<uLong>(text.size())));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    z_stream z{};
    if (level == 0 ? !tesser::SpisDeflateInit(z) : deflateInit(&z, level) != Z_OK)
      state.SkipWithError("no deflate");
    z.next_in = text.data();
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = coded.data();
    z.avail_out = static_cast<uInt>(coded.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate failed");
    deflateEnd(&z);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["deflated_MB"] = static_cast<double>(z.total_out) / 1e6;
    state.counters["gpg_MB"] = gpg_mb;
    state.counters["size/gpg"] = static_cast<double>(z.total_out) / 1e6 / gpg_mb;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Decrypt(benchmark::State& state, Kind kind) {
  TWorkbench& bench = TWorkbench::Get();
  bench.Sealed(kind);
  bench.Gpg(kind);
  for (auto _ : state) {
    const TRun gpg = bench.GpgDecrypt(kind);
    const TRun ours = bench.Decrypt(kind);
    tesser::bench::ReportBesideGpg(state, ours, gpg);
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
BENCHMARK_CAPTURE(BM_Encrypt, random, Kind::Random)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, random, Kind::Random)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encrypt, text, Kind::Text)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decrypt, text, Kind::Text)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpisDeflate)->ArgName("level")->DenseRange(0, 9)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyPair)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// clang-format on
