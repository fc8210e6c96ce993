#include "engine/ui/QtPulseTimer.h"

#include <utility>

namespace tesser {

TQtPulseTimer::TQtPulseTimer() {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // The tick may start or stop this timer; it runs from a copy.
    if (const auto tick = tick_) tick();
  });
}

void TQtPulseTimer::Start(std::chrono::milliseconds interval, std::function<void()> tick) {
  tick_ = std::move(tick);
  timer_.start(interval);
}

void TQtPulseTimer::Stop() { timer_.stop(); }

}  // namespace tesser
