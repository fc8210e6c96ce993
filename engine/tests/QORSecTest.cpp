/*
 * Seals data with TSecretKey and opens it again, as buffers and as streams. A container is 20
 * bytes of sealed random bytes R followed by the sealed data: the pass phrase opens R, and R opens
 * the data. Seal and Open use a new key object for each call, so a round trip through them cannot
 * lean on state left from sealing. The last test rebuilds the opening from the generator, combiner
 * and SHA-1.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "crypto/Key.h"
#include "engine/QORSec.h"
#include "platform/SHA1.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Twenty consecutive values from seed, the amount of random bytes a seal needs; different seeds
// give different R.
Bytes Random(std::uint8_t seed) {
  Bytes r(20);
  std::iota(r.begin(), r.end(), seed);
  return r;
}

Bytes Data(std::size_t n) {
  Bytes d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return d;
}

Bytes Seal(const Bytes& data, std::string_view pass, const Bytes& r) {
  TSecretKey key;
  key.SetRandomBytes(r);
  return key.EncryptBuffer(data, pass);
}

Bytes Open(const Bytes& container, std::string_view pass) {
  TSecretKey key;
  return key.DecryptBuffer(container, pass);
}

TEST(SecretKey, SealsToNPlus20AndOpens) {
  // The sizes cover no data, both sides of a byte's range, exactly one 2048-byte combiner buffer,
  // and several buffers with a partial last one.
  for (std::size_t n : {0u, 1u, 255u, 256u, 2048u, 5000u}) {
    const Bytes sealed = Seal(Data(n), "pass phrase", Random(1));
    ASSERT_EQ(sealed.size(), n + 20) << n;
    EXPECT_EQ(Open(sealed, "pass phrase"), Data(n)) << n;
  }
}

TEST(SecretKey, OnlyTheFirst20BytesOfThePassPhraseCount) {
  // The two phrases agree in their first 20 characters and differ only after them.
  const std::string a = "01234567890123456789-first";
  const std::string b = "01234567890123456789-second";
  EXPECT_EQ(Seal(Data(100), a, Random(1)), Seal(Data(100), b, Random(1)));
  EXPECT_EQ(Open(Seal(Data(100), a, Random(1)), b), Data(100));
  // A short pass phrase is padded with zero bytes.
  EXPECT_EQ(Seal(Data(10), "abc", Random(1)), Seal(Data(10), std::string("abc\0\0", 5), Random(1)));
}

TEST(SecretKey, SameInputsSameContainerOtherRandomOtherBytes) {
  const Bytes one = Seal(Data(300), "pw", Random(1));
  EXPECT_EQ(one, Seal(Data(300), "pw", Random(1)));
  const Bytes two = Seal(Data(300), "pw", Random(2));
  // A new R changes both parts: the first 20 bytes because they hold R itself, the rest because R
  // is what keys it.
  EXPECT_NE(Bytes(one.begin(), one.begin() + 20), Bytes(two.begin(), two.begin() + 20));
  EXPECT_NE(Bytes(one.begin() + 20, one.end()), Bytes(two.begin() + 20, two.end()));
  EXPECT_EQ(Open(two, "pw"), Data(300));
}

TEST(SecretKey, OneObjectSealsAlikeEveryTime) {
  TSecretKey key;
  const Bytes r = Random(6);
  key.SetRandomBytes(r);
  const Bytes first = key.EncryptBuffer(Data(3000), "pw");
  // Opening with another phrase in between must leave nothing in the object that changes the next
  // seal.
  key.DecryptBuffer(first, "other");
  EXPECT_EQ(key.EncryptBuffer(Data(3000), "pw"), first);
  EXPECT_EQ(key.DecryptBuffer(first, "pw"), Data(3000));
}

// The container carries no check value that opening tests, so a wrong phrase shows only in the
// bytes. A caller who must know needs a check of its own on the plaintext.
TEST(SecretKey, WrongPassPhraseOpensToOtherBytesWithoutError) {
  const Bytes sealed = Seal(Data(64), "right", Random(3));
  Bytes opened;
  EXPECT_NO_THROW(opened = Open(sealed, "wrong"));
  EXPECT_EQ(opened.size(), 64u);
  EXPECT_NE(opened, Data(64));
}

TEST(SecretKey, StreamsReturnThePlaintextCrcAndMatchTheBufferForm) {
  const Bytes data = Data(4000);
  TSecretKey key;
  const Bytes r = Random(9);
  key.SetRandomBytes(r);
  MemoryStream source(data), sealed;
  // The output already holds six bytes, so the container must be written after them and not at the
  // stream's start.
  sealed.WriteBuffer("prefix", 6);
  source.SetPosition(0);
  const std::uint32_t crc = key.Encrypt(sealed, source, "pw");
  TCRC32 reference;
  reference.Data = data.data();
  reference.DataLength = static_cast<std::int32_t>(data.size());
  EXPECT_EQ(crc, reference.Digest());
  EXPECT_EQ(Bytes(sealed.Bytes().begin() + 6, sealed.Bytes().end()), Seal(data, "pw", r));

  // Decrypt at position 6 ignores the bytes before it.
  MemoryStream opened;
  EXPECT_EQ(key.Decrypt(opened, sealed, 6, "pw"), crc);
  EXPECT_EQ(opened.Bytes(), data);
}

TEST(SecretKey, ShortContainersAndMissingRandomBytesRaise) {
  TSecretKey key;
  EXPECT_THROW(key.DecryptBuffer(Bytes(19), "pw"), ECombinerStreamFault);
  MemoryStream source(Bytes(30)), out;
  // From position 11 a stream of 30 bytes has 19 left, one too few for the sealed R; position 31
  // lies past its end. Both must be refused before anything reaches out.
  EXPECT_THROW(key.Decrypt(out, source, 11, "pw"), ECombinerStreamFault);
  EXPECT_THROW(key.Decrypt(out, source, 31, "pw"), ECombinerStreamFault);
  EXPECT_EQ(out.Size(), 0);
  EXPECT_EQ(Open(Bytes(20), "pw").size(), 0u);  // exactly the sealed R: no data

  // No random bytes have been set on this key yet, and sealing refuses rather than going on
  // without them. Nineteen bytes are refused in the same way.
  EXPECT_THROW(key.EncryptBuffer(Data(5), "pw"), ESecretKey);
  const Bytes short_random(19);
  key.SetRandomBytes(short_random);
  EXPECT_THROW(key.EncryptBuffer(Data(5), "pw"), ESecretKey);
}

TEST(SecretKey, ProgressOncePerCombinerBufferOnlyWhenShown) {
  int calls = 0;
  TSecretKey key;
  const Bytes r = Random(4);
  key.SetRandomBytes(r);
  key.OnProgress = [&calls](TCombiner&) { ++calls; };
  key.EncryptBuffer(Data(5000), "pw");
  EXPECT_EQ(calls, 0);
  key.ShowProgress = true;
  key.EncryptBuffer(Data(5000), "pw");
  // 1 block for the 20 bytes of R, 3 blocks of 2048 for the data.
  EXPECT_EQ(calls, 1 + 3);
}

// Opens a container with the cryptosystem's own parts, to catch a seal that only round-trips with itself.
TEST(SecretKey, OpensWithTheCryptosystemComposedByHand) {
  const Bytes data = Data(777);
  const Bytes container = Seal(data, "hand-made", Random(5));

  // Stretches 20 bytes to 80: each round appends the SHA-1 of the block appended before it. The
  // pointer is taken afresh each round because insert may move the vector's storage.
  auto material = [](const Bytes& x) {
    Bytes m = x;
    for (int i = 0; i < 3; ++i) {
      const TSHA1Digest d = ComputeSHA1(std::span<const std::uint8_t>(m.data() + 20 * i, 20));
      m.insert(m.end(), d.begin(), d.end());
    }
    return m;
  };
  // Every call builds its own generator and combiner, so the data is opened from a fresh start and
  // not from where opening R left off.
  auto open = [](const Bytes& key_material, const Bytes& sealed) {
    const TGeneratorSizes sizes{gs89_51, gs127_97, gs607_273};
    // The seal makes its combiners once, before any keying.
    TS3MixtureGenerator generator(3, sizes);
    TCombiner combiner(generator);
    combiner.SetBufferSize(2048);
    TKey key(sizes);
    key.MakeFromBytes(key_material, 607);
    // The key must be loaded before the reseed, and both must come before the combiner draws on
    // the generator.
    generator.LoadKey(key);
    generator.Reseed();
    MemoryStream in(sealed), out;
    combiner.DecryptStream(out, in);
    return out.Bytes();
  };
  // "hand-made" fills 9 of the 20 bytes and the other 11 stay zero, the same padding the seal
  // gives a short phrase.
  Bytes pass(20, 0);
  std::string_view phrase = "hand-made";
  std::copy(phrase.begin(), phrase.end(), pass.begin());
  // First step: the phrase opens the leading 20 bytes to R. The second step below uses R in place
  // of the phrase.
  const Bytes r = open(material(pass), Bytes(container.begin(), container.begin() + 20));
  EXPECT_EQ(r, Random(5));
  EXPECT_EQ(open(material(r), Bytes(container.begin() + 20, container.end())), data);
}

}  // namespace
}  // namespace tesser
