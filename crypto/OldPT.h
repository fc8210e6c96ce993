#pragma once
// Power tables of the older cryptosystem generation, which keeps them as files in a table folder so
// that repeated powers of one base need no table work.
//
// File form of a table: a power-table header whose size field holds the entry count, then the stored
// entries in order, each in the bit-array stream form of n bits.
//
// TGF2NPowerTable holds B^(2^(w i)) of its base B in entries 0, w, 2w, ... below n (w = 6 when
// n >= 608, else 5) and is kept as "<name>.PTL". It builds them with a TXNTable of step s = 2^w, entry j
// of which holds the element of state bit j raised to the power s, so that raising any element to s is
// one pass of XORs; that table is kept as "<n>x<k>x<s>.QOR". Field elements and bit numbering are the
// registers' (crypto/GFMult.h).
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/AbsPT.h"
#include "crypto/CryptoErrors.h"
#include "crypto/OldBitArray.h"
#include "crypto/ShiftReg.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EPowerTableNoCreate, EPowerTable);

}  // namespace tesser

namespace tesser::oldgen {

class TPowerTable : public TPowerTableFile {
 public:
  // n entries of n bits, all zero. n < 1 raises EPowerTableNoCreate "Can't create TPowerTable of size 0".
  TPowerTable(int n, int k);

  int FieldSize() const { return n_; }
  int MidTap() const { return k_; }
  // Loaded from a stream or computed.
  bool Ready() const { return ready_; }
  // Written to a stream since it was last computed.
  bool Saved() const { return saved_; }

  virtual int EntryCount() const { return n_; }
  // Entry i, 0 <= i < n; EPowerTable outside.
  const TBitArray& Entry(int i) const;
  // Entry i := the array; another bit count raises EBitArrayInvalidOperation.
  void SetEntry(int i, const tesser::TBitArray& array);
  // The stored entries; the base table stores none and computes nothing.
  virtual void LoadEntries(Stream&) {}
  virtual void SaveEntries(Stream&) const {}
  virtual void Compute() {}

  // The header's size field must equal EntryCount, then LoadEntries. Any failure (a short stream, a
  // stored bit count other than n included) raises EPowerTableStreamLoadFailure "Error loading power
  // table from stream." and leaves the entries and flags as they were.
  void LoadFromStream(Stream& stream);
  // Header and SaveEntries; EPowerTableStreamSaveFailure "Error saving power table." on any failure.
  void SaveToStream(Stream& stream);

  std::string Name() const override { return {}; }
  void FileNameParts(std::string& prefix, std::string& suffix) const override;
  void Prepare() override {}

 protected:
  // Entries first, first + step, ... below n: read whole before any is stored, or written in order.
  void ReadEntries(Stream& stream, int first, int step);
  void WriteEntries(Stream& stream, int first, int step) const;
  void MarkComputed() {
    ready_ = true;
    saved_ = false;
  }

  int n_;
  int k_;
  bool ready_ = false;
  bool saved_ = false;
  std::vector<TBitArray> entries_;
};

class TGF2NPowerTable : public TPowerTable {
 public:
  // n and k of the register; entry 0 := its state, the base.
  explicit TGF2NPowerTable(const TShiftReg& reg);

  static int WindowFor(int n) { return n >= 608 ? 6 : 5; }
  int Window() const { return w_; }
  // ceil(n / w)
  int EntryCount() const override { return (n_ + w_ - 1) / w_; }
  void LoadEntries(Stream& stream) override { ReadEntries(stream, 0, w_); }
  void SaveEntries(Stream& stream) const override { WriteEntries(stream, 0, w_); }
  // Entry b := (entry b - w)^(2^w) for b = w, 2w, ... below n, through the square-and-shift table.
  // With a TableDirectory that table is read from its file when TableLoad is set (a file that does not
  // load or check is ignored), else built and then written when TableSave is set; a file that cannot be
  // written raises the platform's file error. Without a folder it is only built.
  void Compute() override;

  // Folder of the table files; Prepare ends it with "/". Empty means none.
  std::string TableDirectory;
  // Whether Compute may read, respectively write, the square-and-shift table's file.
  bool TableLoad = false;
  bool TableSave = false;
  // Whether the last Compute built its square-and-shift table rather than reading it.
  bool BuiltSquareTable() const { return built_square_table_; }

  // The file's base name, given by the exponentiator (a key ID, "X28").
  void SetName(std::string name) { name_ = std::move(name); }
  std::string Name() const override { return name_; }
  // TableDirectory and ".PTL".
  void FileNameParts(std::string& prefix, std::string& suffix) const override;
  void Prepare() override;

  // Entry 0 equals the base in bits 0..n-1 and every stored entry is the one before it raised to 2^w:
  // a table of another base with the same name, or a damaged one, does not match.
  bool Matches(const tesser::TBitArray& base) const;

 protected:
  int w_;
  std::string name_;
  bool built_square_table_ = false;
};

class TXNTable : public TGF2NPowerTable {
 public:
  using TGF2NPowerTable::TGF2NPowerTable;

  // The step, set once: the first positive value counts; 0 until then.
  int Step() const { return step_; }
  void SetStep(int s) {
    if (step_ == 0 && s > 0) step_ = s;
  }

  int EntryCount() const override { return n_; }
  void LoadEntries(Stream& stream) override { ReadEntries(stream, 0, 1); }
  void SaveEntries(Stream& stream) const override { WriteEntries(stream, 0, 1); }
  // Step 2 when none was set; entry (k + i) mod n := x^(i s) for i = 0 .. n-1, as a register set to one
  // and stepped s times per entry leaves it (tail bits included).
  void Compute() override;

  // The destination's state := the XOR of entry j over the set state bits j of the source: the source
  // raised to the power s when s is a power of 2. A table neither loaded nor computed raises
  // EPowerTableNoCreate "Must load XNTable before using it". The two may be one register.
  void Apply(TShiftReg& destination, const TShiftReg& source) const;
  // The same on word arrays of the register size; d may be s.
  void ApplyWords(std::uint32_t* d, const std::uint32_t* s) const;

  // "607x273x32" (the step after Prepare).
  std::string Name() const override;
  // TableDirectory and ".QOR".
  void FileNameParts(std::string& prefix, std::string& suffix) const override;
  // The folder's "/" and the default step.
  void Prepare() override;

  // Entry k is 1, entry k + 1 is x^s, and the XOR of all entries is the sum of x^(i s) over i, so a
  // table of other sizes or steps, or one with a flipped bit, does not check.
  bool Valid() const;

 private:
  int step_ = 0;
};

}  // namespace tesser::oldgen
