/*
 * Keeps a power table as one flat vector of words, builds its file name and moves it to and from a
 * stream. The vector being empty is the sign that no storage exists: Entry and SaveToStream refuse
 * then, and Allocate acts only then. Loading supplies its own storage, so it needs no earlier
 * Allocate.
 */
#include "crypto/AbsPT.h"

#include "crypto/QORHeadr.h"

namespace tesser {

std::string TPowerTableFile::FileName() {
  // Must run before FileNameParts, which may depend on what it settles.
  Prepare();
  std::string prefix, suffix;
  FileNameParts(prefix, suffix);
  return prefix + Name() + suffix;
}

std::span<std::uint32_t> TAbstractPowerTable::Entry(int i) {
  if (table_.empty() || i < 0 || i >= EntryCount())
    throw EPowerTable("Power table entry invalid: " + std::to_string(i));
  return {RawEntry(i), static_cast<std::size_t>(EntryWords())};
}

std::span<const std::uint32_t> TAbstractPowerTable::Entry(int i) const {
  return const_cast<TAbstractPowerTable*>(this)->Entry(i);
}

void TAbstractPowerTable::Allocate() {
  // The cast widens the product before it is formed, so a large table is not computed in int.
  if (table_.empty()) table_.assign(static_cast<std::size_t>(EntryCount()) * EntryWords(), 0u);
}

void TAbstractPowerTable::ReleaseTable() {
  table_.clear();
  // clear alone would keep the capacity, so the memory would stay held.
  table_.shrink_to_fit();
  computed_ = false;
  loaded_ = false;
}

void TAbstractPowerTable::LoadFromStream(Stream& stream) {
  try {
    TQORPowerTableHeader header;
    header.LoadFromStream(stream);
    if (header.TableSize != TableSize()) throw EPowerTable("Power table size differs");
    // Read aside first: a short read must not leave a half-loaded table that claims to be computed.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(TableSize()));
    stream.ReadBuffer(bytes.data(), bytes.size());
    std::vector<std::uint32_t> words(bytes.size() / 4);
    // Assembling by shifts makes the result independent of the host's byte order: bytes 78 56 34
    // 12 give 0x12345678.
    for (std::size_t w = 0; w < words.size(); ++w)
      words[w] = std::uint32_t{bytes[4 * w]} | std::uint32_t{bytes[4 * w + 1]} << 8 |
                 std::uint32_t{bytes[4 * w + 2]} << 16 | std::uint32_t{bytes[4 * w + 3]} << 24;
    table_ = std::move(words);
  } catch (const Exception&) {
    throw EPowerTableStreamLoadFailure("Error loading power table from stream.");
  }
  // Reached only once the new words are in place, so a failed load leaves both flags unchanged.
  computed_ = true;
  loaded_ = true;
}

void TAbstractPowerTable::SaveToStream(Stream& stream) const {
  try {
    if (table_.empty()) throw EPowerTable("Power table not computed");
    TQORPowerTableHeader header;
    header.TableSize = static_cast<std::int32_t>(TableSize());
    header.SaveToStream(stream);
    std::vector<std::uint8_t> bytes(table_.size() * 4);
    for (std::size_t w = 0; w < table_.size(); ++w)
      for (int b = 0; b < 4; ++b)
        bytes[4 * w + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(table_[w] >> (8 * b));
    stream.WriteBuffer(bytes.data(), bytes.size());
  } catch (const Exception&) {
    throw EPowerTableStreamSaveFailure("Error saving power table.");
  }
}

}  // namespace tesser
