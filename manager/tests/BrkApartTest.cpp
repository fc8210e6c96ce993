/*
 * Checks TBrkApart both ways with tables of cases: splitting a base string into a list and joining
 * a list into a string. A fresh object for each row starts with leftover output, so a call that
 * appends to it instead of replacing it fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/BrkApart.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

// The flag decides about empty parts: "a;b;" gives two parts without it and three with it, the
// last one empty. The separator counts as a whole, so the single '<' in "two<three" splits
// nothing.
TEST(BrkApartTest, BreakApart) {
  const struct {
    const char* text;
    const char* separator;
    bool allow_empty;
    Strings parts;
  } cases[] = {
      {"a;b;c", ";", false, {"a", "b", "c"}},
      {"a;;b", ";", false, {"a", "b"}},
      {"a;;b", ";", true, {"a", "", "b"}},
      {"a;b;", ";", false, {"a", "b"}},
      {"a;b;", ";", true, {"a", "b", ""}},
      {";a", ";", false, {"a"}},
      {";a", ";", true, {"", "a"}},
      {"", ";", false, {}},
      {"", ";", true, {""}},
      {"one<>two<three<>", "<>", false, {"one", "two<three"}},
      {"one<>two<three<>", "<>", true, {"one", "two<three", ""}},
      {"a;b", "", false, {"a;b"}},  // an empty separator is never found
      {"abab", "ab", true, {"", "", ""}},
  };
  for (const auto& c : cases) {
    TBrkApart brk;
    brk.SetBaseString(c.text);
    brk.SetBreakString(c.separator);
    brk.SetAllowEmptyString(c.allow_empty);
    brk.SetStringList({"left over"});
    brk.BreakApart();
    EXPECT_EQ(brk.StringList(), c.parts)
        << '"' << c.text << "\" at \"" << c.separator << "\" allow " << c.allow_empty;
  }
}

// Without the flag, an empty item after the first goes together with its separator: {"a", "", "b",
// ""} gives "a;;b", with the flag "a;;;;b;;".
TEST(BrkApartTest, JoinParts) {
  const struct {
    Strings parts;
    bool allow_empty;
    const char* text;
  } cases[] = {
      {{"a", "b", "c"}, false, "a;;b;;c"},
      {{}, false, ""},
      {{}, true, ""},
      {{"", "a", "b"}, false, ";;a;;b"},  // the first item is always taken
      {{"a", "", "b", ""}, false, "a;;b"},
      {{"a", "", "b", ""}, true, "a;;;;b;;"},
      {{""}, false, ""},
  };
  for (const auto& c : cases) {
    TBrkApart brk;
    brk.SetBreakString(";;");
    brk.SetAllowEmptyString(c.allow_empty);
    brk.SetBaseString("left over");
    brk.SetStringList(c.parts);
    brk.JoinParts();
    EXPECT_EQ(brk.BaseString(), c.text) << c.text << " allow " << c.allow_empty;
  }
}

}  // namespace
}  // namespace tesser
