#pragma once
// TSecretKey: the pass-phrase seal. A 20-byte random value R, supplied by the caller, keys the data;
// R itself is sealed under the pass phrase in front of it, so the pass phrase alone opens the result.
// Container: 20 bytes of sealed R, then the n sealed data bytes; always n + 20 bytes, no integrity check.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "crypto/Combiner.h"
#include "crypto/MixGen.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ESecretKey, Exception);

class TSecretKey {
 public:
  static constexpr std::size_t RandomSize = 20;
  static constexpr std::int32_t CombinerBufferSize = 2048;

  TSecretKey();
  TSecretKey(const TSecretKey&) = delete;
  TSecretKey& operator=(const TSecretKey&) = delete;

  // The caller's random bytes; the first 20 are copied when a seal starts. A seal without 20 bytes
  // set raises ESecretKey.
  void SetRandomBytes(std::span<const std::uint8_t> random) { random_ = random; }

  // When on and OnProgress is set, the handler runs once per 2048-byte combiner buffer.
  bool ShowProgress = false;
  std::function<void(TCombiner& sender)> OnProgress;

  // Seals the source from its position to its end at the destination's position; returns the
  // plaintext's CRC-32.
  std::uint32_t Encrypt(Stream& destination, Stream& source, std::string_view pass_phrase);
  // Opens the container from the source's position to its end; returns the opened data's CRC-32.
  // A container of fewer than 20 bytes raises ECombinerStreamFault and writes nothing.
  std::uint32_t Decrypt(Stream& destination, Stream& source, std::int64_t position, std::string_view pass_phrase);

  // n bytes in, n + 20 out.
  std::vector<std::uint8_t> EncryptBuffer(std::span<const std::uint8_t> input, std::string_view pass_phrase);
  // n bytes in, n - 20 out (n < 20 raises ECombinerStreamFault).
  std::vector<std::uint8_t> DecryptBuffer(std::span<const std::uint8_t> input, std::string_view pass_phrase);

  // The 80 bytes of key material from X: X, SHA-1(X), SHA-1 of that, SHA-1 of that.
  static std::array<std::uint8_t, 80> KeyMaterial(std::span<const std::uint8_t, RandomSize> x);
  // X of a pass phrase: its first 20 bytes, zero-padded.
  static std::array<std::uint8_t, RandomSize> PassPhraseValue(std::string_view pass_phrase);
  // Keys a generator on {89, 127, 607} from 80 bytes of material: MakeFromBytes (material, 607), LoadKey,
  // Reseed.
  static void KeyGenerator(TS3MixtureGenerator& generator, std::span<const std::uint8_t, 80> material);

 private:
  void PrepareProgress(TCombiner& combiner);

  TS3MixtureGenerator pass_generator_;
  TCombiner pass_combiner_;
  TS3MixtureGenerator data_generator_;
  TCombiner data_combiner_;
  std::span<const std::uint8_t> random_;
};

}  // namespace tesser
