// The headless main loop: what a callback throws, and what the program's handler of that throws in turn,
// never ends the loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "proxy/server/EventLoop.h"

namespace tesser {
namespace {

TEST(EventLoopTest, NothingACallbackOrTheHandlerThrowsLeavesTheLoop) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  TEventLoop loop;
  int calls = 0;
  loop.Watch(ends[0], [&] {
    char byte = 0;
    ASSERT_EQ(::read(ends[0], &byte, 1), 1);
    ++calls;
    ASSERT_EQ(::write(ends[1], "x", 1), 1);  // ready again for the next round
    if (calls == 1) throw std::runtime_error("first");
    if (calls == 2) throw 42;  // not even an exception class
    loop.Quit();
  });
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  std::vector<std::string> reported;
  loop.Run([&](const std::exception& e) {
    reported.push_back(e.what());
    throw std::runtime_error("the handler fails too (no descriptor left to log with)");
  });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(reported, (std::vector<std::string>{"first", "unknown exception"}));
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace tesser
