#include <gtest/gtest.h>

#include "platform/DateTime.h"

namespace tesser {
namespace {

TEST(DateTimeTest, EncodeDateCountsDaysFrom1899_12_30) {
  struct Case {
    int year, month, day;
    double expected;
  };
  const Case cases[] = {{1899, 12, 30, 0},    {1900, 1, 1, 2},    {1999, 3, 2, 36221},
                        {2000, 2, 29, 36585}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
                        {1899, 12, 29, -1}};
  for (const Case& c : cases) {
    TDateTime value = 99;
    ASSERT_TRUE(TryEncodeDate(c.year, c.month, c.day, value)) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(value, c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DateTimeTest, ImpossibleDatesAndTimesAreRefused) {
  TDateTime value = 42;
  EXPECT_FALSE(TryEncodeDate(1999, 2, 29, value));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, value));
  EXPECT_FALSE(TryEncodeDate(2000, 13, 1, value));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, value));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, value));
  EXPECT_FALSE(TryEncodeDate(2000, 4, 31, value));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
  EXPECT_FALSE(TryEncodeTime(1, 60, 0, 0, value));
  EXPECT_EQ(value, 42);
  ASSERT_TRUE(TryEncodeTime(12, 0, 0, 0, value));
  EXPECT_DOUBLE_EQ(value, 0.5);
  ASSERT_TRUE(TryEncodeTime(14, 5, 30, 0, value));
  EXPECT_DOUBLE_EQ(value, (14 * 3600 + 5 * 60 + 30) / 86400.0);
}

}  // namespace
}  // namespace tesser
