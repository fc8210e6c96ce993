/*
 * Checks how SplitCommaText cuts text at commas and whitespace, and how double quotes keep
 * separators inside an item.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/CommaText.h"

namespace tesser {
namespace {

TEST(CommaText, Split) {
  using Items = std::vector<std::string>;
  // A doubled comma yields an empty item, but a trailing comma adds none. The explicit length of 5
  // carries the NUL into the string, where it ends the text.
  const struct {
    std::string text;
    Items items;
  } cases[] = {
      {"/DSA PUBLIC KEY,VR:AB,VR:CD", {"/DSA", "PUBLIC", "KEY", "VR:AB", "VR:CD"}},
      {"  a , b ,c  ", {"a", "b", "c"}},
      {"a\tb\r\nc", {"a", "b", "c"}},
      {"\"a b, c\",d", {"a b, c", "d"}},
      {"\"say \"\"hi\"\"\" x", {"say \"hi\"", "x"}},
      {"\"\",x", {"", "x"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a"}},
      {"", {}},
      {" \t ", {}},
      {"\"open, to the end", {"open, to the end"}},
      {std::string("a,b\0c", 5), {"a", "b"}},
      {"\xE9t\xE9,x", {"\xE9t\xE9", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
}

}  // namespace
}  // namespace tesser
