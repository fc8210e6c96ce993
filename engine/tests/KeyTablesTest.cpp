/*
 * Exercises the functions that keep key records in a pair of SQLite files: one holds the key rows
 * in KEYDATA, the other, with URL in front of its name, the address aliases in URLLINK. The key ID
 * ties the two together, so a single write or delete touches both files and the tests look at both
 * afterwards. The fixture makes a new pair for each test. Most checks go through the public
 * functions, while Sql reads raw columns or sets up contents that those functions would not write
 * themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/KeyTables.h"
#include "platform/SQLite.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The values wrap at 256: a seed of 250 gives 250, 1, 8. The step of 7 repeats only after 256
// bytes, so a shifted or swapped block does not compare equal.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// The expiry lies a year ahead because an expired key reads back with Encrypt false. The block
// lengths stay 0 until a test sets them.
TKeyRecord MakeRecord(const std::string& key_id, const std::string& type = "QOR",
                      const std::string& addresses = "") {
  TKeyRecord r;
  InitKeyRecord(r);
  r.KeyId = key_id;
  r.KeyType = type;
  r.OwnerName = "Owner " + key_id;
  r.GroupName = "Staff";
  r.Addresses = addresses;
  r.Expires = Now() + 365;
  r.Encrypt = true;
  return r;
}

class KeyTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateKeyTables(keys); }

  // Runs one statement with text parameters on a table file; returns the first column of the first row.
  std::string Sql(const std::string& file, const std::string& sql, std::vector<std::string> params = {}) {
    SQLiteDatabase db(file, SQLiteOpenMode::ReadWrite);
    SQLiteStatement s = db.Prepare(sql);
    // SQLite numbers its parameters from 1, so the first text is bound to ?1.
    for (std::size_t i = 0; i < params.size(); ++i) s.BindText(static_cast<int>(i + 1), params[i]);
    const bool row = s.Step();
    // The value is taken before the statement runs on, as SQLite keeps column text only until the
    // next step. An empty result can mean either no row or an empty value.
    const std::string value = row ? s.ColumnText(0) : "";
    if (row) s.Run();
    return value;
  }

  testing::TempDir dir;
  std::string keys = dir / "MYKEYS.DAT";
  std::string urls = dir / "URLMYKEYS.DAT";
};

TEST_F(KeyTablesTest, TablesHaveTheColumnsInOrderAndTheAliasIndexes) {
  EXPECT_EQ(AliasTablePath(keys), urls);
  const std::string columns = Sql(keys, "SELECT group_concat(name, ',') FROM pragma_table_info('KEYDATA')");
  EXPECT_EQ(
      columns,
      "KEY_ID,KEY_CONTAINER_TYPE,ENTITY_NAME,ENTITY_GROUP_NAME,EXPIRES,VERSION,KEY_REFERENCE,UPDATE_STAMP,"
      "CNTL_POLICY,SUB_CNTL_ENCRYPT,SUB_CNTL_SHOWSUBJECT,SUB_CNTL_MULTIRECIP,SUB_CNTL_DELIVER,"
      "SUB_CNTL_DSA_Signing,SUB_CNTL_Verified,DESC_NAME,DESC_ORGANISATION,DESC_ADDRESS,DESC_PHONE,DESC_FAX,"
      "DESC_URL,BLOCK1,BLOCK1_LEN,BLOCK2,BLOCK2_LEN,SIGNING_NAME,SIGNING_KEY,SIGNING_URL,SIGNATURE_ID,"
      "SIGNATURE_TYPE,REQUEST_URL");
  EXPECT_EQ(Sql(keys, "SELECT name FROM pragma_table_info('KEYDATA') WHERE pk = 1"), "KEY_ID");
  // The primary key is the address together with the key type, so an address can lead to one key
  // of each type but never to two of the same type.
  EXPECT_EQ(Sql(urls, "SELECT group_concat(name, ',') FROM pragma_table_info('URLLINK') WHERE pk > 0"),
            "URL,KEY_TYPE");
  EXPECT_EQ(Sql(urls, "SELECT count(*) FROM pragma_index_list('URLLINK') WHERE name = 'Aliases'"), "1");
  // The NOCASE collation belongs to the column itself, so lookups and the uniqueness of the
  // primary key both ignore the case of an address.
  EXPECT_NE(Sql(urls, "SELECT sql FROM sqlite_schema WHERE name = 'URLLINK'")
                .find("URL TEXT NOT NULL COLLATE NOCASE"),
            std::string::npos);
  EXPECT_EQ(Sql(keys, "PRAGMA user_version"), "1");
  EXPECT_EQ(Sql(urls, "PRAGMA user_version"), "1");
  // With no write-ahead log beside them, the two files hold everything and can be copied or
  // replaced on their own.
  EXPECT_FALSE(fs::exists(keys + "-wal"));
  EXPECT_FALSE(fs::exists(urls + "-wal"));
}

// Creation may be repeated on files in use: it adds what is lacking and leaves rows and aliases
// alone.
TEST_F(KeyTablesTest, CreatingAgainKeepsTheKeys) {
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k1", "QOR", "a@x.com"), true));
  CreateKeyTables(keys);
  TKeyRecord r;
  EXPECT_TRUE(ReadKeyRecord(keys, "k1", r));
  EXPECT_EQ(r.Addresses, "a@x.com");
}

TEST_F(KeyTablesTest, FilesReplacedOrEmptiedGetTheirTablesAgain) {
  CreateKeyTables(keys);  // the files are known to hold their tables now
  // Truncating keeps the same file and only loses its contents, while removing puts another file
  // at the path. CreateKeyTables must notice both, although it has already seen this path with its
  // tables in place.
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removed and made again" : "emptied in place");
    for (const std::string& file : {keys, urls}) {
      if (remove) fs::remove(file);
      std::ofstream(file, std::ios::trunc).flush();
    }
    CreateKeyTables(keys);
    ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k2", "QOR", "b@x.com"), true));
    TKeyRecord r;
    EXPECT_TRUE(ReadKeyRecord(keys, "k2", r));
  }
}

TEST_F(KeyTablesTest, ARecordRoundTripsAndAQuotedKeyIdIsStoredAndFound) {
  // The ID holds a quote, a double quote, a semicolon and a comment mark. It survives only if it
  // is bound as a parameter and never pasted into the SQL text.
  TKeyRecord w = MakeRecord("ab'c\"; --", "DSA", "bob@example.com, alice@example.com");
  w.KeyClass = 3;
  w.Version = "Version 3.0-2";
  w.Policy = "Default";
  w.RequestAddress = "ca@example.com";
  w.ShowSubject = w.Deliver = w.Verified = true;
  w.SignatureId = "12345678";
  w.SigningAddress = "signer@example.com";
  w.SignatureType = "Corporate";
  w.SigningName = "Certifier";
  w.Signature = "SIGNATURE-TEXT";
  w.UpdateStamp = 40000.5;
  const Bytes b1 = Pattern(320, 1), b2 = Pattern(9000, 2);
  // The buffer starts at 8192 bytes and the block has 9000, so it must grow before the copy below,
  // which would otherwise run past its end.
  EnsureKeyBuffer(w.Block2, b2.size());
  std::copy(b1.begin(), b1.end(), w.Block1.begin());
  std::copy(b2.begin(), b2.end(), w.Block2.begin());
  w.Block1Len = 320;
  w.Block2Len = 9000;
  // With false as the last argument the record's own stamp of 40000.5 is stored instead of the
  // current time.
  ASSERT_TRUE(WriteKeyRecord(keys, w, false));

  TKeyRecord r;
  InitKeyRecord(r);
  r.KeyClass = 3;  // not a column: a read leaves it alone
  ASSERT_TRUE(ReadKeyRecord(keys, w.KeyId, r));
  EXPECT_EQ(r.KeyId, w.KeyId);
  EXPECT_EQ(r.KeyType, "DSA");
  EXPECT_EQ(r.OwnerName, w.OwnerName);
  EXPECT_EQ(r.GroupName, "Staff");
  // The display name has no column of its own; the read builds it from owner, key ID and group.
  EXPECT_EQ(r.DisplayName, w.OwnerName + "/" + w.KeyId + ":Staff");
  EXPECT_EQ(r.Version, w.Version);
  EXPECT_EQ(r.Policy, w.Policy);
  EXPECT_EQ(r.RequestAddress, w.RequestAddress);
  EXPECT_EQ(r.Expires, w.Expires);
  EXPECT_EQ(r.UpdateStamp, 40000.5);
  EXPECT_TRUE(r.Encrypt && r.ShowSubject && r.Deliver && r.Verified);
  EXPECT_FALSE(r.MultiRecip || r.DSASigning);
  EXPECT_EQ(r.SignatureId, w.SignatureId);
  EXPECT_EQ(r.SigningAddress, w.SigningAddress);
  EXPECT_EQ(r.SignatureType, w.SignatureType);
  EXPECT_EQ(r.SigningName, w.SigningName);
  EXPECT_EQ(r.Signature, w.Signature);
  EXPECT_EQ(r.KeyClass, 3);
  // The addresses were written with bob first and a blank after the comma; they come back sorted
  // and without blanks.
  EXPECT_EQ(r.Addresses, "alice@example.com,bob@example.com");
  ASSERT_EQ(r.Block1Len, 320);
  ASSERT_EQ(r.Block2Len, 9000);
  // The buffer keeps its full 8192 bytes for a block of 320, so the length field, not the size of
  // the vector, says where the block ends.
  EXPECT_EQ(r.Block1.size(), 8192u);
  EXPECT_EQ(Bytes(r.Block1.begin(), r.Block1.begin() + 320), b1);
  EXPECT_EQ(Bytes(r.Block2.begin(), r.Block2.begin() + 9000), b2);

  EXPECT_FALSE(ReadKeyRecord(keys, "AB'C\"; --", r)) << "key IDs are case-sensitive";
  EXPECT_EQ(FindKeyIdByURL(keys, "bob@example.com", "DSA"), w.KeyId);
  EXPECT_EQ(GetKeyURLs(keys, w.KeyId), "alice@example.com,bob@example.com");
}

TEST_F(KeyTablesTest, StampNowReplacesTheRecordsStamp) {
  TKeyRecord w = MakeRecord("k1");
  w.UpdateStamp = 100;
  const TDateTime before = Now();
  ASSERT_TRUE(WriteKeyRecord(keys, w, true));
  TKeyRecord r;
  ASSERT_TRUE(ReadKeyRecord(keys, "k1", r));
  // A TDateTime counts days, so 1.0 / 86400 is one second, allowed here for rounding of the stored
  // time. The old stamp of 100 lies far below the limit.
  EXPECT_GE(r.UpdateStamp, before - 1.0 / 86400);
}

// A failed read must not clear or half fill the record, since the caller may still hold its own
// values in it.
TEST_F(KeyTablesTest, AMissingKeyLeavesTheRecordUntouched) {
  TKeyRecord r = MakeRecord("mine");
  EXPECT_FALSE(ReadKeyRecord(keys, "nothere", r));
  EXPECT_EQ(r.KeyId, "mine");
  EXPECT_EQ(r.OwnerName, "Owner mine");
}

// The expiry is applied on reading only: the column keeps its 1 while the record says false.
// Reading and writing back therefore makes the false permanent, even if the expiry is extended
// later.
TEST_F(KeyTablesTest, AnExpiredKeyReadsWithEncryptFalseAndIsWrittenBackFalse) {
  TKeyRecord w = MakeRecord("old");
  w.Expires = Now() - 1;
  w.Encrypt = true;
  ASSERT_TRUE(WriteKeyRecord(keys, w, true));
  EXPECT_EQ(Sql(keys, "SELECT SUB_CNTL_ENCRYPT FROM KEYDATA"), "1");
  TKeyRecord r;
  ASSERT_TRUE(ReadKeyRecord(keys, "old", r));
  EXPECT_FALSE(r.Encrypt);
  ASSERT_TRUE(WriteKeyRecord(keys, r, true));
  EXPECT_EQ(Sql(keys, "SELECT SUB_CNTL_ENCRYPT FROM KEYDATA"), "0");
}

TEST_F(KeyTablesTest, WritesCutToTableWidthsAndReadsToRecordWidths) {
  const std::string long_text(300, 'x');
  // Twelve letters, of which the table keeps the first seven, "QORQORQ".
  TKeyRecord w = MakeRecord("k1", "QORQORQORQOR");
  // A cut after 60 bytes would keep only the first of the two bytes of the last letter, so the
  // whole letter goes and 59 bytes remain.
  w.OwnerName = std::string(59, 'o') + "\xC3\xA9";  // 61 bytes: the cut may not split the last letter
  w.Signature = long_text;
  w.SigningName = long_text;
  ASSERT_TRUE(WriteKeyRecord(keys, w, true));
  EXPECT_EQ(Sql(keys, "SELECT ENTITY_NAME FROM KEYDATA"), std::string(59, 'o'));
  EXPECT_EQ(Sql(keys, "SELECT KEY_CONTAINER_TYPE FROM KEYDATA"), "QORQORQ");
  EXPECT_EQ(Sql(keys, "SELECT length(SIGNING_KEY) FROM KEYDATA"), "240");
  EXPECT_EQ(Sql(keys, "SELECT length(SIGNING_NAME) FROM KEYDATA"), "100");

  // Values longer than the record's fields, as another writer may leave them.
  Sql(keys,
      "UPDATE KEYDATA SET ENTITY_NAME = ?1, KEY_CONTAINER_TYPE = ?1, ENTITY_GROUP_NAME = ?1, VERSION = ?1, "
      "CNTL_POLICY = ?1, SIGNING_KEY = ?1, SIGNING_NAME = ?1, SIGNING_URL = ?1, SIGNATURE_ID = ?1, "
      "SIGNATURE_TYPE = ?1, REQUEST_URL = ?1",
      {long_text});
  TKeyRecord r;
  ASSERT_TRUE(ReadKeyRecord(keys, "k1", r));
  // Holds a reference to a field of r, so r must be read before the list below is made and must
  // outlive it.
  struct Width {
    const std::string& field;
    std::size_t width;
  };
  // The limits for reading are separate from those for writing: the type may have 10 characters
  // here but 7 in the table, and the signature 200 here but 240 there.
  for (const Width& c :
       {Width{r.OwnerName, 64}, Width{r.KeyType, 10}, Width{r.GroupName, 20}, Width{r.Version, 40},
        Width{r.Policy, 40}, Width{r.Signature, 200}, Width{r.SigningName, 100}, Width{r.SigningAddress, 100},
        Width{r.SignatureId, 40}, Width{r.SignatureType, 40}, Width{r.RequestAddress, 100}}) {
    EXPECT_EQ(c.field, std::string(c.width, 'x'));
  }
  // The full text would have 64 + 4 + 20 = 88 characters. The cut at 80 leaves 12 characters of
  // the group.
  EXPECT_EQ(r.DisplayName, (std::string(64, 'x') + "/k1:" + std::string(20, 'x')).substr(0, 80));
}

// Length 0 in a write means that the caller brings no block: the length column becomes 0 but the
// 300 bytes already stored stay. Readers must therefore go by the length and never by the blob.
TEST_F(KeyTablesTest, ABlockOfLengthZeroKeepsTheBlobButReadsAsAbsent) {
  TKeyRecord w = MakeRecord("k1");
  const Bytes b2 = Pattern(300, 9);
  std::copy(b2.begin(), b2.end(), w.Block2.begin());
  w.Block2Len = 300;
  ASSERT_TRUE(WriteKeyRecord(keys, w, true));
  w.Block2Len = 0;
  ASSERT_TRUE(WriteKeyRecord(keys, w, true));
  EXPECT_EQ(Sql(keys, "SELECT BLOCK2_LEN FROM KEYDATA"), "0");
  EXPECT_EQ(Sql(keys, "SELECT length(BLOCK2) FROM KEYDATA"), "300");
  TKeyRecord r;
  ASSERT_TRUE(ReadKeyRecord(keys, "k1", r));
  EXPECT_EQ(r.Block2Len, 0);
  EXPECT_EQ(r.Block1Len, 0);
}

TEST_F(KeyTablesTest, AStoredLengthThatDoesNotFitItsBlobReadsAsNoBlock) {
  TKeyRecord w = MakeRecord("k1");
  w.Block1Len = 100;
  w.Block2Len = 100;
  ASSERT_TRUE(WriteKeyRecord(keys, w, true));
  // The blob has 100 bytes. The lengths tried are a negative one, one just past the end, and one
  // too large for 32 bits, which has to be checked before it is narrowed to the record's field.
  for (const char* length : {"-5", "101", "99999999999"}) {
    Sql(keys, std::string("UPDATE KEYDATA SET BLOCK1_LEN = ") + length);
    TKeyRecord r;
    ASSERT_TRUE(ReadKeyRecord(keys, "k1", r));
    EXPECT_EQ(r.Block1Len, 0) << length;
    // Each block is judged by itself, so a bad length in the first leaves the second readable.
    EXPECT_EQ(r.Block2Len, 100);
  }
  // A length of 5 without a blob must also read as no block.
  Sql(keys, "UPDATE KEYDATA SET BLOCK1 = NULL, BLOCK1_LEN = 5");
  TKeyRecord r;
  ASSERT_TRUE(ReadKeyRecord(keys, "k1", r));
  EXPECT_EQ(r.Block1Len, 0);
}

TEST_F(KeyTablesTest, ALengthBeyondTheRecordsBufferIsRefused) {
  TKeyRecord w = MakeRecord("k1");
  // One byte more than the 8192 of the buffer. The write is refused as a whole, so no row appears,
  // not even one without the block.
  w.Block1Len = 8193;
  EXPECT_FALSE(WriteKeyRecord(keys, w, true));
  EXPECT_EQ(Sql(keys, "SELECT count(*) FROM KEYDATA"), "0");
}

TEST(KeyRecord, BuffersGrowToMaxOfNAnd8192AndNeverShrink) {
  TKeyRecord r;
  InitKeyRecord(r);
  EXPECT_EQ(r.Block1.size(), 8192u);
  EXPECT_EQ(r.Block2.size(), 8192u);
  EXPECT_GT(r.Expires, 36526);  // now, after 2000
  // The new size is the largest of the present size, the request and 8192: 10000 grows the first
  // buffer, 100 leaves the second at 8192, and 9000 does not shrink the first again.
  EnsureKeyBuffer(r.Block1, 10000);
  EXPECT_EQ(r.Block1.size(), 10000u);
  EnsureKeyBuffer(r.Block2, 100);
  EXPECT_EQ(r.Block2.size(), 8192u);
  EnsureKeyBuffer(r.Block1, 9000);
  EXPECT_EQ(r.Block1.size(), 10000u);
  Bytes missing;
  // A vector without any bytes also gets the minimum of 8192, not just the 100 asked for.
  EnsureKeyBuffer(missing, 100);
  EXPECT_EQ(missing.size(), 8192u);

  // Copies own their blocks.
  TKeyRecord copy = r;
  copy.Block1[0] = 0xAA;
  EXPECT_NE(r.Block1[0], 0xAA);

  r.KeyId = "x";
  r.Block1Len = 5;
  // The buffers are gone afterwards, so a record that is used again needs EnsureKeyBuffer or
  // InitKeyRecord before a block is copied into it.
  FreeKeyRecord(r);
  EXPECT_TRUE(r.Block1.empty());
  EXPECT_TRUE(r.Block2.empty());
  EXPECT_EQ(r.Block1Len, 0);
  EXPECT_EQ(r.KeyId, "");
}

// The type is searched for as text in a comma-separated list. A match at the start of an entry
// gives that entry's bit, so "DSA" gives 2. A match inside an entry, such as "OR" in "QOR", gives
// 0, and text that is not found, such as "XYZ" or the lower-case "qor", falls into the catch-all
// 8.
TEST(KeyTypeMask, PositionInTheTypeList) {
  struct Case {
    const char* type;
    int mask;
  };
  for (const Case& c :
       {Case{"QOR", 1}, Case{"DSA", 2}, Case{"PGP", 4}, Case{"SMM", 8}, Case{"", 8}, Case{"XYZ", 8},
        Case{"qor", 8}, Case{"OR", 0}, Case{"R,D", 0}, Case{"SA", 0}, Case{"QOR,DSA", 1}}) {
    EXPECT_EQ(KeyTypeMask(c.type), c.mask) << c.type;
  }
  // A longer list gives its further types the next bits; the others keep theirs.
  for (const Case& c : {Case{"FTP", 16}, Case{"QOR", 1}, Case{"SMM", 8}, Case{"XYZ", 8}, Case{"M,F", 0}})
    EXPECT_EQ(KeyTypeMask(c.type, kDesktopKeyTypeList), c.mask) << c.type;
  // The default list does not name FTP, so without the longer list it is just another unknown
  // type.
  EXPECT_EQ(KeyTypeMask("FTP"), 8);
}

// The rows come in the order they were written, k5 first, and are not sorted by ID. The type "OR"
// has mask 0, so k7 is stored but matches no selection.
TEST_F(KeyTablesTest, ListingByTypeKeepsTableOrderAndNeverListsAFragment) {
  for (const auto& [id, type] : std::vector<std::pair<std::string, std::string>>{{"k5", "SMM"},
                                                                                 {"k1", "QOR"},
                                                                                 {"k2", "DSA"},
                                                                                 {"k3", "PGP"},
                                                                                 {"k4", ""},
                                                                                 {"k6", "XYZ"},
                                                                                 {"k7", "OR"}}) {
    TKeyRecord r = MakeRecord(id, type);
    // An empty group shows as "Version 3.0" in the display name.
    if (id == "k4") r.GroupName = "";
    ASSERT_TRUE(WriteKeyRecord(keys, r, true));
  }
  std::vector<std::string> all;
  // 31 is 1 + 2 + 4 + 8 + 16 and so selects every type that has a bit in either list.
  ListKeysByType(31, keys, all);
  EXPECT_EQ(all,
            (std::vector<std::string>{"Owner k5/k5:Staff", "Owner k1/k1:Staff", "Owner k2/k2:Staff",
                                      "Owner k3/k3:Staff", "Owner k4/k4:Version 3.0", "Owner k6/k6:Staff"}));
  std::vector<std::string> eight;
  // The catch-all 8 brings SMM together with the blank type and the unknown one.
  ListKeysByType(8, keys, eight);
  EXPECT_EQ(eight,
            (std::vector<std::string>{"Owner k5/k5:Staff", "Owner k4/k4:Version 3.0", "Owner k6/k6:Staff"}));
  EXPECT_EQ(ListKeyIdsByType(1 | 2, keys), (std::vector<std::string>{"k1", "k2"}));

  // With FTP in the list an FTP record has its own bit and leaves the catch-all 8.
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k8", "FTP"), true));
  EXPECT_EQ(ListKeyIdsByType(8, keys), (std::vector<std::string>{"k5", "k4", "k6", "k8"}));
  EXPECT_EQ(ListKeyIdsByType(8, keys, kDesktopKeyTypeList), (std::vector<std::string>{"k5", "k4", "k6"}));
  std::vector<std::string> ftp;
  ListKeysByType(16, keys, ftp, kDesktopKeyTypeList);
  EXPECT_EQ(ftp, (std::vector<std::string>{"Owner k8/k8:Staff"}));
}

TEST_F(KeyTablesTest, TheLastKeyWrittenForAnAddressAndTypeOwnsIt) {
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k1", "QOR", "shared@x.com,one@x.com"), true));
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k2", "QOR", "Shared@X.com"), true));
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k3", "DSA", "shared@x.com"), true));
  EXPECT_EQ(FindKeyIdByURL(keys, "shared@x.com", "QOR"), "k2");
  EXPECT_EQ(FindKeyIdByURL(keys, "shared@x.com", "DSA"), "k3");
  EXPECT_EQ(GetKeyURLs(keys, "k1"), "one@x.com");
  // Adding a single alias moves it back to k1 in the same way; neither the case of the address nor
  // that of the type makes a second row.
  ASSERT_TRUE(AddKeyURL(keys, "SHARED@x.com", "qor", "k1"));
  EXPECT_EQ(FindKeyIdByURL(keys, "shared@x.com", "QOR"), "k1");
  EXPECT_EQ(Sql(urls, "SELECT count(*) FROM URLLINK"), "3");
}

TEST_F(KeyTablesTest, AddressLookupIgnoresCaseButKeyIdsDoNot) {
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("abCD1234", "QOR", "bob@example.com"), true));
  EXPECT_EQ(FindKeyIdByURL(keys, "Bob@Example.COM", "QOR"), "abCD1234");
  EXPECT_EQ(FindKeyIdByURL(keys, "Bob@Example.COM", "Qor"), "abCD1234");
  EXPECT_EQ(FindKeyIdByURL(keys, "bob@example.org", "QOR"), "");
  // An address matches in any case, but the key ID it leads to must be passed on exactly as
  // stored.
  EXPECT_EQ(GetKeyURLs(keys, "ABCD1234"), "");
  TKeyRecord r;
  EXPECT_FALSE(ReadKeyRecord(keys, "ABCD1234", r));
}

TEST_F(KeyTablesTest, AddressesAreTrimmedEmptyItemsSkippedAndSortedWithoutRegardToCase) {
  // Split at the commas this gives six items, three of them empty or blank, which leaves three
  // addresses.
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k1", "QOR", " b@x.com ,, A@x.com,\tc@x.com, ,"), true));
  EXPECT_EQ(GetKeyURLs(keys, "k1"), "A@x.com,b@x.com,c@x.com");
  std::vector<std::string> all;
  ListAllKeyURLs(keys, all);
  // Unlike GetKeyURLs, this list keeps the order in which the aliases were stored.
  EXPECT_EQ(all, (std::vector<std::string>{"b@x.com", "A@x.com", "c@x.com"}));
}

TEST_F(KeyTablesTest, AnEmptyAddressListRemovesEveryAliasOfTheKey) {
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k1", "QOR", "a@x.com,b@x.com"), true));
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k2", "QOR", "c@x.com"), true));
  // The address list of a write replaces all aliases of the key and is not added to them. To
  // change another field only, a caller must pass the addresses it has read, or they are lost.
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k1", "QOR", ""), true));
  EXPECT_EQ(GetKeyURLs(keys, "k1"), "");
  EXPECT_EQ(FindKeyIdByURL(keys, "a@x.com", "QOR"), "");
  EXPECT_EQ(GetKeyURLs(keys, "k2"), "c@x.com");
}

TEST_F(KeyTablesTest, MoreThan400CharactersOfAliasesSurviveAReadThenWrite) {
  std::string addresses;
  for (int i = 0; i < 30; ++i)
    addresses += (i ? "," : "") + std::string("person") + std::to_string(100 + i) + "@example.com";
  ASSERT_GT(addresses.size(), 400u);
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k1", "QOR", addresses), true));
  TKeyRecord r;
  ASSERT_TRUE(ReadKeyRecord(keys, "k1", r));
  // Since a write replaces the aliases, an address list shortened by the read would delete the
  // rest here.
  ASSERT_TRUE(WriteKeyRecord(keys, r, true));
  EXPECT_EQ(GetKeyURLs(keys, "k1"), addresses);
  EXPECT_EQ(FindKeyIdByURL(keys, "person129@example.com", "QOR"), "k1");
}

TEST_F(KeyTablesTest, DeletingRemovesTheRowAndItsAliases) {
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k1", "QOR", "a@x.com"), true));
  ASSERT_TRUE(WriteKeyRecord(keys, MakeRecord("k2", "QOR", "b@x.com"), true));
  EXPECT_TRUE(DeleteKeyRecord(keys, "k1"));
  TKeyRecord r;
  EXPECT_FALSE(ReadKeyRecord(keys, "k1", r));
  EXPECT_EQ(FindKeyIdByURL(keys, "a@x.com", "QOR"), "");
  EXPECT_EQ(FindKeyIdByURL(keys, "b@x.com", "QOR"), "k2");
  EXPECT_TRUE(DeleteKeyRecord(keys, "k1")) << "deleting a missing key is not an error";
}

// The key row and the aliases lie in different files, so both writes must share one transaction
// that is undone as a whole.
TEST_F(KeyTablesTest, AFailedAliasWriteLeavesTheKeyRowAndAliasesUnchanged) {
  TKeyRecord w = MakeRecord("k1", "QOR", "a@x.com");
  ASSERT_TRUE(WriteKeyRecord(keys, w, true));
  // The trigger makes each new alias fail inside SQLite, after the files have been opened and the
  // record accepted.
  Sql(urls, "CREATE TRIGGER NoNewAliases BEFORE INSERT ON URLLINK BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TKeyRecord changed = w;
  changed.OwnerName = "Changed";
  changed.Addresses = "b@x.com";
  EXPECT_FALSE(WriteKeyRecord(keys, changed, true));
  TKeyRecord r;
  ASSERT_TRUE(ReadKeyRecord(keys, "k1", r));
  EXPECT_EQ(r.OwnerName, "Owner k1");
  EXPECT_EQ(r.Addresses, "a@x.com");
  // The first failure was on an existing row; this one would insert a new row, which has to vanish
  // as well.
  EXPECT_FALSE(WriteKeyRecord(keys, MakeRecord("k2", "QOR", "c@x.com"), true));
  EXPECT_FALSE(ReadKeyRecord(keys, "k2", r)) << "a new row is not left behind either";
}

TEST_F(KeyTablesTest, OperationsOnMissingFilesFailWithoutCreatingThem) {
  const std::string none = dir / "NONE.DAT";
  TKeyRecord r = MakeRecord("k1", "QOR", "a@x.com");
  EXPECT_FALSE(WriteKeyRecord(none, r, true));
  EXPECT_FALSE(ReadKeyRecord(none, "k1", r));
  EXPECT_FALSE(DeleteKeyRecord(none, "k1"));
  EXPECT_FALSE(AddKeyURL(none, "a@x.com", "QOR", "k1"));
  EXPECT_EQ(GetKeyURLs(none, "k1"), "");
  EXPECT_EQ(FindKeyIdByURL(none, "a@x.com", "QOR"), "");
  std::vector<std::string> list;
  // Listing throws on a file that is not there, whereas the functions above report it by false or
  // an empty result. Callers of the two list functions need a handler.
  EXPECT_THROW(ListKeysByType(31, none, list), ESQLiteError);
  EXPECT_THROW(ListAllKeyURLs(none, list), ESQLiteError);
  EXPECT_FALSE(WriteKeyRecord("", r, true));
  EXPECT_FALSE(fs::exists(none));
  EXPECT_FALSE(fs::exists(dir / "URLNONE.DAT"));

  // A key file whose alias table has gone is not written half.
  fs::remove(urls);
  EXPECT_FALSE(WriteKeyRecord(keys, r, true));
  EXPECT_EQ(Sql(keys, "SELECT count(*) FROM KEYDATA"), "0");
}

// The owner ends at the first "/", the ID runs from there to the next ":", and the group starts
// after the first ":" of the whole text. "a:b/c:d" therefore gives the owner "a:b" and the ID "c",
// but the group "b/c:d". Without a "/" the text serves as both owner and ID, without a ":" the
// group is "UNKNOWN", and a longer group is cut to 20 characters.
TEST(DisplayName, PartsOfTheDisplayName) {
  struct Case {
    const char* name;
    const char* key_id;
    const char* owner;
    const char* group;
  };
  for (const Case& c :
       {Case{"Bob/abcd1234:Staff", "abcd1234", "Bob", "Staff"},
        Case{"abcd1234", "abcd1234", "abcd1234", "UNKNOWN"},
        Case{"Bob/abcd1234", "abcd1234", "Bob", "UNKNOWN"}, Case{"a:b/c:d", "c", "a:b", "b/c:d"},
        Case{"Bob/id:"
             "123456789012345678901234",
             "id", "Bob", "12345678901234567890"}}) {
    EXPECT_EQ(KeyIdOfDisplayName(c.name), c.key_id) << c.name;
    EXPECT_EQ(OwnerOfDisplayName(c.name), c.owner) << c.name;
    EXPECT_EQ(GroupOfDisplayName(c.name), c.group) << c.name;
  }
  EXPECT_EQ(MakeDisplayName("Bob", "abcd1234", "Staff"), "Bob/abcd1234:Staff");
  EXPECT_EQ(DomainOfAddress("bob@example.com"), "example.com");
  // The domain starts after the first "@", even if another follows, and text without one comes
  // back whole.
  EXPECT_EQ(DomainOfAddress("a@b@c"), "b@c");
  EXPECT_EQ(DomainOfAddress("nodomain"), "nodomain");
}

}  // namespace
}  // namespace tesser
