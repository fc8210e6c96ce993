#pragma once
// A throw-away installation for the desktop's shots programs: a temp folder named in the environment (the
// registry, home and XDG folders), an install folder whose users file holds one user with personal and
// shared key folders, and a desktop engine logged on as that user and seeded. Everything goes with the
// object. Raises Exception when the folder cannot be made or the user cannot log on.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/CryptoMGR.h"
#include "engine/PasswordVerifier.h"
#include "engine/TextForms.h"
#include "engine/ui/QtCursorPosition.h"
#include "engine/ui/QtPulseTimer.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser {

class TShotsInstallation {
 public:
  static constexpr char kUser[] = "Alice";
  static constexpr char kPassword[] = "shots-pw";

  // prefix names the temp folder ("tesser-sign-shots").
  explicit TShotsInstallation(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw Exception("Cannot make a folder for the sample installation.");
    path_ = pattern;
    ::setenv("TESSERMAIL_REGISTRY", (path_ / "registry").c_str(), 1);
    ::setenv("HOME", path_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);

    const fs::path install = path_ / "install";
    for (const char* side : {"personal", "shared"}) fs::create_directories(install / side);
    Registry registry;
    registry.OpenKey(kCurrentVersionKey, true);
    registry.WriteString("exePath", install.string());
    IniFile users((install / "Users.INI").string());
    const std::vector<std::uint8_t> r(20, 0x5C);
    users.WriteString("USERS", kUser,
                      SealVerifier(SHA1Hex(kPassword), "0123456789ABCDEF0123456789ABCDEF01234567", r));
    users.WriteString(kUser, "PERSONALDB", (install / "personal").string() + "/");
    users.WriteString(kUser, "SHAREDDB", (install / "shared").string() + "/");

    engine_ = std::make_unique<TTesserMGR>(timer_, cursor_, TMgrFlavour::Desktop);
    std::string typed = kPassword;
    if (!engine_->CheckPassword(kUser, typed)) throw Exception("The sample user cannot log on.");
    engine_->LoadUserSettings();
    engine_->SetSeed(std::vector<std::uint8_t>(40, 0x5A));
  }
  ~TShotsInstallation() {
    engine_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TShotsInstallation(const TShotsInstallation&) = delete;
  TShotsInstallation& operator=(const TShotsInstallation&) = delete;

  // The temp folder, for the sample's own files.
  const std::filesystem::path& Path() const { return path_; }
  TTesserMGR& Engine() { return *engine_; }

 private:
  std::filesystem::path path_;
  TQtPulseTimer timer_;
  TQtCursorPosition cursor_;
  std::unique_ptr<TTesserMGR> engine_;
};

}  // namespace tesser
