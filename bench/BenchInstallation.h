#pragma once
// A throw-away installation for the engine's benchmarks: a temp folder with its own registry, a users file
// holding one user with personal and shared key folders, and that user logged on to a seeded engine.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/PasswordVerifier.h"
#include "engine/TextForms.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser::bench {

class TBenchInstallation {
 public:
  static constexpr char User[] = "Bench";
  static constexpr char Password[] = "bench-pw";

  TBenchInstallation() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tm-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    setenv("TESSERMAIL_REGISTRY", (folder_ / "registry").c_str(), 1);
    Registry registry;
    registry.OpenKey(kCurrentVersionKey, true);
    registry.WriteString("exePath", folder_.string());
    IniFile users((folder_ / "Users.INI").string());
    const std::vector<std::uint8_t> r(20, 0x5C);
    users.WriteString("USERS", User,
                      SealVerifier(SHA1Hex(Password), "0123456789ABCDEF0123456789ABCDEF01234567", r));
    for (const char* side : {"personal", "shared"}) {
      std::filesystem::create_directories(folder_ / side);
      users.WriteString(User, side == std::string("personal") ? "PERSONALDB" : "SHAREDDB",
                        (folder_ / side).string() + "/");
    }
    engine_ = std::make_unique<TTesserCrypto>();
    std::string typed = Password;
    if (!engine_->CheckPassword(User, typed)) throw std::runtime_error("logon failed");
    engine_->LoadUserSettings();
    engine_->SetSeed(std::vector<std::uint8_t>(40, 0x77));
  }
  ~TBenchInstallation() {
    engine_.reset();
    std::filesystem::remove_all(folder_);
  }
  TBenchInstallation(const TBenchInstallation&) = delete;
  TBenchInstallation& operator=(const TBenchInstallation&) = delete;

  TTesserCrypto& Engine() { return *engine_; }

  // A Strong (or other kind of) own key pair for the address; its public half goes among the recipient
  // keys as the policy says.
  bool CreateKeyPair(int kind, const std::string& address) {
    return engine_->CreateKeyPair(false, kind, "31/12/2099", "Default", {address}, 1, "Bench", "Bench");
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TTesserCrypto> engine_;
};

}  // namespace tesser::bench
