#pragma once
// The key database object: the engine's view of one pair of key files, a personal one and a shared
// one, with the pass phrase that seals their key blocks. It holds no table open itself; each query
// borrows a kept connection or opens its own (see KeyTables.h). A new key file takes over the keys of a
// previous-version file beside it.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeyTables.h"
#include "engine/OldKeyFile.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EKeysDB, Exception);

// Fills the span with fresh random bytes: the engine's RandomBytes, or a fixed source in tests.
using TRandomBytesProvider = std::function<void(std::span<std::uint8_t>)>;

// "day/month/year" split at the first two "/"; the year is taken as written. Any part that is not a
// number, and any impossible date, gives 1 January 2099.
TDateTime ParseDateDMY(std::string_view text);

class TKeysDB {
 public:
  explicit TKeysDB(std::shared_ptr<OldKeyFileReader> old_files = DefaultOldKeyFileReader());
  ~TKeysDB();
  TKeysDB(const TKeysDB&) = delete;
  TKeysDB& operator=(const TKeysDB&) = delete;

  // False when already open. Creates the tables of a given path when missing and migrates the
  // previous-version file into a key file that did not exist. An empty path means no such table.
  bool Open(const std::string& personal_path, const std::string& shared_path, std::string_view pass_phrase,
            TRandomBytesProvider random_bytes);
  // False when not open; forgets the paths and the pass phrase.
  bool Close();
  bool IsOpen() const { return open_; }

  // The personal table first, then the shared one; sets the record's source to 0 or 1.
  bool FindKey(std::string_view key_id, TKeyRecord& record);
  // Shared alias table, then personal; a personal hit wins. With domain fallback "*@" + domain is
  // tried in each table when the exact address is not there.
  std::string FindKeyIdByAddress(std::string_view address, std::string_view key_type, bool domain_fallback);
  // Into the shared table when the record's source is set, else the personal one; stamped now. While
  // writes are deferred, the record joins the pending list instead (True when it has a table).
  bool WriteKey(const TKeyRecord& record);
  // From now on WriteKey adds to pending, which the caller writes with WriteKeyRecords: writes of
  // several key databases in one transaction.
  void DeferWrites(std::vector<TKeyRecordWrite>& pending) { pending_ = &pending; }
  bool DeleteKey(const TKeyRecord& record);
  // Display names of the keys of the mask (type bits of the type list) from the chosen tables, sorted
  // without regard to case.
  void ListKeys(int type_mask, bool personal, bool shared, std::vector<std::string>& list,
                std::string_view type_list = kKeyTypeList);
  // Every alias of the chosen tables, sorted without regard to case; duplicates stay.
  void ListAddresses(bool personal, bool shared, std::vector<std::string>& list);

  // Seals each block into the record (n + 20 bytes), block 2 first; an empty block is absent.
  void EncryptBlocks(TKeyRecord& record, std::span<const std::uint8_t> block2,
                     std::span<const std::uint8_t> block1);
  // Seals the bytes of the split letter form into one block; the other block becomes absent.
  void SetBlock1FromLetters(TKeyRecord& record, std::string_view low, std::string_view high);
  void SetBlock2FromLetters(TKeyRecord& record, std::string_view low, std::string_view high);

  // Open a block into the stream at its position, then rewind it; False on any error.
  bool DecryptBlock1(const TKeyRecord& record, Stream& stream);
  bool DecryptBlock2(const TKeyRecord& record, Stream& stream);
  // Block 1 in the split letter form; False on any error.
  bool DecryptBlock1Letters(const TKeyRecord& record, std::string& low, std::string& high);
  // A block's bytes up to the first zero.
  std::string DecryptBlock1Text(const TKeyRecord& record);
  std::string DecryptBlock2Text(const TKeyRecord& record);

  // The seal of the whole stream under the pass phrase: stream size + 20 bytes.
  std::vector<std::uint8_t> EncryptToBuffer(Stream& stream, std::string_view pass_phrase);
  void DecryptToStream(Stream& stream, std::span<const std::uint8_t> data, std::string_view pass_phrase);
  void DecryptToLetters(std::string& low, std::string& high, std::string_view pass_phrase,
                        std::span<const std::uint8_t> data);
  std::string DecryptToText(std::span<const std::uint8_t> data, std::string_view pass_phrase);

  // Copies the keys of one key file into another sealed with another pass phrase, skipping those the
  // target holds with an update stamp at least as late. Returns the number copied.
  int ReencryptKeys(const std::string& source_file, std::string_view source_pass,
                    const std::string& target_file, std::string_view target_pass);
  // Writes every record of a previous-version file into a key file.
  void MigrateOldKeyFile(const std::string& old_file, const std::string& key_file);
  // Nothing to do: SQLite keeps its own pages in order.
  void Optimize() {}

 private:
  void RequireOpen() const;
  std::vector<std::uint8_t> Seal(std::span<const std::uint8_t> plain, std::string_view pass_phrase);
  std::vector<std::uint8_t> Unseal(std::span<const std::uint8_t> sealed, std::string_view pass_phrase);
  void SealInto(std::vector<std::uint8_t>& block, std::int32_t& length, std::span<const std::uint8_t> plain);
  std::vector<std::uint8_t> OpenBlock(const std::vector<std::uint8_t>& block, std::int32_t length);
  void Forget();

  std::shared_ptr<OldKeyFileReader> old_files_;
  std::string personal_path_;
  std::string shared_path_;
  std::string pass_phrase_;
  TRandomBytesProvider random_bytes_;
  bool open_ = false;
  std::vector<TKeyRecordWrite>* pending_ = nullptr;
};

}  // namespace tesser
