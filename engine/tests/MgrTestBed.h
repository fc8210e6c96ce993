#pragma once
// Manager engines for tests: a pulse timer and a cursor that only move when told, users logged on with
// key folders of their own, and key records placed straight into the tables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/CryptoMGR.h"
#include "engine/KeyDB.h"
#include "engine/tests/EngineTestBed.h"
#include "engine/tests/FixtureKeys.h"

namespace tesser::testing {

class FakePulseTimer : public IPulseTimer {
 public:
  void Start(std::chrono::milliseconds interval_, std::function<void()> tick_) override {
    interval = interval_;
    tick = std::move(tick_);
    running = true;
  }
  void Stop() override { running = false; }

  std::chrono::milliseconds interval{0};
  std::function<void()> tick;
  bool running = false;
};

class FakeCursor : public ICursorPosition {
 public:
  TCursorPoint Current() const override { return point; }
  TCursorPoint point;
};

class MgrTestBed : public EngineTestBed {
 protected:
  std::unique_ptr<TTesserMGR> MakeMgr(TMgrFlavour flavour = TMgrFlavour::Manager) {
    TEngineServices services;
    services.Ui = &ui;
    return std::make_unique<TTesserMGR>(timer, cursor, flavour, std::move(services));
  }

  // An engine logged on as the user, whose personal and shared key folders lie under the user's name,
  // with the given access level.
  std::unique_ptr<TTesserMGR> LogOn(const std::string& user, std::int32_t level,
                                    TMgrFlavour flavour = TMgrFlavour::Manager) {
    AddUserWithKeyFolders(user, "pw-" + user, folder.Path() / user);
    auto mgr = MakeMgr(flavour);
    LogOnAs(*mgr, user, "pw-" + user);
    mgr->UserLevel = level;
    return mgr;
  }

  // A key database object that seals under the given pass phrase.
  static void OpenDB(TKeysDB& db, std::string_view pass_phrase) {
    db.Open("", "", pass_phrase, [](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(0x31 * i + 7);
    });
  }

  // A class-1 key record of the type; its blocks are absent.
  static TKeyRecord NewRecord(const std::string& key_id, const std::string& key_type,
                              const std::string& owner, const std::string& addresses, std::uint8_t source) {
    return EngineTestBed::NewRecord(key_id, key_type, owner, addresses,
                                    key_type == "DSA" ? "DSA Signing Key 3.1-1" : "QOR Strong 3.1-1", 1,
                                    source);
  }

  // Writes a key into a key file, its blocks sealed under the pass phrase (an empty block is absent).
  static void PlaceKey(const std::string& key_file, TKeyRecord record, std::string_view pass_phrase,
                       std::span<const std::uint8_t> block1, std::span<const std::uint8_t> block2 = {}) {
    TKeysDB db;
    OpenDB(db, pass_phrase);
    db.EncryptBlocks(record, block2, block1);
    CreateKeyTables(key_file);
    ASSERT_TRUE(WriteKeyRecord(key_file, record, true));
  }

  // Block 1 of a stored key opened under the pass phrase; "<none>" when the key or the block is missing.
  static std::string StoredBlock1(const std::string& key_file, std::string_view key_id,
                                  std::string_view pass_phrase) {
    TKeyRecord record;
    if (!ReadKeyRecord(key_file, key_id, record)) return "<none>";
    TKeysDB db;
    OpenDB(db, pass_phrase);
    MemoryStream bytes;
    return db.DecryptBlock1(record, bytes) ? bytes.ToString() : std::string("<none>");
  }

  FakeEngineUi ui;
  FakePulseTimer timer;
  FakeCursor cursor;
};

}  // namespace tesser::testing
