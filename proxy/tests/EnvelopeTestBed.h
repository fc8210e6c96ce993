#pragma once
// An installation for envelope tests: one user logged on to an engine whose system random
// source is fixed, so that two engines given the same seed draw the same bytes. Key pairs are made once
// per test program (StrongPair) and stored as own keys (both blocks) or recipient keys (block 1).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/KeyDB.h"
#include "engine/MailHeader.h"
#include "engine/QORSec.h"
#include "engine/TextForms.h"
#include "engine/TrustStamp.h"
#include "engine/tests/EngineTestBed.h"
#include "engine/tests/MailEngineBed.h"
#include "proxy/EnvelopeSet.h"

namespace tesser::testing {

// An engine with its envelope set beside it, as the programs make them; one object, so that tests reach
// both through one name.
class EnvelopeEngine : public TTesserCrypto, public TEnvelopeSet {
 public:
  explicit EnvelopeEngine(TEngineServices services = {})
      : TTesserCrypto(std::move(services)), TEnvelopeSet(static_cast<TTesserCrypto&>(*this)) {}
};

inline std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A "MAIL" message sealed under a password (key reference "PASSWORD") holding the plaintext as given.
inline Bytes PasswordMail(const Bytes& plain, const std::string& password,
                          const std::string& recipient = "bob@x") {
  MemoryStream out;
  WriteMailHeader(out, recipient, "PASSWORD");
  TSecretKey seal;
  const Bytes r(20, 0x33);
  seal.SetRandomBytes(r);
  out.WriteBuffer(seal.EncryptBuffer(plain, SHA1Hex(password)));
  return out.Bytes();
}
inline Bytes PasswordMail(const std::string& plain, const std::string& password) {
  return PasswordMail(Bytes(plain.begin(), plain.end()), password);
}

// A "MAIL" message to the pair's public key whose plaintext is exactly as given (a stamp included or not).
inline Bytes SealedMail(const Bytes& plain, const TestKeyPair& pair, const std::string& recipient,
                        TRandomGen& random) {
  MemoryStream out;
  WriteMailHeader(out, recipient, pair.KeyId);
  TQORCrypto sender;
  MemoryStream key(pair.PublicKey);
  sender.PublicKey().LoadFromStream(key);
  sender.RandomGen = &random;
  MemoryStream in(plain);
  sender.Encrypt(out, in, false, "");
  return out.Bytes();
}

// The message followed by a stamp with the given fields.
inline Bytes Stamped(const std::string& message, std::span<const std::uint8_t, 20> digest,
                     std::string_view code, std::string_view recipient_key_id,
                     std::string_view sender_key_id) {
  MemoryStream plain(message);
  AppendTrustStamp(plain, digest, code, recipient_key_id, sender_key_id);
  return plain.Bytes();
}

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
  std::unique_ptr<EnvelopeEngine> Engine(IEngineUi* ui = nullptr, bool log_on = true) {
    TEngineServices services;
    services.Ui = ui;
    services.SystemRandom = [](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 13 + 5);
    };
    auto engine = std::make_unique<EnvelopeEngine>(std::move(services));
    engine->SetSeed(PatternBytes(40, 91));
    if (log_on) {
      std::string typed = kPassword;
      EXPECT_TRUE(engine->CheckPassword(kUser, typed));
      engine->LoadUserSettings();
    }
    return engine;
  }

  static void Store(EnvelopeEngine& engine, const std::string& personal, const std::string& shared,
                    TKeyRecord& record, const Bytes& block2, const Bytes& block1) {
    TKeysDB db;
    engine.OpenKeysDB(db, personal, shared);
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
  static void AddOwnKey(EnvelopeEngine& engine, const TestKeyPair& pair, const std::string& addresses,
                        std::uint8_t source = 0) {
    TKeyRecord record = NewRecord(pair, addresses, source);
    Store(engine, engine.MyKeysFile, engine.SharedKeysFile, record, pair.PrivateKey, pair.PublicKey);
  }

  // The message as the engine's "MAIL" writer encrypts it from the sender to the recipient.
  static Bytes MailFor(EnvelopeEngine& engine, const std::string& message, const std::string& recipient,
                       const std::string& sender) {
    MemoryStream in(message);
    MemoryStream prepared;
    MemoryStream out;
    TTesserCrypto::TMessageDigest digest{};
    EXPECT_TRUE(engine.PrepareMail(in, prepared, true, digest)) << engine.LastError;
    EXPECT_TRUE(engine.EncryptMail(prepared, out, digest, sender, "", recipient)) << engine.LastError;
    return out.Bytes();
  }

  // The pair's public key as a recipient's.
  static void AddRecipientKey(EnvelopeEngine& engine, const TestKeyPair& pair, const std::string& addresses,
                              TDateTime expires = Now() + 365) {
    TKeyRecord record = NewRecord(pair, addresses, 0);
    record.Expires = expires;
    Store(engine, engine.RecipientsFile, engine.SharedRecipientsFile, record, {}, pair.PublicKey);
  }
};

}  // namespace tesser::testing
