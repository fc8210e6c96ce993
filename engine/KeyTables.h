#pragma once
// Key tables: one SQLite database per key file (table KEYDATA) and, beside it, an alias table
// ("URL" + the key file's name, table URLLINK) that maps addresses to key IDs. Look-ups borrow a connection
// kept open for the file (SQLitePool.h) and leave no transaction open behind them; writes open their own
// connections and close them before they return; so several programs can share the files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EKeyTables, Exception);

// Widths of the record's strings in bytes; a read cuts table values to these.
struct TKeyRecordWidth {
  static constexpr std::size_t OwnerName = 64;
  static constexpr std::size_t GroupName = 20;
  static constexpr std::size_t KeyType = 10;
  static constexpr std::size_t DisplayName = 80;
  static constexpr std::size_t RequestAddress = 100;
  static constexpr std::size_t KeyId = 20;
  static constexpr std::size_t Version = 40;
  static constexpr std::size_t Policy = 40;
  static constexpr std::size_t SignatureId = 40;
  static constexpr std::size_t SigningAddress = 100;
  static constexpr std::size_t SignatureType = 40;
  static constexpr std::size_t SigningName = 100;
  static constexpr std::size_t Signature = 200;
};

// One key as the engine and the programs exchange it. A value type: copies own their blocks.
struct TKeyRecord {
  static constexpr std::size_t MinBlockSize = 8192;

  std::string OwnerName;  // ENTITY_NAME
  std::uint8_t KeyClass = 0;
  std::string GroupName;             // ENTITY_GROUP_NAME
  std::string KeyType;               // KEY_CONTAINER_TYPE: "QOR", "DSA", "PGP", "SMM"
  std::string DisplayName;           // owner + "/" + key ID + ":" + group, made on reading
  std::string RequestAddress;        // REQUEST_URL
  std::vector<std::uint8_t> Block1;  // sealed first block in its first Block1Len bytes
  std::int32_t Block1Len = 0;        // 0 = no first block
  std::vector<std::uint8_t> Block2;  // sealed second block (private part)
  std::int32_t Block2Len = 0;
  std::string KeyId;  // KEY_ID, case-sensitive
  TDateTime Expires = 0;
  std::string Version;
  std::string Addresses;  // comma-separated aliases, the whole list
  std::string Policy;     // CNTL_POLICY
  bool Encrypt = false;   // on reading, True only while the key has not expired
  bool ShowSubject = false;
  bool MultiRecip = false;
  bool Deliver = false;
  bool DSASigning = false;
  bool Verified = false;
  std::string SignatureId;     // SIGNATURE_ID
  std::string SigningAddress;  // SIGNING_URL
  std::string SignatureType;   // SIGNATURE_TYPE
  std::string SigningName;     // SIGNING_NAME
  std::string Signature;       // SIGNING_KEY
  std::uint8_t Source = 0;     // 0 personal table, 1 shared table
  TDateTime UpdateStamp = 0;   // UPDATE_STAMP
};

// Empty strings, both blocks 8192 bytes and absent, all flags False, expiry and stamp now.
void InitKeyRecord(TKeyRecord& record);
// Releases both blocks and clears the record as InitKeyRecord does, without new blocks.
void FreeKeyRecord(TKeyRecord& record);
// Grows the block to max(n, 8192) bytes; never shrinks it.
void EnsureKeyBuffer(std::vector<std::uint8_t>& block, std::size_t n);

// The key types every program knows; the desktop program also lists its FTP account records.
inline constexpr std::string_view kKeyTypeList = "QOR,DSA,PGP,SMM";
inline constexpr std::string_view kDesktopKeyTypeList = "QOR,DSA,PGP,SMM,FTP";

// The type bit of a key type: its place in the comma list of three-letter types ("QOR" 1, "DSA" 2,
// "PGP" 4, "SMM" 8, then 16, ...); a type not found in the list (the empty one too) 8; a fragment
// found elsewhere in the list 0.
int KeyTypeMask(std::string_view key_type, std::string_view type_list = kKeyTypeList);

// The alias table of a key file: "URL" + the file's name, in the same folder.
std::string AliasTablePath(const std::string& key_file);

// Key files hold sealed private keys: the user's alone. The shared key files of a network
// installation are read and written by every user of the installation's group, and nobody else.
inline constexpr unsigned kPrivateKeyFileMode = 0600;
inline constexpr unsigned kSharedKeyFileMode = 0660;

// The mode for a new shared key file: kSharedKeyFileMode in a folder its group may enter (a network
// installation's shared folder), else kPrivateKeyFileMode (a folder of one user's own).
unsigned SharedKeyFileMode(const std::string& key_file);

// Creates both tables when missing, files that do not exist with file_mode. Idempotent and safe against
// another process doing the same.
void CreateKeyTables(const std::string& key_file, unsigned file_mode = kPrivateKeyFileMode);

// False when the key ID is not stored (the record is then untouched) or on any error.
bool ReadKeyRecord(const std::string& key_file, std::string_view key_id, TKeyRecord& record);
// Inserts or updates the row and replaces the key's aliases, in one transaction over both files.
// A failure leaves both files as they were and returns False.
bool WriteKeyRecord(const std::string& key_file, const TKeyRecord& record, bool stamp_now);
// True when the key file holds the record as WriteKeyRecord would store it, apart from the update stamp
// and the sealed bytes of the blocks (their lengths count): the same row values and exactly its addresses
// as aliases of its key type. False when it differs, is missing, or on any error.
bool KeyRecordStoredAs(const std::string& key_file, const TKeyRecord& record);
// Deletes the key's aliases and row in one transaction; False on failure, nothing deleted.
bool DeleteKeyRecord(const std::string& key_file, std::string_view key_id);

// One record for WriteKeyRecords.
struct TKeyRecordWrite {
  std::string KeyFile;
  TKeyRecord Record;
  bool StampNow = true;
};
// WriteKeyRecord of each, in order, over one connection and in one transaction across every file
// involved: all of them are written or, on any failure, none (False).
bool WriteKeyRecords(const std::vector<TKeyRecordWrite>& writes);

// The key's aliases sorted case-insensitively and joined with ","; "" on any error.
std::string GetKeyURLs(const std::string& key_file, std::string_view key_id);
// The key ID owning (address, key type), both compared without regard to case; "" when none.
std::string FindKeyIdByURL(const std::string& key_file, std::string_view address, std::string_view key_type);
// The key now owns (address, key type); False on any error.
bool AddKeyURL(const std::string& key_file, std::string_view address, std::string_view key_type,
               std::string_view key_id);
// Appends every URL of the alias table, in table order.
void ListAllKeyURLs(const std::string& key_file, std::vector<std::string>& list);
// Appends the display name of every key whose type bit (of the type list) is in the mask, in table
// order; an empty group shows as "Version 3.0".
void ListKeysByType(int type_mask, const std::string& key_file, std::vector<std::string>& list,
                    std::string_view type_list = kKeyTypeList);
// The key IDs of every key whose type bit (of the type list) is in the mask, in table order.
std::vector<std::string> ListKeyIdsByType(int type_mask, const std::string& key_file,
                                          std::string_view type_list = kKeyTypeList);

// Display name: owner + "/" + key ID + ":" + group.
std::string MakeDisplayName(std::string_view owner, std::string_view key_id, std::string_view group);
// The text after the first "/" (all of it when none) up to the first ":" in that rest.
std::string KeyIdOfDisplayName(std::string_view display_name);
// The text before the first "/" (all of it when none).
std::string OwnerOfDisplayName(std::string_view display_name);
// Up to 20 characters after the first ":"; "UNKNOWN" when there is none.
std::string GroupOfDisplayName(std::string_view display_name);
// The text after the first "@" (all of it when none).
std::string DomainOfAddress(std::string_view address);

// Splits comma text into trimmed, non-empty items.
std::vector<std::string> SplitAddresses(std::string_view addresses);

}  // namespace tesser
