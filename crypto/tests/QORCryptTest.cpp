/*
 * Exercises the QOR public-key cipher from key making to decryption, comparing its results with
 * values worked out separately by exponentiation, field multiplication and register stepping.
 * Encrypt raises the generator to a random exponent, writes that ephemeral key and a header in
 * front of the data, and uses the recipient's public key as the base of a second power; Decrypt
 * raises the ephemeral key to the private exponent instead. A component ties its key slots and
 * generator to one set of sizes, so loading a key or a ciphertext of other sizes switches the
 * component and clears the keys it held. Both directions return a CRC of the plaintext, and
 * comparing the two is how a wrong key or cut data shows up. The error tests also check what has
 * been written, drawn or changed by the time an exception leaves the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "crypto/DataBits.h"
#include "crypto/GFMult.h"
#include "crypto/QORCrypt.h"
#include "crypto/ShiftReg.h"
#include "crypto/expo.h"
#include "crypto/tests/CryptoTestUtil.h"
#include "crypto/tests/QORCryptTestUtil.h"

namespace tesser {
namespace {

using testing::Bytes;
using testing::CRCOf;
using testing::DecryptWith;
using testing::DecryptWithKey;
using testing::EncryptTo;
using testing::EncryptWith;
using testing::ExpectError;
using testing::kDefaultSizes;
using testing::kExtreme;
using testing::KeyPair;
using testing::KeyStreamSize;
using testing::kStrong;
using testing::LoadKey;
using testing::MakeKeyPair;
using testing::Pattern;
using testing::Saved;
using testing::SharedRandomGen;
using testing::Words;
using testing::WordsOf;

// Passes the bit count along with the words, so the test is about the element's own bits and not
// about spare bits at the end of the last word.
bool ZeroElement(const TBitArray& a) { return DataBitsZero(a.Words().data(), a.BitCount()); }

// ---- round trips

class QORCryptRoundTrip : public ::testing::TestWithParam<std::tuple<TGeneratorSizes, TGranularity>> {};

// Runs once for each of the six pairs of sizes and granularity. The ciphertext is longer than the
// plaintext by a fixed amount, so even an empty message yields a key and a header.
TEST_P(QORCryptRoundTrip, DecryptRestoresThePlaintextAndBothSidesReturnItsCRC) {
  const auto [sizes, granularity] = GetParam();
  const KeyPair pair = MakeKeyPair(sizes, granularity);
  // The lengths sit on edges: no data, one byte, one short of a 256-byte chunk, exactly one chunk,
  // one past a 2048-byte block, and several blocks with a short last one.
  for (std::size_t length : {0u, 1u, 255u, 256u, 2049u, 5000u}) {
    SCOPED_TRACE(length);
    const Bytes plain = Pattern(length, static_cast<std::uint32_t>(length));
    const auto sealed = EncryptTo(pair, plain);
    EXPECT_EQ(sealed.bytes.size(), length + KeyStreamSize(sizes) + TCiphertextHeader::OwnLength);
    const auto opened = DecryptWithKey(pair, sealed.bytes);
    EXPECT_EQ(opened.bytes, plain);
    EXPECT_EQ(sealed.crc, CRCOf(plain));
    EXPECT_EQ(opened.crc, sealed.crc);
  }
}

// gtest accepts only letters, digits and underscores in a parameter name, and the names must
// differ, so both the sizes byte and the granularity go into it.
std::string RoundTripName(const ::testing::TestParamInfo<QORCryptRoundTrip::ParamType>& info) {
  const TGeneratorSizes sizes = std::get<0>(info.param);
  return "X" + std::to_string(sizes.Byte()) + (std::get<1>(info.param) == gBit ? "_gBit" : "_gByte");
}

INSTANTIATE_TEST_SUITE_P(SizesAndGranularities, QORCryptRoundTrip,
                         ::testing::Combine(::testing::Values(kDefaultSizes, kStrong, kExtreme),
                                            ::testing::Values(gBit, gByte)),
                         RoundTripName);

// The totals are written as plain numbers so that a change in the stored layout fails here even if
// the size helpers change along with it. Ten bytes of data with the default sizes give 208 + 10 =
// 218.
TEST(QORCrypt, OverheadIsTheEphemeralKeyAndTheHeader) {
  EXPECT_EQ(KeyStreamSize(kStrong) + TCiphertextHeader::OwnLength, 264u);
  EXPECT_EQ(KeyStreamSize(kDefaultSizes) + TCiphertextHeader::OwnLength, 208u);
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  EXPECT_EQ(EncryptTo(pair, Pattern(10, 1)).bytes.size(), 218u);
}

// Block size and granularity travel with the key, so sender and receiver agree without matching
// settings on their components. Encrypting the same text under two different component settings
// must therefore give the same bytes.
TEST(QORCrypt, TheKeysBlockSizeAndGranularityWinOverTheComponents) {
  // Keys made with 2048 and gBit; both components are set to 256 and gByte.
  const KeyPair pair = MakeKeyPair(kStrong, gBit, 3, 2048);
  const Bytes plain = Pattern(5000, 5);
  TRandomGen gen;
  const Bytes seed = Pattern(20, 6);
  gen.SetSeedLength(20);
  gen.SeedData = seed;
  // The handler overwrites each output byte, so both encryptions draw the same ephemeral exponent.
  // Without this the ciphertexts would differ for that reason alone and the comparison would say
  // nothing about the settings.
  gen.OnOutputRequest = [](TRandomGen&, std::uint8_t& b) { b = 0x6B; };
  gen.Seed();

  auto encrypt = [&](std::int32_t block_size, TGranularity granularity) {
    TQORCrypto crypto;
    crypto.RandomGen = &gen;
    crypto.SetBlockSize(block_size);
    crypto.SetGranularity(granularity);
    LoadKey(crypto.PublicKey(), pair.public_key);
    const auto out = EncryptWith(crypto, plain);
    EXPECT_EQ(crypto.BlockSize(), block_size);  // not overwritten by the key's
    EXPECT_EQ(crypto.Granularity(), granularity);
    return out;
  };
  const auto as_made = encrypt(2048, gBit);
  const auto overridden = encrypt(256, gByte);
  EXPECT_EQ(overridden.bytes, as_made.bytes);

  TQORCrypto receiver;
  receiver.SetBlockSize(256);
  receiver.SetGranularity(gByte);
  LoadKey(receiver.PrivateKey(), pair.private_key);
  // The receiver is also set to 256 and gByte, against the key's 2048 and gBit, and still has to
  // recover the text.
  const auto opened = DecryptWith(receiver, overridden.bytes);
  EXPECT_EQ(opened.bytes, plain);
  EXPECT_EQ(opened.crc, overridden.crc);
}

// ---- layout

TEST(QORCrypt, EphemeralKeyIsXToTheRandomExponentWithEmptyCipherFields) {
  const KeyPair pair = MakeKeyPair(kStrong, gByte);
  TQORCrypto crypto;
  crypto.RandomGen = &SharedRandomGen();
  LoadKey(crypto.PublicKey(), pair.public_key);
  const auto sealed = EncryptWith(crypto, Pattern(100, 1));

  MemoryStream stream(sealed.bytes);
  TKeyHeader header;
  header.LoadFromStream(stream);
  EXPECT_EQ(header.SubkeyCount, 3);
  EXPECT_EQ(header.GeneratorSizes, kStrong.Byte());
  EXPECT_EQ(header.BlockSize, 0);
  EXPECT_EQ(header.Granularity, 0);

  // The same bytes are read twice, first as a bare header for its fields and then as a whole key,
  // so the stream has to go back to the start.
  stream.SetPosition(0);
  TKey ephemeral;
  ephemeral.LoadFromStream(stream);
  EXPECT_TRUE(ZeroElement(*ephemeral.GetSubKey(2)));
  EXPECT_TRUE(ZeroElement(*ephemeral.GetSubKey(3)));
  Words expected(ephemeral.GetSubKey(1)->Words().size());
  // 607 and 273 describe the first subkey of these sizes. The check relies on RandomKey still
  // holding this message's exponent after Encrypt returns.
  TExpo::ExponentiateGenerator(607, 273, crypto.RandomKey().GetSubKey(1)->Words().data(), expected.data());
  EXPECT_EQ(WordsOf(*ephemeral.GetSubKey(1)), expected);
}

TEST(QORCrypt, HeaderCarriesTheRecipientIDOnlyWhenAsked) {
  const KeyPair pair = MakeKeyPair(kStrong, gByte);
  TPublicKey public_key;
  LoadKey(public_key, pair.public_key);
  const std::string id = public_key.GetID();
  // Skips the stored ephemeral key and the header's prefix to reach the 28 bytes that follow.
  const std::size_t extension = KeyStreamSize(kStrong) + TQORHeader::PrefixSize;

  for (bool include : {false, true}) {
    SCOPED_TRACE(include);
    const Bytes cipher = EncryptTo(pair, Pattern(10, 2), include).bytes;
    Bytes expected(28, 0);
    // With the ID included, byte 5 holds its length, 8, and bytes 6 to 13 hold its characters; the
    // other bytes stay 0. Without it all 28 bytes are 0, so the field keeps its size either way.
    if (include) {
      expected[5] = 8;
      std::copy(id.begin(), id.end(), expected.begin() + 6);
    }
    EXPECT_EQ(Bytes(cipher.begin() + extension, cipher.begin() + extension + 28), expected);
  }
}

TEST(QORCrypt, HeaderEventsSeeAndChangeTheHeader) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  const Bytes plain = Pattern(700, 3);
  TQORCrypto sender;
  sender.RandomGen = &SharedRandomGen();
  LoadKey(sender.PublicKey(), pair.public_key);
  // The write event runs after the ID has been filled in and before the header is stored, so a
  // handler can replace it. The replacement also has eight characters.
  sender.OnWriteCiphertextHeader = [](TCustomQORCrypto&, TCiphertextHeader& header) {
    EXPECT_EQ(header.KeyID.size(), 8u);
    header.KeyID = "0badf00d";
  };
  const auto sealed = EncryptWith(sender, plain, true);

  TQORCrypto receiver;
  LoadKey(receiver.PrivateKey(), pair.private_key);
  std::string seen;
  receiver.OnReadCiphertextHeader = [&](TCustomQORCrypto& sender_arg, TCiphertextHeader& header) {
    EXPECT_EQ(&sender_arg, &receiver);
    seen = header.KeyID;
  };
  // Decryption succeeds under the changed ID: the ID only labels the recipient and takes no part
  // in deriving the shared key.
  EXPECT_EQ(DecryptWith(receiver, sealed.bytes).bytes, plain);
  EXPECT_EQ(seen, "0badf00d");
}

// A new random exponent is drawn for each call, so repeating a text does not repeat the
// ciphertext. The length depends only on the text and the sizes: here 300 + 208 = 508 bytes both
// times.
TEST(QORCrypt, TwoEncryptionsDifferButHaveOneLength) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  const Bytes plain = Pattern(300, 4);
  const Bytes first = EncryptTo(pair, plain).bytes;
  const Bytes second = EncryptTo(pair, plain).bytes;
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);
}

// Random bytes are the only varying input to Encrypt. With the output forced to one value, a
// second call on the same component must repeat the first, which also shows that nothing from the
// first call leaks into the next.
TEST(QORCrypt, FixedRandomBytesMakeEncryptRepeatable) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  const Bytes plain = Pattern(1000, 7);
  TRandomGen gen;
  const Bytes seed = Pattern(30, 8);
  gen.SetSeedLength(30);
  gen.SeedData = seed;
  gen.Seed();

  for (std::uint8_t forced : {std::uint8_t{0xFF}, std::uint8_t{0x00}, std::uint8_t{0x3C}}) {
    SCOPED_TRACE(static_cast<int>(forced));
    gen.OnOutputRequest = [forced](TRandomGen&, std::uint8_t& b) { b = forced; };
    TQORCrypto crypto;
    crypto.RandomGen = &gen;
    LoadKey(crypto.PublicKey(), pair.public_key);
    const Bytes first = EncryptWith(crypto, plain).bytes;
    EXPECT_EQ(EncryptWith(crypto, plain).bytes, first);
    EXPECT_EQ(DecryptWithKey(pair, first).bytes, plain);

    // 0x3C mixes ones and zeros, so the exponent has no uniform pattern to compare with the loop
    // below; for this value the repeat and the round trip are the whole test.
    if (forced == 0x3C) continue;
    // 11111111 gives exponent bits 1 1 1 1; 00000000 gives 0 0 0 0 0 0 0 0. MakeFromBits then keeps
    // N - 2 of them and closes with a 1.
    const TSubKey& exponent = *crypto.RandomKey().GetSubKey(1);
    const int n = exponent.BitCount();
    // For n = 607 this covers bits 0 to 604. Bit 605 is the closing 1 and bit 606 stays 0. The
    // closing bit matters for forced zeros: it is then the only bit set, and without it the
    // exponent would be zero, which the power step refuses.
    for (int i = 0; i < n - 2; ++i) ASSERT_EQ(exponent.GetBit(i), forced == 0xFF) << i;
    EXPECT_TRUE(exponent.GetBit(n - 2));
    EXPECT_FALSE(exponent.GetBit(n - 1));
  }
}

// ---- keys

TEST(QORCrypt, MakePrivateKeyRefusesNoBytes) {
  TQORCrypto crypto;
  ExpectError<EQORCryptoEmptyKey>([&] { crypto.MakePrivateKey({}); },
                                  "Zero bytes available for private key.");
}

// Repeats the steps by hand: load the bytes into a key, then hash it with the component's own step
// count. The block size and granularity are copied from the component at the time the key is made.
TEST(QORCrypt, MakePrivateKeyIsTheHashedKeyOfTheBytesWithTheComponentsCipher) {
  const Bytes bytes = Pattern(50, 11);
  TQORCrypto crypto;
  crypto.SetBlockSize(4096);
  crypto.SetGranularity(gBit);
  crypto.MakePrivateKey(bytes);

  TKey expected(kDefaultSizes);
  // The second argument counts bits, not bytes: 50 bytes are 400 bits.
  expected.MakeFromBytes(bytes, 400);
  crypto.HashPrivateKey(expected, TCustomQORCrypto::PrivateKeyHashSteps);
  const TPrivateKey& made = crypto.PrivateKey();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(WordsOf(*made.GetSubKey(i)), WordsOf(*expected.GetSubKey(i))) << i;
  EXPECT_EQ(made.BlockSize, 4096);
  EXPECT_EQ(made.Granularity, gBit);

  // Only the first 605 bits reach the key: bytes past what a bit array holds change nothing.
  const Bytes longer = Pattern(3000, 12);
  TQORCrypto whole, start;
  whole.MakePrivateKey(longer);
  // 100 bytes are 800 bits, already more than the 605 that are used, so the remaining 2900 bytes
  // of the longer input cannot make a difference.
  start.MakePrivateKey(std::span(longer).first(100));
  EXPECT_TRUE(whole.PrivateKey().Equals(start.PrivateKey()));
}

// The stream version consumes at most 512 bytes and leaves the rest unread, so a caller can see
// from the position how far it got. A shorter stream is accepted as it is.
TEST(QORCrypt, MakePrivateKeyFromStreamReadsAtMost512Bytes) {
  const Bytes bytes = Pattern(1000, 12);
  TQORCrypto crypto;
  MemoryStream stream(bytes);
  crypto.MakePrivateKeyFromStream(stream);
  EXPECT_EQ(stream.Position(), 512);
  TQORCrypto direct;
  direct.MakePrivateKey(std::span(bytes).first(512));
  EXPECT_TRUE(crypto.PrivateKey().Equals(direct.PrivateKey()));

  MemoryStream short_stream(Bytes(7, 0x41));
  crypto.MakePrivateKeyFromStream(short_stream);
  EXPECT_EQ(short_stream.Position(), 7);

  // An empty stream raises the same exception type as an empty byte range but with its own
  // message, so callers can catch one type for both.
  MemoryStream empty;
  ExpectError<EQORCryptoEmptyKey>([&] { crypto.MakePrivateKeyFromStream(empty); },
                                  "Unable to read from stream.");
}

// Hashing steps the subkey's register forward, and one step is a multiplication by x. A million
// steps can therefore be done with one power and one multiplication, and the test checks the
// result against both that algebra and real stepping.
TEST(QORCrypt, HashPrivateKeyMultipliesByXToTheMillion) {
  const int n = 607, k = 273;
  TQORCrypto crypto;
  TKey key(kDefaultSizes);
  key.MakeFromBytes(Pattern(50, 13), 400);
  const Words original = WordsOf(*key.GetSubKey(1));
  crypto.HashPrivateKey(key, 1'000'000);
  const Words hashed = WordsOf(*key.GetSubKey(1));

  // x^1,000,000 from its exponent, then one field multiplication.
  Words exponent(original.size(), 0u), power(original.size()), product(original.size());
  // 20 bits are enough because 2^20 = 1,048,576 is above 1,000,000. Exponent bit j is stored at
  // position (j + 273) mod 607: the lowest set bit of 1,000,000 is bit 6, stored at 279, and the
  // highest is bit 19, stored at 292.
  for (int j = 0; j < 20; ++j)
    if ((1'000'000 >> j) & 1) testing::SetWordBit(exponent, (j + k) % n, true);
  TExpo::ExponentiateGenerator(n, k, exponent.data(), power.data());
  TGF2NMultiplier multiplier(n, k);
  multiplier.Multiply(product.data(), original.data(), power.data());
  // Compares only the n bits of the element, since a field product need not leave the same spare
  // bits in the last word as the hashed key.
  EXPECT_TRUE(DataBitsEqual(product.data(), hashed.data(), n));

  // The whole words, tail bits included, are those a register leaves: they reach key IDs.
  TShiftReg reg(n, k);
  reg.LoadWords(original.data());
  // Takes the million steps one after another as the plain reference for the shortcut.
  reg.Step(1'000'000);
  EXPECT_EQ(WordsOf(reg.State()), hashed);
}

// Only the first subkey takes part in the public-key arithmetic, so the other two stay zero in the
// public key, as they do in the ephemeral key.
TEST(QORCrypt, MakePublicKeyRaisesXToThePrivateExponent) {
  TQORCrypto crypto;
  crypto.SetGeneratorSizes(kStrong);
  crypto.SetBlockSize(1024);
  crypto.SetGranularity(gBit);
  crypto.MakePrivateKey(Pattern(50, 14));
  TPublicKey& public_key = crypto.PublicKey();
  crypto.MakePublicKey(public_key, crypto.PrivateKey());

  Words expected(WordsOf(*public_key.GetSubKey(1)).size());
  TExpo::ExponentiateGenerator(607, 273, crypto.PrivateKey().GetSubKey(1)->Words().data(), expected.data());
  EXPECT_EQ(WordsOf(*public_key.GetSubKey(1)), expected);
  EXPECT_TRUE(ZeroElement(*public_key.GetSubKey(2)));
  EXPECT_TRUE(ZeroElement(*public_key.GetSubKey(3)));
  EXPECT_EQ(public_key.BlockSize, 1024);
  EXPECT_EQ(public_key.Granularity, gBit);
  EXPECT_NE(public_key.GetID(), crypto.PrivateKey().GetID());
}

TEST(QORCrypt, MakePublicKeyRefusesAZeroOrMismatchedPrivateKey) {
  TQORCrypto crypto;
  // A private key never made is zero: its public key would be 1, and every shared key with it too.
  ExpectError<EKeyInvalidBitsZero>([&] { crypto.MakePublicKey(crypto.PublicKey(), crypto.PrivateKey()); },
                                   "Subkey must not have all zero bits.");
  // A real private key gets past the zero check, so the next call reaches the comparison of sizes.
  crypto.MakePrivateKey(Pattern(50, 15));
  TKey other(kStrong);
  ExpectError<EQORCryptoKeyMismatch>([&] { crypto.MakePublicKey(other, crypto.PrivateKey()); },
                                     "Result and exponent key mismatch.");
}

// ---- settings and sizes

TEST(QORCrypt, Defaults) {
  TQORCrypto crypto;
  EXPECT_EQ(crypto.BlockSize(), 2048);
  EXPECT_EQ(crypto.Combiner().BufferSize(), 2048);
  EXPECT_EQ(crypto.GeneratorSizes(), (TGeneratorSizes{gs89_51, gs127_97, gs607_273}));
  EXPECT_EQ(crypto.Granularity(), gByte);
  EXPECT_EQ(crypto.Combiner().Granularity, gByte);
  EXPECT_EQ(crypto.RandomBufferSize(), 8192);
  EXPECT_EQ(crypto.RandomGen, nullptr);
  EXPECT_TRUE(crypto.TableLoad);
  EXPECT_TRUE(crypto.TableSave);
  // Tables go next to the running program by default. The expected path comes from the /proc link,
  // so this check works on Linux only.
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(crypto.TableDirectory(), program + "/");
  EXPECT_EQ(crypto.SizesName(), "X22");
  EXPECT_EQ(crypto.LargestRegisterLength(), 607);
  // The casts give the entries one pointer type, which the braced list needs in order to be
  // deduced.
  for (const TKey* key : {static_cast<const TKey*>(&crypto.PrivateKey()),
                          static_cast<const TKey*>(&crypto.PublicKey()), &crypto.RandomKey()}) {
    EXPECT_EQ(key->Sizes(), kDefaultSizes);
    EXPECT_TRUE(ZeroElement(*key->GetSubKey(1)));
  }
}

TEST(QORCrypt, SizesNameAndLargestRegister) {
  TQORCrypto crypto;
  crypto.SetGeneratorSizes(kStrong);
  EXPECT_EQ(crypto.SizesName(), "X28");
  EXPECT_EQ(crypto.LargestRegisterLength(), 607);
  crypto.SetGeneratorSizes(kExtreme);
  EXPECT_EQ(crypto.SizesName(), "X44");
  EXPECT_EQ(crypto.LargestRegisterLength(), 1279);
  EXPECT_EQ(crypto.Generator().Sizes(), kExtreme);
  EXPECT_EQ(crypto.RandomKey().Sizes(), kExtreme);
}

// File names are appended straight to this value, so the setter adds a missing slash and turns
// backslashes into slashes. An empty directory stays empty; a slash added there would name the
// root directory.
TEST(QORCrypt, TableDirectoryEndsInASlash) {
  TQORCrypto crypto;
  const std::tuple<const char*, const char*> cases[] = {
      {"/opt/tesser", "/opt/tesser/"},
      {"/opt/tesser/", "/opt/tesser/"},
      {"C:\\Tesser\\Tables", "C:/Tesser/Tables/"},
      {"tables\\", "tables/"},
      {"", ""},
  };
  for (const auto& [given, stored] : cases) {
    crypto.SetTableDirectory(given);
    EXPECT_EQ(crypto.TableDirectory(), stored) << given;
  }
}

// BlockSize keeps the number asked for while the combiner holds the rounded one: 3000 becomes
// 3072, which is 12 * 256. The largest 32-bit value cannot be rounded up without overflowing. A
// refused value must leave both numbers as they were.
TEST(QORCrypt, BlockSizeIsRoundedByTheCombinerAndBadValuesChangeNothing) {
  TQORCrypto crypto;
  crypto.SetBlockSize(3000);
  EXPECT_EQ(crypto.BlockSize(), 3000);
  EXPECT_EQ(crypto.Combiner().BufferSize(), 3072);
  for (std::int32_t bad : {-300, 0x7FFFFFFF}) {
    EXPECT_THROW(crypto.SetBlockSize(bad), ECombiner);
    EXPECT_EQ(crypto.BlockSize(), 3000);
    EXPECT_EQ(crypto.Combiner().BufferSize(), 3072);
  }
}

// Changing sizes clears the keys, so setting the current sizes again has to be a no-op or it would
// destroy a key in use. The generator's address and the saved private key show that nothing was
// rebuilt.
TEST(QORCrypt, SetGeneratorSizesWantsExactlyThreeAndTheSameSetRebuildsNothing) {
  TQORCrypto crypto;
  crypto.MakePrivateKey(Pattern(50, 16));
  const Bytes made = Saved(crypto.PrivateKey());
  TS3MixtureGenerator* generator = &crypto.Generator();

  // Covers two, none and four subgenerators. The last entry has three bits set in its byte,
  // 10000110, and is still refused, so counting set bits is not enough to accept a stored value.
  for (TGeneratorSizes bad :
       {TGeneratorSizes{gs89_51, gs607_273}, TGeneratorSizes{},
        TGeneratorSizes{gs87_74, gs89_51, gs127_97, gs607_273}, TGeneratorSizes::FromByte(0x86)}) {
    ExpectError<EQORCryptoInvalidGeneratorSizes>([&] { crypto.SetGeneratorSizes(bad); },
                                                 "Must specify exactly 3 subgenerators.");
  }
  crypto.SetGeneratorSizes(kDefaultSizes);
  EXPECT_EQ(&crypto.Generator(), generator);
  EXPECT_EQ(Saved(crypto.PrivateKey()), made);
}

// Loading into either slot makes the whole component follow the new key's sizes. The loaded key
// survives byte for byte, while the other slot is resized and cleared, because a key of the old
// sizes could not be used with the new generator.
TEST(QORCrypt, LoadingAKeyOfOtherSizesSwitchesTheComponent) {
  const KeyPair extreme = MakeKeyPair(kExtreme, gBit);
  for (bool load_private : {true, false}) {
    SCOPED_TRACE(load_private);
    TQORCrypto crypto;
    crypto.MakePrivateKey(Pattern(50, 17));
    crypto.MakePublicKey(crypto.PublicKey(), crypto.PrivateKey());
    // References taken before the switch stay valid.
    TPrivateKey& private_key = crypto.PrivateKey();
    TPublicKey& public_key = crypto.PublicKey();
    // Both references are taken as the common base type so that one body serves both directions.
    TPrPubKey& loaded = load_private ? static_cast<TPrPubKey&>(private_key) : public_key;
    const TPrPubKey& other = load_private ? static_cast<TPrPubKey&>(public_key) : private_key;

    LoadKey(loaded, load_private ? extreme.private_key : extreme.public_key);
    EXPECT_EQ(crypto.GeneratorSizes(), kExtreme);
    EXPECT_EQ(crypto.Generator().Sizes(), kExtreme);
    EXPECT_EQ(Saved(loaded), load_private ? extreme.private_key : extreme.public_key);
    EXPECT_EQ(other.Sizes(), kExtreme);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(ZeroElement(*other.GetSubKey(i))) << i;
    EXPECT_EQ(other.BlockSize, 0);
  }
}

// ---- errors

TEST(QORCrypt, CiphertextOfOtherSizesLeavesAZeroExponent) {
  const KeyPair strong = MakeKeyPair(kStrong, gByte);
  const KeyPair standard = MakeKeyPair(kDefaultSizes, gByte);
  const Bytes cipher = EncryptTo(strong, Pattern(100, 18)).bytes;
  TQORCrypto crypto;
  LoadKey(crypto.PrivateKey(), standard.private_key);
  MemoryStream source(cipher), destination;
  ExpectError<EExponentiator>([&] { crypto.Decrypt(destination, source); }, "Zero Exponent");
  EXPECT_EQ(crypto.GeneratorSizes(), kStrong);
  EXPECT_EQ(destination.Size(), 0);
}

// A wrong key of the right sizes raises nothing: Decrypt returns as many bytes as were sent, with
// other contents. The caller learns of it only by comparing the CRC with the sender's.
TEST(QORCrypt, AnotherKeyOfTheSameSizesGivesOtherBytesAndAnotherCRC) {
  const KeyPair mine = MakeKeyPair(kDefaultSizes, gByte, 1);
  const KeyPair theirs = MakeKeyPair(kDefaultSizes, gByte, 2);
  const Bytes plain = Pattern(600, 19);
  const auto sealed = EncryptTo(theirs, plain);
  const auto opened = DecryptWithKey(mine, sealed.bytes);
  EXPECT_EQ(opened.bytes.size(), plain.size());
  EXPECT_NE(opened.bytes, plain);
  EXPECT_NE(opened.crc, sealed.crc);
}

// The order of checks matters. The element is tested before the component takes over the ephemeral
// key's sizes, so this input leaves the private key in place, unlike a valid ciphertext of other
// sizes.
TEST(QORCrypt, AZeroEphemeralElementIsRefusedBeforeTheKeysChange) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  // An all-zero ephemeral element of other sizes, in front of a valid header and some data.
  TKey ephemeral(kStrong);
  Bytes cipher = Saved(ephemeral);
  MemoryStream header_stream;
  TCiphertextHeader().SaveToStream(header_stream);
  cipher.insert(cipher.end(), header_stream.Bytes().begin(), header_stream.Bytes().end());
  cipher.resize(cipher.size() + 100, 0x55);

  TQORCrypto crypto;
  LoadKey(crypto.PrivateKey(), pair.private_key);
  MemoryStream source(cipher), destination;
  ExpectError<EKeyInvalidBitsZero>([&] { crypto.Decrypt(destination, source); },
                                   "Subkey must not have all zero bits.");
  EXPECT_EQ(destination.Size(), 0);
  EXPECT_EQ(crypto.GeneratorSizes(), kDefaultSizes);
  EXPECT_EQ(Saved(crypto.PrivateKey()), pair.private_key);
}

// Counts the random bytes drawn from the shared generator.
struct CountingGen {
  CountingGen() {
    SharedRandomGen().OnOutputRequest = [this](TRandomGen&, std::uint8_t&) { ++drawn; };
  }
  ~CountingGen() { SharedRandomGen().OnOutputRequest = nullptr; }
  int drawn = 0;
};

// A public key never loaded is zero, and the check comes before the ephemeral key is made: no
// random byte has been drawn and nothing written when the exception leaves.
TEST(QORCrypt, EncryptRefusesAPublicKeyNeverLoadedBeforeWriting) {
  TQORCrypto crypto;
  CountingGen counter;
  crypto.RandomGen = &SharedRandomGen();
  MemoryStream source(Pattern(10, 20)), destination;
  ExpectError<EKeyInvalidBitsZero>([&] { crypto.Encrypt(destination, source, true, ""); },
                                   "Subkey must not have all zero bits.");
  EXPECT_EQ(destination.Size(), 0);
  EXPECT_EQ(counter.drawn, 0);
}

// A key's block size is a plain field that can hold any number, so it is judged when the key is
// used. Both directions have to do that before touching a stream; otherwise a bad size would leave
// half a message or consumed input behind.
TEST(QORCrypt, UnusableBlockSizesAreRefusedBeforeAnyIO) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  const Bytes cipher = EncryptTo(pair, Pattern(100, 21)).bytes;
  for (std::int32_t bad : {-300, 0x7FFFFFFF}) {
    SCOPED_TRACE(bad);
    {
      TQORCrypto crypto;
      // Created after the key pair and the ciphertext, so that only draws made by the Encrypt call
      // under test are counted.
      CountingGen counter;
      crypto.RandomGen = &SharedRandomGen();
      LoadKey(crypto.PublicKey(), pair.public_key);
      crypto.PublicKey().BlockSize = bad;  // as imported from a hostile mail
      MemoryStream source(Pattern(10, 22)), destination;
      EXPECT_THROW(crypto.Encrypt(destination, source, false, ""), ECombiner);
      EXPECT_EQ(destination.Size(), 0);
      EXPECT_EQ(source.Position(), 0);
      EXPECT_EQ(counter.drawn, 0);
    }
    {
      TQORCrypto crypto;
      LoadKey(crypto.PrivateKey(), pair.private_key);
      crypto.PrivateKey().BlockSize = bad;
      MemoryStream source(cipher), destination;
      EXPECT_THROW(crypto.Decrypt(destination, source), ECombiner);
      EXPECT_EQ(source.Position(), 0);
      EXPECT_EQ(destination.Size(), 0);
    }
  }
}

// One component handles all the inputs in turn, so each failure must also leave its private key
// usable for the next; the partial decryption further down depends on that.
TEST(QORCrypt, TruncatedOrGarbageCiphertextRaisesAndWritesNothing) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  const Bytes plain = Pattern(600, 23);
  const Bytes cipher = EncryptTo(pair, plain).bytes;
  const std::size_t key_size = KeyStreamSize(kDefaultSizes);
  TQORCrypto crypto;
  LoadKey(crypto.PrivateKey(), pair.private_key);

  // The cuts fall in the ephemeral key, on its last byte, exactly at its end and inside the header
  // after it. Each must fail before any plaintext is written.
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{1}, std::size_t{23}, std::size_t{24}, std::size_t{39}, std::size_t{40},
        std::size_t{100}, key_size - 1, key_size, key_size + 10, key_size + 51}) {
    SCOPED_TRACE(cut);
    MemoryStream source(Bytes(cipher.begin(), cipher.begin() + static_cast<std::ptrdiff_t>(cut)));
    MemoryStream destination;
    EXPECT_THROW(crypto.Decrypt(destination, source), Exception);
    EXPECT_EQ(destination.Size(), 0);
  }
  // Header complete, data cut: as many bytes, whole chunks restored, and a CRC that tells the text is
  // not the one sent.
  const auto partial = DecryptWith(crypto, Bytes(cipher.begin(), cipher.end() - 100));
  ASSERT_EQ(partial.bytes.size(), 500u);
  EXPECT_EQ(Bytes(partial.bytes.begin(), partial.bytes.begin() + 256),
            Bytes(plain.begin(), plain.begin() + 256));
  EXPECT_NE(partial.crc, CRCOf(plain));

  // Random-looking bytes can fail at different stages of reading, so only the common base class is
  // expected.
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    MemoryStream source(Pattern(1000, seed)), destination;
    EXPECT_THROW(crypto.Decrypt(destination, source), Exception);
    EXPECT_EQ(destination.Size(), 0);
  }
  // A well-formed ephemeral key of two sizes.
  TKey two({gs87_74, gs89_51});
  // One bit in each subkey makes the key nonzero, so the zero check passes and the number of sizes
  // is what gets refused.
  two.GetSubKey(1)->SetBit(3, true);
  two.GetSubKey(2)->SetBit(3, true);
  MemoryStream source(Saved(two)), destination;
  ExpectError<EQORCryptoInvalidGeneratorSizes>([&] { crypto.Decrypt(destination, source); },
                                               "Must specify exactly 3 subgenerators.");
  EXPECT_EQ(crypto.GeneratorSizes(), kDefaultSizes);
  EXPECT_EQ(Saved(crypto.PrivateKey()), pair.private_key);
}

// A failed load can leave a key slot with sizes that differ from the component's. The later call
// must notice this before computing a power, as the exponent and base would have different
// lengths.
TEST(QORCrypt, KeysOfOtherSizesLeftByAFailedLoadAreRefused) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  // A strong key cut inside its subkeys: the slot keeps the stored sizes, no change event fires.
  const Bytes strong = MakeKeyPair(kStrong, gByte).public_key;
  // 100 bytes contain the key's header but not all of its subkeys, so the sizes are already taken
  // over when the data runs out.
  const Bytes cut(strong.begin(), strong.begin() + 100);

  // A whole key of two sizes: the component cannot switch to them and keeps its own.
  TKey two({gs87_74, gs89_51});
  two.GetSubKey(1)->SetBit(3, true);
  two.GetSubKey(2)->SetBit(3, true);

  for (bool partial : {true, false}) {
    SCOPED_TRACE(partial);
    TQORCrypto sender;
    sender.RandomGen = &SharedRandomGen();
    if (partial) {
      EXPECT_THROW(LoadKey(sender.PublicKey(), cut), EKeyStreamLoadFailure);
    } else {
      EXPECT_THROW(LoadKey(sender.PublicKey(), Saved(two)), EQORCryptoInvalidGeneratorSizes);
      EXPECT_EQ(sender.GeneratorSizes(), kDefaultSizes);
    }
    // Guards the setup: if the failed load had left equal sizes, the next check would not test a
    // mismatch at all.
    ASSERT_NE(sender.PublicKey().Sizes(), sender.GeneratorSizes());
    MemoryStream source(Pattern(10, 24)), destination;
    ExpectError<EQORCryptoKeyMismatch>([&] { sender.Encrypt(destination, source, false, ""); },
                                       "Base and exponent key mismatch.");
    EXPECT_EQ(destination.Size(), 0);
  }

  const Bytes cipher = EncryptTo(pair, Pattern(10, 25)).bytes;
  TQORCrypto receiver;
  // Here the private key is the exponent and has the wrong sizes, while the ephemeral key read
  // from the ciphertext matches the component. No switch happens, so the mismatch is found between
  // the two keys.
  EXPECT_THROW(LoadKey(receiver.PrivateKey(), cut), EKeyStreamLoadFailure);
  MemoryStream cipher_stream(cipher), plain_stream;
  ExpectError<EQORCryptoKeyMismatch>([&] { receiver.Decrypt(plain_stream, cipher_stream); },
                                     "Base and exponent key mismatch.");
  EXPECT_EQ(plain_stream.Size(), 0);
}

// ---- the power steps

// Records what the power steps see, and can fail in the middle of Decrypt.
class RecordingCrypto : public TQORCrypto {
 public:
  bool fail = false;
  int generator_powers = 0;
  std::vector<std::string> base_names;
  std::vector<std::pair<bool, bool>> table_flags;

 protected:
  void GeneratorPower(TKey& result, const TKey& exponent) override {
    ++generator_powers;
    TQORCrypto::GeneratorPower(result, exponent);
  }
  void BasePower(TKey& result, const TKey& exponent, const TKey& base, std::string_view key_name) override {
    base_names.emplace_back(key_name);
    // Stores the flags as they are during the call, since Decrypt changes them only for the length
    // of this step.
    table_flags.emplace_back(TableLoad, TableSave);
    // Throws after recording, so a failing run still shows which name and flags were passed.
    if (fail) throw EExponentiator("failed");
    TQORCrypto::BasePower(result, exponent, base, key_name);
  }
};

// Encrypt makes one generator power and one base power, and hands the caller's key name to the
// latter. Decrypt's base is a new ephemeral key each time, so table files for it would never be
// reused; it passes an empty name and switches loading and saving off.
TEST(QORCrypt, PowersGoThroughReplaceableStepsAndDecryptTurnsTheTableFilesOff) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  const Bytes plain = Pattern(50, 26);
  RecordingCrypto sender;
  sender.RandomGen = &SharedRandomGen();
  LoadKey(sender.PublicKey(), pair.public_key);
  MemoryStream source(plain), destination;
  sender.Encrypt(destination, source, false, "recipient");
  EXPECT_EQ(sender.generator_powers, 1);
  EXPECT_EQ(sender.base_names, std::vector<std::string>{"recipient"});
  EXPECT_EQ(sender.table_flags, (std::vector<std::pair<bool, bool>>{{true, true}}));

  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    RecordingCrypto receiver;
    LoadKey(receiver.PrivateKey(), pair.private_key);
    // Starting with TableLoad true and TableSave false shows that Decrypt puts back the saved
    // values and does not simply set both to true. The failing run checks that this also happens
    // when the power step throws.
    receiver.TableSave = false;
    receiver.fail = fail;
    MemoryStream cipher(destination.Bytes()), opened;
    if (fail)
      EXPECT_THROW(receiver.Decrypt(opened, cipher), EExponentiator);
    else
      EXPECT_EQ(receiver.Decrypt(opened, cipher), testing::CRCOf(plain));
    EXPECT_EQ(receiver.table_flags, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(receiver.base_names, std::vector<std::string>{""});
    EXPECT_TRUE(receiver.TableLoad);
    EXPECT_FALSE(receiver.TableSave);
  }
}

// 5000 bytes in blocks of 2048 make three blocks of 2048, 2048 and 904 bytes. Encrypt reports once
// more than that because it also reports before the data, while Decrypt reports only after each
// block.
TEST(QORCrypt, ProgressAndProcessMessages) {
  const KeyPair pair = MakeKeyPair(kDefaultSizes, gByte, 1, 2048);
  TQORCrypto sender;
  sender.RandomGen = &SharedRandomGen();
  LoadKey(sender.PublicKey(), pair.public_key);
  int pumped = 0, progress = 0;
  sender.ProcessMessages = [&] { ++pumped; };
  sender.OnProgress = [&](TCustomQORCrypto& s) {
    EXPECT_EQ(&s, &sender);
    ++progress;
  };
  const Bytes cipher = EncryptWith(sender, Pattern(5000, 27)).bytes;
  EXPECT_EQ(pumped, 3);
  EXPECT_EQ(progress, 1 + 3);  // before the data, then after each of three 2048-byte blocks

  TQORCrypto receiver;
  LoadKey(receiver.PrivateKey(), pair.private_key);
  progress = 0;
  receiver.OnProgress = [&](TCustomQORCrypto&) { ++progress; };
  DecryptWith(receiver, cipher);
  EXPECT_EQ(progress, 3);
}

}  // namespace
}  // namespace tesser
