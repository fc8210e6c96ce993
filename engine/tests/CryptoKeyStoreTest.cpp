/*
 * Checks that key records stored through the engine land in the right table and come back
 * complete. There are four tables, personal and shared for own keys and the same for recipient
 * keys. The record's Source picks the table on storing, while reading takes a display name and
 * searches both tables of its kind. Failures must leave the caller's record as it was.
 */
#include <gtest/gtest.h>

#include "engine/tests/KeyEngineBed.h"

namespace tesser {
namespace {

class KeyStore : public testing::KeyEngineBed {
 protected:
  void SetUp() override {
    KeyEngineBed::SetUp();
    engine = LogOn("Alice");
  }

  std::string BlockText(const TKeyRecord& record) { return Block1(*engine, record); }

  std::unique_ptr<TTesserCrypto> engine;
};

// Source 0 means the personal table and 1 the shared one. Four different IDs and block texts make
// a mix-up of tables visible.
TEST_F(KeyStore, TheSourceByteChoosesTheTableAndReadingFindsEither) {
  ASSERT_TRUE(engine->StoreOwnKey(SampleRecord(*engine, "own00001", 0, "personal own")));
  ASSERT_TRUE(engine->StoreOwnKey(SampleRecord(*engine, "own00002", 1, "shared own")));
  ASSERT_TRUE(engine->StoreRecipientKey(SampleRecord(*engine, "rcp00001", 0, "personal recipient")));
  ASSERT_TRUE(engine->StoreRecipientKey(SampleRecord(*engine, "rcp00002", 1, "shared recipient")));

  const struct {
    const std::string* file;
    const char* key_id;
  } placed[] = {{&engine->MyKeysFile, "own00001"},
                {&engine->SharedKeysFile, "own00002"},
                {&engine->RecipientsFile, "rcp00001"},
                {&engine->SharedRecipientsFile, "rcp00002"}};
  for (const auto& p : placed) {
    TKeyRecord stored;
    EXPECT_TRUE(ReadKeyRecord(*p.file, p.key_id, stored)) << p.key_id;
  }

  TKeyRecord own;
  // The ID is taken from between the slash and the colon. The parts around it do not matter, as
  // "anything/rcp00001:Group" below shows.
  ASSERT_TRUE(engine->ReadOwnKey("Owner own00002/own00002:Personal", own));
  EXPECT_EQ(own.Source, 1);
  EXPECT_EQ(own.OwnerName, "Owner own00002");
  EXPECT_EQ(own.Addresses, "own00002@example.com");
  EXPECT_EQ(own.Expires, EncodeDate(2031, 5, 17));
  EXPECT_EQ(BlockText(own), "shared own");

  TKeyRecord recipient;
  ASSERT_TRUE(engine->ReadRecipientKey("anything/rcp00001:Group", recipient));
  EXPECT_EQ(recipient.Source, 0);
  EXPECT_EQ(BlockText(recipient), "personal recipient");
  // Reading a recipient key also puts it in the engine's working record.
  EXPECT_EQ(engine->RecipientKey.KeyId, "rcp00001");
  EXPECT_EQ(BlockText(engine->RecipientKey), "personal recipient");
}

TEST_F(KeyStore, OwnAndRecipientTablesAreApartAndAMissingKeyLeavesTheRecord) {
  ASSERT_TRUE(engine->StoreOwnKey(SampleRecord(*engine, "own00001", 0)));
  ASSERT_TRUE(engine->StoreRecipientKey(SampleRecord(*engine, "rcp00001", 0)));
  // A marker that shows whether a failed read touches the working record.
  engine->RecipientKey.KeyId = "working";

  TKeyRecord record;
  record.KeyId = "untouched";
  EXPECT_FALSE(engine->ReadRecipientKey("x/own00001:y", record));
  EXPECT_FALSE(engine->ReadOwnKey("x/rcp00001:y", record));
  // A name without slash and colon matches no stored key here and simply fails.
  EXPECT_FALSE(engine->ReadOwnKey("nobody", record));
  EXPECT_EQ(record.KeyId, "untouched");
  EXPECT_EQ(engine->RecipientKey.KeyId, "working");
}

// The ID identifies a record within its table, so storing it a second time overwrites the first.
// The list at the end must hold the ID once and not twice.
TEST_F(KeyStore, StoringAgainReplacesTheRecordInItsTable) {
  TKeyRecord record = SampleRecord(*engine, "own00001", 0);
  ASSERT_TRUE(engine->StoreOwnKey(record));
  record.OwnerName = "Renamed";
  record.Addresses = "a@example.com,b@example.com";
  record.Verified = true;
  ASSERT_TRUE(engine->StoreOwnKey(record));

  TKeyRecord read;
  ASSERT_TRUE(engine->ReadOwnKey("/own00001:", read));
  EXPECT_EQ(read.OwnerName, "Renamed");
  EXPECT_EQ(read.Addresses, "a@example.com,b@example.com");
  EXPECT_TRUE(read.Verified);
  EXPECT_EQ(ListKeyIdsByType(31, engine->MyKeysFile), std::vector<std::string>{"own00001"});
}

TEST_F(KeyStore, ATableThatCannotBeOpenedIsAFailureWithItsReason) {
  // The folder does not exist, so the table can be neither made nor opened. Both calls answer
  // false instead of throwing, and storing leaves a reason in LastError.
  engine->MyKeysFile = Folder() + "no/such/folder/MYKEYS.DAT";
  EXPECT_FALSE(engine->StoreOwnKey(SampleRecord(*engine, "own00001", 0)));
  EXPECT_FALSE(engine->LastError.empty());
  TKeyRecord record;
  EXPECT_FALSE(engine->ReadOwnKey("x/own00001:y", record));
}

}  // namespace
}  // namespace tesser
