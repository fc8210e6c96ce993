/*
 * Seals and opens data under a pass phrase in two layers, each a combiner driven by its own keyed
 * generator. The pass phrase is expanded to key material for the first generator, which covers
 * only the 20-byte R; R is expanded the same way for the second, which covers the data. Opening
 * has to recover R before the data generator can be keyed. Generators, combiners and the view of
 * the random bytes are members reused from call to call, so one object handles one operation at a
 * time.
 */
#include "engine/QORSec.h"

#include <algorithm>
#include <cstring>

#include "crypto/Key.h"
#include "platform/SHA1.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

constexpr TGeneratorSizes kSealSizes{gs89_51, gs127_97, gs607_273};

[[noreturn]] void StreamFault() { throw ECombinerStreamFault("Stream/file processing fault"); }

}  // namespace

// Each combiner is constructed from its generator, so the class must keep declaring the generator
// first. Later keying goes through the generators alone.
TSecretKey::TSecretKey()
    : pass_generator_(3, kSealSizes),
      pass_combiner_(pass_generator_),
      data_generator_(3, kSealSizes),
      data_combiner_(data_generator_) {
  pass_combiner_.SetBufferSize(CombinerBufferSize);
  pass_combiner_.Granularity = gByte;
  data_combiner_.SetBufferSize(CombinerBufferSize);
  data_combiner_.Granularity = gByte;
}

// Each round hashes the 20 bytes written by the round before: bytes 0 to 19 give 20 to 39, those
// give 40 to 59, and those give 60 to 79.
std::array<std::uint8_t, 80> TSecretKey::KeyMaterial(std::span<const std::uint8_t, RandomSize> x) {
  std::array<std::uint8_t, 80> material{};
  std::copy(x.begin(), x.end(), material.begin());
  for (std::size_t part = 1; part < 4; ++part) {
    const TSHA1Digest digest =
        ComputeSHA1(std::span<const std::uint8_t>(material.data() + 20 * (part - 1), RandomSize));
    std::copy(digest.begin(), digest.end(), material.begin() + 20 * part);
  }
  return material;
}

std::array<std::uint8_t, TSecretKey::RandomSize> TSecretKey::PassPhraseValue(std::string_view pass_phrase) {
  std::array<std::uint8_t, RandomSize> x{};
  // The minimum bounds the copy on both sides: a 3-byte phrase fills bytes 0 to 2 and leaves 17
  // zeros, a 25-byte one stops at byte 19.
  std::memcpy(x.data(), pass_phrase.data(), std::min(pass_phrase.size(), RandomSize));
  return x;
}

void TSecretKey::KeyGenerator(TS3MixtureGenerator& generator, std::span<const std::uint8_t, 80> material) {
  TKey key(kSealSizes);
  key.MakeFromBytes(material, 607);
  generator.LoadKey(key);
  generator.Reseed();
  // The key object is a second copy of the secret material, so it is cleared once the generator
  // has been loaded from it.
  key.Clear();
}

// The combiners outlive a call, so the handler is removed as well as set; otherwise one from an
// earlier operation would still run after ShowProgress is turned off.
void TSecretKey::PrepareProgress(TCombiner& combiner) {
  if (ShowProgress && OnProgress)
    combiner.OnProgress = OnProgress;
  else
    combiner.OnProgress = nullptr;
}

namespace {

// The secrets of one seal or opening: R, the pass phrase's value and both key materials, wiped on every
// way out, also when a stream fails.
struct TSealSecrets {
  std::array<std::uint8_t, TSecretKey::RandomSize> R{};
  std::array<std::uint8_t, TSecretKey::RandomSize> PassValue{};
  std::array<std::uint8_t, 80> PassMaterial{};
  std::array<std::uint8_t, 80> RandomMaterial{};
  MemoryStream PlainR;

  TSealSecrets() = default;
  // Copying is barred so that no second set of the secrets comes into being.
  TSealSecrets(const TSealSecrets&) = delete;
  TSealSecrets& operator=(const TSealSecrets&) = delete;
  ~TSealSecrets() {
    WipeBytes(R);
    WipeBytes(PassValue);
    WipeBytes(PassMaterial);
    WipeBytes(RandomMaterial);
    WipeStream(PlainR);
  }
};

}  // namespace

std::uint32_t TSecretKey::Encrypt(Stream& destination, Stream& source, std::string_view pass_phrase) {
  // random_ is only a view, so the caller's bytes must still exist when the seal starts. The check
  // runs before anything reaches the destination.
  if (random_.size() < RandomSize) throw ESecretKey("Random bytes for the seal are not set");
  TSealSecrets secrets;
  std::copy_n(random_.begin(), RandomSize, secrets.R.begin());
  secrets.PassValue = PassPhraseValue(pass_phrase);
  secrets.PassMaterial = KeyMaterial(secrets.PassValue);
  secrets.RandomMaterial = KeyMaterial(secrets.R);

  KeyGenerator(pass_generator_, secrets.PassMaterial);
  secrets.PlainR.WriteBuffer(secrets.R);
  // Writing R left the position at its end; the combiner reads from the current position and would
  // find nothing to seal.
  secrets.PlainR.SetPosition(0);
  MemoryStream sealed_r;
  PrepareProgress(pass_combiner_);
  pass_combiner_.EncryptStream(sealed_r, secrets.PlainR);
  // R is sealed into memory first, so this write is the one step where a destination error is
  // turned into the container's own exception.
  try {
    destination.WriteBuffer(sealed_r.Bytes().data(), sealed_r.Bytes().size());
  } catch (const EStreamError&) {
    StreamFault();
  }

  // The data goes to the destination a piece at a time, so a sealed archive is never held whole.
  KeyGenerator(data_generator_, secrets.RandomMaterial);
  PrepareProgress(data_combiner_);
  return data_combiner_.EncryptStream(destination, source);
}

std::uint32_t TSecretKey::Decrypt(Stream& destination, Stream& source, std::int64_t position,
                                  std::string_view pass_phrase) {
  std::array<std::uint8_t, RandomSize> sealed_r{};
  try {
    // The position is bounded before the subtraction, which then cannot overflow. With a size of
    // 30 and a position of 15 only 15 bytes remain, so the container is refused.
    if (position < 0 || position > source.Size() ||
        source.Size() - position < static_cast<std::int64_t>(RandomSize))
      StreamFault();
    source.SetPosition(position);
    source.ReadBuffer(sealed_r.data(), RandomSize);
  } catch (const EStreamError&) {
    StreamFault();
  }

  TSealSecrets secrets;
  secrets.PassValue = PassPhraseValue(pass_phrase);
  secrets.PassMaterial = KeyMaterial(secrets.PassValue);
  KeyGenerator(pass_generator_, secrets.PassMaterial);
  MemoryStream sealed(std::vector<std::uint8_t>(sealed_r.begin(), sealed_r.end()));
  PrepareProgress(pass_combiner_);
  pass_combiner_.DecryptStream(secrets.PlainR, sealed);

  std::copy_n(secrets.PlainR.Bytes().begin(), RandomSize, secrets.R.begin());
  secrets.RandomMaterial = KeyMaterial(secrets.R);
  KeyGenerator(data_generator_, secrets.RandomMaterial);
  PrepareProgress(data_combiner_);
  // Reading the sealed R left the source 20 bytes past position, exactly at the first data byte,
  // so nothing may move it before this call.
  return data_combiner_.DecryptStream(destination, source);
}

std::vector<std::uint8_t> TSecretKey::EncryptBuffer(std::span<const std::uint8_t> input,
                                                    std::string_view pass_phrase) {
  MemoryStream source(std::vector<std::uint8_t>(input.begin(), input.end()));
  MemoryStream output;
  // Needs SetRandomBytes first, just as Encrypt does; the CRC-32 it returns is dropped.
  Encrypt(output, source, pass_phrase);
  return output.Bytes();
}

std::vector<std::uint8_t> TSecretKey::DecryptBuffer(std::span<const std::uint8_t> input,
                                                    std::string_view pass_phrase) {
  // Refuses a short input before copying it. Exactly 20 bytes pass and open to an empty result.
  if (input.size() < RandomSize) StreamFault();
  MemoryStream source(std::vector<std::uint8_t>(input.begin(), input.end()));
  MemoryStream output;
  Decrypt(output, source, 0, pass_phrase);
  return output.Bytes();
}

}  // namespace tesser
