#pragma once
// Engines for key tests: each user logs on with a secret of their own and keeps their keys in folders
// of their own, so two engines in one test stand for two installations.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/KeyDB.h"
#include "engine/tests/EngineTestBed.h"

namespace tesser::testing {

inline const std::string kOtherSecret = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";

class KeyEngineBed : public EngineTestBed {
 protected:
  // A seeded engine logged on as the user, with personal and shared key folders under the user's name.
  std::unique_ptr<TTesserCrypto> LogOn(const std::string& user, const std::string& secret = kTestSecret) {
    const std::string password = "pw-" + user;
    AddUser(user, password, secret);
    IniFile users = Users();
    for (const char* side : {"personal", "shared"}) {
      const std::filesystem::path dir = folder.Path() / user / side;
      std::filesystem::create_directories(dir);
      users.WriteString(user, side == std::string("personal") ? "PERSONALDB" : "SHAREDDB",
                        dir.string() + "/");
    }
    auto engine = MakeEngine();
    std::string typed = password;
    EXPECT_TRUE(engine->CheckPassword(user, typed));
    engine->LoadUserSettings();
    const std::vector<std::uint8_t> seed(32, static_cast<std::uint8_t>(user.size() * 7 + 1));
    engine->SetSeed(seed);
    return engine;
  }

  // A record with the fields a store keeps, its block 1 sealed under the engine's secret.
  static TKeyRecord SampleRecord(TTesserCrypto& engine, const std::string& key_id, std::uint8_t source,
                                 std::string_view block1 = "key material") {
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = key_id;
    record.KeyType = "QOR";
    record.OwnerName = "Owner " + key_id;
    record.GroupName = "Personal";
    record.Version = "QOR Strong 3.1-1";
    record.Addresses = key_id + "@example.com";
    record.Source = source;
    record.Expires = EncodeDate(2031, 5, 17);
    TKeysDB db;
    db.Open("", "", engine.DatabaseSecret(), [&engine](std::span<std::uint8_t> out) {
      const auto fresh = engine.RandomBytes();
      std::copy_n(fresh.begin(), out.size(), out.begin());
    });
    db.EncryptBlocks(record, {}, {reinterpret_cast<const std::uint8_t*>(block1.data()), block1.size()});
    return record;
  }
};

}  // namespace tesser::testing
