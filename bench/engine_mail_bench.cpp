// The engine's main road for outgoing mail: making key pairs, preparing (digest and compression) a
// message once, and encrypting it into a "MAIL" message for one recipient. Runs on a throw-away
// installation in a temp folder, with a logged-on user.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/StringCipher.h"
#include "engine/TextForms.h"
#include "engine/UsersFile.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace {

constexpr char kUser[] = "Bench";
constexpr char kPassword[] = "bench-pw";
constexpr char kSecret[] = "0123456789ABCDEF0123456789ABCDEF01234567";

// An installation in a temp folder: registry, WS.INI, a users file with one user and key folders.
class Installation {
 public:
  Installation() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tm-mail-XXXXXX").string();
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
    std::string typed = kPassword;
    if (!engine_->CheckPassword(kUser, typed)) throw std::runtime_error("logon failed");
    engine_->LoadUserSettings();
    engine_->SetSeed(std::vector<std::uint8_t>(40, 0x77));
  }
  ~Installation() {
    engine_.reset();
    std::filesystem::remove_all(folder_);
  }

  tesser::TTesserCrypto& Engine() { return *engine_; }

  bool CreateKeyPair(int kind, const std::string& address) {
    return engine_->CreateKeyPair(false, kind, "31/12/2099", "Default", {address}, 1, "Bench", "Bench");
  }

  // A Strong key pair whose public half is a recipient key of the address.
  void AddRecipient(const std::string& address) {
    if (!CreateKeyPair(tesser::TTesserCrypto::kpQORStrong, address)) throw std::runtime_error("no key");
    tesser::TKeyRecord recipient = engine_->OwnKey;
    recipient.Block2Len = 0;
    recipient.Encrypt = true;
    if (!engine_->StoreRecipientKey(recipient)) throw std::runtime_error("not stored");
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<tesser::TTesserCrypto> engine_;
};

std::vector<std::uint8_t> TextMessage(std::size_t size) {
  const std::string line = "The quarterly figures for the northern region are attached below, as agreed.\r\n";
  std::vector<std::uint8_t> text;
  while (text.size() < size) text.insert(text.end(), line.begin(), line.end());
  text.resize(size);
  return text;
}

void BM_CreateKeyPair(benchmark::State& state) {
  Installation installation;
  int n = 0;
  for (auto _ : state)
    if (!installation.CreateKeyPair(static_cast<int>(state.range(0)), std::to_string(n++) + "@example.com"))
      state.SkipWithError(installation.Engine().LastError.c_str());
}
BENCHMARK(BM_CreateKeyPair)
    ->ArgName("kind")
    ->Arg(tesser::TTesserCrypto::kpQORStrong)
    ->Arg(tesser::TTesserCrypto::kpQORExtreme)
    ->Unit(benchmark::kMillisecond);

void BM_PrepareMail(benchmark::State& state) {
  Installation installation;
  tesser::MemoryStream message(TextMessage(100 * 1024));
  tesser::MemoryStream prepared;
  tesser::TTesserCrypto::TMessageDigest digest{};
  for (auto _ : state)
    if (!installation.Engine().PrepareMail(message, prepared, true, digest))
      state.SkipWithError(installation.Engine().LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_PrepareMail)->Unit(benchmark::kMillisecond);

void BM_EncryptMail(benchmark::State& state) {
  Installation installation;
  installation.AddRecipient("bob@example.com");
  tesser::MemoryStream message(TextMessage(100 * 1024));
  tesser::MemoryStream prepared;
  tesser::TTesserCrypto::TMessageDigest digest{};
  if (!installation.Engine().PrepareMail(message, prepared, true, digest))
    state.SkipWithError("prepare failed");
  tesser::MemoryStream out;
  for (auto _ : state)
    if (!installation.Engine().EncryptMail(prepared, out, digest, "bench@example.com", "Bench",
                                           "bob@example.com"))
      state.SkipWithError(installation.Engine().LastError.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * message.Size());
}
BENCHMARK(BM_EncryptMail)->Unit(benchmark::kMillisecond);

}  // namespace
