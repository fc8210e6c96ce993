/*
 * Generates key pairs from fixed seed bytes and hands them out in serialized form, QOR keys as
 * byte streams and DSA keys as text. Each accessor keeps its pair in a function-local static, so
 * generation runs on the first call and later calls return a reference to the same object. Tests
 * may therefore compare results from separate calls.
 */
#pragma once
// Keys for key-text tests, made once per test program with the public-key component and the DSA
// helpers: two Strong and one Extreme QOR key pair, and two DSA key pairs.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/DSAHelpers.h"
#include "crypto/QORCrypt.h"
#include "platform/Stream.h"

namespace tesser::testing {

struct FixtureQORKey {
  std::vector<std::uint8_t> public_stream;
  std::vector<std::uint8_t> private_stream;
  std::string id;  // the public key's
};

struct FixtureDSAKey {
  std::string public_text;
  std::string private_text;
};

inline FixtureQORKey MakeFixtureQORKey(TGeneratorSizes sizes, std::uint8_t seed) {
  TQORCrypto maker;
  maker.SetGeneratorSizes(sizes);
  maker.SetGranularity(gBit);
  std::vector<std::uint8_t> material(50);
  // Byte i is seed + 31 * i modulo 256, so seed 1 gives 1, 32, 63 and seed 2 differs from it in
  // every position.
  for (std::size_t i = 0; i < material.size(); ++i) material[i] = static_cast<std::uint8_t>(seed + 31 * i);
  maker.MakePrivateKey(material);
  // The public key is computed from the private key, so this has to follow MakePrivateKey.
  maker.MakePublicKey(maker.PublicKey(), maker.PrivateKey());
  MemoryStream public_stream, private_stream;
  maker.PublicKey().SaveToStream(public_stream);
  maker.PrivateKey().SaveToStream(private_stream);
  return {public_stream.Bytes(), private_stream.Bytes(), maker.PublicKey().GetID()};
}

inline const FixtureQORKey& StrongKey() {
  static const FixtureQORKey key = MakeFixtureQORKey({gs127_97, gs521_158, gs607_273}, 1);
  return key;
}
inline const FixtureQORKey& OtherStrongKey() {
  static const FixtureQORKey key = MakeFixtureQORKey({gs127_97, gs521_158, gs607_273}, 2);
  return key;
}
// Differs from the Strong keys in its third generator size as well as in its seed.
inline const FixtureQORKey& ExtremeKey() {
  static const FixtureQORKey key = MakeFixtureQORKey({gs127_97, gs521_158, gs1279_418}, 3);
  return key;
}

inline FixtureDSAKey MakeFixtureDSAKey(std::uint8_t seed) {
  const std::vector<std::uint8_t> material(50, seed);
  const TDSAHandle dsa = GenerateDSAKey(512, material);
  return {DSAPublicKeyToText(dsa.get()), DSAPrivateKeyToText(dsa.get())};
}

inline const FixtureDSAKey& DSAKey() {
  static const FixtureDSAKey key = MakeFixtureDSAKey(0x21);
  return key;
}
inline const FixtureDSAKey& OtherDSAKey() {
  static const FixtureDSAKey key = MakeFixtureDSAKey(0x42);
  return key;
}

}  // namespace tesser::testing
