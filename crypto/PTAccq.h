#pragma once
// The table of a base's small powers: entry j = b^(j+1) for j = 0 .. 2^w - 1.
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/AbsPT.h"

namespace tesser {

class TPowerTableAccQ : public TAbstractPowerTable {
 public:
  // Entry 0 := the base (entry-words words), then Compute.
  TPowerTableAccQ(int n, const std::uint32_t* base, int w, int k);

  int Window() const { return w_; }
  int EntryCount() const override { return 1 << w_; }
  std::string Name() const override { return {}; }
  // Kept in memory only: no folder, no extension, nothing to settle.
  void FileNameParts(std::string& prefix, std::string& suffix) const override {
    prefix.clear();
    suffix.clear();
  }
  void Prepare() override {}
  // Entry j := entry j - 1 x entry 0, for j = 1 .. 2^w - 1.
  void Compute() override;

  static std::unique_ptr<TPowerTableAccQ> Make(int n, int k, const std::uint32_t* base, int w);

 private:
  int w_;
};

}  // namespace tesser
