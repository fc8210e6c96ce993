#pragma once
// The pulse timer and cursor a benchmark's manager engine is made with: neither ever moves, so no
// entropy pulse or auto log-off runs in the middle of a measurement.
#include <chrono>
#include <functional>

#include "engine/CryptoMGR.h"

namespace tesser::bench {

class TStillTimer : public IPulseTimer {
 public:
  void Start(std::chrono::milliseconds, std::function<void()>) override {}
  void Stop() override {}
};

class TStillCursor : public ICursorPosition {
 public:
  TCursorPoint Current() const override { return {}; }
};

}  // namespace tesser::bench
