/*
 * Converts header objects to and from their byte form on a stream. The derived headers pack or
 * unpack just their own extension array and leave the prefix to two shared routines,
 * LoadWithExtension and SaveWithExtension. Loading reads the prefix, checks the identifier, then
 * the kind, then fetches the extension. Extension fields change only once all of that has
 * succeeded, but Prefix may already hold the new values when a later step throws.
 */
#include "crypto/QORHeadr.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tesser {
namespace {

// Byte k takes bits 8k to 8k + 7, whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Bytes are widened before the shift; as a plain int, a top byte of 0x80 or more would be shifted
// into the sign bit.
std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void EncodePrefix(const TQORPrefix& prefix, std::uint8_t* out) {
  PutU32(out, prefix.Length);
  PutU32(out + 4, prefix.Version);
  PutU32(out + 8, prefix.One);
  out[12] = prefix.Kind;
  out[13] = prefix.IdentifierLength;
  std::memcpy(out + 14, prefix.Identifier.data(), 8);
  out[22] = static_cast<std::uint8_t>(prefix.Zero);
  out[23] = static_cast<std::uint8_t>(prefix.Zero >> 8);
}

TQORPrefix DecodePrefix(const std::uint8_t* in) {
  TQORPrefix prefix;
  prefix.Length = GetU32(in);
  prefix.Version = GetU32(in + 4);
  prefix.One = GetU32(in + 8);
  prefix.Kind = in[12];
  prefix.IdentifierLength = in[13];
  std::memcpy(prefix.Identifier.data(), in + 14, 8);
  prefix.Zero = static_cast<std::uint16_t>(in[22] | in[23] << 8);
  return prefix;
}

}  // namespace

TQORHeader::TQORHeader(std::uint32_t length, THeaderKind kind) {
  Prefix.Length = length;
  Prefix.Kind = static_cast<std::uint8_t>(kind);
}

std::string TQORHeader::StoredIdentifier() const {
  // The length byte may come from a stream: a stored 200 is cut to 8, so the copy stays inside the
  // array.
  const std::size_t length = std::min<std::size_t>(Prefix.IdentifierLength, Prefix.Identifier.size());
  return std::string(Prefix.Identifier.data(), length);
}

void TQORHeader::ReadPrefix(Stream& stream) {
  std::uint8_t bytes[PrefixSize];
  try {
    stream.ReadBuffer(bytes, PrefixSize);
  } catch (const EStreamError&) {
    throw EQORHeaderBadPrefix(std::string("Error loading header prefix: ") + ClassName());
  }
  // Assigned after the read, so a read that throws leaves the old Prefix in place.
  Prefix = DecodePrefix(bytes);
}

void TQORHeader::LoadPrefixChecked(Stream& stream) {
  try {
    ReadPrefix(stream);
  } catch (const EQORHeaderBadPrefix&) {
    // A failed read changes type here, while a wrong identifier below stays EQORHeaderBadPrefix,
    // so callers can tell the two apart.
    throw EQORHeaderStreamLoadFailure(std::string("Error loading header: ") + ClassName());
  }
  const std::string id = StoredIdentifier();
  if (id.size() < 3 || id.compare(0, 3, "QOR") != 0)
    throw EQORHeaderBadPrefix("Invalid header prefix ID: " + id);
}

// Accepts any kind and stops right after the prefix, with the extension still unread.
void TQORHeader::LoadFromStream(Stream& stream) { LoadPrefixChecked(stream); }

void TQORHeader::SaveToStream(Stream& stream) const { SaveWithExtension(stream, nullptr, 0); }

void TQORHeader::LoadWithExtension(Stream& stream, THeaderKind kind, std::uint8_t* extension, std::size_t size,
                                   const char* wrong_kind) {
  LoadPrefixChecked(stream);
  if (Prefix.Kind != static_cast<std::uint8_t>(kind)) throw EQORHeaderWrongCode(wrong_kind);
  stream.ReadBuffer(extension, size);
  // Signed 64-bit, so the difference can go below zero: for a key, a stored Length of 60 gives 60
  // - 40 = 20 bytes to pass over, and 36 gives -4, a move back.
  const std::int64_t skip =
      static_cast<std::int64_t>(Prefix.Length) - static_cast<std::int64_t>(PrefixSize + size);
  if (skip != 0) stream.MoveBy(skip);
}

// Prefix.Length is written as held, not derived from size, so a subclass's OwnLength must stay 24
// plus its extension size.
void TQORHeader::SaveWithExtension(Stream& stream, const std::uint8_t* extension, std::size_t size) const {
  std::vector<std::uint8_t> bytes(PrefixSize + size);
  EncodePrefix(Prefix, bytes.data());
  // The plain header passes a null extension with size 0, and memcpy must not be given a null
  // pointer even for no bytes.
  if (size) std::memcpy(bytes.data() + PrefixSize, extension, size);
  try {
    stream.WriteBuffer(bytes.data(), bytes.size());
  } catch (const EStreamError&) {
    throw EQORHeaderStreamSaveFailure(std::string("Error saving header: ") + ClassName());
  }
}

// ---- power table

void TQORPowerTableHeader::LoadFromStream(Stream& stream) {
  std::uint8_t ext[4];
  LoadWithExtension(stream, THeaderKind::PowerTable, ext, sizeof ext, "Not a power table");
  TableSize = static_cast<std::int32_t>(GetU32(ext));
}

void TQORPowerTableHeader::SaveToStream(Stream& stream) const {
  std::uint8_t ext[4];
  PutU32(ext, static_cast<std::uint32_t>(TableSize));
  SaveWithExtension(stream, ext, sizeof ext);
}

// ---- key

void TKeyHeader::LoadFromStream(Stream& stream) {
  std::uint8_t ext[16];
  LoadWithExtension(stream, THeaderKind::Key, ext, sizeof ext, "Not a key");
  SubkeyCount = static_cast<std::int32_t>(GetU32(ext));
  GeneratorSizes = ext[4];
  BlockSize = static_cast<std::int32_t>(GetU32(ext + 8));
  Granularity = ext[12];
}

void TKeyHeader::SaveToStream(Stream& stream) const {
  // Bytes 5 to 7 and 13 to 15 carry no field; zeroing the array keeps stray stack contents out of
  // the stream.
  std::uint8_t ext[16] = {};
  PutU32(ext, static_cast<std::uint32_t>(SubkeyCount));
  ext[4] = GeneratorSizes;
  PutU32(ext + 8, static_cast<std::uint32_t>(BlockSize));
  ext[12] = Granularity;
  SaveWithExtension(stream, ext, sizeof ext);
}

// ---- ciphertext

void TCiphertextHeader::LoadFromStream(Stream& stream) {
  std::uint8_t ext[28];
  LoadWithExtension(stream, THeaderKind::Ciphertext, ext, sizeof ext, "Not a ciphertext.");
  const std::size_t length = std::min<std::size_t>(ext[5], KeyIdLength);
  KeyID.assign(reinterpret_cast<const char*>(ext + 6), length);
}

void TCiphertextHeader::SaveToStream(Stream& stream) const {
  std::uint8_t ext[28] = {};
  // An empty KeyID leaves the length byte at 0, which loads back as empty.
  if (!KeyID.empty()) {
    const std::size_t length = std::min(KeyID.size(), KeyIdLength);
    ext[5] = static_cast<std::uint8_t>(length);
    std::memcpy(ext + 6, KeyID.data(), length);
  }
  SaveWithExtension(stream, ext, sizeof ext);
}

}  // namespace tesser
