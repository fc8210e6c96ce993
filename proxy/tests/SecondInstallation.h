#pragma once
// A second installation beside the one of EnvelopeTestBed: its own program folder, WS.INI, users file,
// database secret and key tables, for what travels from one installation to another (key header lines,
// encrypted notifications). Its engine is made while the registry names its folder, which is all an
// engine reads the registry for; the bed's installation is named again afterwards.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {

class SecondInstallation {
 public:
  static constexpr char kUser[] = "Alice";
  static constexpr char kPassword[] = "alice-pw";
  static constexpr char kSecret[] = "5555555555EEEEEEEEEE6666666666FFFFFFFFFF";

  SecondInstallation() {
    IniFile(folder_.Path() / "WS.INI").WriteString("WorkStation", "SHARE", "0");
    IniFile users(folder_.Path() / "Users.INI");
    users.WriteString("USERS", kUser, MakeVerifier(kPassword, kSecret));
    for (const char* side : {"personal", "shared"}) {
      std::filesystem::create_directories(folder_.Path() / side);
      users.WriteString(kUser, side == std::string("personal") ? "PERSONALDB" : "SHAREDDB",
                        (folder_.Path() / side).string() + "/");
    }
  }

  const std::filesystem::path& Folder() const { return folder_.Path(); }

  // A seeded engine of this installation, logged on.
  std::unique_ptr<EnvelopeEngine> Engine() const {
    Registry registry;
    EXPECT_TRUE(registry.OpenKey(kCurrentVersionKey, true));
    const std::string previous = registry.ReadString("exePath");
    registry.WriteString("exePath", folder_.Path().string());
    auto engine = std::make_unique<EnvelopeEngine>();
    engine->SetSeed(PatternBytes(40, 17));
    std::string typed = kPassword;
    EXPECT_TRUE(engine->CheckPassword(kUser, typed));
    engine->LoadUserSettings();
    registry.WriteString("exePath", previous);
    return engine;
  }

 private:
  TempDir folder_;
};

}  // namespace tesser::testing
