// The receiving road: opening and authenticating "MAIL" and "FMT2" messages, and sealing one "FMT2"
// message for several recipients. Runs on a throw-away installation in a temp folder whose user holds
// the key pairs of every address, so it opens what it sealed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/StringCipher.h"
#include "engine/TextForms.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "proxy/EnvelopeSet.h"

namespace {

constexpr char kUser[] = "Bench";
constexpr char kPassword[] = "bench-pw";
constexpr char kSecret[] = "0123456789ABCDEF0123456789ABCDEF01234567";
constexpr char kSender[] = "bench@example.com";

class Installation {
 public:
  explicit Installation(int recipients) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tm-envelope-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    setenv("TESSERMAIL_REGISTRY", (folder_ / "registry").c_str(), 1);
    tesser::Registry registry;
    registry.OpenKey(tesser::kCurrentVersionKey, true);
    registry.WriteString("exePath", folder_.string());
    tesser::IniFile users((folder_ / "Users.INI").string());
    const std::vector<std::uint8_t> r(20, 0x5C);
    users.WriteString("USERS", kUser,
                      tesser::EncryptString(tesser::SHA1Hex(kPassword) + kSecret, kPassword, true, r));
    for (const char* side : {"personal", "shared"}) {
      std::filesystem::create_directories(folder_ / side);
      users.WriteString(kUser, side == std::string("personal") ? "PERSONALDB" : "SHAREDDB",
                        (folder_ / side).string() + "/");
    }
    engine_ = std::make_unique<tesser::TTesserCrypto>();
    envelopes_ = std::make_unique<tesser::TEnvelopeSet>(*engine_);
    std::string typed = kPassword;
    if (!engine_->CheckPassword(kUser, typed)) throw std::runtime_error("logon failed");
    engine_->LoadUserSettings();
    engine_->SetSeed(std::vector<std::uint8_t>(40, 0x77));
    // The key pairs store their public halves among the recipient keys too.
    AddKeyPair(kSender);
    for (int i = 0; i < recipients; ++i) {
      // Built by appends: GCC's -Wrestrict misjudges "r" + std::to_string(i) here.
      std::string address = "r";
      address += std::to_string(i);
      address += "@example.com";
      addresses_.push_back(address);
      AddKeyPair(addresses_.back());
    }
  }
  ~Installation() {
    envelopes_.reset();
    engine_.reset();
    std::filesystem::remove_all(folder_);
  }

  tesser::TTesserCrypto& Engine() { return *engine_; }
  tesser::TEnvelopeSet& Envelopes() { return *envelopes_; }
  const std::vector<std::string>& Recipients() const { return addresses_; }

 private:
  void AddKeyPair(const std::string& address) {
    if (!engine_->CreateKeyPair(false, tesser::TTesserCrypto::kpQORStrong, "31/12/2099", "Default", {address},
                                1, "Bench", "Bench"))
      throw std::runtime_error("no key pair: " + engine_->LastError);
  }

  std::filesystem::path folder_;
  std::unique_ptr<tesser::TTesserCrypto> engine_;
  std::unique_ptr<tesser::TEnvelopeSet> envelopes_;
  std::vector<std::string> addresses_;
};

std::string TextMessage(std::size_t size) {
  std::string text = "From: Bench <bench@example.com>\r\nSubject: figures\r\n\r\n";
  while (text.size() < size) text += "The quarterly figures for the northern region, as agreed.\r\n";
  text.resize(size);
  return text;
}

void BM_EncryptEnvelope(benchmark::State& state) {
  Installation installation(static_cast<int>(state.range(0)));
  tesser::MemoryStream message(TextMessage(100 * 1024));
  tesser::MemoryStream out;
  for (auto _ : state)
    if (!installation.Envelopes().EncryptEnvelope(message, out, installation.Recipients(), kSender, ""))
      state.SkipWithError(installation.Engine().LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_EncryptEnvelope)->ArgName("recipients")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Opening and judging a message of the given size for the last of ten recipients.
void BM_AuthenticateEnvelope(benchmark::State& state) {
  Installation installation(10);
  tesser::MemoryStream message(TextMessage(static_cast<std::size_t>(state.range(0))));
  tesser::MemoryStream envelope;
  if (!installation.Envelopes().EncryptEnvelope(message, envelope, installation.Recipients(), kSender, ""))
    state.SkipWithError(installation.Engine().LastError.c_str());
  tesser::MemoryStream out;
  for (auto _ : state)
    if (!installation.Envelopes().AuthenticateMessage(envelope, out))
      state.SkipWithError(installation.Engine().LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_AuthenticateEnvelope)
    ->ArgName("bytes")
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_AuthenticateMail(benchmark::State& state) {
  Installation installation(1);
  tesser::MemoryStream message(TextMessage(static_cast<std::size_t>(state.range(0))));
  tesser::MemoryStream prepared;
  tesser::MemoryStream mail;
  tesser::TTesserCrypto::TMessageDigest digest{};
  tesser::TTesserCrypto& engine = installation.Engine();
  if (!engine.PrepareMail(message, prepared, true, digest) ||
      !engine.EncryptMail(prepared, mail, digest, kSender, "Bench", installation.Recipients()[0]))
    state.SkipWithError(engine.LastError.c_str());
  tesser::MemoryStream out;
  for (auto _ : state)
    if (!installation.Envelopes().AuthenticateMessage(mail, out))
      state.SkipWithError(engine.LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_AuthenticateMail)->ArgName("bytes")->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
