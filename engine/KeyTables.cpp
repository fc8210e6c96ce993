/*
 * Keeps key records in SQLite, with the record's row in the key file and its addresses in an alias
 * file beside it. A record is written or deleted over one connection with both files attached, in
 * one transaction, while reads lease a connection to one file at a time. Strings are cut to the
 * table widths on the way in and again when searched for or compared, so a value is looked up as
 * it was stored. CreateKeyTables comes first for a new path, since the writers do not open in
 * creating mode. Single-record calls report errors as False or empty text; the listing functions
 * let exceptions through.
 */
#include "engine/KeyTables.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "platform/AsciiText.h"
#include "platform/SQLite.h"
#include "platform/SQLitePool.h"
#include "platform/TextWidth.h"

namespace tesser {

namespace {

// Table widths in bytes; a write cuts record strings to these.
namespace width {
// Two key IDs that agree in their first 20 bytes name the same row.
constexpr std::size_t KeyId = 20;
constexpr std::size_t KeyContainerType = 7;
constexpr std::size_t EntityName = 60;
constexpr std::size_t EntityGroupName = 20;
constexpr std::size_t Version = 40;
constexpr std::size_t CntlPolicy = 40;
constexpr std::size_t SigningName = 100;
constexpr std::size_t SigningKey = 240;
constexpr std::size_t SigningUrl = 100;
constexpr std::size_t SignatureId = 40;
constexpr std::size_t SignatureType = 40;
constexpr std::size_t RequestUrl = 100;
constexpr std::size_t Url = 100;
}  // namespace width

// Kept in each file's user version. CreateCheckedKeyTables runs its statements when either file
// has a lower number, so a change to the tables needs a higher one here.
constexpr int kSchemaVersion = 1;
// The SQL texts for creating and deleting aliases spell this name out as "urls.", so they have to
// change with it.
constexpr const char* kAliasSchema = "urls";

// Column order is part of the file format: REQUEST_URL last.
constexpr const char* kCreateKeyTable =
    "CREATE TABLE IF NOT EXISTS main.KEYDATA ("
    "KEY_ID TEXT NOT NULL PRIMARY KEY, "
    "KEY_CONTAINER_TYPE TEXT, "
    "ENTITY_NAME TEXT, "
    "ENTITY_GROUP_NAME TEXT, "
    "EXPIRES REAL, "
    "VERSION TEXT, "
    "KEY_REFERENCE TEXT, "
    "UPDATE_STAMP REAL, "
    "CNTL_POLICY TEXT, "
    "SUB_CNTL_ENCRYPT INTEGER, "
    "SUB_CNTL_SHOWSUBJECT INTEGER, "
    "SUB_CNTL_MULTIRECIP INTEGER, "
    "SUB_CNTL_DELIVER INTEGER, "
    "SUB_CNTL_DSA_Signing INTEGER, "
    "SUB_CNTL_Verified INTEGER, "
    "DESC_NAME TEXT, "
    "DESC_ORGANISATION TEXT, "
    "DESC_ADDRESS TEXT, "
    "DESC_PHONE TEXT, "
    "DESC_FAX TEXT, "
    "DESC_URL TEXT, "
    "BLOCK1 BLOB, "
    "BLOCK1_LEN INTEGER, "
    "BLOCK2 BLOB, "
    "BLOCK2_LEN INTEGER, "
    "SIGNING_NAME TEXT, "
    "SIGNING_KEY TEXT, "
    "SIGNING_URL TEXT, "
    "SIGNATURE_ID TEXT, "
    "SIGNATURE_TYPE TEXT, "
    "REQUEST_URL TEXT)";

constexpr const char* kCreateAliasTable =
    "CREATE TABLE IF NOT EXISTS urls.URLLINK ("
    "URL TEXT NOT NULL COLLATE NOCASE, "
    "KEY_TYPE TEXT NOT NULL COLLATE NOCASE, "
    "KEY_ID TEXT NOT NULL, "
    "PRIMARY KEY (URL, KEY_TYPE)); "
    "CREATE INDEX IF NOT EXISTS urls.Aliases ON URLLINK (KEY_ID)";

// Lookups, writes and deletes by key ID all pass through this cut; without it a long ID would not
// match the row it was stored under.
std::string KeyIdForTable(std::string_view key_id) { return CutToWidth(key_id, width::KeyId); }

// The key file with its alias table attached as "urls".
SQLiteDatabase OpenKeyFilePair(const std::string& key_file, SQLiteOpenMode mode = SQLiteOpenMode::ReadWrite,
                               unsigned file_mode = kPrivateKeyFileMode) {
  // The key file is opened as "main" and the alias file joins the same connection, so that one
  // transaction can cover both.
  SQLiteDatabase db(key_file, mode, file_mode);
  db.Attach(AliasTablePath(key_file), kAliasSchema);
  return db;
}

// Opened alone, the alias table is in schema "main", not "urls", and PutAlias has to be told so.
SQLiteDatabase OpenAliasTable(const std::string& key_file) {
  return SQLiteDatabase(AliasTablePath(key_file), SQLiteOpenMode::ReadWrite);
}

// Inserts or takes over the alias row of (address, key type) for the key ID.
void PutAlias(SQLiteDatabase& db, std::string_view schema, std::string_view address,
              std::string_view key_type, std::string_view key_id) {
  // The schema is joined into the text because SQL cannot bind an identifier as a parameter. On a
  // conflict only KEY_ID changes: the row keeps the spelling of the address it was first stored
  // with.
  SQLiteStatement put = db.Prepare("INSERT INTO " + std::string(schema) +
                                   ".URLLINK (URL, KEY_TYPE, KEY_ID) VALUES (?1, ?2, ?3) "
                                   "ON CONFLICT (URL, KEY_TYPE) DO UPDATE SET KEY_ID = excluded.KEY_ID");
  put.BindText(1, CutToWidth(address, width::Url))
      .BindText(2, CutToWidth(key_type, width::KeyContainerType))
      .BindText(3, KeyIdForTable(key_id));
  put.Run();
}

void BindBlock(SQLiteStatement& statement, int index, const std::vector<std::uint8_t>& block,
               std::int32_t length) {
  // The buffer may be larger than the block, as EnsureKeyBuffer keeps a minimum size, so the
  // length decides how much is stored. A length past the buffer must stop here, or the span below
  // would read beyond its end.
  if (length > 0 && static_cast<std::size_t>(length) > block.size())
    throw EKeyTables("Key block length exceeds its buffer");
  if (length > 0)
    statement.BindBlob(index, std::span(block.data(), static_cast<std::size_t>(length)));
  else
    statement.BindNull(index);
}

// Copies a stored block; a length that is not positive or runs past the blob leaves it absent.
void ReadBlock(const SQLiteStatement& row, int blob_column, int length_column,
               std::vector<std::uint8_t>& block, std::int32_t& length) {
  const std::int64_t stored = row.ColumnInt64(length_column);
  // Set before the checks, so that each early return leaves the block marked absent even though
  // the buffer may still hold older bytes. A stored length of 40 with a blob of 30 bytes ends that
  // way.
  length = 0;
  // The upper bound keeps the cast to 32 bits at the end from changing the value.
  if (stored <= 0 || stored > std::numeric_limits<std::int32_t>::max()) return;
  const std::vector<std::uint8_t> blob = row.ColumnBlob(blob_column);
  if (static_cast<std::uint64_t>(stored) > blob.size()) return;
  // The buffer has to be grown before the copy, which writes straight into it.
  EnsureKeyBuffer(block, static_cast<std::size_t>(stored));
  std::copy_n(blob.begin(), stored, block.begin());
  length = static_cast<std::int32_t>(stored);
}

std::string Trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

// Gives both blocks a zeroed buffer of the minimum size, ready to be written into. Expires starts
// as the present moment, so a record stored without a later date is read back with Encrypt False.
void InitKeyRecord(TKeyRecord& record) {
  record = TKeyRecord{};
  record.Block1.assign(TKeyRecord::MinBlockSize, 0);
  record.Block2.assign(TKeyRecord::MinBlockSize, 0);
  record.Expires = Now();
  // Copied rather than asked of the clock again, so both times are exactly equal.
  record.UpdateStamp = record.Expires;
}

// Replaces the record with a default one, dropping its strings and block contents. Unlike
// InitKeyRecord it sets up no block buffers, so EnsureKeyBuffer is needed before bytes are copied
// in.
void FreeKeyRecord(TKeyRecord& record) {
  record = TKeyRecord{};
  record.Expires = Now();
  record.UpdateStamp = record.Expires;
}

void EnsureKeyBuffer(std::vector<std::uint8_t>& block, std::size_t n) {
  // The buffer only grows: existing bytes stay, new ones are zero, and a small n still gives the
  // minimum size.
  const std::size_t size = std::max(n, TKeyRecord::MinBlockSize);
  if (block.size() < size) block.resize(size, 0);
}

int KeyTypeMask(std::string_view key_type, std::string_view type_list) {
  // An empty or unlisted type counts as bit 3, which is also the bit of the fourth type in the
  // list.
  if (key_type.empty()) return 8;
  const std::size_t at = type_list.find(key_type);
  if (at == std::string_view::npos) return 8;
  // Each type takes four characters of the list: its three letters and a comma.
  if (at % 4 != 0 || at / 4 >= 31) return 0;
  // In a list "AAA,BBB,CCC" the type "BBB" is found at 4, so the result is 1 << 1 = 2. A match
  // that starts inside an entry has been turned away above, and the limit of 31 keeps the shift
  // out of the sign bit.
  return 1 << (at / 4);
}

std::string AliasTablePath(const std::string& key_file) {
  const std::filesystem::path path(key_file);
  // "/data/keys.db" has its aliases in "/data/URLkeys.db". The folder stays the same, so moving a
  // key file means moving both.
  return (path.parent_path() / ("URL" + path.filename().string())).string();
}

unsigned SharedKeyFileMode(const std::string& key_file) {
  const std::filesystem::path folder = std::filesystem::path(key_file).parent_path();
  struct stat st {};
  // Execute permission on a folder is the right to enter it. A bare file name has an empty parent,
  // which stands for the current folder, and a folder that cannot be examined gives the private
  // mode.
  const bool group_enters = ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && (st.st_mode & S_IXGRP);
  return group_enters ? kSharedKeyFileMode : kPrivateKeyFileMode;
}

namespace {

// A key file and its alias table as the file system knows them: device, inode and change time of each (an
// inode number can come back for a new file; its times do not).
using TKeyFileIdentity = std::array<std::uint64_t, 8>;

// Gives nothing unless both files exist, so a missing alias file alone is enough to make
// CreateKeyTables do its work again.
std::optional<TKeyFileIdentity> KeyFileIdentity(const std::string& key_file) {
  struct stat keys {};
  struct stat aliases {};
  if (::stat(key_file.c_str(), &keys) != 0 || ::stat(AliasTablePath(key_file).c_str(), &aliases) != 0)
    return std::nullopt;
  const auto nanoseconds = [](const timespec& t) {
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. Comparing whole
    // seconds would miss a second change within the same second.
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
  };
  return TKeyFileIdentity{
      keys.st_dev,    keys.st_ino,    nanoseconds(keys.st_mtim),    nanoseconds(keys.st_ctim),
      aliases.st_dev, aliases.st_ino, nanoseconds(aliases.st_mtim), nanoseconds(aliases.st_ctim)};
}

// The files this process found with their tables, unchanged since. Unchanged files need no second look; a
// file written, removed or replaced has a new identity and is looked at again. Each look opens both files,
// which the proxy would otherwise do for every key it looks up.
class TCheckedKeyFiles {
 public:
  bool Contains(const std::string& key_file, const TKeyFileIdentity& identity) {
    std::lock_guard lock(mutex_);
    const auto found = checked_.find(key_file);
    // All eight numbers have to agree; a path not seen before gives False.
    return found != checked_.end() && found->second == identity;
  }
  void Add(const std::string& key_file, const TKeyFileIdentity& identity) {
    std::lock_guard lock(mutex_);
    // Replaces an older identity of the same path, so only the latest state of the files counts as
    // checked.
    checked_[key_file] = identity;
  }

 private:
  // Guards checked_ for one lookup or one store only. It is not held while files are opened, so
  // two threads may both go on to create the same tables and meet at the exclusive transaction.
  std::mutex mutex_;
  std::map<std::string, TKeyFileIdentity> checked_;  // one entry per key file: it stays small
};

TCheckedKeyFiles& CheckedKeyFiles() {
  // One instance for the whole process, built on first use; the language makes that first use
  // thread-proof.
  static TCheckedKeyFiles files;
  return files;
}

void CreateCheckedKeyTables(const std::string& key_file, unsigned file_mode) {
  SQLiteDatabase db = OpenKeyFilePair(key_file, SQLiteOpenMode::ReadWriteCreate, file_mode);
  // Checked before the lock is asked for, so that finished files do not make other programs wait.
  // Both versions count, since one file may have been replaced by an empty one.
  if (db.UserVersion("main") >= kSchemaVersion && db.UserVersion(kAliasSchema) >= kSchemaVersion) return;
  // Another program may be creating the same files: the exclusive lock serialises us, and every
  // statement is a no-op the second time.
  SQLiteTransaction transaction(db, SQLiteTransactionKind::Exclusive);
  db.Execute(kCreateKeyTable);
  db.Execute(kCreateAliasTable);
  // The versions are read again under the lock, as another program may have set them meanwhile.
  // They come after the tables, because a version marks its file as finished, and a higher one is
  // never lowered.
  for (const char* schema : {"main", kAliasSchema})
    if (db.UserVersion(schema) < kSchemaVersion) db.SetUserVersion(kSchemaVersion, schema);
  transaction.Commit();
}

}  // namespace

void CreateKeyTables(const std::string& key_file, unsigned file_mode) {
  const std::optional<TKeyFileIdentity> before = KeyFileIdentity(key_file);
  if (before && CheckedKeyFiles().Contains(key_file, *before)) return;
  CreateCheckedKeyTables(key_file, file_mode);
  // The identity is taken anew, because creating tables changes the files' times and the earlier
  // value may not even exist. If either file is gone by now, nothing is remembered and the next
  // call looks again.
  if (const std::optional<TKeyFileIdentity> after = KeyFileIdentity(key_file))
    CheckedKeyFiles().Add(key_file, *after);
}

bool ReadKeyRecord(const std::string& key_file, std::string_view key_id, TKeyRecord& record) {
  try {
    // Work goes into a copy, so a missing row or an error halfway leaves the caller's record as it
    // was. Starting from the caller's values also keeps the fields that no column fills, such as
    // Source.
    TKeyRecord r = record;
    {
      // The inner scope ends this lease before GetKeyURLs takes one on the alias file, so the two
      // are not held together.
      SQLiteLease db = LeaseDatabase(key_file);
      SQLiteStatement& row = db.Statement(
          "SELECT KEY_ID, KEY_CONTAINER_TYPE, ENTITY_NAME, ENTITY_GROUP_NAME, EXPIRES, VERSION, "
          "UPDATE_STAMP, "
          "CNTL_POLICY, SUB_CNTL_ENCRYPT, SUB_CNTL_SHOWSUBJECT, SUB_CNTL_MULTIRECIP, SUB_CNTL_DELIVER, "
          "SUB_CNTL_DSA_Signing, SUB_CNTL_Verified, BLOCK1, BLOCK1_LEN, BLOCK2, BLOCK2_LEN, SIGNING_NAME, "
          "SIGNING_KEY, SIGNING_URL, SIGNATURE_ID, SIGNATURE_TYPE, REQUEST_URL "
          "FROM KEYDATA WHERE KEY_ID = ?1");
      row.BindText(1, KeyIdForTable(key_id));
      if (!row.Step()) return false;
      // These are the widths of the record, a separate set from the table widths: a file may hold
      // longer text than the record takes.
      const auto text = [&row](int column, std::size_t width) {
        return CutToWidth(row.ColumnText(column), width);
      };
      r.KeyId = text(0, TKeyRecordWidth::KeyId);
      r.KeyType = text(1, TKeyRecordWidth::KeyType);
      r.OwnerName = text(2, TKeyRecordWidth::OwnerName);
      r.GroupName = text(3, TKeyRecordWidth::GroupName);
      r.Expires = row.ColumnDouble(4);
      r.Version = text(5, TKeyRecordWidth::Version);
      r.UpdateStamp = row.ColumnDouble(6);
      r.Policy = text(7, TKeyRecordWidth::Policy);
      // A key that has expired is never offered for encryption, whatever the stored flag says.
      r.Encrypt = row.ColumnInt64(8) != 0 && Now() < r.Expires;
      r.ShowSubject = row.ColumnInt64(9) != 0;
      r.MultiRecip = row.ColumnInt64(10) != 0;
      r.Deliver = row.ColumnInt64(11) != 0;
      r.DSASigning = row.ColumnInt64(12) != 0;
      r.Verified = row.ColumnInt64(13) != 0;
      // The buffers came along with the copy, so an absent block may leave old bytes behind; only
      // the length says whether there is a block.
      ReadBlock(row, 14, 15, r.Block1, r.Block1Len);
      ReadBlock(row, 16, 17, r.Block2, r.Block2Len);
      r.SigningName = text(18, TKeyRecordWidth::SigningName);
      r.Signature = text(19, TKeyRecordWidth::Signature);
      r.SigningAddress = text(20, TKeyRecordWidth::SigningAddress);
      r.SignatureId = text(21, TKeyRecordWidth::SignatureId);
      r.SignatureType = text(22, TKeyRecordWidth::SignatureType);
      r.RequestAddress = text(23, TKeyRecordWidth::RequestAddress);
      r.DisplayName =
          CutToWidth(MakeDisplayName(r.OwnerName, r.KeyId, r.GroupName), TKeyRecordWidth::DisplayName);
    }
    // Needs r.KeyId, so it follows the row. An alias table that cannot be read gives empty
    // Addresses, not a failed read.
    r.Addresses = GetKeyURLs(key_file, r.KeyId);
    record = std::move(r);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The row and the aliases of a record, into the key table and the alias table of the given schemas.
static void PutKeyRecord(SQLiteDatabase& db, const std::string& keys, const std::string& aliases,
                         const TKeyRecord& record, bool stamp_now) {
  // The caller holds the transaction and commits it, because the row, the removal of old aliases
  // and the new aliases belong together.
  const std::string key_id = KeyIdForTable(record.KeyId);
  // A block of length 0 keeps whatever blob the row had; only its length marks it absent.
  SQLiteStatement row = db.Prepare(
      "INSERT INTO " + keys +
      ".KEYDATA (KEY_ID, ENTITY_NAME, ENTITY_GROUP_NAME, KEY_CONTAINER_TYPE, EXPIRES, "
      "VERSION, "
      "REQUEST_URL, CNTL_POLICY, SUB_CNTL_ENCRYPT, SUB_CNTL_SHOWSUBJECT, SUB_CNTL_MULTIRECIP, "
      "SUB_CNTL_DELIVER, "
      "SUB_CNTL_DSA_Signing, SUB_CNTL_Verified, SIGNING_NAME, SIGNING_KEY, SIGNING_URL, SIGNATURE_ID, "
      "SIGNATURE_TYPE, BLOCK1, BLOCK1_LEN, BLOCK2, BLOCK2_LEN, UPDATE_STAMP) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
      "?21, "
      "?22, ?23, ?24) "
      "ON CONFLICT (KEY_ID) DO UPDATE SET ENTITY_NAME = excluded.ENTITY_NAME, "
      "ENTITY_GROUP_NAME = excluded.ENTITY_GROUP_NAME, KEY_CONTAINER_TYPE = excluded.KEY_CONTAINER_TYPE, "
      "EXPIRES = excluded.EXPIRES, VERSION = excluded.VERSION, REQUEST_URL = excluded.REQUEST_URL, "
      "CNTL_POLICY = excluded.CNTL_POLICY, SUB_CNTL_ENCRYPT = excluded.SUB_CNTL_ENCRYPT, "
      "SUB_CNTL_SHOWSUBJECT = excluded.SUB_CNTL_SHOWSUBJECT, SUB_CNTL_MULTIRECIP = "
      "excluded.SUB_CNTL_MULTIRECIP, "
      "SUB_CNTL_DELIVER = excluded.SUB_CNTL_DELIVER, SUB_CNTL_DSA_Signing = excluded.SUB_CNTL_DSA_Signing, "
      "SUB_CNTL_Verified = excluded.SUB_CNTL_Verified, SIGNING_NAME = excluded.SIGNING_NAME, "
      "SIGNING_KEY = excluded.SIGNING_KEY, SIGNING_URL = excluded.SIGNING_URL, "
      "SIGNATURE_ID = excluded.SIGNATURE_ID, SIGNATURE_TYPE = excluded.SIGNATURE_TYPE, "
      "BLOCK1 = CASE WHEN excluded.BLOCK1_LEN > 0 THEN excluded.BLOCK1 ELSE BLOCK1 END, "
      "BLOCK1_LEN = excluded.BLOCK1_LEN, "
      "BLOCK2 = CASE WHEN excluded.BLOCK2_LEN > 0 THEN excluded.BLOCK2 ELSE BLOCK2 END, "
      "BLOCK2_LEN = excluded.BLOCK2_LEN, UPDATE_STAMP = excluded.UPDATE_STAMP");
  // The numbers follow the column list of the INSERT, not the order in the table: REQUEST_URL is 7
  // here though it is the last column. KEY_REFERENCE and the DESC_ columns are not in that list,
  // so an update leaves their values alone.
  row.BindText(1, key_id)
      .BindText(2, CutToWidth(record.OwnerName, width::EntityName))
      .BindText(3, CutToWidth(record.GroupName, width::EntityGroupName))
      .BindText(4, CutToWidth(record.KeyType, width::KeyContainerType))
      .BindDouble(5, record.Expires)
      .BindText(6, CutToWidth(record.Version, width::Version))
      .BindText(7, CutToWidth(record.RequestAddress, width::RequestUrl))
      .BindText(8, CutToWidth(record.Policy, width::CntlPolicy))
      .BindInt64(9, record.Encrypt)
      .BindInt64(10, record.ShowSubject)
      .BindInt64(11, record.MultiRecip)
      .BindInt64(12, record.Deliver)
      .BindInt64(13, record.DSASigning)
      .BindInt64(14, record.Verified)
      .BindText(15, CutToWidth(record.SigningName, width::SigningName))
      .BindText(16, CutToWidth(record.Signature, width::SigningKey))
      .BindText(17, CutToWidth(record.SigningAddress, width::SigningUrl))
      .BindText(18, CutToWidth(record.SignatureId, width::SignatureId))
      .BindText(19, CutToWidth(record.SignatureType, width::SignatureType));
  BindBlock(row, 20, record.Block1, record.Block1Len);
  // A negative length is stored as 0, which the CASE in the statement takes as absent.
  row.BindInt64(21, std::max(record.Block1Len, 0));
  BindBlock(row, 22, record.Block2, record.Block2Len);
  row.BindInt64(23, std::max(record.Block2Len, 0));
  // Without stamp_now the record keeps its own stamp, so a copied key does not look newer than its
  // source.
  row.BindDouble(24, stamp_now ? Now() : record.UpdateStamp);
  row.Run();

  // Old aliases go first, or an address taken out of the record would still lead to this key.
  SQLiteStatement clear = db.Prepare("DELETE FROM " + aliases + ".URLLINK WHERE KEY_ID = ?1");
  clear.BindText(1, key_id);
  clear.Run();
  // An address that belonged to another key of the same type moves to this one. With no addresses
  // the key ends up with no aliases.
  for (const std::string& address : SplitAddresses(record.Addresses))
    PutAlias(db, aliases, address, record.KeyType, key_id);
}

bool KeyRecordStoredAs(const std::string& key_file, const TKeyRecord& record) {
  try {
    const std::string key_id = KeyIdForTable(record.KeyId);
    {
      SQLiteLease db = LeaseDatabase(key_file);
      // UPDATE_STAMP is left out, so a record that differs only in its stamp counts as stored.
      // Blocks are compared by length, not by content.
      SQLiteStatement& row = db.Statement(
          "SELECT ENTITY_NAME, ENTITY_GROUP_NAME, KEY_CONTAINER_TYPE, EXPIRES, VERSION, REQUEST_URL, "
          "CNTL_POLICY, SUB_CNTL_ENCRYPT, SUB_CNTL_SHOWSUBJECT, SUB_CNTL_MULTIRECIP, SUB_CNTL_DELIVER, "
          "SUB_CNTL_DSA_Signing, SUB_CNTL_Verified, SIGNING_NAME, SIGNING_KEY, SIGNING_URL, SIGNATURE_ID, "
          "SIGNATURE_TYPE, BLOCK1_LEN, BLOCK2_LEN FROM KEYDATA WHERE KEY_ID = ?1");
      row.BindText(1, key_id);
      if (!row.Step()) return false;
      // Each value as PutKeyRecord would bind it.
      const std::pair<int, std::string> texts[] = {
          {0, CutToWidth(record.OwnerName, width::EntityName)},
          {1, CutToWidth(record.GroupName, width::EntityGroupName)},
          {2, CutToWidth(record.KeyType, width::KeyContainerType)},
          {4, CutToWidth(record.Version, width::Version)},
          {5, CutToWidth(record.RequestAddress, width::RequestUrl)},
          {6, CutToWidth(record.Policy, width::CntlPolicy)},
          {13, CutToWidth(record.SigningName, width::SigningName)},
          {14, CutToWidth(record.Signature, width::SigningKey)},
          {15, CutToWidth(record.SigningAddress, width::SigningUrl)},
          {16, CutToWidth(record.SignatureId, width::SignatureId)},
          {17, CutToWidth(record.SignatureType, width::SignatureType)}};
      for (const auto& [column, text] : texts)
        if (row.ColumnText(column) != text) return false;
      // The order has to match columns 7 to 12 of the query. The stored Encrypt flag is compared
      // as it stands, without the expiry test that ReadKeyRecord applies.
      const std::int64_t flags[] = {record.Encrypt, record.ShowSubject, record.MultiRecip,
                                    record.Deliver, record.DSASigning,  record.Verified};
      for (int i = 0; i < 6; ++i)
        if (row.ColumnInt64(7 + i) != flags[i]) return false;
      // An exact comparison works here because SQLite keeps a REAL as the same 8-byte double that
      // was bound.
      if (row.ColumnDouble(3) != record.Expires || row.ColumnInt64(18) != std::max(record.Block1Len, 0) ||
          row.ColumnInt64(19) != std::max(record.Block2Len, 0))
        return false;
    }
    // The aliases: exactly the record's addresses, each of the record's key type.
    // An address given twice (in any case) is stored once, as first given.
    std::vector<std::string> wanted;
    for (const std::string& address : SplitAddresses(record.Addresses)) {
      std::string url = CutToWidth(address, width::Url);
      if (std::none_of(wanted.begin(), wanted.end(),
                       [&](const std::string& w) { return SameTextAscii(w, url); }))
        wanted.push_back(std::move(url));
    }
    // The query sets no order, so both lists are sorted the same way before they are compared.
    std::sort(wanted.begin(), wanted.end());
    std::vector<std::string> stored;
    SQLiteLease aliases = LeaseDatabase(AliasTablePath(key_file));
    SQLiteStatement& urls = aliases.Statement("SELECT URL, KEY_TYPE FROM URLLINK WHERE KEY_ID = ?1");
    urls.BindText(1, key_id);
    // KEY_TYPE ignores case in the table, so this comparison has to do so too.
    const std::string key_type = UpperAscii(CutToWidth(record.KeyType, width::KeyContainerType));
    while (urls.Step()) {
      // A single alias under another key type is enough for False, as a write would have replaced
      // it.
      if (UpperAscii(urls.ColumnText(1)) != key_type) return false;
      stored.push_back(urls.ColumnText(0));
    }
    std::sort(stored.begin(), stored.end());
    // Equal lists mean no address is missing and none is left over. Spelling counts here,
    // including upper and lower case.
    return stored == wanted;
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteKeyRecord(const std::string& key_file, const TKeyRecord& record, bool stamp_now) {
  try {
    // A connection of its own, since the statements need the alias file attached as "urls".
    SQLiteDatabase db = OpenKeyFilePair(key_file);
    // Immediate takes the write lock at the start, so a file that another program is writing fails
    // here, before any row has changed.
    SQLiteTransaction transaction(db, SQLiteTransactionKind::Immediate);
    PutKeyRecord(db, "main", kAliasSchema, record, stamp_now);
    transaction.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteKeyRecords(const std::vector<TKeyRecordWrite>& writes) {
  // No writes count as success, and front() below needs at least one entry.
  if (writes.empty()) return true;
  try {
    // The first key file is the main one; every other file comes in attached, once.
    SQLiteDatabase db = OpenKeyFilePair(writes.front().KeyFile);
    // Each entry pairs a path with the schema names of its key table and its alias table. Paths
    // are compared as text.
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> schemas = {
        {writes.front().KeyFile, {"main", kAliasSchema}}};
    for (const TKeyRecordWrite& write : writes) {
      if (std::any_of(schemas.begin(), schemas.end(),
                      [&](const auto& s) { return s.first == write.KeyFile; }))
        continue;
      // The second file becomes "keys1" and "urls1", the third "keys2" and "urls2". SQLite allows
      // ten attached files by default: the first alias table takes one and each further key file
      // two, which leaves room for five key files in one call.
      const std::string n = std::to_string(schemas.size());
      db.Attach(write.KeyFile, "keys" + n);
      db.Attach(AliasTablePath(write.KeyFile), "urls" + n);
      schemas.push_back({write.KeyFile, {"keys" + n, "urls" + n}});
    }
    // Begun only after all files are attached, so that its lock covers each of them and the writes
    // stand or fall together.
    SQLiteTransaction transaction(db, SQLiteTransactionKind::Immediate);
    for (const TKeyRecordWrite& write : writes) {
      // The search always succeeds, because the loop above entered every path. Records are written
      // in list order, so the later of two with the same key ID in one file wins.
      const auto& names = std::find_if(schemas.begin(), schemas.end(), [&](const auto& s) {
                            return s.first == write.KeyFile;
                          })->second;
      PutKeyRecord(db, names.first, names.second, write.Record, write.StampNow);
    }
    transaction.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool DeleteKeyRecord(const std::string& key_file, std::string_view key_id) {
  try {
    SQLiteDatabase db = OpenKeyFilePair(key_file);
    SQLiteTransaction transaction(db, SQLiteTransactionKind::Immediate);
    // Both deletes share the transaction, so no alias is left pointing to a deleted key. Deleting
    // a key that is not there also gives True.
    for (const char* sql :
         {"DELETE FROM urls.URLLINK WHERE KEY_ID = ?1", "DELETE FROM main.KEYDATA WHERE KEY_ID = ?1"}) {
      SQLiteStatement remove = db.Prepare(sql);
      remove.BindText(1, KeyIdForTable(key_id));
      remove.Run();
    }
    transaction.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string GetKeyURLs(const std::string& key_file, std::string_view key_id) {
  try {
    SQLiteLease db = LeaseDatabase(AliasTablePath(key_file));
    SQLiteStatement& urls = db.Statement(
        "SELECT URL FROM URLLINK WHERE KEY_ID = ?1 ORDER BY URL COLLATE NOCASE, URL COLLATE BINARY");
    urls.BindText(1, KeyIdForTable(key_id));
    std::string joined;
    while (urls.Step()) {
      if (!joined.empty()) joined += ',';
      joined += urls.ColumnText(0);
    }
    return joined;
  } catch (const std::exception&) {
    // An error looks the same to the caller as a key without aliases.
    return {};
  }
}

std::string FindKeyIdByURL(const std::string& key_file, std::string_view address, std::string_view key_type) {
  try {
    SQLiteLease db = LeaseDatabase(AliasTablePath(key_file));
    // Address and key type form the primary key, so there is at most one row, and both match
    // without regard to ASCII case.
    SQLiteStatement& find = db.Statement("SELECT KEY_ID FROM URLLINK WHERE URL = ?1 AND KEY_TYPE = ?2");
    find.BindText(1, CutToWidth(address, width::Url))
        .BindText(2, CutToWidth(key_type, width::KeyContainerType));
    // Empty text stands for no such alias; an error gives the same.
    return find.Step() ? find.ColumnText(0) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

bool AddKeyURL(const std::string& key_file, std::string_view address, std::string_view key_type,
               std::string_view key_id) {
  try {
    SQLiteDatabase db = OpenAliasTable(key_file);
    SQLiteTransaction transaction(db, SQLiteTransactionKind::Immediate);
    // The key ID is not looked up in the key file, so this call alone does not show that such a
    // key exists.
    PutAlias(db, "main", address, key_type, key_id);
    transaction.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ListAllKeyURLs(const std::string& key_file, std::vector<std::string>& list) {
  // Adds to the list without clearing it, so that the addresses of several files can be gathered.
  // Errors go to the caller, unlike in GetKeyURLs.
  SQLiteLease db = LeaseDatabase(AliasTablePath(key_file));
  SQLiteStatement& urls = db.Statement("SELECT URL FROM URLLINK ORDER BY rowid");
  while (urls.Step()) list.push_back(urls.ColumnText(0));
}

namespace {

// Calls visit(key ID, owner, group) for every key of the mask, in table order.
template <typename Visit>
void ForEachKeyOfType(int type_mask, const std::string& key_file, std::string_view type_list, Visit visit) {
  // The lease lasts through all the visits, so a visitor should do no more than collect.
  SQLiteLease db = LeaseDatabase(key_file);
  SQLiteStatement& keys = db.Statement(
      "SELECT KEY_ID, KEY_CONTAINER_TYPE, ENTITY_NAME, ENTITY_GROUP_NAME FROM KEYDATA ORDER BY rowid");
  // The type is tested here because its bit depends on the caller's type list. A mask of 10, bits
  // 1 and 3, picks the second and fourth types of the list and also those not listed.
  while (keys.Step())
    if (KeyTypeMask(keys.ColumnText(1), type_list) & type_mask)
      visit(keys.ColumnText(0), keys.ColumnText(2), keys.ColumnText(3));
}

}  // namespace

void ListKeysByType(int type_mask, const std::string& key_file, std::vector<std::string>& list,
                    std::string_view type_list) {
  ForEachKeyOfType(type_mask, key_file, type_list,
                   [&list](const std::string& key_id, const std::string& owner, const std::string& group) {
                     // An empty group is shown as "Version 3.0" here, while the DisplayName from
                     // ReadKeyRecord leaves it empty, so the two texts can differ for one key.
                     list.push_back(MakeDisplayName(owner, key_id, group.empty() ? "Version 3.0" : group));
                   });
}

std::vector<std::string> ListKeyIdsByType(int type_mask, const std::string& key_file,
                                          std::string_view type_list) {
  std::vector<std::string> ids;
  ForEachKeyOfType(
      type_mask, key_file, type_list,
      [&ids](const std::string& key_id, const std::string&, const std::string&) { ids.push_back(key_id); });
  return ids;
}

// The form is owner, "/", key ID, ":", group, as in "Sales/1A2B:Europe". The functions below split
// it at these marks, so a change here has to be made there as well.
std::string MakeDisplayName(std::string_view owner, std::string_view key_id, std::string_view group) {
  std::string name(owner);
  name += '/';
  name += key_id;
  name += ':';
  name += group;
  return name;
}

std::string KeyIdOfDisplayName(std::string_view display_name) {
  const std::size_t slash = display_name.find('/');
  std::string_view rest = slash == std::string_view::npos ? display_name : display_name.substr(slash + 1);
  // "Sales/1A2B:Europe" gives "1A2B". A missing mark removes nothing on its side, so a bare key ID
  // comes back unchanged.
  return std::string(rest.substr(0, rest.find(':')));
}

std::string OwnerOfDisplayName(std::string_view display_name) {
  // Without a slash the whole text is the owner.
  return std::string(display_name.substr(0, display_name.find('/')));
}

std::string GroupOfDisplayName(std::string_view display_name) {
  const std::size_t colon = display_name.find(':');
  // No colon gives "UNKNOWN", whereas a colon with nothing after it gives an empty group.
  if (colon == std::string_view::npos) return "UNKNOWN";
  return CutToWidth(display_name.substr(colon + 1), 20);
}

std::string DomainOfAddress(std::string_view address) {
  const std::size_t at = address.find('@');
  return std::string(at == std::string_view::npos ? address : address.substr(at + 1));
}

std::vector<std::string> SplitAddresses(std::string_view addresses) {
  std::vector<std::string> items;
  while (true) {
    const std::size_t comma = addresses.find(',');
    std::string item = Trim(addresses.substr(0, comma));
    if (!item.empty()) items.push_back(std::move(item));
    if (comma == std::string_view::npos) break;
    // Reached only when a comma was found: npos + 1 wraps round to 0, which would remove nothing
    // and repeat the loop for ever.
    addresses.remove_prefix(comma + 1);
  }
  return items;
}

}  // namespace tesser
