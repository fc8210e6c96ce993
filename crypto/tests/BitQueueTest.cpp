/*
 * Exercises a bounded first-in first-out queue of bits: values go in and come out by width, GetBit
 * reads single positions, bad counts throw, and callbacks report the fill level. Each test builds
 * its own queues, and Fill supplies a backlog where a test needs a bit offset or a starting level.
 * Insert takes at most 31 bits, so full 32-bit values go through InsertDWord, while Extract and
 * Peek take up to 32.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "crypto/BitQueue.h"

namespace tesser {
namespace {

// Splits the backlog into pieces of 31, the most that Insert accepts: 40 bits become one insertion
// of 31 and one of 9. Zero bits insert nothing.
void Fill(TCustomBitQueue& q, int bits) {
  for (; bits >= 31; bits -= 31) q.Insert(0x2AAAAAAAu, 31);
  if (bits > 0) q.Insert(0x15555555u, bits);
}

TEST(BitQueue, CapacityRoundsUpToWholeWords) {
  TCustomBitQueue q(40);
  // 40 bits need two 32-bit words, hence 64.
  EXPECT_EQ(q.Capacity(), 64);
  q.Insert(5, 3);
  q.Insert(1, 1);
  EXPECT_EQ(q.Count(), 4);
  EXPECT_EQ(q.Extract(3), 5u);
  EXPECT_EQ(q.Extract(1), 1u);
  EXPECT_EQ(q.Count(), 0);
  EXPECT_THROW(TCustomBitQueue(0), EBitArrayZeroLength);
}

TEST(BitQueue, NewestBitsStandAtPositionZero) {
  TCustomBitQueue q(32);
  q.Insert(0b110, 3);  // bit 2 of the value at position 0, its lowest bit at position 2
  EXPECT_TRUE(q.GetBit(0));
  EXPECT_TRUE(q.GetBit(1));
  EXPECT_FALSE(q.GetBit(2));
  q.Insert(1, 1);  // older bits move up by one
  // The new 1 now precedes the earlier 110, so positions 0 to 3 read 1, 1, 1, 0.
  EXPECT_TRUE(q.GetBit(0));
  EXPECT_TRUE(q.GetBit(1));
  EXPECT_TRUE(q.GetBit(2));
  EXPECT_FALSE(q.GetBit(3));
  EXPECT_EQ(q.Peek(1), 0u);  // the oldest bit is the value's lowest
}

TEST(BitQueue, ValueInsertedWithNBitsComesOutUnchanged) {
  // Every width at every offset, so values straddle word boundaries.
  for (int offset = 0; offset < 40; ++offset) {
    // Stops at 31 because Insert refuses 32 and a 32-bit shift in the mask below would be
    // undefined. The fullest queue holds 39 + 31 + 31 = 101 of its 128 bits.
    for (int n = 1; n <= 31; ++n) {
      TCustomBitQueue q(128);
      const std::uint32_t value = (0x9E3779B9u * static_cast<std::uint32_t>(n + offset)) & ((1u << n) - 1u);
      Fill(q, offset);
      q.Insert(value, n);
      q.Insert(0x7FFFFFFFu, 31);  // newer bits must not leak into the value
      q.Discard(offset);
      EXPECT_EQ(q.Peek(n), value) << "n " << n << " offset " << offset;
      EXPECT_EQ(q.Extract(n), value) << "n " << n << " offset " << offset;
      EXPECT_EQ(q.Count(), 31);
    }
    TCustomBitQueue q(128);
    Fill(q, offset);
    q.InsertDWord(0xC0FFEE11u);
    q.Discard(offset);
    EXPECT_EQ(q.Extract(32), 0xC0FFEE11u) << "offset " << offset;
  }
}

TEST(BitQueue, MixedWidthsComeOutFirstInFirstOut) {
  std::mt19937 rng(7);
  TCustomBitQueue q(8192);
  std::vector<std::pair<std::uint32_t, int>> inserted;
  int held = 0;
  // Goes on only while the widest draw, 32 bits, still fits, so no insertion can overflow whatever
  // width comes up. Width 0 is drawn too and must come back as 0.
  while (held + 32 <= q.Capacity()) {
    const int n = static_cast<int>(rng() % 33);
    const std::uint32_t value = n == 32 ? rng() : rng() & ((1u << n) - 1u);
    if (n == 32)
      q.InsertDWord(value);
    else
      q.Insert(value, n);
    inserted.emplace_back(value, n);
    held += n;
  }
  EXPECT_EQ(q.Count(), held);
  // ASSERT ends the test at the first mismatch, since one wrong width would misalign the values
  // after it.
  for (const auto& [value, n] : inserted) ASSERT_EQ(q.Extract(n), value);
  EXPECT_EQ(q.Count(), 0);
}

struct ErrorCase {
  const char* what;
  int held;
  std::function<void(TCustomBitQueue&)> action;
  // A type_info cannot be copied, so the case keeps a reference; the object behind typeid lives
  // until the program ends.
  const std::type_info& type;
  std::string message;
};

TEST(BitQueue, ErrorsCarryTheirMessagesAndChangeNothing) {
  // Several cases sit one past a limit: 40 held plus 25 makes 65 in a queue of 64. Where a call
  // breaks two rules, as Extract(40) with 10 held, the expected type shows which check comes
  // first.
  const std::vector<ErrorCase> cases = {
      {"discard more than held", 10, [](auto& q) { q.Discard(11); }, typeid(EBitQueueUnderflow),
       "Bit queue underflow"},
      {"extract more than held", 10, [](auto& q) { q.Extract(11); }, typeid(EBitQueueUnderflow),
       "Bit queue underflow"},
      {"held check before count check", 10, [](auto& q) { q.Extract(40); }, typeid(EBitQueueUnderflow),
       "Bit queue underflow"},
      {"extract more than 32", 64, [](auto& q) { q.Extract(33); }, typeid(EBitQueueInvalidExtract),
       "33 exceeds max 32 queue extraction bits"},
      {"peek more than held", 10, [](auto& q) { q.Peek(11); }, typeid(EBitQueueInvalidPeek),
       "Not enough bits in queue for peek"},
      {"peek held check first", 10, [](auto& q) { q.Peek(40); }, typeid(EBitQueueInvalidPeek),
       "Not enough bits in queue for peek"},
      {"peek more than 32", 64, [](auto& q) { q.Peek(33); }, typeid(EBitQueueInvalidPeek),
       "33 exceeds max 32 queue peek bits"},
      {"insert 32 bits", 0, [](auto& q) { q.Insert(0, 32); }, typeid(EBitQueueInvalidInsert),
       "32 exceeds max 31 queue insertion bits"},
      {"insert negative count", 0, [](auto& q) { q.Insert(0, -1); }, typeid(EBitQueueInvalidInsert),
       "-1 exceeds max 31 queue insertion bits"},
      {"discard negative count", 10, [](auto& q) { q.Discard(-1); }, typeid(EBitQueueUnderflow),
       "Bit queue underflow"},
      {"insert past capacity", 40, [](auto& q) { q.Insert(0, 25); }, typeid(EBitQueueOverflow),
       "Bit queue overflow"},
      {"dword past capacity", 40, [](auto& q) { q.InsertDWord(0); }, typeid(EBitQueueOverflow),
       "Bit queue overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomBitQueue q(64);
    Fill(q, c.held);
    // Peek(1) would itself throw on an empty queue, so the oldest bit is read only when something
    // is held. Comparing it afterwards shows that the failed call did not consume or shift the
    // front.
    const std::uint32_t oldest = c.held > 0 ? q.Peek(1) : 0;
    try {
      c.action(q);
      ADD_FAILURE() << "no exception";
    } catch (const EBitQueue& e) {
      // Compares the type of the thrown object itself, so a sibling class with the same base does
      // not pass.
      EXPECT_EQ(typeid(e), c.type);
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(q.Count(), c.held);
    if (c.held > 0) {
      EXPECT_EQ(q.Peek(1), oldest);
    }
  }
  static_assert(std::is_base_of_v<EQORCryptoSys, EBitQueue>);
}

TEST(BitQueue, EventsFireAtFullLowWaterAndEmpty) {
  TCustomBitQueue q(64);
  std::vector<std::string> events;
  q.OnFull = [&](TCustomBitQueue& s) { events.push_back("full " + std::to_string(s.Count())); };
  q.OnLowWater = [&](TCustomBitQueue& s) { events.push_back("low " + std::to_string(s.Count())); };
  q.OnEmpty = [&](TCustomBitQueue& s) { events.push_back("empty " + std::to_string(s.Count())); };
  q.SetLowWater(16);

  q.InsertDWord(1);
  q.Insert(0, 31);
  EXPECT_TRUE(events.empty());
  // 32 + 31 bits left one place free; this bit makes 64 and raises the full event.
  q.Insert(0, 1);
  q.Discard(40);  // 24 held: above the mark
  EXPECT_EQ(events, (std::vector<std::string>{"full 64"}));
  q.Discard(8);   // exactly at the mark
  q.Discard(16);  // below it, and empty: low water first
  EXPECT_EQ(events, (std::vector<std::string>{"full 64", "low 16", "low 0", "empty 0"}));

  events.clear();
  // With the mark off, emptying the queue reports only the empty event.
  q.SetLowWater(-1);
  q.Insert(3, 2);
  q.Discard(2);
  EXPECT_EQ(events, (std::vector<std::string>{"empty 0"}));
}

TEST(BitQueue, LowWaterMarkIsClamped) {
  TCustomBitQueue q(40);
  EXPECT_EQ(q.LowWater(), TCustomBitQueue::LowWaterOff);
  q.SetLowWater(0);
  EXPECT_EQ(q.LowWater(), 1);
  // The mark stays between 1 and one less than the capacity, and the capacity here is the rounded
  // 64, not 40.
  q.SetLowWater(64);
  EXPECT_EQ(q.LowWater(), 63);
  q.SetLowWater(20);
  EXPECT_EQ(q.LowWater(), 20);
}

}  // namespace
}  // namespace tesser
