#pragma once
// A timer that ticks only when the test says so, and tells how often it was started.
#include <chrono>
#include <functional>

#include "crypto/GetRand.h"

namespace tesser::testing {

class FakePulseTimer : public IPulseTimer {
 public:
  void Start(std::chrono::milliseconds interval_ms, std::function<void()> tick_fn) override {
    interval = interval_ms;
    tick = std::move(tick_fn);
    running = true;
    ++starts;
  }
  void Stop() override { running = false; }
  void Fire() {
    if (running && tick) tick();
  }

  std::chrono::milliseconds interval{0};
  std::function<void()> tick;
  bool running = false;
  int starts = 0;
};

}  // namespace tesser::testing
