#include <algorithm>

#include "crypto/SystemRandom.h"
#include "engine/CryptoCom.h"
#include "platform/SecureWipe.h"

namespace tesser {

void TTesserCrypto::SetSeed(std::span<const std::uint8_t> seed) {
  WipeBytes(seed_);
  const auto kept = seed.first(std::min<std::size_t>(seed.size(), TRandomGen::MaxSeedLength));
  seed_.assign(kept.begin(), kept.end());
  seed_pending_ = true;
  ApplySeed();
}

void TTesserCrypto::ApplySeed() {
  if (!seed_pending_ || seed_.empty()) return;
  // Fresh system bytes in front of the caller's: the same seed applied again, or a seed that never
  // changes (a cursor that did not move), must not repeat the generator's sequence.
  std::vector<std::uint8_t> material(SystemSeedBytes);
  if (services_.SystemRandom)
    services_.SystemRandom(material);
  else
    SystemRandomBytes(material);
  const std::size_t caller_bytes = std::min(seed_.size(), TRandomGen::MaxSeedLength - SystemSeedBytes);
  material.insert(material.end(), seed_.begin(), seed_.begin() + caller_bytes);

  RandomGen.SetSeedLength(static_cast<int>(material.size()));
  RandomGen.SeedData = material;
  try {
    RandomGen.Seed();
  } catch (...) {
    RandomGen.SeedData = {};
    WipeBytes(material);
    throw;
  }
  RandomGen.SeedData = {};
  WipeBytes(material);
  seed_pending_ = false;
}

std::span<const std::uint8_t, TTesserCrypto::RandomBufferSize> TTesserCrypto::RandomBytes() {
  for (std::size_t i = 0; i + 1 < RandomBufferSize; ++i) random_buffer_[i] = RandomGen.RandomByte();
  random_buffer_[RandomBufferSize - 1] = 0;
  return random_buffer_;
}

}  // namespace tesser
