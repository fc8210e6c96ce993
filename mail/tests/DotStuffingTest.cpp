#include <gtest/gtest.h>

#include <string>

#include "mail/DotStuffing.h"

namespace tesser {
namespace {

struct DotCase {
  const char* data;     // as it travels
  const char* message;  // the message text it carries
};

TEST(DotStuffing, DataAndMessageTextTurnIntoEachOther) {
  const DotCase cases[] = {
      {"a\r\n..\r\n..x\r\n...x\r\nb\r\n.\r\n", "a\r\n.\r\n.x\r\n..x\r\nb"},
      {"..first\r\nlast\r\n.\r\n", ".first\r\nlast"},
      {".\r\n", ""},
      {"x\r\n.\r\n", "x"},
  };
  for (const DotCase& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(UnstuffSmtpData(c.data), c.message);
    EXPECT_EQ(StuffDots(c.message) + (std::string(c.message).empty() ? ".\r\n" : "\r\n.\r\n"), c.data);
  }
}

TEST(DotStuffing, DataWithoutItsEndMarkerLosesOnlyTheStuffedDots) {
  EXPECT_EQ(UnstuffSmtpData("a\r\n..b\r\n"), "a\r\n.b\r\n");
  EXPECT_EQ(UnstuffSmtpData("a\n..b\n.\n"), "a\n.b\n\n") << "lone LF lines un-stuffed, no CR LF marker";
  EXPECT_EQ(UnstuffSmtpData(""), "");
  // The marker is dropped only at the very end: an early ".\r\n" line of unstuffed text stays a line.
  EXPECT_EQ(UnstuffSmtpData("a\r\n.\r\nb\r\n.\r\n"), "a\r\n\r\nb");
}

}  // namespace
}  // namespace tesser
