#pragma once
// Stream headers: a 24-byte prefix naming the format family and the kind of object, then a
// kind-specific extension (power table, key, ciphertext). Integers are little-endian.
#include <array>
#include <cstdint>
#include <string>

#include "crypto/CryptoErrors.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EQORHeaderBadPrefix, EQORHeader);
TM_DECLARE_EXCEPTION(EQORHeaderStreamLoadFailure, EQORHeader);
TM_DECLARE_EXCEPTION(EQORHeaderStreamSaveFailure, EQORHeader);
TM_DECLARE_EXCEPTION(EQORHeaderWrongCode, EQORHeader);

enum class THeaderKind : std::uint8_t { Prefix = 0, PowerTable = 1, Key = 2, Ciphertext = 3 };

// The 24 prefix bytes as one record.
struct TQORPrefix {
  std::uint32_t Length = 24;  // prefix plus extension
  std::uint32_t Version = 3;
  std::uint32_t One = 1;
  std::uint8_t Kind = 0;
  std::uint8_t IdentifierLength = 8;
  std::array<char, 8> Identifier{'Q', 'O', 'R', '_', '_', '_', '_', '_'};
  std::uint16_t Zero = 0;
};

class TQORHeader {
 public:
  static constexpr std::size_t PrefixSize = 24;

  TQORHeader() = default;
  virtual ~TQORHeader() = default;

  TQORPrefix Prefix;

  virtual const char* ClassName() const { return "TQORHeader"; }
  // The identifier as stored: a short string whose length is clamped to the 8 identifier bytes.
  std::string StoredIdentifier() const;

  // Reads the 24 prefix bytes; EQORHeaderBadPrefix "Error loading header prefix: " + class name.
  virtual void ReadPrefix(Stream& stream);
  virtual void LoadFromStream(Stream& stream);
  virtual void SaveToStream(Stream& stream) const;

 protected:
  TQORHeader(std::uint32_t length, THeaderKind kind);
  // Prefix plus the kind check, the extension and the skip of a longer (or shorter) stored header.
  void LoadWithExtension(Stream& stream, THeaderKind kind, std::uint8_t* extension, std::size_t size,
                         const char* wrong_kind);
  void SaveWithExtension(Stream& stream, const std::uint8_t* extension, std::size_t size) const;

 private:
  void LoadPrefixChecked(Stream& stream);
};

class TQORPowerTableHeader : public TQORHeader {
 public:
  static constexpr std::uint32_t OwnLength = 28;
  TQORPowerTableHeader() : TQORHeader(OwnLength, THeaderKind::PowerTable) {}

  std::int32_t TableSize = 0;  // size of the table data in bytes

  const char* ClassName() const override { return "TQORPowerTableHeader"; }
  void LoadFromStream(Stream& stream) override;
  void SaveToStream(Stream& stream) const override;
};

class TKeyHeader : public TQORHeader {
 public:
  static constexpr std::uint32_t OwnLength = 40;
  TKeyHeader() : TQORHeader(OwnLength, THeaderKind::Key) {}

  std::int32_t SubkeyCount = 0;
  std::uint8_t GeneratorSizes = 0;  // bit i for member i of the generator-size set
  std::int32_t BlockSize = 0;
  std::uint8_t Granularity = 0;  // 0 bit, 1 byte

  const char* ClassName() const override { return "TKeyHeader"; }
  void LoadFromStream(Stream& stream) override;
  void SaveToStream(Stream& stream) const override;
};

class TCiphertextHeader : public TQORHeader {
 public:
  static constexpr std::uint32_t OwnLength = 52;
  static constexpr std::size_t KeyIdLength = 8;
  TCiphertextHeader() : TQORHeader(OwnLength, THeaderKind::Ciphertext) {}

  // The recipient key's ID (eight lower-case hex digits) or empty; longer values are cut to 8.
  std::string KeyID;

  const char* ClassName() const override { return "TCiphertextHeader"; }
  void LoadFromStream(Stream& stream) override;
  void SaveToStream(Stream& stream) const override;
};

}  // namespace tesser
