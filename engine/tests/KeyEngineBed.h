#pragma once
// Engines for key tests: each user logs on with a secret of their own and keeps their keys in folders
// of their own, so two engines in one test stand for two installations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/KeyBlock.h"
#include "engine/KeyDB.h"
#include "engine/tests/EngineTestBed.h"
#include "engine/tests/FixtureKeys.h"

namespace tesser::testing {

inline const std::string kOtherSecret = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";

class KeyEngineBed : public EngineTestBed {
 protected:
  // A seeded engine logged on as the user, with personal and shared key folders under the user's name.
  std::unique_ptr<TTesserCrypto> LogOn(const std::string& user, const std::string& secret = kTestSecret) {
    const std::string password = "pw-" + user;
    AddUserWithKeyFolders(user, password, folder.Path() / user, secret);
    auto engine = MakeEngine();
    LogOnAs(*engine, user, password);
    const std::vector<std::uint8_t> seed(32, static_cast<std::uint8_t>(user.size() * 7 + 1));
    engine->SetSeed(seed);
    return engine;
  }

  // Seals the blocks into the record under the engine's secret; an empty block is absent.
  static void Seal(TTesserCrypto& engine, TKeyRecord& record, std::string_view block2,
                   std::string_view block1) {
    TKeysDB db;
    engine.OpenKeysDB(db, "", "");
    db.EncryptBlocks(record, AsBytes(block2), AsBytes(block1));
  }
  static std::string_view Text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  // A record with the fields a store keeps, its block 1 sealed under the engine's secret.
  static TKeyRecord SampleRecord(TTesserCrypto& engine, const std::string& key_id, std::uint8_t source,
                                 std::string_view block1 = "key material") {
    TKeyRecord record =
        NewRecord(key_id, "QOR", "Owner " + key_id, key_id + "@example.com", "QOR Strong 3.1-1", 1, source);
    Seal(engine, record, {}, block1);
    return record;
  }

  // An own QOR key as key creation leaves it: block 1 the public key stream, block 2 the private one.
  // Returns the record as the tables give it back (aliases sorted, display name made).
  static TKeyRecord StoreOwnQORKey(TTesserCrypto& engine, const FixtureQORKey& key, const std::string& owner,
                                   const std::string& addresses,
                                   const std::string& version = "QOR Strong 3.1-1",
                                   std::uint8_t key_class = 1) {
    TKeyRecord record = NewRecord(key.id, "QOR", owner, addresses, version, key_class, 0);
    Seal(engine, record, Text(key.private_stream), Text(key.public_stream));
    return StoredOwnKey(engine, record);
  }

  // An own DSA key: block 1 its public key text, block 2 its private key text.
  static TKeyRecord StoreOwnDSAKey(TTesserCrypto& engine, const FixtureDSAKey& key, const std::string& key_id,
                                   const std::string& owner, const std::string& addresses,
                                   const std::string& version = "DSA Signing Key 3.1-2",
                                   std::uint8_t key_class = 2) {
    TKeyRecord record = NewRecord(key_id, "DSA", owner, addresses, version, key_class, 0);
    Seal(engine, record, key.private_text, key.public_text);
    return StoredOwnKey(engine, record);
  }

  static TKeyRecord StoredOwnKey(TTesserCrypto& engine, const TKeyRecord& record) {
    EXPECT_TRUE(engine.StoreOwnKey(record));
    TKeyRecord stored;
    EXPECT_TRUE(engine.ReadOwnKey("/" + record.KeyId, stored));
    return stored;
  }

  // The opened block 1 of a record stored by the engine.
  static std::string Block1(TTesserCrypto& engine, const TKeyRecord& record) {
    TKeysDB db;
    db.Open("", "", engine.DatabaseSecret(), {});
    MemoryStream bytes;
    return db.DecryptBlock1(record, bytes) ? bytes.ToString() : std::string("<no block>");
  }
};

}  // namespace tesser::testing
