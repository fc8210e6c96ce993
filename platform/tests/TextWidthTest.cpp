/*
 * Checks that CutToWidth shortens a text to at most a given number of bytes, dropping a UTF-8
 * sequence the limit would split.
 */
#include <gtest/gtest.h>

#include "platform/TextWidth.h"

namespace tesser {
namespace {

TEST(CutToWidth, CutsBytesWithoutSplittingAUtf8Sequence) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string expected;
  };
  const std::string e_acute = "\xC3\xA9";       // 2 bytes
  const std::string euro = "\xE2\x82\xAC";      // 3 bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // 4 bytes
  // Two euro signs take 6 bytes; a limit of 5 falls inside the second, so 3 bytes remain. The clef
  // after x ends at byte 5, so a limit of 4 leaves x alone.
  for (const Case& c : {
           Case{"abc", 5, "abc"},
           Case{"abcdef", 3, "abc"},
           Case{"", 0, ""},
           Case{"abc", 0, ""},
           Case{"a" + e_acute, 2, "a"},
           Case{"a" + e_acute, 3, "a" + e_acute},
           Case{euro + euro, 5, euro},
           Case{"x" + clef + "y", 4, "x"},
           Case{"x" + clef + "y", 5, "x" + clef},
           // Not UTF-8: a run of continuation bytes is cut as plain bytes.
           Case{"\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},
       }) {
    EXPECT_EQ(CutToWidth(c.text, c.width), c.expected) << c.text << " / " << c.width;
  }
}

}  // namespace
}  // namespace tesser
