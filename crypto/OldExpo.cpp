#include "crypto/OldExpo.h"

#include <filesystem>
#include <vector>

#include "crypto/DataBits.h"
#include "crypto/GFPoly.h"
#include "crypto/Key.h"
#include "crypto/OldPoly.h"
#include "crypto/OldTableFile.h"

namespace tesser::oldgen {

// ---- TExponentiator

void TExponentiator::SetExponent(const tesser::TBitArray& exponent) {
  exponent_.emplace(exponent.BitCount());
  exponent_->Assign(exponent);
}

void TExponentiator::AutoSave() {
  if (TableSave && TableComputed()) SaveTable();
}

// ---- TGF2NExponentiator

void TGF2NExponentiator::ComputeTable() {
  if (!table_) throw EExponentiatorNoTableAssigned("No power table to compute");
  table_->Compute();
  ++tables_built_;
  if (table_->BuiltSquareTable()) ++tables_built_;
  AutoSave();
}

void TGF2NExponentiator::LoadTable() {
  if (TableFileName.empty())
    throw EExponentiatorErrorLoadingTable("No exponentiation table file name specified");
  if (!table_ || !base_) throw EExponentiatorNoTableAssigned("No power table to load");
  // Read into a table of its own: one that does not match leaves the base's table as it was.
  auto read = std::make_unique<TGF2NPowerTable>(*base_);
  read->TableDirectory = table_->TableDirectory;
  read->TableLoad = table_->TableLoad;
  read->TableSave = table_->TableSave;
  read->SetName(table_->Name());
  ReadTableFile(TableFileName, *read);
  // Key IDs are CRC-32 values: another key's table under the same name must not pass for this one.
  if (!read->Matches(base_->State()))
    throw EExponentiatorErrorLoadingTable("Power table of another base or damaged: " + TableFileName);
  table_ = std::move(read);
}

void TGF2NExponentiator::SaveTable() {
  if (!table_) throw EExponentiatorErrorSavingTable("No exponentiation table to save");
  WriteTableFile(TableFileName, *table_);
}

void TGF2NExponentiator::SetBaseFrom(const tesser::TBitArray& element) {
  for (int m = 0; m < GeneratorSizeCount; ++m) {
    const TTrinomial size = Trinomial(static_cast<TGeneratorSize>(m));
    if (size.N != element.BitCount()) continue;
    TShiftReg reg(size.N, size.K);
    reg.LoadState(element);
    SetBase(&reg);
    return;
  }
  throw EExponentiator("No register size of length " + std::to_string(element.BitCount()));
}

void TGF2NExponentiator::SetBase(const TShiftReg* reg) {
  table_.reset();
  base_.reset();
  if (!reg) return;
  base_ = std::make_unique<TShiftReg>(*reg);
  table_ = std::make_unique<TGF2NPowerTable>(*reg);
  table_->TableDirectory = TableDirectory;
  table_->TableLoad = TableLoad;
  table_->TableSave = TableSave;
  table_->SetName(std::filesystem::path(TableFileName).stem().string());
  if (TableLoad) {
    try {
      LoadTable();
      return;
    } catch (const Exception&) {
      // Missing, short, foreign or damaged: built (and rewritten when TableSave is set) below.
    }
  }
  ComputeTable();
}

void TGF2NExponentiator::Exponentiate() {
  if (!base_) throw EExponentiatorNoPolynomial("Nothing to exponentiate");
  if (!exponent_) throw EExponentiatorNoExponent("Exponent not assigned");
  if (base_->Length() != exponent_->BitCount())
    throw EExponentiatorLengthMismatch("Polynomial and Exponent have different lengths");
  if (!table_ || !table_->Ready())
    throw EExponentiatorNoTableAssigned("Can't exponentiate without a power table");
  Compute();
}

void TGF2NExponentiator::Compute() {
  const int n = table_->FieldSize();
  const int k = table_->MidTap();
  const int w = table_->Window();
  // Digit i from exponent bits w i .. w i + w - 1; exponent bit j is state bit (j + k) mod n.
  std::vector<std::vector<int>> by_digit(static_cast<std::size_t>(1) << w);
  const std::uint32_t* e = exponent_->Words().data();
  for (int i = 0; i * w < n; ++i) {
    unsigned digit = 0;
    for (int b = 0; b < w && i * w + b < n; ++b)
      if (WordBit(e, (i * w + b + k) % n)) digit |= 1u << b;
    if (digit != 0) by_digit[digit].push_back(i);
  }

  const TGFPolyField field(n, k);
  // C and A start as 1; a product with 1 is skipped.
  TGFPolyField::Poly c, a;
  for (std::size_t d = by_digit.size() - 1; d >= 1; --d) {
    for (int i : by_digit[d]) {
      const TGFPolyField::Poly entry = PolyOfElement(n, k, table_->Entry(w * i).Words().data());
      if (c.empty())
        c = entry;
      else
        field.Multiply(c, c, entry);
    }
    if (c.empty()) continue;
    if (a.empty())
      a = c;
    else
      field.Multiply(a, a, c);
  }
  if (a.empty()) a = field.PowerOfX(0);

  result_ = std::make_unique<TBitArray>(n);
  field.ToElement(a, result_->Words().data());
}

}  // namespace tesser::oldgen
