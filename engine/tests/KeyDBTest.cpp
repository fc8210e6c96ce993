/*
 * Drives the key database through its public calls on tables in a temp folder, with a fixed secret
 * and predictable random bytes. A record's Source selects the table it is written to, and lookups
 * try the personal table before the shared one. Key material is sealed into a record's two blocks
 * before the record is written and opened again after it is read. The rest covers copying keys to
 * another file under a new pass phrase, parsing dates, and taking over old records when a key file
 * is first created. For that takeover, the old records have to be in place before Open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/KeyDB.h"
#include "engine/TextForms.h"
#include "engine/tests/OldKeyRecords.h"
#include "engine/tests/RunTogether.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::OldRecordBuilder;

const std::string kSecret = "0123456789ABCDEF0123456789ABCDEF01234567";

// Byte i is seed + 13 * i modulo 256, so seed 3 gives 3, 16, 29. Small different seeds differ in
// every position, which exposes swapped blocks.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
  return b;
}

// Deterministic random bytes: each call gives the next counter value.
TRandomBytesProvider Counter() {
  // The counter sits behind a shared pointer so that copies of the provider continue one sequence
  // instead of each restarting it. The first bytes are 37, 74 and 111, and since 37 is odd, a
  // value comes back only after 256 bytes.
  auto next = std::make_shared<std::uint8_t>(0);
  return [next](std::span<std::uint8_t> out) {
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(++*next * 37);
  };
}

// A block's buffer can be longer than its sealed content, so comparisons take the first n bytes. n
// must not exceed the buffer's size.
Bytes Head(const Bytes& block, std::int32_t n) { return Bytes(block.begin(), block.begin() + n); }

// Old records served from memory, recording what was asked.
class FakeOldFiles : public OldKeyFileReader {
 public:
  std::vector<std::string> ListOldKeyFile(const std::string& old_file) override {
    listed.push_back(old_file);
    std::vector<std::string> keys;
    for (const auto& [key, bytes] : records) keys.push_back(key);
    keys.push_back("vanished");  // listed but not readable
    return keys;
  }
  bool ReadOldKeyFileRecord(const std::string&, std::vector<std::uint8_t>& buffer,
                            const std::string& record_key) override {
    // An unknown key, such as the "vanished" one listed above, gives false and leaves the buffer
    // untouched.
    const auto found = records.find(record_key);
    if (found == records.end()) return false;
    buffer = found->second;
    return true;
  }
  std::map<std::string, Bytes> records;
  std::vector<std::string> listed;
};

class KeyDBTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.Open(personal, shared, kSecret, Counter())); }

  // Source 0 means the personal table and 1 the shared one. Both blocks stay absent until a test
  // seals something into them.
  TKeyRecord Key(const std::string& key_id, std::uint8_t source, const std::string& addresses = "",
                 const std::string& type = "QOR") {
    TKeyRecord r;
    InitKeyRecord(r);
    r.KeyId = key_id;
    r.KeyType = type;
    r.OwnerName = "Owner " + key_id;
    r.Source = source;
    r.Addresses = addresses;
    r.Expires = Now() + 30;
    return r;
  }

  testing::TempDir dir;
  std::string personal = dir / "MYKEYS.DAT";
  std::string shared = dir / "SHRKeys.DAT";
  TKeysDB db;
};

TEST_F(KeyDBTest, OpenCreatesEmptyTablesAndOpenAndCloseRefuseTheWrongState) {
  for (const std::string& file : {personal, shared, dir / "URLMYKEYS.DAT", dir / "URLSHRKeys.DAT"}) {
    EXPECT_TRUE(fs::exists(file)) << file;
    // SQLite in write-ahead mode keeps a -wal file beside its database; none may be there, even
    // while the tables are open.
    EXPECT_FALSE(fs::exists(file + "-wal")) << file;
  }
  // The old entry shows that listing replaces the caller's list and does not append to it.
  std::vector<std::string> list{"stale"};
  db.ListKeys(31, true, true, list);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(db.Open(personal, shared, kSecret, Counter()));
  EXPECT_TRUE(db.Close());
  EXPECT_FALSE(db.Close());
  // An empty shared path is accepted by Open. Only a write to the shared table fails then.
  EXPECT_TRUE(db.Open(personal, "", kSecret, Counter()));
  TKeyRecord r = Key("k1", 1);
  EXPECT_FALSE(db.WriteKey(r)) << "no shared table given";
}

TEST_F(KeyDBTest, PersonalKeysWinOverShared) {
  TKeyRecord in_shared = Key("k1", 1);
  in_shared.OwnerName = "shared";
  ASSERT_TRUE(db.WriteKey(in_shared));
  ASSERT_TRUE(db.WriteKey(Key("only-shared", 1)));
  TKeyRecord r;
  ASSERT_TRUE(db.FindKey("k1", r));
  EXPECT_EQ(r.Source, 1);
  EXPECT_EQ(r.OwnerName, "shared");

  TKeyRecord in_personal = Key("k1", 0);
  in_personal.OwnerName = "personal";
  ASSERT_TRUE(db.WriteKey(in_personal));
  ASSERT_TRUE(db.FindKey("k1", r));
  EXPECT_EQ(r.Source, 0);
  EXPECT_EQ(r.OwnerName, "personal");
  ASSERT_TRUE(db.FindKey("only-shared", r));
  EXPECT_EQ(r.Source, 1);
  EXPECT_FALSE(db.FindKey("none", r));

  // The record's Source is 0, so only the personal copy is deleted and the shared key under the
  // same ID becomes visible again.
  ASSERT_TRUE(db.DeleteKey(in_personal));
  ASSERT_TRUE(db.FindKey("k1", r));
  EXPECT_EQ(r.Source, 1);
}

// The keys are added from weakest to strongest match, so each new one should take over the lookup.
// The last argument turns on the fallback from a full address to its *@domain alias.
TEST_F(KeyDBTest, DomainFallbackFindsASharedDomainAliasAndAPersonalHitWins) {
  ASSERT_TRUE(db.WriteKey(Key("dom-shared", 1, "*@example.com")));
  EXPECT_EQ(db.FindKeyIdByAddress("bob@example.com", "QOR", false), "");
  EXPECT_EQ(db.FindKeyIdByAddress("bob@example.com", "QOR", true), "dom-shared");
  EXPECT_EQ(db.FindKeyIdByAddress("bob@example.com", "DSA", true), "");

  ASSERT_TRUE(db.WriteKey(Key("exact-shared", 1, "bob@example.com")));
  // Within one table an exact address beats the domain alias, and case is ignored.
  EXPECT_EQ(db.FindKeyIdByAddress("Bob@Example.com", "QOR", true), "exact-shared");

  ASSERT_TRUE(db.WriteKey(Key("dom-personal", 0, "*@example.com")));
  // The personal table is searched in full, alias included, before the shared one. Its domain
  // alias therefore beats an exact shared address, and with the fallback off the exact shared key
  // is found again.
  EXPECT_EQ(db.FindKeyIdByAddress("bob@example.com", "QOR", true), "dom-personal");
  EXPECT_EQ(db.FindKeyIdByAddress("bob@example.com", "QOR", false), "exact-shared");

  ASSERT_TRUE(db.WriteKey(Key("exact-personal", 0, "bob@example.com")));
  EXPECT_EQ(db.FindKeyIdByAddress("bob@example.com", "QOR", true), "exact-personal");
}

TEST_F(KeyDBTest, ListsCombineTheChosenTablesSortedWithoutRegardToCase) {
  ASSERT_TRUE(db.WriteKey(Key("k1", 0, "b@x.com,a@x.com")));
  TKeyRecord b = Key("k2", 1, "A@x.com", "DSA");
  b.OwnerName = "alice";
  ASSERT_TRUE(db.WriteKey(b));
  TKeyRecord c = Key("k3", 1, "c@x.com");
  c.OwnerName = "Bob";
  ASSERT_TRUE(db.WriteKey(c));

  std::vector<std::string> list;
  db.ListKeys(31, true, true, list);
  EXPECT_EQ(list, (std::vector<std::string>{"alice/k2:Version 3.0", "Bob/k3:Version 3.0",
                                            "Owner k1/k1:Version 3.0"}));
  // The first argument is a mask of key types: 31 above lists QOR and DSA keys, while 1 leaves
  // just the QOR keys. With the personal table switched off, k3 alone remains.
  db.ListKeys(1, false, true, list);
  EXPECT_EQ(list, (std::vector<std::string>{"Bob/k3:Version 3.0"}));
  db.ListAddresses(true, true, list);
  EXPECT_EQ(list, (std::vector<std::string>{"A@x.com", "a@x.com", "b@x.com", "c@x.com"}));
  db.ListAddresses(false, false, list);
  EXPECT_TRUE(list.empty());
}

TEST_F(KeyDBTest, EncryptBlocksSealsEachBlockWithTwentyBytesMore) {
  TKeyRecord r = Key("k1", 0);
  const Bytes private_part = Pattern(300, 3);
  // The private part goes to block 2 and the public part to block 1. An empty part leaves its
  // length at 0, and 300 bytes seal to 320.
  db.EncryptBlocks(r, private_part, {});
  EXPECT_EQ(r.Block1Len, 0);
  EXPECT_EQ(r.Block2Len, 320);
  EXPECT_NE(Head(r.Block2, 300), private_part);

  MemoryStream out;
  EXPECT_FALSE(db.DecryptBlock1(r, out));
  ASSERT_TRUE(db.DecryptBlock2(r, out));
  // The stream is rewound after opening, so a caller can read it from the start.
  EXPECT_EQ(out.Position(), 0);
  EXPECT_EQ(out.Bytes(), private_part);

  // Through the tables and back.
  ASSERT_TRUE(db.WriteKey(r));
  TKeyRecord back;
  ASSERT_TRUE(db.FindKey("k1", back));
  MemoryStream again;
  ASSERT_TRUE(db.DecryptBlock2(back, again));
  EXPECT_EQ(again.Bytes(), private_part);
}

TEST_F(KeyDBTest, EverySealTakesAFreshRandomValue) {
  TKeyRecord r = Key("k1", 0);
  const Bytes same = Pattern(200, 1);
  // The same 200 bytes go into both blocks. With one random value for both, the two sealed blocks
  // of 220 bytes would come out identical.
  db.EncryptBlocks(r, same, same);
  EXPECT_NE(Head(r.Block1, 20), Head(r.Block2, 20));
  EXPECT_NE(Head(r.Block1, 220), Head(r.Block2, 220));
  MemoryStream one, two;
  ASSERT_TRUE(db.DecryptBlock1(r, one));
  ASSERT_TRUE(db.DecryptBlock2(r, two));
  EXPECT_EQ(one.Bytes(), same);
  EXPECT_EQ(two.Bytes(), same);
}

TEST_F(KeyDBTest, LetterFormsSealOneBlockAndOpenAgain) {
  const Bytes key = Pattern(116, 5);
  // Each byte becomes two letters, A to P, one for each half. The first byte, 5, gives F in low
  // and A in high; the second, 18, gives C and B.
  const std::string low = [&] {
    std::string s;
    for (std::uint8_t b : key) s += static_cast<char>('A' + (b & 15));
    return s;
  }();
  const std::string high = [&] {
    std::string s;
    for (std::uint8_t b : key) s += static_cast<char>('A' + (b >> 4));
    return s;
  }();
  TKeyRecord r = Key("k1", 0);
  // A leftover length, to show that setting block 1 marks block 2 as absent. The 116 key bytes
  // seal to 136.
  r.Block2Len = 5;
  db.SetBlock1FromLetters(r, low, high);
  EXPECT_EQ(r.Block1Len, 136);
  EXPECT_EQ(r.Block2Len, 0);
  std::string got_low, got_high;
  ASSERT_TRUE(db.DecryptBlock1Letters(r, got_low, got_high));
  EXPECT_EQ(got_low, low);
  EXPECT_EQ(got_high, high);

  db.SetBlock2FromLetters(r, low, high);
  EXPECT_EQ(r.Block1Len, 0);
  EXPECT_EQ(r.Block2Len, 136);
  MemoryStream out;
  ASSERT_TRUE(db.DecryptBlock2(r, out));
  EXPECT_EQ(out.Bytes(), key);
  EXPECT_FALSE(db.DecryptBlock1Letters(r, got_low, got_high));
  // The two letter strings must be equally long, as each byte needs one letter from both.
  EXPECT_THROW(db.SetBlock1FromLetters(r, "AB", "A"), ETextForm);
}

TEST_F(KeyDBTest, TextFormsStopAtTheFirstZeroAndOpenBlocksOfAnyLength) {
  const std::string text = "DSA-PUBLIC-KEY\r\n" + std::string(3000, 'Q') + "\r\nKEY-END";
  // The text has 3025 characters, and the zero and the x make 3027 bytes. The text calls return
  // what precedes the zero, while the letter and stream calls keep the full 3027.
  Bytes with_zero(text.begin(), text.end());
  with_zero.push_back(0);
  with_zero.push_back('x');
  TKeyRecord r = Key("k1", 0);
  db.EncryptBlocks(r, with_zero, with_zero);
  EXPECT_EQ(db.DecryptBlock1Text(r), text);
  EXPECT_EQ(db.DecryptBlock2Text(r), text);
  EXPECT_EQ(db.DecryptToText(Head(r.Block1, r.Block1Len), kSecret), text);
  std::string low, high;
  db.DecryptToLetters(low, high, kSecret, Head(r.Block1, r.Block1Len));
  EXPECT_EQ(low.size(), with_zero.size());
  MemoryStream plain(with_zero);
  // The pass phrase is passed in here, so these calls work independently of the secret given to
  // Open. The result is 3047 bytes long.
  const Bytes sealed = db.EncryptToBuffer(plain, "other pass");
  EXPECT_EQ(sealed.size(), with_zero.size() + 20);
  MemoryStream opened;
  db.DecryptToStream(opened, sealed, "other pass");
  EXPECT_EQ(opened.Bytes(), with_zero);

  TKeyRecord absent = Key("k2", 0);
  // An absent block makes the text form throw, where the stream and letter forms return false.
  EXPECT_THROW(db.DecryptBlock1Text(absent), EKeysDB);
}

TEST_F(KeyDBTest, ABadBlockOrAClosedDatabaseGivesFalse) {
  TKeyRecord r = Key("k1", 0);
  db.EncryptBlocks(r, Pattern(50, 1), Pattern(50, 2));
  TKeyRecord too_long = r;
  // One byte more than the buffer holds, which must be refused before anything is read past its
  // end.
  too_long.Block2Len = static_cast<std::int32_t>(too_long.Block2.size()) + 1;
  MemoryStream out;
  EXPECT_FALSE(db.DecryptBlock2(too_long, out));
  TKeyRecord short_block = r;
  // Sealing adds 20 bytes, so a block of 10 cannot be a sealed one.
  short_block.Block2Len = 10;
  EXPECT_FALSE(db.DecryptBlock2(short_block, out));

  // A wrong pass phrase is not detected here: the block opens to other bytes.
  TKeysDB other;
  ASSERT_TRUE(other.Open(personal, shared, "wrong", Counter()));
  MemoryStream wrong;
  ASSERT_TRUE(other.DecryptBlock2(r, wrong));
  EXPECT_NE(wrong.Bytes(), Pattern(50, 1));

  // After Close, opening a block and finding a key return false, but sealing throws. EncryptBlocks
  // has no result through which to report the failure.
  db.Close();
  EXPECT_FALSE(db.DecryptBlock2(r, out));
  EXPECT_THROW(db.EncryptBlocks(r, Pattern(10, 1), {}), EKeysDB);
  TKeyRecord found;
  EXPECT_FALSE(db.FindKey("k1", found));
}

TEST_F(KeyDBTest, ReencryptCopiesNewerKeysUnderTheTargetPassPhraseOnce) {
  const std::string target = dir / "REMOTE.DAT";
  const std::string target_pass = "remote pass phrase";
  TKeyRecord k1 = Key("k1", 0, "one@x.com");
  db.EncryptBlocks(k1, Pattern(300, 1), Pattern(150, 2));
  ASSERT_TRUE(db.WriteKey(k1));
  TKeyRecord k2 = Key("k2", 0);
  db.EncryptBlocks(k2, {}, Pattern(100, 3));
  ASSERT_TRUE(db.WriteKey(k2));

  // The result counts the copied keys. The second run copies none because the copies carry the
  // same stamps as their sources.
  EXPECT_EQ(db.ReencryptKeys(personal, kSecret, target, target_pass), 2);
  EXPECT_EQ(db.ReencryptKeys(personal, kSecret, target, target_pass), 0);

  TKeyRecord copy;
  ASSERT_TRUE(ReadKeyRecord(target, "k1", copy));
  EXPECT_EQ(copy.Addresses, "one@x.com");
  TKeyRecord original;
  ASSERT_TRUE(db.FindKey("k1", original));
  EXPECT_EQ(copy.UpdateStamp, original.UpdateStamp);
  // The block is opened and sealed again, not wrapped a second time: 300 bytes still make 320, and
  // the target's pass phrase opens them.
  ASSERT_EQ(copy.Block2Len, 320);
  MemoryStream opened;
  db.DecryptToStream(opened, Head(copy.Block2, copy.Block2Len), target_pass);
  EXPECT_EQ(opened.Bytes(), Pattern(300, 1));
  MemoryStream opened1;
  db.DecryptToStream(opened1, Head(copy.Block1, copy.Block1Len), target_pass);
  EXPECT_EQ(opened1.Bytes(), Pattern(150, 2));

  // A later change to the source is copied again; the target's own newer key is not overwritten.
  k1.OwnerName = "Renamed";
  // One step past the stamp of the copy is enough for k1 to count as newer.
  k1.UpdateStamp = original.UpdateStamp + 1;
  ASSERT_TRUE(WriteKeyRecord(personal, k1, false));
  TKeyRecord newer_in_target = copy;
  newer_in_target.KeyId = "k2";
  // This puts the target's k2 ahead of the source's k2, so the next run must leave it alone and
  // count just k1.
  newer_in_target.UpdateStamp = original.UpdateStamp + 5;
  ASSERT_TRUE(WriteKeyRecord(target, newer_in_target, false));
  EXPECT_EQ(db.ReencryptKeys(personal, kSecret, target, target_pass), 1);
  ASSERT_TRUE(ReadKeyRecord(target, "k1", copy));
  EXPECT_EQ(copy.OwnerName, "Renamed");
}

TEST(ParseDateDMY, TakesTheDateAsWrittenOrFallsBackTo2099) {
  struct Case {
    const char* text;
    int year, month, day;
  };
  // Parts are day, month, year, and blanks around a number are accepted. A year is taken
  // literally, so 20 is the year 20. Impossible dates, a wrong number of parts, text, year 0 and
  // an overflowing year give 1 January 2099.
  for (const Case& c :
       {Case{"01/01/2099", 2099, 1, 1}, Case{"15/6/2021", 2021, 6, 15}, Case{"29/2/2024", 2024, 2, 29},
        Case{"1/1/20", 20, 1, 1}, Case{" 3/ 4/1999", 1999, 4, 3}, Case{"31/02/2020", 2099, 1, 1},
        Case{"a/b/c", 2099, 1, 1}, Case{"", 2099, 1, 1}, Case{"1/1", 2099, 1, 1},
        Case{"0/1/2000", 2099, 1, 1}, Case{"1/1/2000/5", 2099, 1, 1}, Case{"1/13/2000", 2099, 1, 1},
        Case{"1/1/0", 2099, 1, 1}, Case{"1/1/99999999999", 2099, 1, 1}}) {
    EXPECT_EQ(ParseDateDMY(c.text), EncodeDate(c.year, c.month, c.day)) << c.text;
  }
  EXPECT_LT(ParseDateDMY("1/1/20"), Now()) << "a two-digit year has long expired";
}

class KeyDBMigrationTest : public ::testing::Test {
 protected:
  // Shared with the database under test, so a test can fill it before Open and read afterwards
  // which files were asked for. Open is left to the tests because the takeover happens inside it.
  std::shared_ptr<FakeOldFiles> old_files = std::make_shared<FakeOldFiles>();
  testing::TempDir dir;
  std::string personal = dir / "MYKEYS.DAT";
};

TEST_F(KeyDBMigrationTest, ANewKeyFileTakesOverThePreviousVersionsKeys) {
  const Bytes b1 = Pattern(300, 1), b2 = Pattern(400, 2);
  // The value 600 written at offset 616 replaces the block-1 length, so b1 must not be taken over
  // although its bytes are in the record.
  old_files->records["qor"] = OldRecordBuilder::Qor("a1b2c3d4", b1, b2).Int32(616, 600).Bytes();
  old_files->records["dsa"] = OldRecordBuilder::Dsa("ABCD0123", "DSA-PUBLIC-KEY\r\nP=1\r\nKEY-END").Bytes();
  // Too short to be a full record, so it has to be passed over without stopping the others.
  old_files->records["short"] = Bytes(2000, 7);

  TKeysDB db(old_files);
  ASSERT_TRUE(db.Open(personal, "", kSecret, Counter()));
  // The old file's name is the new one with .DAT replaced by .db. No shared path was given, so one
  // file is asked for.
  EXPECT_EQ(old_files->listed, std::vector<std::string>{dir / "MYKEYS.db"});

  TKeyRecord qor;
  ASSERT_TRUE(db.FindKey("a1b2c3d4", qor));
  EXPECT_EQ(qor.KeyType, "QOR");
  EXPECT_EQ(qor.Block1Len, 0) << "a block-1 length of 600 means no block";
  ASSERT_EQ(qor.Block2Len, 400);
  EXPECT_EQ(Head(qor.Block2, 400), b2) << "old sealed blocks are taken over unchanged";
  EXPECT_EQ(qor.Addresses, "al@example.com,alice@example.com");
  EXPECT_EQ(qor.OwnerName, "Alice");
  EXPECT_EQ(qor.Version, "Version 3.0-2");
  EXPECT_TRUE(qor.Encrypt);
  EXPECT_TRUE(qor.Deliver);
  EXPECT_FALSE(qor.ShowSubject || qor.MultiRecip || qor.DSASigning || qor.Verified);
  EXPECT_EQ(qor.SigningName, "Signer");
  EXPECT_EQ(qor.SignatureType, "Corporate");
  EXPECT_EQ(qor.Signature, "SIG");
  EXPECT_EQ(qor.SignatureId, "0badf00d");
  EXPECT_EQ(qor.SigningAddress, "");
  EXPECT_EQ(qor.RequestAddress, "");

  TKeyRecord dsa;
  ASSERT_TRUE(db.FindKey("ABCD0123", dsa));
  EXPECT_EQ(dsa.KeyType, "DSA");
  EXPECT_EQ(dsa.GroupName, "Version 3.0");
  EXPECT_EQ(dsa.Policy, "Default");
  EXPECT_EQ(dsa.Expires, EncodeDate(2099, 1, 1));
  EXPECT_EQ(dsa.Addresses, "");
  EXPECT_EQ(dsa.Block2Len, 0);
  // Unlike the QOR blocks, the old DSA text is sealed during the takeover: 28 characters become 48
  // bytes, and the secret given to Open opens them.
  EXPECT_EQ(dsa.Block1Len,
            static_cast<std::int32_t>(std::string("DSA-PUBLIC-KEY\r\nP=1\r\nKEY-END").size() + 20));
  EXPECT_EQ(db.DecryptBlock1Text(dsa), "DSA-PUBLIC-KEY\r\nP=1\r\nKEY-END");

  std::vector<std::string> keys;
  db.ListKeys(31, true, false, keys);
  EXPECT_EQ(keys.size(), 2u) << "the short record is skipped";

  // An existing key file is not migrated again.
  db.Close();
  ASSERT_TRUE(db.Open(personal, "", kSecret, Counter()));
  // The count of listed files stays at one, which shows that the second Open did not ask the
  // old-file reader again.
  EXPECT_EQ(old_files->listed.size(), 1u);
}

TEST_F(KeyDBMigrationTest, AKeyFileWithoutAPreviousVersionFileGetsEmptyTables) {
  TKeysDB db;
  ASSERT_TRUE(db.Open(personal, "", kSecret, Counter()));
  std::vector<std::string> keys{"x"};
  db.ListKeys(31, true, true, keys);
  EXPECT_TRUE(keys.empty());
  db.ListAddresses(true, true, keys);
  EXPECT_TRUE(keys.empty());
}

TEST_F(KeyDBMigrationTest, ProcessesOpeningTheSameNewKeyFileAtOnceAllSucceed) {
  old_files->records["dsa"] = OldRecordBuilder::Dsa("ABCD0123", "key text").Bytes();
  // Four processes race to create and fill the same file, and then each writes a key of its own.
  // The exit codes tell failures apart: 1 for Open, 2 for the write, 4 for an exception.
  const std::vector<int> codes = testing::RunTogether(4, [&](int process) {
    try {
      TKeysDB db(old_files);
      if (!db.Open(personal, "", kSecret, Counter())) return 1;
      TKeyRecord r;
      InitKeyRecord(r);
      r.KeyId = "p" + std::to_string(process);
      return db.WriteKey(r) ? 0 : 2;
    } catch (const std::exception&) {
      return 4;
    }
  });
  EXPECT_EQ(codes, std::vector<int>(4, 0));
  // Opened without the old records, so the count comes only from what the processes left on disk.
  // Two takeovers adding duplicates, or one wiping written keys, would change the five.
  TKeysDB db;
  ASSERT_TRUE(db.Open(personal, "", kSecret, Counter()));
  std::vector<std::string> keys;
  db.ListKeys(31, true, false, keys);
  EXPECT_EQ(keys.size(), 5u) << "four written keys and one migrated key, once";
}

}  // namespace
}  // namespace tesser
