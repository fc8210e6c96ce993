#pragma once
// The hyper-square table of a field: entry i = x^(i x 2^w), so that raising an element to the power
// 2^w (w squarings, which are linear over GF(2)) is one pass of XORs over the entries of its set bits.
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/AbsPT.h"

namespace tesser {

class THyperSquareTable : public TAbstractPowerTable {
 public:
  // No storage yet.
  THyperSquareTable(int n, int w, int k) : TAbstractPowerTable(n, k), w_(w) {}

  int Window() const { return w_; }
  int EntryCount() const override { return n_; }
  // "607H10"
  std::string Name() const override;
  // Kept in memory only: no folder, no extension, nothing to settle.
  void FileNameParts(std::string& prefix, std::string& suffix) const override {
    prefix.clear();
    suffix.clear();
  }
  void Prepare() override {}
  // Fills the n entries once: a register set to one, stepped 2^w times per entry (tail bits as the
  // steps leave them).
  void Compute() override;

  // D := S^(2^w), the XOR of entry j over the set bits (j + k) mod n of S. D may be S; a zero S gives
  // zero. EPowerTable when the table has no entries.
  void Apply(std::uint32_t* d, const std::uint32_t* s) const;

  // Create and Compute.
  static std::unique_ptr<THyperSquareTable> Make(int n, int k, int w);
  // The computed table of (n, k, w), made once per process. A table never changes once computed, so
  // threads share it.
  static std::shared_ptr<const THyperSquareTable> Shared(int n, int k, int w);

 private:
  int w_;
};

}  // namespace tesser
