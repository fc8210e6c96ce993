#pragma once
// Waiting in a test for something another thread or process does: the condition is checked every
// period until it holds. The bound only ends a hang; it is generous and grows with TimeScale(), so the
// answer never depends on how busy the machine is.
#include <chrono>
#include <thread>

#include "platform/testing/TimeScale.h"

namespace tesser::testing {

// True once done() holds; false when bound (HangGuard() unless given) ran out first.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds bound = HangGuard(),
               std::chrono::milliseconds period = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(period);
  }
  return true;
}

}  // namespace tesser::testing
