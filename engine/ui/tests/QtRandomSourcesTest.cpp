// The entropy gatherer driven by the Qt pulse timer, with a cursor the test moves.
#include <gtest/gtest.h>

#include <QCursor>

#include "crypto/GetRand.h"
#include "engine/ui/QtCursorPosition.h"
#include "engine/ui/QtPulseTimer.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;

class ScriptedCursor : public ICursorPosition {
 public:
  TCursorPoint Current() const override { return point; }
  TCursorPoint point{};
};

void NoStartupBytes(std::span<std::uint8_t> bytes) { std::fill(bytes.begin(), bytes.end(), 0); }

TEST(QtPulseTimer, RunsTheGathererEveryHundredMilliseconds) {
  TQtPulseTimer timer;
  ScriptedCursor cursor;
  TGatherEntropy gatherer(timer, cursor, NoStartupBytes);
  EXPECT_TRUE(timer.IsActive());
  EXPECT_EQ(timer.Interval(), 100ms);

  // A moving cursor: every pulse adds one byte.
  int pulses = 0;
  gatherer.OnPulse = [&](TGatherEntropy&) {
    ++pulses;
    cursor.point.x += 3;
    cursor.point.y += 1;
  };
  cursor.point = {10, 20};
  const int start = gatherer.WritePosition();
  ASSERT_TRUE(testing::WaitFor([&] { return pulses >= 3; }));
  EXPECT_EQ(gatherer.WritePosition() - start, pulses);

  // A still cursor: the pulse goes on, no byte is added.
  gatherer.OnPulse = [&](TGatherEntropy&) { ++pulses; };
  const int moving_pulses = pulses;
  ASSERT_TRUE(testing::WaitFor([&] { return pulses > moving_pulses; }));  // the last move is sampled first
  const int still = gatherer.WritePosition();
  const int pulses_before = pulses;
  ASSERT_TRUE(testing::WaitFor([&] { return pulses >= pulses_before + 3; }));
  EXPECT_EQ(gatherer.WritePosition(), still);
}

TEST(QtPulseTimer, StopsWithTheGatherer) {
  TQtPulseTimer timer;
  ScriptedCursor cursor;
  { TGatherEntropy gatherer(timer, cursor, NoStartupBytes); }
  EXPECT_FALSE(timer.IsActive());
}

TEST(QtCursorPosition, ReadsTheScreenCursor) {
  QCursor::setPos(123, 45);
  const TCursorPoint p = TQtCursorPosition().Current();
  EXPECT_EQ(p, (TCursorPoint{QCursor::pos().x(), QCursor::pos().y()}));
}

}  // namespace
}  // namespace tesser
