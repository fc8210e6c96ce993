#pragma once
// Keys placed through an engine for the manager's key tests: sealed under the logged-on user's secret
// into the own or the recipient tables, and read back as the tables give them.
#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "engine/CryptoCom.h"
#include "engine/KeyDB.h"

namespace tesser::testing {

inline TKeyRecord StoreSealedKey(TTesserCrypto& engine, bool own_table, TKeyRecord record,
                                 std::span<const std::uint8_t> private_part,
                                 std::span<const std::uint8_t> public_part) {
  TKeysDB db;
  engine.OpenKeysDB(db, "", "");
  db.EncryptBlocks(record, private_part, public_part);
  EXPECT_TRUE(own_table ? engine.StoreOwnKey(record) : engine.StoreRecipientKey(record));
  TKeyRecord stored;
  EXPECT_TRUE(own_table ? engine.ReadOwnKey("/" + record.KeyId, stored)
                        : engine.ReadRecipientKey("/" + record.KeyId, stored));
  return stored;
}

inline std::span<const std::uint8_t> TextBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace tesser::testing
