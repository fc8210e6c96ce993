// Records of several key files written in one transaction: all of them or none.
#include <gtest/gtest.h>

#include "engine/KeyDB.h"
#include "engine/KeyTables.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

// The block length of 100 fits the buffers made by InitKeyRecord, so a record from here is valid
// until a test spoils it.
TKeyRecord MakeRecord(const std::string& key_id, const std::string& addresses) {
  TKeyRecord r;
  InitKeyRecord(r);
  r.KeyId = key_id;
  r.KeyType = "QOR";
  r.OwnerName = "Owner " + key_id;
  r.Addresses = addresses;
  r.Expires = Now() + 365;
  r.Encrypt = true;
  r.Block1Len = 100;
  return r;
}

class KeyRecordsTogether : public ::testing::Test {
 protected:
  // Both files must exist beforehand, because WriteKeyRecords fails on an absent file instead of
  // creating it.
  void SetUp() override {
    CreateKeyTables(own);
    CreateKeyTables(recipients);
  }

  bool Stored(const std::string& file, const std::string& key_id) {
    TKeyRecord r;
    InitKeyRecord(r);
    return ReadKeyRecord(file, key_id, r);
  }

  testing::TempDir dir;
  std::string own = dir / "MYKEYS.DAT";
  std::string recipients = dir / "RECIPS.DAT";
};

TEST_F(KeyRecordsTogether, EveryFileGetsItsRecordsAndAliases) {
  // The writes for one file need not stand together: own comes first and last, with recipients
  // between them. The same key ID may go to both files with different addresses.
  const std::vector<TKeyRecordWrite> writes = {{own, MakeRecord("aaaa0001", "a@x,b@x")},
                                               {recipients, MakeRecord("aaaa0001", "a@x")},
                                               {own, MakeRecord("bbbb0002", "c@x")}};
  ASSERT_TRUE(WriteKeyRecords(writes));
  EXPECT_TRUE(Stored(own, "aaaa0001"));
  EXPECT_TRUE(Stored(own, "bbbb0002"));
  EXPECT_TRUE(Stored(recipients, "aaaa0001"));
  EXPECT_FALSE(Stored(recipients, "bbbb0002"));
  EXPECT_EQ(GetKeyURLs(own, "aaaa0001"), "a@x,b@x");
  EXPECT_EQ(FindKeyIdByURL(own, "c@x", "QOR"), "bbbb0002");
  EXPECT_EQ(FindKeyIdByURL(recipients, "a@x", "QOR"), "aaaa0001");
  // An empty list has nothing that can fail and counts as success.
  EXPECT_TRUE(WriteKeyRecords({}));
}

TEST_F(KeyRecordsTogether, OneBadRecordStoresNone) {
  TKeyRecord bad = MakeRecord("cccc0003", "d@x");
  // The buffer holds 8192 bytes, so the length becomes 8193. The valid record stands first in the
  // list, which shows that a later failure also keeps out the records before it.
  bad.Block1Len = static_cast<std::int32_t>(bad.Block1.size() + 1);  // runs past its buffer
  EXPECT_FALSE(WriteKeyRecords({{own, MakeRecord("aaaa0001", "a@x")}, {recipients, bad}}));
  EXPECT_FALSE(Stored(own, "aaaa0001"));
  EXPECT_FALSE(Stored(recipients, "cccc0003"));
  EXPECT_EQ(FindKeyIdByURL(own, "a@x", "QOR"), "");
  // A file that is not there takes nothing either, and nothing of the others is kept.
  EXPECT_FALSE(WriteKeyRecords({{own, MakeRecord("aaaa0001", "a@x")}, {dir / "missing/KEYS.DAT", bad}}));
  EXPECT_FALSE(Stored(own, "aaaa0001"));
}

TEST_F(KeyRecordsTogether, DeferredWritesWaitForTheCaller) {
  TKeysDB db;
  ASSERT_TRUE(db.Open(own, "", "secret", {}));
  std::vector<TKeyRecordWrite> pending;
  // From here on WriteKey only appends the record and its target file to pending, and its true
  // result means accepted, not stored.
  db.DeferWrites(pending);
  EXPECT_TRUE(db.WriteKey(MakeRecord("aaaa0001", "a@x")));
  TKeyRecord shared = MakeRecord("bbbb0002", "b@x");
  // Source 1 sends the record to the shared table, which Open was given no path for. The refusal
  // comes at once and leaves nothing in pending.
  shared.Source = 1;
  EXPECT_FALSE(db.WriteKey(shared)) << "no shared table";
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].KeyFile, own);
  EXPECT_FALSE(Stored(own, "aaaa0001"));
  ASSERT_TRUE(WriteKeyRecords(pending));
  EXPECT_TRUE(Stored(own, "aaaa0001"));
}

}  // namespace
}  // namespace tesser
