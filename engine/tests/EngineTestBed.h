#pragma once
// An installation in a temp folder for engine tests: the registry's exePath names the folder, which
// holds WS.INI and Users.INI, and the shared block gets a name of its own for each test.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/KeyBlock.h"
#include "engine/StringCipher.h"
#include "engine/TextForms.h"
#include "engine/tests/FakeEngineUi.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SharedBlock.h"
#include "platform/testing/TempDir.h"

namespace tesser::testing {

inline const std::string kTestSecret = "0123456789ABCDEF0123456789ABCDEF01234567";

// The verifier of a password: its form followed by the secret, sealed under the form. Without a secret
// it is the shorter kind, made before any secret was known.
inline std::string MakeVerifier(std::string_view password, std::string_view secret = kTestSecret) {
  static const std::vector<std::uint8_t> r(20, 0x5C);
  return EncryptString(SHA1Hex(password) + std::string(secret), password, true, r);
}

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class EngineTestBed : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    ::setenv("TESSERMAIL_SHM_PREFIX",
             ("tmengine-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-").c_str(), 1);
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(kCurrentVersionKey, true));
    registry.WriteString("exePath", folder.Path().string());
  }
  void TearDown() override {
    ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
    ::unsetenv("TESSERMAIL_SHM_PREFIX");
  }

  std::string Folder() const { return folder.Path().string() + "/"; }
  IniFile Settings() const { return IniFile(folder / "WS.INI"); }
  IniFile Users() const { return IniFile(folder / "Users.INI"); }

  void AddUser(const std::string& name, const std::string& password, std::string_view secret = kTestSecret) {
    Users().WriteString("USERS", name, MakeVerifier(password.empty() ? kEmptyPassword : password, secret));
  }

  // The user, with personal and shared key folders in the given folder.
  void AddUserWithKeyFolders(const std::string& name, const std::string& password,
                             const std::filesystem::path& key_folders,
                             std::string_view secret = kTestSecret) {
    AddUser(name, password, secret);
    IniFile users = Users();
    for (const char* side : {"personal", "shared"}) {
      const std::filesystem::path dir = key_folders / side;
      std::filesystem::create_directories(dir);
      users.WriteString(name, side == std::string("personal") ? "PERSONALDB" : "SHAREDDB",
                        dir.string() + "/");
    }
  }

  // Logs the engine on as the user and loads the user's settings.
  static void LogOnAs(TTesserCrypto& engine, const std::string& name, std::string password) {
    EXPECT_TRUE(engine.CheckPassword(name, password));
    engine.LoadUserSettings();
  }

  // A record with the fields a store keeps; its blocks are absent.
  static TKeyRecord NewRecord(const std::string& key_id, const std::string& key_type,
                              const std::string& owner, const std::string& addresses,
                              const std::string& version, std::uint8_t key_class, std::uint8_t source) {
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = key_id;
    record.KeyType = key_type;
    record.OwnerName = owner;
    record.KeyClass = key_class;
    record.GroupName = KeyGroupOfClass(key_class);
    record.Version = version;
    record.Addresses = addresses;
    record.Source = source;
    record.Expires = EncodeDate(2031, 5, 17);
    record.Encrypt = true;
    return record;
  }

  std::unique_ptr<TTesserCrypto> MakeEngine(IEngineUi* ui = nullptr) {
    TEngineServices services;
    services.Ui = ui;
    return std::make_unique<TTesserCrypto>(std::move(services));
  }

  static bool BlockExists() {
    return ::access(("/dev/shm" + SharedBlock::ObjectName(TTesserCrypto::SharedBlockName)).c_str(), F_OK) ==
           0;
  }
  // The block as another program sees it.
  static TSessionRecord ReadBlock() {
    SharedBlock block(TTesserCrypto::SharedBlockName, TSessionRecord::Size);
    std::array<std::uint8_t, TSessionRecord::Size> bytes{};
    block.Read(bytes);
    return TSessionRecord::FromBytes(bytes);
  }

  TempDir folder;
};

}  // namespace tesser::testing
