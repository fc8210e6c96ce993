#include "platform/testing/TimeScale.h"

#include <cmath>
#include <cstdlib>

namespace tesser::testing {
namespace {

// Far beyond any load seen; keeps a mistyped value from turning a hang guard into days.
constexpr double kLargestScale = 100;

double ReadTimeScale() {
  const char* text = std::getenv("TM_TEST_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value) || value < 1) return 1;
  return value > kLargestScale ? kLargestScale : value;
}

}  // namespace

double TimeScale() {
  static const double scale = ReadTimeScale();
  return scale;
}

}  // namespace tesser::testing
