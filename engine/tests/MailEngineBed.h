#pragma once
// Installations for mail encryption tests: a logged-on, seeded engine whose waits are recorded instead
// of slept, and recipient key pairs as the engine makes them (Strong sizes, block size 2048, bit
// granularity), made once per test program. Tests open what the engine wrote with the recipient's
// private key, as the receiving side does.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "crypto/QORCrypt.h"
#include "crypto/tests/QORCryptTestUtil.h"
#include "engine/KeyDB.h"
#include "engine/tests/EngineTestBed.h"

namespace tesser::testing {

struct TestKeyPair {
  Bytes PrivateKey;
  Bytes PublicKey;
  std::string KeyId;
};

inline Bytes PatternBytes(std::size_t size, std::uint32_t seed) { return Pattern(size, seed); }

// Pair n (0, 1, 2, ...) of the program, made at its first use.
inline const TestKeyPair& StrongPair(std::size_t n) {
  static std::vector<std::unique_ptr<TestKeyPair>> pairs;
  while (pairs.size() <= n) {
    TQORCrypto maker;
    maker.SetGeneratorSizes({gs127_97, gs521_158, gs607_273});
    maker.SetGranularity(gBit);
    maker.MakePrivateKey(PatternBytes(50, static_cast<std::uint32_t>(pairs.size() + 1)));
    maker.MakePublicKey(maker.PublicKey(), maker.PrivateKey());
    pairs.push_back(std::make_unique<TestKeyPair>(
        TestKeyPair{Saved(maker.PrivateKey()), Saved(maker.PublicKey()), maker.PublicKey().GetID()}));
  }
  return *pairs[n];
}

inline std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// A "MAIL" message taken apart and opened.
struct OpenedMail {
  std::string Signature;
  std::string Recipient;
  std::string KeyType;
  std::string KeyId;
  Bytes Plain;
};

inline OpenedMail OpenMail(const Bytes& mail, const TestKeyPair& pair) {
  OpenedMail opened;
  // Too short for its head: nothing opened, and the expectations on it fail.
  if (mail.size() < 5 + 3 + 8 || mail.size() < 5 + 3 + 8 + std::size_t{mail[4]}) return opened;
  opened.Signature.assign(mail.begin(), mail.begin() + 4);
  const std::size_t length = mail[4];
  const auto at = [&](std::size_t offset) { return mail.begin() + static_cast<std::ptrdiff_t>(offset); };
  opened.Recipient.assign(at(5), at(5 + length));
  opened.KeyType.assign(at(5 + length), at(8 + length));
  opened.KeyId.assign(at(8 + length), at(16 + length));
  TQORCrypto receiver;
  MemoryStream key(pair.PrivateKey);
  receiver.PrivateKey().LoadFromStream(key);
  MemoryStream cipher(Bytes(at(16 + length), mail.end()));
  MemoryStream plain;
  receiver.Decrypt(plain, cipher);
  opened.Plain = plain.Bytes();
  return opened;
}

class MailEngineBed : public EngineTestBed {
 protected:
  static constexpr char kUser[] = "Alice";
  static constexpr char kPassword[] = "alice-pw";

  void SetUp() override {
    EngineTestBed::SetUp();
    AddUserWithKeyFolders(kUser, kPassword, folder.Path());
  }

  // A seeded engine with waits recorded in `waits`; logged on as the user unless told not to.
  std::unique_ptr<TTesserCrypto> Engine(bool log_on = true, IEngineUi* ui = nullptr) {
    TEngineServices services;
    services.Ui = ui;
    services.Wait = [this](std::chrono::milliseconds span) {
      waits.push_back(span);
      if (on_wait) on_wait();
    };
    auto engine = std::make_unique<TTesserCrypto>(std::move(services));
    engine->SetSeed(PatternBytes(40, 77));
    if (log_on) LogOnAs(*engine, kUser, kPassword);
    return engine;
  }

  // A key record of the pair, its block 1 the public key sealed under the engine's secret.
  static TKeyRecord KeyRecord(TTesserCrypto& engine, const TestKeyPair& pair, const std::string& address,
                              TDateTime expires = Now() + 365, std::uint8_t source = 0) {
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = pair.KeyId;
    record.KeyType = "QOR";
    record.OwnerName = address;
    record.Version = "QOR Strong 3.1";
    record.Addresses = address;
    record.Encrypt = true;
    record.Expires = expires;
    record.Source = source;
    TKeysDB db;
    engine.OpenKeysDB(db, "", "");
    db.EncryptBlocks(record, {}, pair.PublicKey);
    return record;
  }

  std::vector<std::chrono::milliseconds> waits;
  std::function<void()> on_wait;
};

}  // namespace tesser::testing
