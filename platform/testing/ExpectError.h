#pragma once
// Checks that a call raises exception type E with exactly the given message.
#include <gtest/gtest.h>

#include <string>

namespace tesser::testing {

template <typename E, typename F>
void ExpectError(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

}  // namespace tesser::testing
