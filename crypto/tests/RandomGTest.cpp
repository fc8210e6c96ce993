/*
 * Checks that the bytes of a TRandomGen depend on its seed length and seed data alone, and that it
 * refuses use out of order. A caller sets the length, assigns SeedData, calls Seed and then draws.
 * SequenceOf runs that order on a fresh generator, so its result is the expected stream for the
 * generators that the tests drive by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "crypto/CryptoErrors.h"
#include "crypto/RandomG.h"

namespace tesser {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t start) {
  std::vector<std::uint8_t> bytes(n);
  // The sum wraps at 256, and since 31 is odd the values repeat only after 256 bytes. Start 3
  // gives 3, 34, 65.
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(start + 31 * i);
  return bytes;
}

std::vector<std::uint8_t> Draw(TRandomGen &gen, int n) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < n; ++i)
    out.push_back(gen.RandomByte());
  return out;
}

// A generator seeded with the given length from the given bytes.
std::vector<std::uint8_t>
SequenceOf(int length, const std::vector<std::uint8_t> &seed, int n = 64) {
  TRandomGen gen;
  gen.SetSeedLength(length);
  gen.SeedData = seed;
  gen.Seed();
  return Draw(gen, n);
}

TEST(RandomGen, MustBeSeededFirst) {
  TRandomGen gen;
  EXPECT_FALSE(gen.Seeded());
  try {
    gen.RandomByte();
    FAIL() << "no exception";
  } catch (const ERGNotSeeded &e) {
    EXPECT_EQ(e.Message(), "Must seed random generator before use.");
  }
  static_assert(std::is_base_of_v<ERandomGenFailure, ERGNotSeeded>);
  static_assert(
      std::is_base_of_v<ERandomGenFailure, ERGIllegalSeedBufferAccess>);
  // A handler for EQORCryptoSys therefore does not catch generator failures.
  static_assert(!std::is_base_of_v<EQORCryptoSys, ERandomGenFailure>);
}

TEST(RandomGen, SameSeedSameBytesAndSeedAgainRestarts) {
  const auto seed = Bytes(150, 1);
  TRandomGen gen;
  gen.SetSeedLength(150);
  gen.SeedData = seed;
  gen.Seed();
  const auto first = Draw(gen, 256);
  EXPECT_EQ(first, SequenceOf(150, seed, 256));
  gen.Seed();
  EXPECT_EQ(Draw(gen, 256), first);

  // Not a constant stream, and one changed seed byte gives another stream.
  int distinct = 0;
  for (int v = 0; v < 256; ++v)
    distinct += std::count(first.begin(), first.end(), v) > 0;
  // Even 256 ideal random draws would show only about 162 distinct values, so 100 leaves a wide
  // margin.
  EXPECT_GT(distinct, 100);
  auto changed = seed;
  changed[149] ^= 1;
  EXPECT_NE(SequenceOf(150, changed),
            std::vector<std::uint8_t>(first.begin(), first.begin() + 64));
}

TEST(RandomGen, SeedLengthIsCappedAt150AndZeroIgnoresTheData) {
  const auto seed = Bytes(200, 7);
  TRandomGen gen;
  gen.SetSeedLength(200);
  EXPECT_EQ(gen.SeedLength(), 150);
  auto longer = seed;
  longer[150] ^= 0xFF; // past the cap: never read
  EXPECT_EQ(SequenceOf(200, seed), SequenceOf(150, longer));

  // This generator has 200 bytes of seed data pending from nowhere but SequenceOf's own copy; its
  // own SeedData was never assigned, so equal streams show that length 0 leaves the data unread.
  gen.SetSeedLength(0);
  gen.Seed(); // no seed data needed
  EXPECT_EQ(Draw(gen, 64), SequenceOf(0, seed));
}

TEST(RandomGen, SeedDataShorterThanTheSeedLengthIsRefused) {
  const auto seed = Bytes(20, 3);
  TRandomGen gen;
  // One more than the 20 bytes supplied, the smallest shortfall there is.
  gen.SetSeedLength(21);
  gen.SeedData = seed;
  try {
    gen.Seed();
    FAIL() << "no exception";
  } catch (const ERGIllegalSeedBufferAccess &e) {
    EXPECT_EQ(e.Message(), "Illegal memory access to RandomQueue seed buffer");
  }
  EXPECT_FALSE(gen.Seeded());
}

TEST(RandomGen, OutputRequestHandlerReplacesBytesButNotTheSequence) {
  const auto seed = Bytes(100, 9);
  TRandomGen gen;
  gen.SetSeedLength(100);
  gen.SeedData = seed;
  gen.Seed();
  std::vector<std::uint8_t> offered;
  gen.OnOutputRequest = [&](TRandomGen &sender, std::uint8_t &output) {
    EXPECT_EQ(&sender, &gen);
    offered.push_back(output);
    output = 0;
  };
  EXPECT_EQ(Draw(gen, 200), std::vector<std::uint8_t>(200, 0));
  // The handler is offered the byte that would have been returned. Its zeros do not feed back into
  // the state, or the offered bytes would drift away from the plain sequence.
  EXPECT_EQ(offered, SequenceOf(100, seed, 200));
}

} // namespace
} // namespace tesser
