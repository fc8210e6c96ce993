/*
 * These tests drive TMouseRandomSource through its bit queue and through a control's mouse
 * handler. FakeControl stores one handler, and Move calls it as a real mouse move would, so a test
 * can see whether the source has hooked the control and what reaches it. Bits come out in the
 * order they went in.
 */
#include <gtest/gtest.h>

#include <utility>

#include "crypto/TrueRand.h"

namespace tesser {
namespace {

class FakeControl : public IMouseMoveControl {
 public:
  TMouseMoveEvent MouseMoveHandler() const override { return handler_; }
  void SetMouseMoveHandler(TMouseMoveEvent handler) override { handler_ = std::move(handler); }
  bool Hooked() const { return static_cast<bool>(handler_); }
  void Move(int x, int y) {
    if (handler_) handler_(*this, 0, x, y);
  }

 private:
  TMouseMoveEvent handler_;
};

TEST(MouseRandomSource, FullSourceDropsItsOldestBits) {
  TMouseRandomSource source(32);
  source.Insert(0x2A, 6);  // oldest, to be dropped
  source.Insert(0xABCDEF, 24);
  ASSERT_EQ(source.GetBitsAvailable(), 30);
  // The sample adds 8 bits to the 30 held, 38 in all, so the 6 oldest must go for the source to
  // stay at 32.
  source.AddSample(0, 0x1A3, -4);  // X and 15 = 3, then Y and 15 = 12
  EXPECT_EQ(source.GetBitsAvailable(), 32);
  EXPECT_EQ(source.Extract(24), 0xABCDEFu);
  EXPECT_EQ(source.Extract(4), 3u);
  EXPECT_EQ(source.Extract(4), 12u);

  // The queue is empty here, so the first value fills all 32 bits and the second displaces it
  // whole.
  source.InsertDWord(0x11111111u);
  source.InsertDWord(0x22222222u);  // never overflows either
  EXPECT_EQ(source.Extract(32), 0x22222222u);
}

TEST(MouseRandomSource, HookSamplesWhileActiveAndChainsToThePreviousHandler) {
  FakeControl first;
  FakeControl second;
  int previous_calls = 0;
  first.SetMouseMoveHandler([&](IMouseMoveControl& sender, TShiftState, int x, int y) {
    EXPECT_EQ(&sender, &first);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    ++previous_calls;
  });

  TMouseRandomSource source(64);
  EXPECT_FALSE(source.Active());
  source.SetControl(&first);
  first.Move(5, 6);
  EXPECT_EQ(source.GetBitsAvailable(), 0);  // not active yet
  EXPECT_EQ(previous_calls, 1);

  source.SetActive(true);
  first.Move(5, 6);
  EXPECT_EQ(source.GetBitsAvailable(), 8);
  EXPECT_EQ(source.Extract(8), 0x65u);  // X, the older half, in the low bits
  EXPECT_EQ(previous_calls, 2);

  // The source stays active while it changes controls, so the second one feeds it without another
  // SetActive.
  source.SetControl(&second);  // the first control gets its own handler back
  first.Move(5, 6);
  EXPECT_EQ(previous_calls, 3);
  EXPECT_EQ(source.GetBitsAvailable(), 0);
  second.Move(1, 2);
  EXPECT_EQ(source.GetBitsAvailable(), 8);

  source.SetControl(nullptr);
  EXPECT_FALSE(second.Hooked());
  second.Move(1, 2);
  EXPECT_EQ(source.GetBitsAvailable(), 8);
}

TEST(MouseRandomSource, DestroyedSourceUnhooksItsControl) {
  // Declared outside the block so that it outlives the source, whose destructor must give back the
  // empty handler.
  FakeControl control;
  {
    TMouseRandomSource source(32);
    source.SetActive(true);
    source.SetControl(&control);
    EXPECT_TRUE(control.Hooked());
  }
  EXPECT_FALSE(control.Hooked());
  control.Move(1, 1);  // must not reach the freed source
}

}  // namespace
}  // namespace tesser
