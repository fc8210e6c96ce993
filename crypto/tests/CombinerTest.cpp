/*
 * Tests a combiner that encrypts and decrypts buffers, strings and streams with the output of a
 * keyed generator. Each operation returns the CRC of the plaintext in both directions, which the
 * tests compare with CRCOf. An operation uses up generator output, so both ends must start from
 * equal keys and equal settings, and Side builds such an end afresh. RecordingGenerator logs the
 * draws actually made, and ExpectedDraws works out the same list independently from the plaintext.
 */
#include <gtest/gtest.h>

#include <memory>

#include "crypto/Combiner.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace tesser {
namespace {

using testing::ExpectError;
using testing::RandomWords;
using Bytes = std::vector<std::uint8_t>;

// Shared by the keys and the generators, so that their register sizes match.
const TGeneratorSizes kStrong{gs127_97, gs521_158, gs607_273};

// The seed alone decides the key, so equal seeds give equal keys. Subkeys count from 1, and each
// is loaded with enough whole words for its bits: 127 bits take 4 words.
TKey MakeKey(std::uint32_t seed) {
  std::mt19937 rng(seed);
  TKey key(kStrong);
  for (int i = 1; i <= 3; ++i)
    key.GetSubKey(i)->LoadWords(RandomWords(rng, key.GetSubKey(i)->BitCount()).data());
  return key;
}

// The size doubles as the seed, so a second call with the same size returns the same bytes.
Bytes Plaintext(std::size_t size) {
  Bytes b(size);
  std::mt19937 rng(static_cast<std::uint32_t>(size));
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

std::uint32_t CRCOf(const Bytes& b) {
  std::uint32_t reg = 0xFFFFFFFFu;
  CRC32Update(reg, b);
  return ~reg;
}

// A keyed generator and a combiner over it, both sides of a conversation built alike.
struct Side {
  explicit Side(const TKey& key, std::int32_t buffer_size = 2048, TGranularity granularity = gByte)
      : generator(std::make_unique<TS3MixtureGenerator>(3, kStrong)) {
    // The key must be loaded first, because creating the combiner already draws from the generator
    // to shuffle its table.
    generator->LoadKey(key);
    combiner = std::make_unique<TCombiner>(*generator);
    combiner->SetBufferSize(buffer_size);
    combiner->Granularity = granularity;
  }
  // The combiner goes on drawing from this object, so the generator is declared first and
  // therefore destroyed last.
  std::unique_ptr<TS3MixtureGenerator> generator;
  std::unique_ptr<TCombiner> combiner;
};

// Returns at most 100 bytes per Read, as a pipe may.
class TrickleStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  std::size_t Read(void* buffer, std::size_t count) override {
    return MemoryStream::Read(buffer, std::min<std::size_t>(count, 100));
  }
};

class CountingStream : public MemoryStream {
 public:
  std::size_t Write(const void* buffer, std::size_t count) override {
    ++writes;
    return MemoryStream::Write(buffer, count);
  }
  int writes = 0;
};

class FailingStream : public MemoryStream {
 public:
  // Reports zero bytes written instead of throwing, so the caller has to notice the short count.
  std::size_t Write(const void*, std::size_t) override { return 0; }
};

TEST(Combiner, AllOperationsAgreeAndRoundTrip) {
  const TKey key = MakeKey(1);
  for (TGranularity granularity : {gBit, gByte}) {
    // The sizes lie on and around the 256-byte chunk and the 2048-byte buffer, where the table and
    // the shuffling change.
    for (std::size_t size : {0, 1, 100, 255, 256, 257, 2048, 2049, 5000}) {
      SCOPED_TRACE(::testing::Message() << "granularity " << int{granularity} << " size " << size);
      const Bytes plain = Plaintext(size);
      const std::uint32_t crc = CRCOf(plain);

      Bytes buffer = plain;
      EXPECT_EQ(Side(key, 2048, granularity).combiner->EncryptBuffer(buffer), crc);
      // A single byte can encrypt to itself by chance, and an empty buffer has nothing to change.
      if (size > 1) {
        EXPECT_NE(buffer, plain);
      }

      // The stream form must give the same bytes as the buffer form, so data written by one can be
      // read by the other.
      MemoryStream source(plain), encrypted;
      EXPECT_EQ(Side(key, 2048, granularity).combiner->EncryptStream(encrypted, source), crc);
      EXPECT_EQ(encrypted.Bytes(), buffer);

      std::string text;
      EXPECT_EQ(
          Side(key, 2048, granularity).combiner->EncryptString(text, std::string(plain.begin(), plain.end())),
          crc);
      EXPECT_EQ(Bytes(text.begin(), text.end()), buffer);

      Bytes decrypted = buffer;
      EXPECT_EQ(Side(key, 2048, granularity).combiner->DecryptBuffer(decrypted), crc);
      EXPECT_EQ(decrypted, plain);

      MemoryStream cipher(buffer), restored;
      EXPECT_EQ(Side(key, 2048, granularity).combiner->DecryptStream(restored, cipher), crc);
      EXPECT_EQ(restored.Bytes(), plain);

      std::string opened;
      EXPECT_EQ(Side(key, 2048, granularity).combiner->DecryptString(opened, text), crc);
      EXPECT_EQ(Bytes(opened.begin(), opened.end()), plain);
    }
  }
}

TEST(Combiner, StreamBlocksAndProgress) {
  const TKey key = MakeKey(2);
  {
    Side side(key);
    int progress = 0;
    side.combiner->OnProgress = [&](TCombiner& sender) {
      ++progress;
      EXPECT_EQ(&sender, side.combiner.get());
    };
    MemoryStream empty;
    CountingStream out;
    // An empty source gives the CRC of nothing, 0, without a write or a progress call.
    EXPECT_EQ(side.combiner->EncryptStream(out, empty), 0u);
    EXPECT_EQ(out.writes, 0);
    EXPECT_EQ(progress, 0);
  }
  {
    Side side(key);
    int progress = 0;
    side.combiner->OnProgress = [&](TCombiner&) { ++progress; };
    MemoryStream source(Plaintext(2048));
    CountingStream out;
    side.combiner->EncryptStream(out, source);
    // A source of exactly one buffer makes one write and one progress call, with no empty block
    // after it.
    EXPECT_EQ(out.writes, 1);
    EXPECT_EQ(progress, 1);
  }
  {
    // The stream starts where the source stands.
    const Bytes plain = Plaintext(3000);
    MemoryStream source(plain), out;
    source.SetPosition(1000);
    EXPECT_EQ(Side(key).combiner->EncryptStream(out, source),
              CRCOf(Bytes(plain.begin() + 1000, plain.end())));
    EXPECT_EQ(out.Size(), 2000);
  }
}

TEST(Combiner, ShortReadsDoNotCutTheStream) {
  const TKey key = MakeKey(3);
  const Bytes plain = Plaintext(5000);
  MemoryStream whole(plain), expected;
  const std::uint32_t crc = Side(key).combiner->EncryptStream(expected, whole);

  // Short reads have to be gathered into full buffers. If 100 bytes were treated as a chunk, it
  // would draw a table of its own and the ciphertext would differ.
  TrickleStream trickle(plain);
  MemoryStream out;
  EXPECT_EQ(Side(key).combiner->EncryptStream(out, trickle), crc);
  EXPECT_EQ(out.Bytes(), expected.Bytes());

  TrickleStream cipher(expected.Bytes());
  MemoryStream restored;
  EXPECT_EQ(Side(key).combiner->DecryptStream(restored, cipher), crc);
  EXPECT_EQ(restored.Bytes(), plain);
}

// Records every draw that the combiner makes, through the generator's virtual operations.
class RecordingGenerator : public TS3MixtureGenerator {
 public:
  RecordingGenerator() : TS3MixtureGenerator(3, kStrong) {}
  // Logs the call and then passes it on, so the generator's output stays that of its base class.
  std::uint32_t GetBits(int count) override {
    log.push_back("bits" + std::to_string(count));
    return TS3MixtureGenerator::GetBits(count);
  }
  std::uint8_t GetByte() override {
    log.push_back("byte");
    return TS3MixtureGenerator::GetByte();
  }
  std::vector<std::string> log;
};

// The draws for a buffer: per chunk a shuffle (127 x 16 bits for the combiner's table at multiples of
// the buffer size; (L - 1) div 2 x 16 bits, less one for an even L, for a short chunk's own table), the
// key bytes, then (CRC register AND 15) skip bytes, always by GetByte.
std::vector<std::string> ExpectedDraws(const Bytes& plain, int buffer_size, TGranularity granularity) {
  std::vector<std::string> log;
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::size_t offset = 0; offset < plain.size(); offset += 256) {
    const std::size_t length = std::min<std::size_t>(256, plain.size() - offset);
    int shuffle = 0;
    // A short chunk shuffles a table of its own length, and lengths 1 and 2 need no draw. Full
    // chunks share the combiner's table, which is reshuffled only at the start of each buffer.
    if (length < 256)
      for (int m = static_cast<int>(length) - 1; m > 1; m -= 2) ++shuffle;
    else if (offset % static_cast<std::size_t>(buffer_size) == 0)
      shuffle = 127;
    log.insert(log.end(), static_cast<std::size_t>(shuffle), "bits16");
    log.insert(log.end(), length, granularity == gByte ? "byte" : "bits8");
    // The register takes in the chunk before the skip count is read and runs on across chunks, so
    // the number of skipped bytes depends on all the plaintext so far.
    CRC32Update(reg, std::span(plain.data() + offset, length));
    log.insert(log.end(), reg & 15u, "byte");
  }
  return log;
}

TEST(Combiner, DrawOrder) {
  const TKey key = MakeKey(4);
  for (TGranularity granularity : {gBit, gByte}) {
    for (std::size_t size : {5000, 100}) {
      SCOPED_TRACE(::testing::Message() << "granularity " << int{granularity} << " size " << size);
      const Bytes plain = Plaintext(size);
      const auto expected = ExpectedDraws(plain, 2048, granularity);

      RecordingGenerator encrypting;
      encrypting.LoadKey(key);
      TCombiner encrypter(encrypting);
      ASSERT_EQ(encrypting.log, std::vector<std::string>(127, "bits16"))
          << "the table is shuffled at creation";
      // Clears the draws made at creation. The setters that follow are still recorded, so a draw
      // made by one of them would break the comparison.
      encrypting.log.clear();
      encrypter.SetBufferSize(2048);
      encrypter.Granularity = granularity;
      Bytes buffer = plain;
      encrypter.EncryptBuffer(buffer);
      EXPECT_EQ(encrypting.log, expected);

      RecordingGenerator decrypting;
      decrypting.LoadKey(key);
      TCombiner decrypter(decrypting);
      decrypting.log.clear();
      decrypter.SetBufferSize(2048);
      decrypter.Granularity = granularity;
      decrypter.DecryptBuffer(buffer);
      // Decryption must make the same draws although it starts from ciphertext, since the skip
      // counts follow the recovered plaintext.
      EXPECT_EQ(decrypting.log, expected);
      EXPECT_EQ(buffer, plain);
    }
  }
  // The 5000-byte run: shuffles of the combiner's table before the chunks at 0, 2048 and 4096, and the
  // final 136-byte chunk draws 67 values for its own table.
  const auto draws = ExpectedDraws(Plaintext(5000), 2048, gByte);
  EXPECT_EQ(std::count(draws.begin(), draws.end(), "bits16"), 3 * 127 + 67);
}

TEST(Combiner, SwapTableIsAPermutation) {
  TS3MixtureGenerator gen(3, kStrong);
  gen.LoadKey(MakeKey(5));
  for (int length : {1, 2, 3, 100, 255, 256}) {
    TSwapTable table(length, gen);
    std::vector<int> seen(static_cast<std::size_t>(length), 0);
    for (int j = 0; j < length; ++j) ++seen[table[j]];
    // Each of the length values appearing exactly once makes the table a permutation.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), length) << length;
  }
  // Lengths 0 and 300 give a full table of 256.
  EXPECT_EQ(TSwapTable(0, gen).Length(), 256);
  EXPECT_EQ(TSwapTable(300, gen).Length(), 256);
}

TEST(Combiner, BufferSizeAndSkipMask) {
  TS3MixtureGenerator gen(3, kStrong);
  gen.LoadKey(MakeKey(6));
  TCombiner combiner(gen);
  EXPECT_EQ(combiner.BufferSize(), 4096);
  EXPECT_EQ(combiner.SkipMask(), 15);
  EXPECT_EQ(combiner.Granularity, gByte);

  // Sizes round up to a multiple of 256: 3000 becomes 12 x 256 = 3072. Zero and even -254 give the
  // smallest size, 256, and 1 << 20 is still accepted.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {
      {3000, 3072}, {0, 256}, {1, 256}, {256, 256}, {257, 512}, {-254, 256}, {1 << 20, 1 << 20}};
  for (auto [v, size] : sizes) {
    combiner.SetBufferSize(v);
    EXPECT_EQ(combiner.BufferSize(), size) << v;
  }
  combiner.SetBufferSize(2048);
  // The limits are tight: -255 is refused where -254 passed, and so is one above 1 << 20. A
  // refused size leaves the earlier 2048 in place.
  for (std::int32_t v :
       {-300, -255, -510, 0x7FFFFFFF, (1 << 20) + 1, std::numeric_limits<std::int32_t>::min()}) {
    ExpectError<ECombiner>([&] { combiner.SetBufferSize(v); }, "Invalid buffer size: " + std::to_string(v));
    EXPECT_EQ(combiner.BufferSize(), 2048);
  }

  // A zero mask does not turn skipping off; 15 stays in force.
  combiner.SetSkipMask(0);
  EXPECT_EQ(combiner.SkipMask(), 15);
  combiner.SetSkipMask(7);
  EXPECT_EQ(combiner.SkipMask(), 7);

  std::uint32_t reg = 0xFFFFFFFFu;
  EXPECT_THROW(combiner.EncryptBlock(reg, {}), ECombiner);
}

TEST(Combiner, BothSidesMustAgreeOnEverySetting) {
  const TKey key = MakeKey(7);
  const Bytes plain = Plaintext(5000);
  struct Case {
    const char* name;
    std::function<void(TCombiner&)> change;
  };
  const Case cases[] = {
      {"skip mask", [](TCombiner& c) { c.SetSkipMask(0xFF); }},
      {"granularity", [](TCombiner& c) { c.Granularity = gBit; }},
      {"buffer size", [](TCombiner& c) { c.SetBufferSize(4096); }},
  };
  // Each change puts the two draw sequences out of step. With a buffer of 4096, for instance, the
  // reshuffle at offset 2048 is missing, so the bytes from there on decrypt wrongly. The returned
  // CRC is taken over the wrong plaintext and so reveals the mismatch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buffer = plain;
    const std::uint32_t crc = Side(key).combiner->EncryptBuffer(buffer);
    Side other(key);
    c.change(*other.combiner);
    EXPECT_NE(other.combiner->DecryptBuffer(buffer), crc);
    EXPECT_NE(buffer, plain);
  }
}

TEST(Combiner, StreamFailures) {
  const TKey key = MakeKey(8);
  MemoryStream source(Plaintext(300));
  FailingStream out;
  ExpectError<ECombinerStreamFault>([&] { Side(key).combiner->EncryptStream(out, source); },
                                    "Stream/file processing fault");

  // The source's own EReadError must reach the caller as ECombinerStreamFault, the same type and
  // message as for a failed write.
  struct BrokenSource : MemoryStream {
    std::size_t Read(void*, std::size_t) override { throw EReadError("Stream read error"); }
  } broken;
  MemoryStream sink;
  ExpectError<ECombinerStreamFault>([&] { Side(key).combiner->DecryptStream(sink, broken); },
                                    "Stream/file processing fault");
}

}  // namespace
}  // namespace tesser
