#pragma once
// TRandomGen: the suite's random generator. A mixture generator keyed from a seed buffer and warmed up
// before its first byte; every random byte of the suite comes from here.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/Exception.h"

namespace tesser {

// Not a branch of the cryptosystem's tree: callers tell a generator failure from a cipher failure.
TM_DECLARE_EXCEPTION(ERandomGenFailure, Exception);
TM_DECLARE_EXCEPTION(ERGIllegalSeedBufferAccess, ERandomGenFailure);
TM_DECLARE_EXCEPTION(ERGNotSeeded, ERandomGenFailure);

class TS3MixtureGenerator;

class TRandomGen {
 public:
  static constexpr int MaxSeedLength = 150;
  static constexpr int SeedBufferSize = MaxSeedLength + 2;
  // Stored around and after the caller's bytes; fixed, so that one seed always gives one sequence.
  static constexpr std::uint8_t SeedEndMarker = 0xA5;
  static constexpr std::uint8_t SeedFillByte = 0x3C;
  static constexpr int WarmUpBytes = 300'000;

  using TOutputRequestEvent = std::function<void(TRandomGen& sender, std::uint8_t& output)>;

  TRandomGen();
  virtual ~TRandomGen();
  TRandomGen(const TRandomGen&) = delete;
  TRandomGen& operator=(const TRandomGen&) = delete;

  // Seed length := min(n, 150); a negative length counts as 0.
  void SetSeedLength(int n);
  int SeedLength() const { return seed_length_; }
  bool Seeded() const { return seeded_; }

  // Restarts the generator from the first seed-length bytes of SeedData.
  virtual void Seed();
  virtual std::uint8_t RandomByte();

  // The caller's seed bytes, read by Seed.
  std::span<const std::uint8_t> SeedData;
  // May replace each output byte.
  TOutputRequestEvent OnOutputRequest;

 private:
  std::array<std::uint8_t, SeedBufferSize> seed_buffer_{};
  int seed_length_ = 0;
  std::unique_ptr<TS3MixtureGenerator> generator_;
  bool seeded_ = false;
};

}  // namespace tesser
