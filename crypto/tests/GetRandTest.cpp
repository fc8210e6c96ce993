/*
 * Drives an entropy gatherer by hand: a fake timer supplies the ticks and a fake cursor the
 * positions, so a test decides when a sample is taken and what it holds. The fixture keeps its own
 * model ring, which starts with the same start-up bytes and gains the expected byte at each move.
 * Tests then compare what GetEntropy hands out with slices of that model. Create has to run before
 * gatherer_ is used, and only Move keeps the model in step with the writer; a bare Tick changes
 * the gatherer alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "crypto/GetRand.h"

namespace tesser {
namespace {

// Keeps the callback instead of scheduling it, so time passes only when a test calls Tick.
class FakeTimer : public IPulseTimer {
 public:
  void Start(std::chrono::milliseconds interval, std::function<void()> tick) override {
    interval_ = interval;
    tick_ = std::move(tick);
    running_ = true;
  }
  void Stop() override { running_ = false; }
  void Tick() {
    // A tick after Stop fails the test here and never reaches the callback.
    ASSERT_TRUE(running_);
    tick_();
  }
  std::chrono::milliseconds interval_{0};
  bool running_ = false;

 private:
  std::function<void()> tick_;
};

class FakeCursor : public ICursorPosition {
 public:
  TCursorPoint Current() const override { return point; }
  TCursorPoint point;
};

// The cast keeps the low byte, so only the low four bits of each coordinate count: (7, 3) gives
// 0x73.
std::uint8_t SampleByte(int x, int y) { return static_cast<std::uint8_t>((x << 4) | (y & 15)); }

// Start-up bytes 0xC0, 0xC1, ... and a model of the ring as the samples should fill it.
class GatherEntropyTest : public ::testing::Test {
 protected:
  GatherEntropyTest() : ring_(TGatherEntropy::RingSize) {
    for (int i = 0; i < TGatherEntropy::StartupBytes; ++i) ring_[i] = static_cast<std::uint8_t>(0xC0 + i);
  }

  void Create() {
    gatherer_.emplace(timer_, cursor_, [](std::span<std::uint8_t> out) {
      ASSERT_EQ(out.size(), static_cast<std::size_t>(TGatherEntropy::StartupBytes));
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(0xC0 + i);
    });
  }

  // One tick with the cursor at a new place; the model follows the writer.
  void Move() {
    ++moves_;
    // Both coordinates change on every call, so each Move counts as a new position.
    cursor_.point = {moves_ * 7, moves_ * 3};
    // The tick advances the writer, so the slot has to be noted beforehand.
    const int w = gatherer_->WritePosition();
    timer_.Tick();
    // At position 2000 the tick only wraps the writer and the sample is lost, so the model stores
    // nothing.
    if (w < TGatherEntropy::RingSize) ring_[w] = SampleByte(cursor_.point.x, cursor_.point.y);
  }
  // The writer advances one place per move and passes through 0 to 2000; a target outside that
  // range would loop forever.
  void MoveUntilWriterAt(int w) {
    while (gatherer_->WritePosition() != w) Move();
  }

  std::vector<std::uint8_t> Ring(int from, int count) const {
    return {ring_.begin() + from, ring_.begin() + from + count};
  }
  std::vector<std::uint8_t> Entropy() {
    const auto out = gatherer_->GetEntropy();
    EXPECT_EQ(static_cast<int>(out.size()), gatherer_->Outputsize());
    return {out.begin(), out.end()};
  }

  // Members are destroyed in reverse order, so the timer and cursor declared here outlive the
  // gatherer, whose destruction stops the timer.
  FakeTimer timer_;
  FakeCursor cursor_;
  std::optional<TGatherEntropy> gatherer_;
  std::vector<std::uint8_t> ring_;
  int moves_ = 0;
};

TEST_F(GatherEntropyTest, StartsA100msTimerAndStopsIt) {
  Create();
  EXPECT_TRUE(timer_.running_);
  EXPECT_EQ(timer_.interval_, std::chrono::milliseconds(100));
  gatherer_.reset();
  EXPECT_FALSE(timer_.running_);
}

TEST_F(GatherEntropyTest, FirstOutputIsTheFirst50StartupBytes) {
  Create();
  EXPECT_EQ(Entropy(), Ring(0, 50));
  EXPECT_EQ(gatherer_->Outputsize(), 50);
  // With fewer than 100 bytes unread the reader stays where it is, so the same bytes can be handed
  // out again.
  EXPECT_EQ(gatherer_->ReadPosition(), 0);
}

TEST(GatherEntropy, DefaultStartupBytesComeFromTheSystem) {
  FakeTimer timer;
  FakeCursor cursor;
  TGatherEntropy a(timer, cursor);
  TGatherEntropy b(timer, cursor);
  const auto ea = a.GetEntropy();
  const auto eb = b.GetEntropy();
  ASSERT_EQ(ea.size(), 50u);
  // Two gatherers made in the same instant share nothing.
  EXPECT_FALSE(std::equal(ea.begin(), ea.end(), eb.begin()));
}

TEST_F(GatherEntropyTest, SamplesOnlyMovesButPulsesOnEveryTick) {
  Create();
  int pulses = 0;
  gatherer_->OnPulse = [&](TGatherEntropy& sender) {
    EXPECT_EQ(&sender, &*gatherer_);
    ++pulses;
  };
  timer_.Tick();  // still at (0, 0): nothing new
  EXPECT_EQ(gatherer_->WritePosition(), 50);

  // 0x123 shifted left by four ends in 0x30 and 0x3F7 leaves 7, giving 0x37; -1 ends in 0xF0,
  // giving 0xF2 with 2. The repeated tick in between pulses but adds no sample, hence four pulses
  // and two bytes.
  cursor_.point = {0x123, 0x3F7};
  timer_.Tick();
  timer_.Tick();
  cursor_.point = {-1, 2};
  timer_.Tick();
  EXPECT_EQ(pulses, 4);
  EXPECT_EQ(gatherer_->WritePosition(), 52);
  const auto out = Entropy();
  ASSERT_EQ(out.size(), 52u);
  EXPECT_EQ(out[50], 0x37);  // low byte of (X shl 4) or (Y and 15)
  EXPECT_EQ(out[51], 0xF2);
}

TEST_F(GatherEntropyTest, ReaderTakes100AtATimeThenRepeatsTheLast100) {
  Create();
  MoveUntilWriterAt(1500);
  for (int r = 0; r < 1300; r += 100) {
    EXPECT_EQ(Entropy(), Ring(r, 100));
    EXPECT_EQ(gatherer_->ReadPosition(), r + 100);
  }
  EXPECT_EQ(Entropy(), Ring(1300, 100));
  EXPECT_EQ(gatherer_->ReadPosition(), 1400);
  // Exactly 100 bytes lie between reader and writer, so each call returns them again and the
  // reader does not move.
  for (int again = 0; again < 3; ++again) {
    EXPECT_EQ(Entropy(), Ring(1400, 100));
    EXPECT_EQ(gatherer_->Outputsize(), 100);
    EXPECT_EQ(gatherer_->ReadPosition(), 1400);
  }
  Move();  // one new byte: more than 100 unread again
  EXPECT_EQ(Entropy(), Ring(1400, 100));
  // The writer is at 1501, so 101 bytes were unread and the reader could advance. Now one is left,
  // and the next call reaches back to the last 100 bytes, 1401 to 1500.
  EXPECT_EQ(gatherer_->ReadPosition(), 1500);
  EXPECT_EQ(Entropy(), Ring(1401, 100));
}

TEST_F(GatherEntropyTest, WriterWrapsAt2000AndDropsThatSample) {
  Create();
  MoveUntilWriterAt(2000);
  for (int r = 0; r < 1900; r += 100) Entropy();
  ASSERT_EQ(gatherer_->ReadPosition(), 1900);
  const auto before = Ring(0, TGatherEntropy::RingSize);

  Move();
  // The move at 2000 spends its tick on the wrap, so the five that follow fill positions 0 to 4.
  EXPECT_EQ(gatherer_->WritePosition(), 0);
  for (int i = 0; i < 5; ++i) Move();
  EXPECT_EQ(gatherer_->WritePosition(), 5);
  EXPECT_EQ(Ring(5, 1995), std::vector<std::uint8_t>(before.begin() + 5, before.end()));

  // Wrapped writer: the rest of the ring up to its end, then the reader starts over.
  EXPECT_EQ(Entropy(), Ring(1900, 100));
  EXPECT_EQ(gatherer_->ReadPosition(), 0);
  // Only five bytes have been written since the wrap, so the output is shorter than 100.
  EXPECT_EQ(Entropy(), Ring(0, 5));
}

TEST_F(GatherEntropyTest, WrappedReaderTakes100AtATimeUpToTheEnd) {
  Create();
  MoveUntilWriterAt(2000);
  for (int r = 0; r < 1300; r += 100) Entropy();
  Move();  // wrap
  for (int i = 0; i < 10; ++i) Move();
  for (int r = 1300; r < 1900; r += 100) {
    EXPECT_EQ(Entropy(), Ring(r, 100));
    EXPECT_EQ(gatherer_->ReadPosition(), r + 100);
  }
  EXPECT_EQ(Entropy(), Ring(1900, 100));
  EXPECT_EQ(gatherer_->ReadPosition(), 0);
}

TEST_F(GatherEntropyTest, LongRunStaysInsideTheRing) {
  Create();
  // The first wrap takes 1951 moves from position 50 and each later one 2001, so 6000 moves wrap
  // the writer three times.
  for (int round = 0; round < 6000; ++round) {
    Move();
    if (round % 37 == 0) {
      const auto out = Entropy();
      ASSERT_LE(out.size(), 100u);
      ASSERT_GE(gatherer_->ReadPosition(), 0);
      ASSERT_LE(gatherer_->ReadPosition(), 1900);
      ASSERT_LE(gatherer_->WritePosition(), 2000);
      if (!out.empty()) {
        // The output must be one unbroken run of the model; its place is not checked here.
        ASSERT_NE(std::search(ring_.begin(), ring_.end(), out.begin(), out.end()), ring_.end());
      }
    }
  }
}

}  // namespace
}  // namespace tesser
