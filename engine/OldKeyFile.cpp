/*
 * Decodes a fixed-layout key record from raw bytes into a TOldKeyRecord and derives the old file's
 * name from the current one. ParseOldKeyRecord checks the size once, after which the helpers read
 * at constant offsets without further checks against the record's end. Damaged lengths shorten a
 * text or drop a block instead of failing the record. The default reader yields no records.
 */
#include "engine/OldKeyFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/TextWidth.h"

namespace tesser {

namespace {

// Field offsets in a record.
constexpr std::size_t kOwnerName = 0;
// The offsets must stay in ascending order: ShortString takes the next field's offset as its
// limit, and a smaller one would make the unsigned room wrap around.
constexpr std::size_t kKeyClass = 130;
constexpr std::size_t kDisplayName = 131;
constexpr std::size_t kBlock1 = 212;
// Each block's length stands right behind its area, so SealedBlock gets the room by subtraction:
// 616 - 212 = 404.
constexpr std::size_t kBlock1Len = 616;
constexpr std::size_t kBlock2 = 620;
constexpr std::size_t kBlock2Len = 1024;
constexpr std::size_t kDSAKeyText = 1028;
constexpr std::size_t kKeyId = 1844;
constexpr std::size_t kVersion = 1874;
constexpr std::size_t kAddresses = 1915;
// The addresses end at 1915 + 400 = 2315, short of the next offset listed here, so they need a
// width of their own.
constexpr std::size_t kAddressesWidth = 400;
constexpr std::size_t kEncrypt = 2357;
constexpr std::size_t kDeliver = 2360;
constexpr std::size_t kVerified = 2362;
constexpr std::size_t kSigningName = 2404;
constexpr std::size_t kSignatureType = 2505;
constexpr std::size_t kSignature = 2627;
constexpr std::size_t kSignatureId = 2768;
constexpr std::size_t kSource = 2789;

// Sealed blocks of 150 to 512 bytes were valid; one must also fit the 404 bytes before its length.
constexpr std::int32_t kMinBlock = 150;
constexpr std::int32_t kMaxBlock = 512;

using Bytes = std::span<const std::uint8_t>;

// A length byte and its characters, kept to width and to the room before next_field.
std::string ShortString(Bytes record, std::size_t offset, std::size_t next_field, std::size_t width) {
  // One byte is taken off for the length byte. For the signature the room is 2768 - 2627 - 1 =
  // 140, which wins over its width of 200.
  const std::size_t room = next_field - offset - 1;
  const std::size_t n = std::min<std::size_t>({record[offset], width, room});
  return CutToWidth(std::string(reinterpret_cast<const char*>(record.data() + offset + 1), n), width);
}

// Characters up to the first zero, within [offset, end).
std::string ZeroTerminated(Bytes record, std::size_t offset, std::size_t end) {
  // Without a zero the text runs to end, so a full field is still read whole and no further.
  const auto* begin = record.data() + offset;
  const auto* stop = std::find(begin, record.data() + end, 0);
  return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(stop - begin));
}

// Lowest byte first, whatever the host's byte order or the alignment: 2C 01 00 00 gives 300.
// Shifting an unsigned value avoids signed overflow.
std::int32_t Int32At(Bytes record, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | record[offset + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(value);
}

std::vector<std::uint8_t> SealedBlock(Bytes record, std::size_t offset, std::size_t length_field) {
  const std::int32_t length = Int32At(record, length_field);
  const std::size_t room = length_field - offset;
  // A negative length fails the first test, before the cast could turn it into a huge size. A
  // length of 450 is in range but over the 404 bytes of room, so the block counts as absent.
  if (length < kMinBlock || length > kMaxBlock || static_cast<std::size_t>(length) > room) return {};
  return std::vector<std::uint8_t>(record.begin() + static_cast<std::ptrdiff_t>(offset),
                                   record.begin() + static_cast<std::ptrdiff_t>(offset) + length);
}

class NoOldKeyFiles : public OldKeyFileReader {
 public:
  std::vector<std::string> ListOldKeyFile(const std::string&) override { return {}; }
  bool ReadOldKeyFileRecord(const std::string&, std::vector<std::uint8_t>&, const std::string&) override {
    return false;
  }
};

}  // namespace

std::optional<TOldKeyRecord> ParseOldKeyRecord(std::span<const std::uint8_t> bytes) {
  // This guards every read below; the highest offset used is 2789, the last byte of a 2790-byte
  // record. Bytes beyond that are ignored.
  if (bytes.size() < TOldKeyRecord::Size) return std::nullopt;
  const Bytes record = bytes.first(TOldKeyRecord::Size);
  TOldKeyRecord r;
  r.OwnerName = ShortString(record, kOwnerName, kKeyClass, 64);
  r.KeyClass = record[kKeyClass];
  r.DisplayName = ShortString(record, kDisplayName, kBlock1, 80);
  r.Block1 = SealedBlock(record, kBlock1, kBlock1Len);
  r.Block2 = SealedBlock(record, kBlock2, kBlock2Len);
  r.DSAKeyText = ZeroTerminated(record, kDSAKeyText, kKeyId);
  r.KeyId = ShortString(record, kKeyId, kVersion, 20);
  r.Version = ShortString(record, kVersion, kAddresses, 40);
  r.Addresses = ZeroTerminated(record, kAddresses, kAddresses + kAddressesWidth);
  r.Encrypt = record[kEncrypt] != 0;
  r.Deliver = record[kDeliver] != 0;
  r.Verified = record[kVerified] != 0;
  r.SigningName = ShortString(record, kSigningName, kSignatureType, 100);
  r.SignatureType = ShortString(record, kSignatureType, kSignature, 40);
  r.Signature = ShortString(record, kSignature, kSignatureId, 200);
  r.SignatureId = ShortString(record, kSignatureId, kSource, 40);
  r.Source = record[kSource] != 0 ? 1 : 0;
  return r;
}

std::string OldKeyFileName(const std::string& key_file) {
  const std::filesystem::path path(key_file);
  const std::string name = path.filename().string();
  // Searches the file name alone, so dots in folder names don't count. The first dot decides:
  // "A.B.DAT" becomes "A.db".
  const std::size_t dot = name.find('.');
  const std::string old_name = dot == std::string::npos ? name + ".db" : name.substr(0, dot + 1) + "db";
  return (path.parent_path() / old_name).string();
}

std::shared_ptr<OldKeyFileReader> DefaultOldKeyFileReader() { return std::make_shared<NoOldKeyFiles>(); }

}  // namespace tesser
