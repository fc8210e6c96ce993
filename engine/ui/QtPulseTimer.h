#pragma once
// IPulseTimer on a QTimer: the ticks run on the thread that made the timer (the main thread for the
// entropy gatherer and the dialogs).
#include <QTimer>
#include <chrono>
#include <functional>

#include "crypto/GetRand.h"

namespace tesser {

class TQtPulseTimer final : public IPulseTimer {
 public:
  TQtPulseTimer();
  // A running timer starts again from now with the new interval and tick.
  void Start(std::chrono::milliseconds interval, std::function<void()> tick) override;
  void Stop() override;

  bool IsActive() const { return timer_.isActive(); }
  std::chrono::milliseconds Interval() const { return timer_.intervalAsDuration(); }
  std::chrono::milliseconds RemainingTime() const { return timer_.remainingTimeAsDuration(); }

 private:
  QTimer timer_;
  std::function<void()> tick_;
};

}  // namespace tesser
