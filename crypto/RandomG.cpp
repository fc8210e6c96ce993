#include "crypto/RandomG.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "crypto/Key.h"
#include "crypto/MixGen.h"

namespace tesser {
namespace {

constexpr TGeneratorSizes RandomGenSizes{gs127_97, gs521_158, gs607_273};
constexpr int SeedBufferBits = TRandomGen::SeedBufferSize * 8;

} // namespace

TRandomGen::TRandomGen() = default;

TRandomGen::~TRandomGen() {
  OPENSSL_cleanse(seed_buffer_.data(), seed_buffer_.size());
}

void TRandomGen::SetSeedLength(int n) {
  seed_length_ = std::clamp(n, 0, MaxSeedLength);
}

void TRandomGen::Seed() {
  if (SeedData.size() < static_cast<std::size_t>(seed_length_))
    throw ERGIllegalSeedBufferAccess(
        "Illegal memory access to RandomQueue seed buffer");
  seeded_ = false;
  generator_.reset();

  seed_buffer_.fill(SeedFillByte);
  std::copy_n(SeedData.begin(), seed_length_, seed_buffer_.begin() + 1);
  seed_buffer_.front() = SeedEndMarker;
  seed_buffer_.back() = SeedEndMarker;

  auto generator = std::make_unique<TS3MixtureGenerator>(3, RandomGenSizes);
  TKey key(RandomGenSizes);
  key.SpreadBytes(seed_buffer_, SeedBufferBits);
  generator->LoadKey(key);
  // The first output of a freshly keyed generator says too much about its key. Drawn in batches, as
  // that many GetByte calls.
  std::array<std::uint8_t, 4096> discard;
  for (int left = WarmUpBytes; left > 0; left -= static_cast<int>(discard.size()))
    generator->KeyBytes(std::span(discard).first(std::min<std::size_t>(discard.size(), left)), gByte);
  OPENSSL_cleanse(discard.data(), discard.size());

  generator_ = std::move(generator);
  seeded_ = true;
}

std::uint8_t TRandomGen::RandomByte() {
  if (!seeded_)
    throw ERGNotSeeded("Must seed random generator before use.");
  auto b = static_cast<std::uint8_t>(generator_->GetBits(8));
  // Small values skip a few bits, so the byte stream does not march in step
  // with the generator.
  if (b < 16)
    generator_->GetBits(b + 1);
  if (OnOutputRequest)
    OnOutputRequest(*this, b);
  return b;
}

} // namespace tesser
