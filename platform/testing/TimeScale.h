#pragma once
// How much longer than on a quiet machine a test may wait for something: TM_TEST_TIME_SCALE, a number of
// at least 1 (1 when unset or unreadable). ./tm test sets it from the load average, so a loaded machine
// gets longer bounds. Tests wait for conditions; the bound of such a wait only ends a hang, so every
// bound goes through Scaled and none decides a result on a slow machine. Header only, so the shots
// programs, which link no test library, can use the test servers that wait this way.
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace tesser::testing {

namespace time_scale_detail {

// Far beyond any load seen; keeps a mistyped value from turning a hang guard into days.
constexpr double kLargestScale = 100;

inline double ReadTimeScale() {
  const char* text = std::getenv("TM_TEST_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value) || value < 1) return 1;
  return value > kLargestScale ? kLargestScale : value;
}

}  // namespace time_scale_detail

inline double TimeScale() {
  static const double scale = time_scale_detail::ReadTimeScale();
  return scale;
}

template <class Rep, class Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> bound) {
  const std::chrono::duration<double, std::milli> scaled = bound * TimeScale();
  return std::chrono::ceil<std::chrono::milliseconds>(scaled);
}

// The bound of a wait for something that does come: two minutes times TimeScale().
inline std::chrono::milliseconds HangGuard() { return Scaled(std::chrono::minutes(2)); }

}  // namespace tesser::testing
