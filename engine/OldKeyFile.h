#pragma once
// Key files of the previous program version, read once to migrate their keys. Each record is a block
// of at least 2790 bytes found by a text key; the indexed file around the records belongs to a pack
// whose layout is not ours, so the reading sits behind OldKeyFileReader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tesser {

struct TOldKeyRecord {
  static constexpr std::size_t Size = 2790;

  std::string OwnerName;  // 64 kept
  std::uint8_t KeyClass = 0;
  std::string DisplayName;           // 80 kept; "DSA-" in it marks a DSA key
  std::vector<std::uint8_t> Block1;  // sealed, taken over unchanged; empty = none
  std::vector<std::uint8_t> Block2;
  std::string DSAKeyText;  // plain key text of a DSA key
  std::string KeyId;       // 20 kept
  std::string Version;     // 40 kept
  std::string Addresses;   // comma-separated, at most 400
  bool Encrypt = false;
  bool Deliver = false;
  bool Verified = false;
  std::string SigningName;    // 100 kept
  std::string SignatureType;  // 40 kept
  std::string Signature;      // 200 kept
  std::string SignatureId;    // 40 kept
  std::uint8_t Source = 0;    // 0 personal, 1 shared (any nonzero byte)

  bool IsDSA() const { return DisplayName.find("DSA-") != std::string::npos; }
};

// Parses one record. Every field is clamped to its kept width, to the room before the next field and
// to the record; a record shorter than 2790 bytes gives nothing.
std::optional<TOldKeyRecord> ParseOldKeyRecord(std::span<const std::uint8_t> bytes);

// The previous-version file of a key file: its name up to and including the first "." followed by
// "db", in the same folder ("MYKEYS.DAT" -> "MYKEYS.db"); a name without "." gets ".db".
std::string OldKeyFileName(const std::string& key_file);

class OldKeyFileReader {
 public:
  virtual ~OldKeyFileReader() = default;
  // The record keys of the file; none when it does not exist.
  virtual std::vector<std::string> ListOldKeyFile(const std::string& old_file) = 0;
  // False when the file or the record is missing.
  virtual bool ReadOldKeyFileRecord(const std::string& old_file, std::vector<std::uint8_t>& buffer,
                                    const std::string& record_key) = 0;
};

// The reader in use: previous-version files were never made on this platform, so it finds no records.
std::shared_ptr<OldKeyFileReader> DefaultOldKeyFileReader();

}  // namespace tesser
