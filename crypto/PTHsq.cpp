/*
 * Raises field elements to the power 2^w by XORing precomputed entries. Compute fills the table
 * from a stepped shift register and has to run before Apply; Make and Shared hand out tables
 * already filled.
 */
#include "crypto/PTHsq.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "crypto/ShiftReg.h"

namespace tesser {

std::string THyperSquareTable::Name() const { return std::to_string(n_) + "H" + std::to_string(w_); }

void THyperSquareTable::Compute() {
  if (computed_) return;
  Allocate();
  TShiftReg reg(n_, k_);
  reg.SetToOne();
  const int words = EntryWords();
  std::copy_n(reg.State().Words().data(), words, RawEntry(0));
  for (int i = 1; i < n_; ++i) {
    // Each step multiplies by x, so with w = 3 the entries run x^0, x^8, x^16 and so on.
    reg.Step(1 << w_);
    std::copy_n(reg.State().Words().data(), words, RawEntry(i));
  }
  computed_ = true;
}

void THyperSquareTable::Apply(std::uint32_t* d, const std::uint32_t* s) const {
  if (table_.empty()) throw EPowerTable("Power table not computed");
  const int words = EntryWords();
  std::vector<std::uint32_t> source;
  // The result is cleared before the source is read, so squaring in place needs a copy.
  if (d == s) {
    source.assign(s, s + words);
    s = source.data();
  }
  // The XOR over the set bits; which entry comes first does not change the sum.
  std::fill_n(d, words, 0u);
  for (int i = 0; i < n_; ++i) {
    if (!((s[i / 32] >> (31 - i % 32)) & 1u)) continue;
    // Undoes the shift by k: for n = 607 and k = 273, bit 273 selects entry 0 and bit 0 selects
    // entry 334.
    const std::uint32_t* entry = RawEntry((i - k_ + n_) % n_);
    for (int w = 0; w < words; ++w) d[w] ^= entry[w];
  }
}

std::unique_ptr<THyperSquareTable> THyperSquareTable::Make(int n, int k, int w) {
  auto table = std::make_unique<THyperSquareTable>(n, w, k);
  table->Compute();
  return table;
}

std::shared_ptr<const THyperSquareTable> THyperSquareTable::Shared(int n, int k, int w) {
  static std::mutex mutex;
  static std::map<std::tuple<int, int, int>, std::shared_ptr<const THyperSquareTable>> tables;
  // Held while a table is made, so a second thread waits for it; if Make throws, the slot stays
  // empty and the next call tries again.
  const std::lock_guard lock(mutex);
  auto& table = tables[{n, k, w}];
  if (!table) table = Make(n, k, w);
  return table;
}

}  // namespace tesser
