#pragma once
// A table of field elements for the exponentiation: entry count x entry words 32-bit words, entry i at
// word i x entry words. Storage is zero-filled when it is allocated.
//
// Stream form: a power-table header whose size field is the table size in bytes, then the entries in
// order, each as entry-words little-endian 32-bit words.
//
// Every power table names the file it may be kept in: Prepare settles what the name depends on, then
// FileName is the prefix of FileNameParts, Name and its suffix.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "crypto/CryptoErrors.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EPowerTableStreamLoadFailure, EPowerTable);
TM_DECLARE_EXCEPTION(EPowerTableStreamSaveFailure, EPowerTable);

class TPowerTableFile {
 public:
  virtual ~TPowerTableFile() = default;

  virtual std::string Name() const = 0;
  // The text before and after Name in the file name (a folder, an extension); either may be empty.
  virtual void FileNameParts(std::string& prefix, std::string& suffix) const = 0;
  // Settles the name's parts before they are read; raises nothing.
  virtual void Prepare() = 0;
  // Prepare, then prefix + Name + suffix.
  std::string FileName();
};

class TAbstractPowerTable : public TPowerTableFile {
 public:
  TAbstractPowerTable(int n, int k) : n_(n), k_(k) {}

  int FieldSize() const { return n_; }
  int MidTap() const { return k_; }
  bool Computed() const { return computed_; }
  bool Loaded() const { return loaded_; }

  virtual void Compute() = 0;
  virtual int EntryCount() const = 0;
  int EntryWords() const { return (n_ - 1) / 32 + 1; }
  // Bytes: entry count x entry words x 4.
  std::int64_t TableSize() const { return std::int64_t{EntryCount()} * EntryWords() * 4; }

  // Entry i of the allocated table; EPowerTable outside it.
  std::span<std::uint32_t> Entry(int i);
  std::span<const std::uint32_t> Entry(int i) const;

  // The stored size must equal TableSize. Any failure raises EPowerTableStreamLoadFailure and leaves
  // the table as it was.
  void LoadFromStream(Stream& stream);
  // EPowerTableStreamSaveFailure on any failure, a table without storage included.
  void SaveToStream(Stream& stream) const;
  // Frees the storage; the table is then neither computed nor loaded.
  void ReleaseTable();

 protected:
  // Zero-filled storage for every entry, when there is none.
  void Allocate();
  const std::uint32_t* RawEntry(int i) const {
    return table_.data() + static_cast<std::size_t>(i) * EntryWords();
  }
  std::uint32_t* RawEntry(int i) { return table_.data() + static_cast<std::size_t>(i) * EntryWords(); }

  int n_;
  int k_;
  bool computed_ = false;
  bool loaded_ = false;
  std::vector<std::uint32_t> table_;
};

}  // namespace tesser
