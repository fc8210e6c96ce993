#pragma once
// The set-up engine of a program without windows: no pulse ever ticks and no pointer moves, so its
// entropy comes from the system source the gatherer starts with.
#include <chrono>
#include <functional>

#include "engine/CryptoMGR.h"

namespace tesser {

namespace detail {

struct THeadlessMgrInputs {
  struct StillTimer final : IPulseTimer {
    void Start(std::chrono::milliseconds, std::function<void()>) override {}
    void Stop() override {}
  };
  struct StillCursor final : ICursorPosition {
    TCursorPoint Current() const override { return {}; }
  };
  StillTimer timer;
  StillCursor cursor;
};

}  // namespace detail

class THeadlessTesserMGR final : private detail::THeadlessMgrInputs, public TTesserMGR {
 public:
  THeadlessTesserMGR() : TTesserMGR(timer, cursor) {}
};

}  // namespace tesser
