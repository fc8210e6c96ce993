#pragma once
// Powers of the older cryptosystem generation: a base's table of B^(2^(w i)) (crypto/OldPT.h), kept in
// a file when the flags allow, and the digit-bucket method over it. Results agree with TExpo in bits
// 0..n-1; their tail bits are zero.
#include <memory>
#include <optional>
#include <string>

#include "crypto/CryptoErrors.h"
#include "crypto/OldBitArray.h"
#include "crypto/OldPT.h"
#include "crypto/ShiftReg.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EExponentiatorNoExponent, EExponentiator);
TM_DECLARE_EXCEPTION(EExponentiatorNoPolynomial, EExponentiator);
TM_DECLARE_EXCEPTION(EExponentiatorErrorLoadingTable, EExponentiator);
TM_DECLARE_EXCEPTION(EExponentiatorErrorSavingTable, EExponentiator);
TM_DECLARE_EXCEPTION(EExponentiatorNoTableAssigned, EExponentiator);
TM_DECLARE_EXCEPTION(EExponentiatorLengthMismatch, EExponentiator);

}  // namespace tesser

namespace tesser::oldgen {

class TExponentiator {
 public:
  virtual ~TExponentiator() = default;

  // Folder of the square-and-shift table file; empty means none.
  std::string TableDirectory;
  // The base's table file (folder, name and ".PTL"); empty means none.
  std::string TableFileName;
  // Whether the base's table and the square-and-shift table may be read, respectively written.
  bool TableLoad = false;
  bool TableSave = false;

  // The exponent: a copy of an n-bit array, its bits rotated as the elements' (crypto/chunk.h).
  void SetExponent(const tesser::TBitArray& exponent);
  void ClearExponent() { exponent_.reset(); }
  // The last power; empty before the first.
  const TBitArray* Result() const { return result_.get(); }

  // SaveTable when TableSave is set and the table was computed.
  virtual void AutoSave();
  // The table's Compute, then AutoSave. No table: EExponentiatorNoTableAssigned "No power table to
  // compute".
  virtual void ComputeTable() = 0;
  // Reads the table from TableFileName. No name: EExponentiatorErrorLoadingTable "No exponentiation table
  // file name specified"; a file that does not load raises its error; one that loads but holds another
  // base, or is damaged, raises EExponentiatorErrorLoadingTable and leaves the table as it was.
  virtual void LoadTable() = 0;
  // Writes the table to TableFileName, replacing the file whole. No table: EExponentiatorErrorSavingTable
  // "No exponentiation table to save"; otherwise the file errors of crypto/OldTableFile.h.
  virtual void SaveTable() = 0;
  // The base from an element of a generator size's length n; EExponentiator for any other length.
  virtual void SetBaseFrom(const tesser::TBitArray& element) = 0;
  // Result := base^exponent, after the checks of the derived class.
  virtual void Exponentiate() = 0;

 protected:
  virtual bool TableComputed() const = 0;

  std::unique_ptr<TBitArray> result_;
  std::optional<TBitArray> exponent_;
};

class TGF2NExponentiator : public TExponentiator {
 public:
  void ComputeTable() override;
  void LoadTable() override;
  void SaveTable() override;
  void SetBaseFrom(const tesser::TBitArray& element) override;
  // Checks in order: no base, EExponentiatorNoPolynomial "Nothing to exponentiate"; no exponent,
  // EExponentiatorNoExponent "Exponent not assigned"; base and exponent of other lengths,
  // EExponentiatorLengthMismatch "Polynomial and Exponent have different lengths"; no table or one
  // neither loaded nor computed, EExponentiatorNoTableAssigned "Can't exponentiate without a power
  // table". Then Compute.
  void Exponentiate() override;
  // The digit-bucket method: digit i holds exponent bits w i .. w i + w - 1; for d from 2^w - 1 down to
  // 1, C is multiplied by entry w i of every digit i equal to d, then A by C; A starts as 1 and is the
  // power (1 for a zero exponent).
  void Compute();

  // The base register, or none.
  const TShiftReg* GetBase() const { return base_.get(); }
  // Drops the old table and base. With a register: keeps a copy of it as the base and makes its table
  // (named after TableFileName, its square-and-shift table in TableDirectory): with TableLoad, LoadTable,
  // else or when that fails, ComputeTable. When ComputeTable fails, the base stays without a table.
  void SetBase(const TShiftReg* reg);

  const TGF2NPowerTable* Table() const { return table_.get(); }
  // Tables built rather than read since the exponentiator was made: base tables and square-and-shift
  // tables.
  int TablesBuilt() const { return tables_built_; }

 protected:
  bool TableComputed() const override { return table_ && table_->Ready(); }

 private:
  std::unique_ptr<TShiftReg> base_;
  std::unique_ptr<TGF2NPowerTable> table_;
  int tables_built_ = 0;
};

}  // namespace tesser::oldgen
