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
  std::memcpy(x.data(), pass_phrase.data(), std::min(pass_phrase.size(), RandomSize));
  return x;
}

void TSecretKey::KeyGenerator(TS3MixtureGenerator& generator, std::span<const std::uint8_t, 80> material) {
  TKey key(kSealSizes);
  key.MakeFromBytes(material, 607);
  generator.LoadKey(key);
  generator.Reseed();
  key.Clear();
}

void TSecretKey::PrepareProgress(TCombiner& combiner) {
  if (ShowProgress && OnProgress)
    combiner.OnProgress = OnProgress;
  else
    combiner.OnProgress = nullptr;
}

std::uint32_t TSecretKey::Encrypt(Stream& destination, Stream& source, std::string_view pass_phrase) {
  if (random_.size() < RandomSize) throw ESecretKey("Random bytes for the seal are not set");
  std::array<std::uint8_t, RandomSize> r{};
  std::copy_n(random_.begin(), RandomSize, r.begin());

  auto pass_value = PassPhraseValue(pass_phrase);
  auto pass_material = KeyMaterial(pass_value);
  auto random_material = KeyMaterial(r);

  KeyGenerator(pass_generator_, pass_material);
  MemoryStream plain_r(std::vector<std::uint8_t>(r.begin(), r.end()));
  MemoryStream sealed_r;
  PrepareProgress(pass_combiner_);
  pass_combiner_.EncryptStream(sealed_r, plain_r);

  KeyGenerator(data_generator_, random_material);
  MemoryStream sealed_data;
  PrepareProgress(data_combiner_);
  const std::uint32_t crc = data_combiner_.EncryptStream(sealed_data, source);

  WipeBytes(r);
  WipeBytes(pass_value);
  WipeBytes(pass_material);
  WipeBytes(random_material);
  try {
    destination.WriteBuffer(sealed_r.Bytes().data(), sealed_r.Bytes().size());
    destination.WriteBuffer(sealed_data.Bytes().data(), sealed_data.Bytes().size());
  } catch (const EStreamError&) {
    StreamFault();
  }
  return crc;
}

std::uint32_t TSecretKey::Decrypt(Stream& destination, Stream& source, std::int64_t position,
                                  std::string_view pass_phrase) {
  std::array<std::uint8_t, RandomSize> sealed_r{};
  try {
    if (position < 0 || position > source.Size() ||
        source.Size() - position < static_cast<std::int64_t>(RandomSize))
      StreamFault();
    source.SetPosition(position);
    source.ReadBuffer(sealed_r.data(), RandomSize);
  } catch (const EStreamError&) {
    StreamFault();
  }

  auto pass_value = PassPhraseValue(pass_phrase);
  auto pass_material = KeyMaterial(pass_value);
  KeyGenerator(pass_generator_, pass_material);
  MemoryStream sealed(std::vector<std::uint8_t>(sealed_r.begin(), sealed_r.end()));
  MemoryStream opened_r;
  PrepareProgress(pass_combiner_);
  pass_combiner_.DecryptStream(opened_r, sealed);

  std::array<std::uint8_t, RandomSize> r{};
  std::copy_n(opened_r.Bytes().begin(), RandomSize, r.begin());
  auto random_material = KeyMaterial(r);
  KeyGenerator(data_generator_, random_material);
  PrepareProgress(data_combiner_);
  const std::uint32_t crc = data_combiner_.DecryptStream(destination, source);

  WipeBytes(r);
  WipeBytes(pass_value);
  WipeBytes(pass_material);
  WipeBytes(random_material);
  return crc;
}

std::vector<std::uint8_t> TSecretKey::EncryptBuffer(std::span<const std::uint8_t> input,
                                                    std::string_view pass_phrase) {
  MemoryStream source(std::vector<std::uint8_t>(input.begin(), input.end()));
  MemoryStream output;
  Encrypt(output, source, pass_phrase);
  return output.Bytes();
}

std::vector<std::uint8_t> TSecretKey::DecryptBuffer(std::span<const std::uint8_t> input,
                                                    std::string_view pass_phrase) {
  if (input.size() < RandomSize) StreamFault();
  MemoryStream source(std::vector<std::uint8_t>(input.begin(), input.end()));
  MemoryStream output;
  Decrypt(output, source, 0, pass_phrase);
  return output.Bytes();
}

}  // namespace tesser
