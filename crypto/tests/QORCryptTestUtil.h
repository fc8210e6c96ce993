#pragma once
// Key pairs, encryption and decryption as the callers of TQORCrypto do them: keys travel as streams
// between components, and each operation gets a component of its own.
#include <cstdint>
#include <vector>

#include "crypto/CRC32.h"
#include "crypto/QORCrypt.h"

namespace tesser::testing {

using Bytes = std::vector<std::uint8_t>;

inline const TGeneratorSizes kDefaultSizes = TCustomQORCrypto::DefaultGeneratorSizes;
inline const TGeneratorSizes kStrong{gs127_97, gs521_158, gs607_273};
inline const TGeneratorSizes kExtreme{gs127_97, gs521_158, gs1279_418};

inline Bytes Pattern(std::size_t size, std::uint32_t seed) {
  Bytes b(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<std::uint8_t>(x >> 24);
  }
  return b;
}

inline std::uint32_t CRCOf(const Bytes& b) {
  std::uint32_t reg = 0xFFFFFFFFu;
  CRC32Update(reg, b);
  return ~reg;
}

inline Bytes Saved(const TKey& key) {
  MemoryStream stream;
  key.SaveToStream(stream);
  return stream.Bytes();
}

// Bytes of a key stream: the 40-byte header, then per subkey its bit count and words.
inline std::size_t KeyStreamSize(TGeneratorSizes sizes) {
  std::size_t size = 40;
  for (TGeneratorSize m : MembersLargestFirst(sizes))
    size += 4 + 4 * static_cast<std::size_t>(TBitArray::WordCountFor(Trinomial(m).N));
  return size;
}

struct KeyPair {
  Bytes private_key;
  Bytes public_key;
};

// MakePrivateKey from 50 bytes, then MakePublicKey, on a component of the given settings.
inline KeyPair MakeKeyPair(TGeneratorSizes sizes, TGranularity granularity, std::uint32_t seed = 1,
                           std::int32_t block_size = 2048) {
  TQORCrypto maker;
  maker.SetGeneratorSizes(sizes);
  maker.SetBlockSize(block_size);
  maker.SetGranularity(granularity);
  maker.MakePrivateKey(Pattern(50, seed));
  maker.MakePublicKey(maker.PublicKey(), maker.PrivateKey());
  return {Saved(maker.PrivateKey()), Saved(maker.PublicKey())};
}

// One generator for the whole test program: its warm-up is the slow part.
inline TRandomGen& SharedRandomGen() {
  static const Bytes seed = Pattern(150, 99);
  static TRandomGen gen;
  static const bool seeded = [] {
    gen.SetSeedLength(150);
    gen.SeedData = seed;
    gen.Seed();
    return true;
  }();
  (void)seeded;
  return gen;
}

struct Output {
  Bytes bytes;
  std::uint32_t crc = 0;
};

inline void LoadKey(TPrPubKey& slot, const Bytes& stored) {
  MemoryStream stream(stored);
  slot.LoadFromStream(stream);
}

inline Output EncryptWith(TQORCrypto& crypto, const Bytes& plain, bool include_id = false) {
  MemoryStream source(plain);
  MemoryStream destination;
  Output out;
  out.crc = crypto.Encrypt(destination, source, include_id, "");
  out.bytes = destination.Bytes();
  return out;
}

inline Output DecryptWith(TQORCrypto& crypto, const Bytes& cipher) {
  MemoryStream source(cipher);
  MemoryStream destination;
  Output out;
  out.crc = crypto.Decrypt(destination, source);
  out.bytes = destination.Bytes();
  return out;
}

// A sender's component with the recipient's public key and the shared generator.
inline Output EncryptTo(const KeyPair& pair, const Bytes& plain, bool include_id = false) {
  TQORCrypto crypto;
  crypto.RandomGen = &SharedRandomGen();
  LoadKey(crypto.PublicKey(), pair.public_key);
  return EncryptWith(crypto, plain, include_id);
}

inline Output DecryptWithKey(const KeyPair& pair, const Bytes& cipher) {
  TQORCrypto crypto;
  LoadKey(crypto.PrivateKey(), pair.private_key);
  return DecryptWith(crypto, cipher);
}

}  // namespace tesser::testing
