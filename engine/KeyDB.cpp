/*
 * Keeps keys in a personal and a shared database file and seals their two blocks with the pass
 * phrase given to Open. Open stores the paths, the pass phrase and the random source as members,
 * and Forget drops them together; an empty path stands for a database that is not in use. Seal
 * encrypts plain bytes and SealInto puts the result into a record, while OpenBlock reverses this
 * for the functions that decrypt a record's block, which hold the opened bytes in PlainBytes. A
 * record's Source tells which file it belongs to.
 */
#include "engine/KeyDB.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <limits>
#include <optional>
#include <tuple>

#include "engine/QORSec.h"
#include "engine/TextForms.h"
#include "platform/SecureWipe.h"

namespace tesser {

namespace {

// The length of the R drawn for each seal, and the room SealInto keeps for it below the largest
// length a record can hold.
constexpr std::size_t kSealOverhead = 20;

// Plain bytes of a block wiped when they go out of scope.
struct PlainBytes {
  std::vector<std::uint8_t> bytes;
  ~PlainBytes() { WipeBytes(bytes); }
};

// When one text is the start of the other, the shorter comes first. "Bob" and "bob" differ only in
// case, so the plain comparison decides and puts "Bob" first. Bytes above 127 are compared as
// unsigned and sort after ASCII.
bool CaseInsensitiveLess(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
  });
  if (mismatch.first == a.end() || mismatch.second == b.end()) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // equal without case: a fixed order
  }
  return lower(static_cast<unsigned char>(*mismatch.first)) <
         lower(static_cast<unsigned char>(*mismatch.second));
}

void SortWithoutCase(std::vector<std::string>& list) {
  std::stable_sort(list.begin(), list.end(), CaseInsensitiveLess);
}

bool ParseNumber(std::string_view text, int& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars accepts no leading plus sign, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: "12a" yields 12 but is refused because the "a" is left over.
  return error == std::errc() && end == text.data() + text.size();
}

// Without a zero byte the whole buffer is the text.
std::string TextUpToZero(std::span<const std::uint8_t> bytes) {
  const auto zero = std::find(bytes.begin(), bytes.end(), 0);
  return std::string(bytes.begin(), zero);
}

// A view, not a copy: the text has to outlive the span.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// "15/06/2030" has its slashes at 2 and 5, so the parts are "15", "06" and "2030". A missing
// slash, a part that is no number or a date that TryEncodeDate refuses gives 1 January 2099
// instead of an error.
TDateTime ParseDateDMY(std::string_view text) {
  TDateTime date = 0;
  const std::size_t first = text.find('/');
  const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
  int day = 0, month = 0, year = 0;
  if (second != std::string_view::npos && ParseNumber(text.substr(0, first), day) &&
      ParseNumber(text.substr(first + 1, second - first - 1), month) &&
      ParseNumber(text.substr(second + 1), year) && TryEncodeDate(year, month, day, date))
    return date;
  TryEncodeDate(2099, 1, 1, date);
  return date;
}

TKeysDB::TKeysDB(std::shared_ptr<OldKeyFileReader> old_files) : old_files_(std::move(old_files)) {
  // MigrateOldKeyFile uses the reader without a null check, so a null argument is replaced here.
  if (!old_files_) old_files_ = DefaultOldKeyFileReader();
}

TKeysDB::~TKeysDB() { Forget(); }

// Shared by Close, the destructor and a failed Open, so all three leave the same closed state. The
// empty paths make later lookups find nothing, and the pass phrase is wiped, not just released.
void TKeysDB::Forget() {
  personal_path_.clear();
  shared_path_.clear();
  WipeString(pass_phrase_);
  random_bytes_ = nullptr;
  open_ = false;
}

bool TKeysDB::Open(const std::string& personal_path, const std::string& shared_path,
                   std::string_view pass_phrase, TRandomBytesProvider random_bytes) {
  // A second Open changes nothing; the caller has to Close first to switch files or pass phrase.
  if (open_) return false;
  personal_path_ = personal_path;
  shared_path_ = shared_path;
  pass_phrase_ = pass_phrase;
  random_bytes_ = std::move(random_bytes);
  open_ = true;  // migration seals with this pass phrase
  try {
    for (const auto& [path, shared] : {std::pair{&personal_path, false}, std::pair{&shared_path, true}}) {
      if (path->empty()) continue;
      // Creation is idempotent, so a program racing us to make the same file does no harm, and a
      // file that lost its tables half-way gets them now. Only a new file takes over old keys.
      const bool is_new = !std::filesystem::exists(*path);
      // This makes the file exist, so is_new has to be determined before it.
      CreateKeyTables(*path, shared ? SharedKeyFileMode(*path) : kPrivateKeyFileMode);
      if (is_new) MigrateOldKeyFile(OldKeyFileName(*path), *path);
    }
  } catch (...) {
    // Without this, an error on the shared file would leave the object open with only the personal
    // one prepared. Files already created stay on disk.
    Forget();
    throw;
  }
  return true;
}

bool TKeysDB::Close() {
  if (!open_) return false;
  Forget();
  return true;
}

void TKeysDB::RequireOpen() const {
  if (!open_) throw EKeysDB("Key database is not open");
}

// The personal database is asked first, so its copy hides a shared key with the same ID. Source is
// set to match, because WriteKey and DeleteKey choose the file by it.
bool TKeysDB::FindKey(std::string_view key_id, TKeyRecord& record) {
  if (!personal_path_.empty() && ReadKeyRecord(personal_path_, key_id, record)) {
    record.Source = 0;
    return true;
  }
  if (!shared_path_.empty() && ReadKeyRecord(shared_path_, key_id, record)) {
    record.Source = 1;
    return true;
  }
  return false;
}

std::string TKeysDB::FindKeyIdByAddress(std::string_view address, std::string_view key_type,
                                        bool domain_fallback) {
  // Within one file an exact address is tried before the "*@" entry of its domain, and that entry
  // only when the caller allows it.
  const auto lookup = [&](const std::string& path) -> std::string {
    if (path.empty()) return {};
    std::string key_id = FindKeyIdByURL(path, address, key_type);
    if (key_id.empty() && domain_fallback)
      key_id = FindKeyIdByURL(path, "*@" + DomainOfAddress(address), key_type);
    return key_id;
  };
  std::string key_id = lookup(shared_path_);
  // A personal match replaces the shared one even if it came from the domain entry and the shared
  // one was exact.
  if (std::string personal = lookup(personal_path_); !personal.empty()) key_id = std::move(personal);
  return key_id;
}

bool TKeysDB::WriteKey(const TKeyRecord& record) {
  const std::string& path = record.Source ? shared_path_ : personal_path_;
  if (path.empty()) return false;
  // While pending_ is set the write is only queued, together with its path, so true then does not
  // mean that the record is in the table.
  if (pending_) {
    pending_->push_back({path, record, true});
    return true;
  }
  return WriteKeyRecord(path, record, true);
}

bool TKeysDB::DeleteKey(const TKeyRecord& record) {
  const std::string& path = record.Source ? shared_path_ : personal_path_;
  return !path.empty() && DeleteKeyRecord(path, record.KeyId);
}

void TKeysDB::ListKeys(int type_mask, bool personal, bool shared, std::vector<std::string>& list,
                       std::string_view type_list) {
  // Emptied once, before either file is read. When the database is closed both paths are empty and
  // the list stays so.
  list.clear();
  if (personal && !personal_path_.empty()) ListKeysByType(type_mask, personal_path_, list, type_list);
  if (shared && !shared_path_.empty()) ListKeysByType(type_mask, shared_path_, list, type_list);
  SortWithoutCase(list);
}

void TKeysDB::ListAddresses(bool personal, bool shared, std::vector<std::string>& list) {
  list.clear();
  if (personal && !personal_path_.empty()) ListAllKeyURLs(personal_path_, list);
  if (shared && !shared_path_.empty()) ListAllKeyURLs(shared_path_, list);
  SortWithoutCase(list);
}

// The pass phrase is an argument because ReencryptKeys and EncryptToBuffer seal under other ones
// than the stored one. The database must be open all the same, since the random source is set by
// Open.
std::vector<std::uint8_t> TKeysDB::Seal(std::span<const std::uint8_t> plain, std::string_view pass_phrase) {
  RequireOpen();
  if (!random_bytes_) throw EKeysDB("No random bytes for sealing");
  // A fresh R for every seal: two blocks sealed under one R would share a keystream.
  std::array<std::uint8_t, kSealOverhead> r{};
  random_bytes_(r);
  TSecretKey secret;
  secret.SetRandomBytes(r);
  std::vector<std::uint8_t> sealed = secret.EncryptBuffer(plain, pass_phrase);
  WipeBytes(r);
  return sealed;
}

// Needs neither an open database nor random bytes, unlike Seal; only the pass phrase passed in
// counts.
std::vector<std::uint8_t> TKeysDB::Unseal(std::span<const std::uint8_t> sealed,
                                          std::string_view pass_phrase) {
  TSecretKey secret;
  return secret.DecryptBuffer(sealed, pass_phrase);
}

// The buffer may be larger than what it holds, so length alone tells how many of its bytes are
// sealed data.
void TKeysDB::SealInto(std::vector<std::uint8_t>& block, std::int32_t& length,
                       std::span<const std::uint8_t> plain) {
  // Empty input means no block: the length becomes 0, the old bytes stay in the buffer, and
  // OpenBlock refuses the block from then on.
  if (plain.empty()) {
    length = 0;
    return;
  }
  // The sealed size has to fit the signed 32-bit length, which leaves at most 2147483647 - 20 =
  // 2147483627 plain bytes.
  if (plain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - kSealOverhead)
    throw EKeysDB("Key block too large");
  // Sealed before the record is touched, so a failure in Seal leaves the old block and its length
  // intact.
  const std::vector<std::uint8_t> sealed = Seal(plain, pass_phrase_);
  EnsureKeyBuffer(block, sealed.size());
  std::copy(sealed.begin(), sealed.end(), block.begin());
  length = static_cast<std::int32_t>(sealed.size());
}

std::vector<std::uint8_t> TKeysDB::OpenBlock(const std::vector<std::uint8_t>& block, std::int32_t length) {
  RequireOpen();
  // A length beyond the buffer would make the span below read past its end.
  if (length <= 0 || static_cast<std::size_t>(length) > block.size())
    throw EKeysDB("The key has no such block");
  return Unseal(std::span(block.data(), static_cast<std::size_t>(length)), pass_phrase_);
}

// Block 2 comes first in the arguments. An empty span does not mean "leave alone": it sets that
// block's length to 0, so a record that needs both blocks must get them in one call.
void TKeysDB::EncryptBlocks(TKeyRecord& record, std::span<const std::uint8_t> block2,
                            std::span<const std::uint8_t> block1) {
  SealInto(record.Block2, record.Block2Len, block2);
  SealInto(record.Block1, record.Block1Len, block1);
}

// Passes an empty block 2, so a block 2 the record had is dropped.
void TKeysDB::SetBlock1FromLetters(TKeyRecord& record, std::string_view low, std::string_view high) {
  MemoryStream bytes;
  LetterPairsToStream(bytes, low, high);
  EncryptBlocks(record, {}, bytes.Bytes());
}

// The counterpart for block 2, which drops block 1 in the same way.
void TKeysDB::SetBlock2FromLetters(TKeyRecord& record, std::string_view low, std::string_view high) {
  MemoryStream bytes;
  LetterPairsToStream(bytes, low, high);
  EncryptBlocks(record, bytes.Bytes(), {});
}

// Errors come back as false, including a closed database and a missing block. The block is opened
// before anything is written, so a failed opening leaves the stream alone.
bool TKeysDB::DecryptBlock1(const TKeyRecord& record, Stream& stream) {
  try {
    PlainBytes plain{OpenBlock(record.Block1, record.Block1Len)};
    stream.WriteBuffer(plain.bytes);
    // Rewound so that the caller can read the plain bytes straight away.
    stream.SetPosition(0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TKeysDB::DecryptBlock2(const TKeyRecord& record, Stream& stream) {
  try {
    PlainBytes plain{OpenBlock(record.Block2, record.Block2Len)};
    stream.WriteBuffer(plain.bytes);
    stream.SetPosition(0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TKeysDB::DecryptBlock1Letters(const TKeyRecord& record, std::string& low, std::string& high) {
  try {
    PlainBytes plain{OpenBlock(record.Block1, record.Block1Len)};
    BytesToLetterPairs(plain.bytes, low, high);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Unlike the stream and letter forms this one lets exceptions through, since an empty text could
// also be the content of a block.
std::string TKeysDB::DecryptBlock1Text(const TKeyRecord& record) {
  PlainBytes plain{OpenBlock(record.Block1, record.Block1Len)};
  return TextUpToZero(plain.bytes);
}

std::string TKeysDB::DecryptBlock2Text(const TKeyRecord& record) {
  PlainBytes plain{OpenBlock(record.Block2, record.Block2Len)};
  return TextUpToZero(plain.bytes);
}

std::vector<std::uint8_t> TKeysDB::EncryptToBuffer(Stream& stream, std::string_view pass_phrase) {
  PlainBytes plain;
  plain.bytes.resize(static_cast<std::size_t>(stream.Size()));
  // The whole stream is sealed, wherever its position was on entry.
  stream.SetPosition(0);
  stream.ReadBuffer(plain.bytes);
  return Seal(plain.bytes, pass_phrase);
}

// Writes at the current position and does not rewind, unlike DecryptBlock1, so the caller has to
// reposition before reading.
void TKeysDB::DecryptToStream(Stream& stream, std::span<const std::uint8_t> data,
                              std::string_view pass_phrase) {
  PlainBytes plain{Unseal(data, pass_phrase)};
  stream.WriteBuffer(plain.bytes);
}

void TKeysDB::DecryptToLetters(std::string& low, std::string& high, std::string_view pass_phrase,
                               std::span<const std::uint8_t> data) {
  PlainBytes plain{Unseal(data, pass_phrase)};
  BytesToLetterPairs(plain.bytes, low, high);
}

std::string TKeysDB::DecryptToText(std::span<const std::uint8_t> data, std::string_view pass_phrase) {
  PlainBytes plain{Unseal(data, pass_phrase)};
  return TextUpToZero(plain.bytes);
}

// Copies keys from one file to another, changing the pass phrase of their blocks on the way. Both
// pass phrases are arguments and the stored one is not used, but the database must be open because
// Seal needs its random source. An exception ends the loop, and nothing here takes back the keys
// written before it.
int TKeysDB::ReencryptKeys(const std::string& source_file, std::string_view source_pass,
                           const std::string& target_file, std::string_view target_pass) {
  RequireOpen();
  // With the tables in place, a source that did not exist counts as empty and a new target can be
  // written to.
  CreateKeyTables(source_file);
  CreateKeyTables(target_file);
  int copied = 0;
  // Key IDs straight from the table: a display name cannot give back an ID whose owner holds a "/".
  for (const std::string& key_id : ListKeyIdsByType(31, source_file)) {
    TKeyRecord source, target;
    InitKeyRecord(source);
    if (!ReadKeyRecord(source_file, key_id, source)) continue;
    // Only a newer source replaces a key in the target: stamps of 10 and 10 keep the target's
    // copy, 11 against 10 overwrites it.
    if (ReadKeyRecord(target_file, key_id, target) && source.UpdateStamp <= target.UpdateStamp) continue;
    for (auto [block, length] :
         {std::pair{&source.Block1, &source.Block1Len}, std::pair{&source.Block2, &source.Block2Len}}) {
      // A block that is not there is not sealed, so its length stays as it was.
      if (*length <= 0) continue;
      PlainBytes plain{Unseal(std::span(block->data(), static_cast<std::size_t>(*length)), source_pass)};
      const std::vector<std::uint8_t> sealed = Seal(plain.bytes, target_pass);
      // Resealed in place, so the other fields of the source record go to the target as they were
      // read.
      EnsureKeyBuffer(*block, sealed.size());
      std::copy(sealed.begin(), sealed.end(), block->begin());
      *length = static_cast<std::int32_t>(sealed.size());
    }
    // Counts successful writes only; skipped keys and failed writes are left out of the result.
    if (WriteKeyRecord(target_file, source, false)) ++copied;
  }
  return copied;
}

// Runs from Open for a file that did not exist before. A record that cannot be read or parsed is
// skipped and the others are still taken over.
void TKeysDB::MigrateOldKeyFile(const std::string& old_file, const std::string& key_file) {
  for (const std::string& record_key : old_files_->ListOldKeyFile(old_file)) {
    std::vector<std::uint8_t> buffer;
    if (!old_files_->ReadOldKeyFileRecord(old_file, buffer, record_key)) continue;
    const std::optional<TOldKeyRecord> old = ParseOldKeyRecord(buffer);
    // Wiped before the parse result is tested, so that a rejected record's bytes are cleared too.
    WipeBytes(buffer);
    if (!old) continue;

    TKeyRecord record;
    InitKeyRecord(record);
    record.OwnerName = old->OwnerName;
    record.KeyClass = old->KeyClass;
    record.DisplayName = old->DisplayName;
    record.GroupName = "Version 3.0";
    if (old->IsDSA()) {
      record.KeyType = "DSA";
      // A DSA key arrives as plain text, so it is sealed here with the pass phrase that Open has
      // just stored; block 2 stays empty.
      EncryptBlocks(record, {}, AsBytes(old->DSAKeyText));
    } else {
      record.KeyType = "QOR";
      record.Addresses = old->Addresses;
      // The QOR blocks are copied byte for byte without passing through Seal, so they keep the
      // form they had in the old file.
      for (auto [from, block, length] : {std::tuple{&old->Block1, &record.Block1, &record.Block1Len},
                                         std::tuple{&old->Block2, &record.Block2, &record.Block2Len}}) {
        EnsureKeyBuffer(*block, from->size());
        std::copy(from->begin(), from->end(), block->begin());
        *length = static_cast<std::int32_t>(from->size());
      }
    }
    record.KeyId = old->KeyId;
    record.Version = old->Version;
    record.Encrypt = old->Encrypt;
    record.Deliver = old->Deliver;
    record.Verified = old->Verified;
    record.SignatureId = old->SignatureId;
    record.SignatureType = old->SignatureType;
    record.SigningName = old->SigningName;
    record.Signature = old->Signature;
    record.Source = old->Source;
    record.Expires = ParseDateDMY("01/01/2099");
    record.Policy = "Default";
    // The time of the takeover is the stamp that ReencryptKeys later compares with the one in its
    // target.
    record.UpdateStamp = Now();
    // The target is the file passed in, whatever Source the old record carried.
    WriteKeyRecord(key_file, record, true);
  }
}

}  // namespace tesser
