/*
 * Checks that an installed hook runs once per ProcessMessages call on its installing thread, and
 * not from another thread or after being set to null.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/MessagePump.h"

namespace tesser {
namespace {

int g_pumped = 0;

TEST(MessagePumpTest, RunsOnlyOnTheInstallingThread) {
  ProcessMessages();  // no hook: nothing happens
  SetMessagePump([] { ++g_pumped; });
  ProcessMessages();
  EXPECT_EQ(g_pumped, 1);
  std::thread([] { ProcessMessages(); }).join();
  EXPECT_EQ(g_pumped, 1);
  SetMessagePump(nullptr);
  ProcessMessages();
  EXPECT_EQ(g_pumped, 1);
}

}  // namespace
}  // namespace tesser
