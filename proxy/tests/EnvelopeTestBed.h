#pragma once
// An installation for envelope tests: one user logged on to a TEnvelopeCrypto whose system random
// source is fixed, so that two engines given the same seed draw the same bytes. Key pairs are made once
// per test program (StrongPair) and stored as own keys (both blocks) or recipient keys (block 1).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/KeyDB.h"
#include "engine/tests/EngineTestBed.h"
#include "engine/tests/MailEngineBed.h"
#include "proxy/EnvelopeCrypto.h"

namespace tesser::testing {

inline std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class EnvelopeTestBed : public EngineTestBed {
 protected:
  static constexpr char kUser[] = "Bob";
  static constexpr char kPassword[] = "bob-pw";

  void SetUp() override {
    EngineTestBed::SetUp();
    AddUser(kUser, kPassword);
    IniFile users = Users();
    for (const char* side : {"personal", "shared"}) {
      std::filesystem::create_directories(folder.Path() / side);
      users.WriteString(kUser, side == std::string("personal") ? "PERSONALDB" : "SHAREDDB",
                        Folder() + side + "/");
    }
  }

  // A seeded engine logged on as the user; the system random source gives the same bytes every time.
  std::unique_ptr<TEnvelopeCrypto> Engine(IEngineUi* ui = nullptr, bool log_on = true) {
    TEngineServices services;
    services.Ui = ui;
    services.SystemRandom = [](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 13 + 5);
    };
    auto engine = std::make_unique<TEnvelopeCrypto>(std::move(services));
    engine->SetSeed(PatternBytes(40, 91));
    if (log_on) {
      std::string typed = kPassword;
      EXPECT_TRUE(engine->CheckPassword(kUser, typed));
      engine->LoadUserSettings();
    }
    return engine;
  }

  static void Store(TEnvelopeCrypto& engine, const std::string& personal, const std::string& shared,
                    TKeyRecord& record, const Bytes& block2, const Bytes& block1) {
    TKeysDB db;
    ASSERT_TRUE(db.Open(personal, shared, engine.DatabaseSecret(), [&engine](std::span<std::uint8_t> out) {
      const auto fresh = engine.RandomBytes();
      std::copy_n(fresh.begin(), out.size(), out.begin());
    }));
    db.EncryptBlocks(record, block2, block1);
    ASSERT_TRUE(db.WriteKey(record));
    db.Close();
  }

  static TKeyRecord NewRecord(const TestKeyPair& pair, const std::string& addresses, std::uint8_t source) {
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = pair.KeyId;
    record.KeyType = "QOR";
    record.OwnerName = addresses;
    record.Version = "QOR Strong 3.1-1";
    record.Addresses = addresses;
    record.Encrypt = true;
    record.Expires = Now() + 365;
    record.Source = source;
    return record;
  }

  // The pair as one of the user's own keys, in the personal (source 0) or shared (1) own-key table.
  static void AddOwnKey(TEnvelopeCrypto& engine, const TestKeyPair& pair, const std::string& addresses,
                        std::uint8_t source = 0) {
    TKeyRecord record = NewRecord(pair, addresses, source);
    Store(engine, engine.MyKeysFile, engine.SharedKeysFile, record, pair.PrivateKey, pair.PublicKey);
  }

  // The pair's public key as a recipient's.
  static void AddRecipientKey(TEnvelopeCrypto& engine, const TestKeyPair& pair, const std::string& addresses,
                              TDateTime expires = Now() + 365) {
    TKeyRecord record = NewRecord(pair, addresses, 0);
    record.Expires = expires;
    Store(engine, engine.RecipientsFile, engine.SharedRecipientsFile, record, {}, pair.PublicKey);
  }
};

}  // namespace tesser::testing
