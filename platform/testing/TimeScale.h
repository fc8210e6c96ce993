#pragma once
// How much longer than on a quiet machine a test may wait for something: TM_TEST_TIME_SCALE, a number of
// at least 1 (1 when unset or unreadable). ./tm test sets it from the load average, so a loaded machine
// gets longer bounds. Tests wait for conditions; the bound of such a wait only ends a hang, so every
// bound goes through Scaled and none decides a result on a slow machine.
#include <chrono>

namespace tesser::testing {

double TimeScale();

template <class Rep, class Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> bound) {
  const std::chrono::duration<double, std::milli> scaled = bound * TimeScale();
  return std::chrono::ceil<std::chrono::milliseconds>(scaled);
}

// The bound of a wait for something that does come: two minutes times TimeScale().
inline std::chrono::milliseconds HangGuard() { return Scaled(std::chrono::minutes(2)); }

}  // namespace tesser::testing
