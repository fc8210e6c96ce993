/*
 * Builds, stores and checks tables of repeated field powers, so that an exponentiation can
 * multiply ready entries. The base class handles the stream frame, a header with the entry count,
 * while virtual methods choose which slots are stored. A power table fills every w-th slot from
 * the one before it through a short-lived square-and-shift table, read from its file or computed.
 * Each of the two kinds can check its contents against the field arithmetic, since a count and bit
 * lengths don't show which powers a file holds.
 */
#include "crypto/OldPT.h"

#include <algorithm>

#include "crypto/DataBits.h"
#include "crypto/GFPoly.h"
#include "crypto/OldPoly.h"
#include "crypto/OldTableFile.h"
#include "crypto/QORHeadr.h"

namespace tesser::oldgen {
namespace {

// Runs while n_ is initialised, before the constructor's reserve could turn a negative n into a
// huge size.
int CheckedSize(int n) {
  if (n < 1) throw EPowerTableNoCreate("Can't create TPowerTable of size 0");
  return n;
}

void EndWithSlash(std::string& folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
}

}  // namespace

// ---- TPowerTable

TPowerTable::TPowerTable(int n, int k) : n_(CheckedSize(n)), k_(k) {
  entries_.reserve(static_cast<std::size_t>(n_));
  for (int i = 0; i < n_; ++i) entries_.emplace_back(n_);
}

const TBitArray& TPowerTable::Entry(int i) const {
  if (i < 0 || i >= n_) throw EPowerTable("Power table entry invalid: " + std::to_string(i));
  return entries_[static_cast<std::size_t>(i)];
}

void TPowerTable::SetEntry(int i, const tesser::TBitArray& array) {
  if (i < 0 || i >= n_) throw EPowerTable("Power table entry invalid: " + std::to_string(i));
  entries_[static_cast<std::size_t>(i)].Assign(array);
}

void TPowerTable::FileNameParts(std::string& prefix, std::string& suffix) const {
  prefix.clear();
  suffix.clear();
}

void TPowerTable::LoadFromStream(Stream& stream) {
  try {
    TQORPowerTableHeader header;
    header.LoadFromStream(stream);
    // EntryCount is virtual: for n = 607 a power table (w = 5) expects 122 here, a
    // square-and-shift table 607.
    if (header.TableSize != EntryCount()) throw EPowerTable("Power table entry count differs");
    LoadEntries(stream);
  } catch (const Exception&) {
    throw EPowerTableStreamLoadFailure("Error loading power table from stream.");
  }
  ready_ = true;
}

void TPowerTable::SaveToStream(Stream& stream) {
  try {
    TQORPowerTableHeader header;
    header.TableSize = EntryCount();
    header.SaveToStream(stream);
    SaveEntries(stream);
  } catch (const Exception&) {
    throw EPowerTableStreamSaveFailure("Error saving power table.");
  }
  saved_ = true;
}

// Parses into a scratch vector first, so a stream that ends midway leaves no mix of old and new
// entries. Both loops visit the same indices, which pairs read[next] with its slot.
void TPowerTable::ReadEntries(Stream& stream, int first, int step) {
  std::vector<TBitArray> read;
  for (int i = first; i < n_; i += step) {
    read.emplace_back(n_);
    read.back().LoadFromStream(stream);
  }
  std::size_t next = 0;
  for (int i = first; i < n_; i += step) entries_[static_cast<std::size_t>(i)].Assign(read[next++]);
}

void TPowerTable::WriteEntries(Stream& stream, int first, int step) const {
  for (int i = first; i < n_; i += step) entries_[static_cast<std::size_t>(i)].SaveToStream(stream);
}

// ---- TGF2NPowerTable

TGF2NPowerTable::TGF2NPowerTable(const TShiftReg& reg)
    : TPowerTable(reg.Length(), reg.MidTap()), w_(WindowFor(reg.Length())) {
  entries_[0].Assign(reg.State());
}

void TGF2NPowerTable::FileNameParts(std::string& prefix, std::string& suffix) const {
  prefix = TableDirectory;
  suffix = ".PTL";
}

void TGF2NPowerTable::Prepare() { EndWithSlash(TableDirectory); }

void TGF2NPowerTable::Compute() {
  TShiftReg one(n_, k_);
  one.SetToOne();
  TXNTable square(one);
  // The first positive step stays, so this must come before the file name, which contains it, and
  // before square.Compute, whose default of 2 then has no effect. For w = 5 the step is 32.
  square.SetStep(1 << w_);
  square.TableDirectory = TableDirectory;
  const std::string file = square.FileName();

  bool read = false;
  if (!square.TableDirectory.empty() && TableLoad) {
    try {
      ReadTableFile(file, square);
      // A file can load without error and still hold other powers; Compute then overwrites all n
      // entries.
      read = square.Valid();
    } catch (const Exception&) {
      read = false;  // missing, short or foreign: built below
    }
  }
  built_square_table_ = !read;
  if (!read) {
    square.Compute();
    if (!square.TableDirectory.empty() && TableSave) WriteTableFile(file, square);
  }

  // Ascending order is needed, as each entry is the source of the next: with w = 5, entry 5 is
  // B^32 and entry 10 is (B^32)^32 = B^1024.
  for (int b = w_; b < n_; b += w_)
    square.ApplyWords(entries_[static_cast<std::size_t>(b)].Words().data(),
                      entries_[static_cast<std::size_t>(b - w_)].Words().data());
  MarkComputed();
}

bool TGF2NPowerTable::Matches(const tesser::TBitArray& base) const {
  if (base.BitCount() != n_ || !DataBitsEqual(entries_[0].Words().data(), base.Words().data(), n_))
    return false;
  const TGFPolyField field(n_, k_);
  TGFPolyField::Poly expected = PolyOfElement(n_, k_, entries_[0].Words().data());
  for (int b = w_; b < n_; b += w_) {
    // Squaring w times gives the power 2^w without the square-and-shift table, so errors that came
    // from that table are found too.
    for (int i = 0; i < w_; ++i) field.Square(expected);
    if (PolyOfElement(n_, k_, entries_[static_cast<std::size_t>(b)].Words().data()) != expected) return false;
  }
  return true;
}

// ---- TXNTable

std::string TXNTable::Name() const {
  return std::to_string(n_) + "x" + std::to_string(k_) + "x" + std::to_string(step_);
}

void TXNTable::FileNameParts(std::string& prefix, std::string& suffix) const {
  prefix = TableDirectory;
  suffix = ".QOR";
}

void TXNTable::Prepare() {
  TGF2NPowerTable::Prepare();
  SetStep(2);
}

void TXNTable::Compute() {
  SetStep(2);
  TShiftReg reg(n_, k_);
  reg.SetToOne();
  // State bit k stands for x^0, so the powers start at entry k and wrap: for n = 607 and k = 273,
  // i = 333 fills entry 606 and i = 334 entry 0.
  int p = k_;
  entries_[static_cast<std::size_t>(p)].Assign(reg.State());
  for (int i = 1; i < n_; ++i) {
    reg.Step(step_);
    if (++p == n_) p = 0;
    entries_[static_cast<std::size_t>(p)].Assign(reg.State());
  }
  MarkComputed();
}

void TXNTable::ApplyWords(std::uint32_t* d, const std::uint32_t* s) const {
  if (!ready_) throw EPowerTableNoCreate("Must load XNTable before using it");
  const std::size_t words = static_cast<std::size_t>(DataWords(n_));
  // Collected apart from d, because d may be s, whose bits are still being read. XOR suffices
  // since raising to a power of 2 is additive in a binary field.
  std::vector<std::uint32_t> sum(words, 0u);
  for (int j = 0; j < n_; ++j) {
    if (!WordBit(s, j)) continue;
    const std::uint32_t* entry = entries_[static_cast<std::size_t>(j)].Words().data();
    for (std::size_t w = 0; w < words; ++w) sum[w] ^= entry[w];
  }
  std::copy(sum.begin(), sum.end(), d);
}

void TXNTable::Apply(TShiftReg& destination, const TShiftReg& source) const {
  std::vector<std::uint32_t> result(static_cast<std::size_t>(DataWords(n_)));
  ApplyWords(result.data(), source.State().Words().data());
  destination.LoadWords(result.data());
}

bool TXNTable::Valid() const {
  if (step_ <= 0) return false;
  TShiftReg reg(n_, k_);
  reg.SetToOne();
  const std::uint32_t* one = entries_[static_cast<std::size_t>(k_)].Words().data();
  if (!DataBitsEqual(one, reg.State().Words().data(), n_)) return false;
  reg.Step(step_);
  const std::uint32_t* step = entries_[static_cast<std::size_t>((k_ + 1) % n_)].Words().data();
  if (!DataBitsEqual(step, reg.State().Words().data(), n_)) return false;

  // Horner: sum := sum x x^s + 1, n times, gives the sum of x^(i s) for i = 0 .. n-1.
  const std::size_t words = static_cast<std::size_t>(DataWords(n_));
  std::vector<std::uint32_t> all(words, 0u);
  for (const TBitArray& entry : entries_)
    for (std::size_t w = 0; w < words; ++w) all[w] ^= entry.Words()[w];
  TShiftReg sum(n_, k_);
  // State bits count from the top of each word: k = 273 is word 8, shift 31 - 17 = 14.
  const std::uint32_t bit_one = 1u << (31 - k_ % 32);
  std::vector<std::uint32_t> state(words, 0u);
  // From zero, the sum becomes 1, then x^s + 1, then x^(2s) + x^s + 1.
  for (int i = 0; i < n_; ++i) {
    sum.Step(step_);
    state.assign(sum.State().Words().begin(), sum.State().Words().end());
    state[static_cast<std::size_t>(k_ / 32)] ^= bit_one;
    sum.LoadWords(state.data());
  }
  return DataBitsEqual(all.data(), sum.State().Words().data(), n_);
}

}  // namespace tesser::oldgen
