// Fuzz target: any bytes as the lines of a key block that arrived in mail, imported by an engine that is
// logged on, into its tables: the guards of the import, the key tables and their alias tables, and the
// policy that places new keys. The installation lives in a private temp folder for the run. A crash, a
// hang or undefined behaviour is a find; an import says True or False, and never raises.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/StringCipher.h"
#include "engine/TextForms.h"
#include "engine/UsersFile.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SharedBlock.h"

namespace {

using namespace tesser;

constexpr char kUser[] = "fuzz";
constexpr char kPassword[] = "fuzz-password";
constexpr char kSecret[] = "0123456789ABCDEF0123456789ABCDEF01234567";

std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

void RemoveInstallation() {
  ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

// An installation with one user whose personal and shared key folders are its own, and an engine logged
// on as that user. Everything the engine reads or writes is below the temp folder.
TTesserCrypto& LoggedOnEngine() {
  static std::unique_ptr<TTesserCrypto> engine = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tm-keyimport-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    Folder() = pattern;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      ::setenv(name, pattern.c_str(), 1);
    ::setenv("TESSERMAIL_REGISTRY", (pattern + "/registry").c_str(), 1);
    ::setenv("TESSERMAIL_SHM_PREFIX", ("tmkeyfuzz-" + std::to_string(::getpid()) + "-").c_str(), 1);
    std::atexit(RemoveInstallation);

    Registry registry;
    if (!registry.OpenKey(kCurrentVersionKey, true)) std::abort();
    registry.WriteString("exePath", pattern);
    static const std::vector<std::uint8_t> r(20, 0x5C);
    IniFile users(pattern + "/Users.INI");
    users.WriteString("USERS", kUser, EncryptString(SHA1Hex(kPassword) + kSecret, kPassword, true, r));
    for (const char* side : {"personal", "shared"}) {
      std::filesystem::create_directories(Folder() / side);
      users.WriteString(kUser, side == std::string_view("personal") ? "PERSONALDB" : "SHAREDDB",
                        (Folder() / side).string() + "/");
    }
    auto made = std::make_unique<TTesserCrypto>(TEngineServices{});
    std::string password = kPassword;
    if (!made->CheckPassword(kUser, password)) std::abort();
    made->LoadUserSettings();
    made->SetSeed(std::vector<std::uint8_t>(32, 7));
    return made;
  }();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TTesserCrypto& engine = LoggedOnEngine();
  std::vector<std::string> lines;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  engine.ImportKeyBlock(lines, false);
  return 0;
}
