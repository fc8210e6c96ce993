// The batched registers, mixture and combiner against the keystream as first written (ReferenceCipher.h):
// every state word, buffered bit and cipher byte must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "crypto/Combiner.h"
#include "crypto/MixGen.h"
#include "crypto/ShiftReg.h"
#include "crypto/StutGen.h"
#include "crypto/tests/CryptoTestUtil.h"
#include "crypto/tests/ReferenceCipher.h"

namespace tesser {
namespace {

using testing::AllGeneratorSizes;
using testing::RandomWords;
using testing::Words;
using testing::WordsOf;
using testing::reference::RefCombiner;
using testing::reference::RefMixtureGenerator;
using testing::reference::RefShiftReg;
using testing::reference::RefStutterShiftReg;
using Bytes = std::vector<std::uint8_t>;

// Together they hold every register size of the system.
const TGeneratorSizes kSizeSets[] = {
    {gs87_74, gs89_51, gs127_97},       // the smallest, 89/51 with its tap below 64
    {gs89_51, gs127_97, gs607_273},     // the component's default
    {gs127_97, gs521_158, gs607_273},   // Strong keys
    {gs127_97, gs521_158, gs1279_418},  // Extreme keys
    {gs607_273, gs1279_418, gs2281_915},
};

// A key with random register contents. Subkeys are numbered from 1, and each takes as many random
// bits as its own register holds.
TKey RandomKey(TGeneratorSizes sizes, std::mt19937& rng) {
  TKey key(sizes);
  for (int i = 1; i <= key.SubkeyCount(); ++i) {
    Words words = RandomWords(rng, key.GetSubKey(i)->BitCount());
    // Now and then s[10] and s[17] both zero, so that the first draw stutters.
    if (rng() % 3 == 0) words[0] &= ~TStutterShiftReg::StutterMask;
    key.GetSubKey(i)->LoadWords(words.data());
  }
  return key;
}

Bytes RandomBytes(std::mt19937& rng, std::size_t size) {
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The processor's deposit where it has one, and the portable merge.
std::vector<bool> DepositPaths() {
  std::vector<bool> paths{false};
  // The portable path is tested on every machine. Where the processor has no deposit instruction
  // the list holds just that one, so the loops over it run once.
  if (TS3MixtureGenerator::HardwareDepositAvailable()) paths.push_back(true);
  return paths;
}

// Applies one random sequence of operations to the fast register and to the reference. Drawn bits
// are compared at once, states only now and then, so that the fast register also has to stay right
// over several operations without a state read.
TEST(FastPath, RegistersFollowTheWordShiftingRegister) {
  std::mt19937 rng(21);
  std::vector<TTrinomial> registers;
  for (TGeneratorSize gs : AllGeneratorSizes) registers.push_back(Trinomial(gs));
  // Edge sizes beside the real ones: less than a word, between one and two words, and exactly 64
  // bits with no tail, with taps from 1 to 63. They need not define a field, since only the
  // agreement of the two registers counts.
  registers.insert(registers.end(), {{2, 1}, {31, 3}, {40, 20}, {64, 63}});
  for (const TTrinomial t : registers) {
    SCOPED_TRACE(::testing::Message() << t.N << "/" << t.K);
    const Words start = RandomWords(rng, t.N);
    TStutterShiftReg fast(t.N, t.K);
    RefStutterShiftReg ref(t.N, t.K);
    fast.LoadWords(start.data());
    // The reference copies the state from the fast register instead of loading the words itself,
    // so both start from identical bits, the tail included.
    ref.LoadState(fast.State());
    // The largest single draw is the tap or one word, whichever is less: 31/3 draws 1 to 3 bits,
    // 127/97 draws 1 to 32.
    const int width = std::min(32, t.K);
    for (int op = 0; op < 400; ++op) {
      SCOPED_TRACE(op);
      const int a = static_cast<int>(rng() % static_cast<unsigned>(width)) + 1;
      switch (rng() % 9) {
        case 0: {
          // Long runs cross the sequence's refills and moves; 1,000,000 is the private-key hash.
          const int count = op == 7 ? 1'000'000 : static_cast<int>(rng() % 20'000);
          fast.Step(count);
          ref.Step(count);
          break;
        }
        case 1:
          // The qualified call picks the plain register's StepBits, whatever the stutter class
          // declares under that name.
          fast.TShiftReg::StepBits(a);
          ref.StepBits(a);
          break;
        case 2:
          // The plain draw, named through the base class on both sides; the next case makes the
          // stuttering draw with the same count.
          ASSERT_EQ(fast.TShiftReg::GetBits(a), ref.RefShiftReg::GetBits(a));
          break;
        case 3:
          ASSERT_EQ(fast.GetBits(a), ref.GetBits(a));
          break;
        case 4: {
          // Zero is among the counts, so a checked step of no length is covered as well.
          const int count = static_cast<int>(rng() % 300);
          fast.StepChecked(count);
          ref.StepChecked(count);
          break;
        }
        case 5: {
          // The state written between steps: a word load, a bit, an XOR.
          Words words = RandomWords(rng, t.N);
          if (rng() % 2) words[0] &= ~TStutterShiftReg::StutterMask;
          fast.LoadWords(words.data());
          const int bit = static_cast<int>(rng() % static_cast<unsigned>(t.N)) + 1;
          // The register's own SetBit and GetBit count from 1, so the range is 1 to N, whereas
          // State().GetBit counts from 0. Inverting the bit makes sure that the state really
          // changes.
          fast.SetBit(bit, !fast.GetBit(bit));
          TCustomBitArray other(t.N);
          other.LoadWords(RandomWords(rng, t.N).data());
          fast.XorState(other);
          // The reference takes over the written state, so the writes themselves are not compared
          // here. What is tested is that the fast register drops anything it had prepared from the
          // old state; stale bits would show in later draws.
          ref.LoadState(fast.State());
          break;
        }
        case 6:
          // A whole word is stepped only where the tap is at least 32. For 2/1, 31/3 and 40/20
          // this case does nothing.
          if (width == 32) {
            fast.TShiftReg::StepWord();
            ref.StepWord();
          }
          break;
        case 7:
          ASSERT_EQ(fast.OutputWord(), ref.OutputWord());
          break;
        default: {
          const int count = static_cast<int>(rng() % 100);
          fast.StepChecked(count);
          ref.StepChecked(count);
        }
      }
      // States are compared about every fourth time at random, and without fail at operations 49,
      // 99 and so on. The last operation is 399, and 399 % 50 = 49, so the final state is covered.
      if (rng() % 4 == 0 || op % 50 == 49) {
        ASSERT_EQ(WordsOf(fast.State()), WordsOf(ref.State()));
      }
    }
  }
}

TEST(FastPath, StutterRegisterMatchesOverManyDraws) {
  // Draws alone, with no state read between them: the sequence runs for long stretches by itself.
  std::mt19937 rng(22);
  for (TGeneratorSize gs : AllGeneratorSizes) {
    const TTrinomial t = Trinomial(gs);
    SCOPED_TRACE(t.N);
    Words start = RandomWords(rng, t.N);
    // Clears the stutter bits in the start state, so that the very first draw meets the stutter
    // condition.
    start[0] &= ~TStutterShiftReg::StutterMask;
    TStutterShiftReg fast(t.N, t.K);
    RefStutterShiftReg ref(t.N, t.K);
    fast.LoadWords(start.data());
    ref.LoadState(fast.State());
    // The draws are collected and compared after the loop; nothing inside it reads the state of
    // either register.
    std::vector<std::uint32_t> a, b;
    for (int i = 0; i < 30'000; ++i) {
      const int count = static_cast<int>(rng() % 32) + 1;
      a.push_back(fast.GetBits(count));
      b.push_back(ref.GetBits(count));
    }
    ASSERT_EQ(a, b);
    EXPECT_EQ(WordsOf(fast.State()), WordsOf(ref.State()));
  }
}

// A fast mixture and its reference under the same key, brought to the same starting point. The
// fast one is told which deposit path to use before it loads the key, and either both are reseeded
// or neither is.
struct Generators {
  Generators(TGeneratorSizes sizes, const TKey& key, bool reseed, bool hardware)
      : fast(3, sizes), ref(sizes) {
    fast.UseHardwareDeposit(hardware);
    fast.LoadKey(key);
    ref.LoadKey(key);
    if (reseed) {
      fast.Reseed();
      ref.Reseed();
    }
  }
  // Compares the three registers, numbered from 1, with the bits already drawn but not yet handed
  // out. A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to end the test as well.
  void ExpectSameState() {
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(WordsOf(fast.Register(i).State()), WordsOf(ref.Register(i).State())) << "register " << i;
      ASSERT_EQ(fast.BitBuffer(i), ref.BitBuffer(i)) << "register " << i;
      ASSERT_EQ(fast.BitsLeft(i), ref.BitsLeft(i)) << "register " << i;
    }
  }
  TS3MixtureGenerator fast;
  RefMixtureGenerator ref;
};

TEST(FastPath, MixtureDrawsOfEveryKind) {
  std::mt19937 rng(23);
  for (const TGeneratorSizes sizes : kSizeSets)
    for (const bool hardware : DepositPaths())
      for (const bool reseed : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "sizes " << int{sizes.Byte()} << " pdep " << hardware << " reseed " << reseed);
        Generators g(sizes, RandomKey(sizes, rng), reseed, hardware);
        // Compared before the first draw, so that a difference in key loading or reseeding is not
        // taken for one in drawing.
        ASSERT_NO_FATAL_FAILURE(g.ExpectSameState());
        for (int op = 0; op < 300; ++op) {
          SCOPED_TRACE(op);
          // Values 4 and 5 both fall to the default case, so about a third of the operations are
          // batches.
          switch (rng() % 6) {
            case 0: {
              const int count = static_cast<int>(rng() % 41);  // 0 and above 32 too
              ASSERT_EQ(g.fast.GetBits(count), g.ref.GetBits(count));
              break;
            }
            case 1:
              ASSERT_EQ(g.fast.GetByte(), g.ref.GetByte());
              break;
            case 2:
              ASSERT_EQ(g.fast.GetDWord(), g.ref.GetDWord());
              break;
            case 3: {
              const int count = static_cast<int>(rng() % 100);
              g.fast.Step(count);
              g.ref.Step(count);
              break;
            }
            default: {
              // Batches of every length, the buffers left part-used in between.
              const TGranularity granularity = rng() % 2 ? gBit : gByte;
              // Lengths run from 0 to 699, so an empty batch can occur too.
              Bytes fast(rng() % 700);
              g.fast.KeyBytes(fast, granularity);
              Bytes ref(fast.size());
              // The reference makes the same batch a byte at a time: GetByte for byte granularity,
              // an eight-bit GetBits for bit granularity.
              for (auto& b : ref)
                b = granularity == gByte ? g.ref.GetByte() : static_cast<std::uint8_t>(g.ref.GetBits(8));
              ASSERT_EQ(fast, ref) << "granularity " << int{granularity};
            }
          }
          if (op % 10 == 0) {
            ASSERT_NO_FATAL_FAILURE(g.ExpectSameState());
          }
        }
        ASSERT_NO_FATAL_FAILURE(g.ExpectSameState());
      }
}

TEST(FastPath, CombinerBytesAndCRCs) {
  std::mt19937 rng(24);
  // Short last chunks of every kind: one byte, odd and even, one short of a chunk and of a block.
  const std::size_t lengths[] = {1, 2, 3, 255, 256, 257, 2047, 2049, 4095, 4097, 5000, 70'000};
  for (const TGeneratorSizes sizes : kSizeSets)
    for (const TGranularity granularity : {gBit, gByte})
      for (const std::int32_t block : {256, 2048, 4096})
        for (const bool reseed : {false, true}) {
          // One key serves all lengths of a combination, while the plain text is new for each
          // length.
          const TKey key = RandomKey(sizes, rng);
          for (const std::size_t length : lengths) {
            SCOPED_TRACE(::testing::Message()
                         << "sizes " << int{sizes.Byte()} << " granularity " << int{granularity} << " block "
                         << block << " reseed " << reseed << " length " << length);
            const Bytes plain = RandomBytes(rng, length);
            RefMixtureGenerator ref_generator(sizes);
            ref_generator.LoadKey(key);
            if (reseed) ref_generator.Reseed();
            RefCombiner ref(ref_generator);
            ref.Granularity = granularity;
            ref.SetBufferSize(block);
            Bytes expected = plain;
            // The reference encrypts in place once per length; its bytes and CRC then serve as the
            // expected values for each deposit path.
            const std::uint32_t crc = ref.EncryptBuffer(expected);

            for (const bool hardware : DepositPaths()) {
              SCOPED_TRACE(::testing::Message() << "pdep " << hardware);
              // Only the fast half of the pair is used here; the reference keystream was already
              // consumed above.
              Generators g(sizes, key, reseed, hardware);
              TCombiner encrypter(g.fast);
              encrypter.Granularity = granularity;
              encrypter.SetBufferSize(block);
              Bytes cipher = plain;
              ASSERT_EQ(encrypter.EncryptBuffer(cipher), crc);
              ASSERT_EQ(cipher, expected);

              // Decryption needs a generator of its own: g.fast has moved on through its
              // keystream, and the decrypter must start from the same key and reseed state as the
              // encrypter did.
              TS3MixtureGenerator other(3, sizes);
              other.UseHardwareDeposit(hardware);
              other.LoadKey(key);
              if (reseed) other.Reseed();
              TCombiner decrypter(other);
              decrypter.Granularity = granularity;
              decrypter.SetBufferSize(block);
              // Decryption must return the same CRC as encryption, besides giving the plain text
              // back.
              ASSERT_EQ(decrypter.DecryptBuffer(cipher), crc);
              ASSERT_EQ(cipher, plain);
            }
          }
        }
}

TEST(FastPath, CombinerStreamsInPieces) {
  // A stream read a little at a time is cut into the same blocks as one buffer.
  std::mt19937 rng(25);
  const TGeneratorSizes sizes{gs127_97, gs521_158, gs607_273};
  const TKey key = RandomKey(sizes, rng);
  const Bytes plain = RandomBytes(rng, 9'000);
  RefMixtureGenerator ref_generator(sizes);
  ref_generator.LoadKey(key);
  ref_generator.Reseed();
  RefCombiner ref(ref_generator);
  ref.Granularity = gBit;
  // 9,000 bytes in blocks of 2,048 make four full blocks and a last one of 808.
  ref.SetBufferSize(2048);
  Bytes expected = plain;
  const std::uint32_t crc = ref.EncryptBuffer(expected);

  TS3MixtureGenerator generator(3, sizes);
  generator.LoadKey(key);
  generator.Reseed();
  TCombiner combiner(generator);
  combiner.Granularity = gBit;
  combiner.SetBufferSize(2048);
  class Trickle : public MemoryStream {
   public:
    using MemoryStream::MemoryStream;
    std::size_t Read(void* buffer, std::size_t count) override {
      // Hands out at most 333 bytes even when more follow, so a block of 2,048 takes at least
      // seven reads. A combiner that took a short read for the end of a block or of the stream
      // would give other bytes.
      return MemoryStream::Read(buffer, std::min<std::size_t>(count, 333));
    }
  } source(plain);
  MemoryStream cipher;
  EXPECT_EQ(combiner.EncryptStream(cipher, source), crc);
  EXPECT_EQ(cipher.Bytes(), expected);
}

}  // namespace
}  // namespace tesser
