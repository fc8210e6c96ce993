// The compose window's header panel layout and its recipient fields as lists.
#include <gtest/gtest.h>

#include "viewer/ComposeFields.h"
#include "viewer/SendHeadLayout.h"

namespace tesser {
namespace {

using Lines = std::vector<std::string>;

TEST(SendHeadLayout, AFieldIsTallWhenItsTextRunsOverMoreThanOneLine) {
  const struct {
    const char* text;
    int shown_lines;
    int height;
  } cases[] = {
      {"", 1, 16},
      {"a@x, b@y", 1, 16},
      {"a@x\r\nb@y", 1, 32},  // a line break after the first character
      {"a@x\nb@y", 2, 32},
      {"\nb@y", 1, 16},  // a break before any text alone does not count
      {"a@x, b@y, c@z", 2, 32},  // wrapped
  };
  for (const auto& c : cases) EXPECT_EQ(SendFieldHeight(c.text, c.shown_lines), c.height) << c.text;
}

TEST(SendHeadLayout, FieldsFollowEachOtherTwoPixelsApartAndThePanelIsTheHeightsPlusTwelve) {
  const int flat[4] = {16, 16, 16, 16};
  TSendHeadLayout layout = SendHeadDraw(flat);
  EXPECT_EQ(std::vector<int>(layout.FieldTop, layout.FieldTop + 4), (std::vector<int>{4, 22, 40, 58}));
  EXPECT_EQ(std::vector<int>(layout.LabelTop, layout.LabelTop + 4), (std::vector<int>{8, 26, 44, 60}));
  EXPECT_EQ(std::vector<int>(layout.ButtonTop, layout.ButtonTop + 3), (std::vector<int>{5, 23, 41}));
  EXPECT_EQ(layout.PanelHeight, 76);

  const int tall[4] = {32, 16, 32, 16};
  layout = SendHeadDraw(tall);
  EXPECT_EQ(std::vector<int>(layout.FieldTop, layout.FieldTop + 4), (std::vector<int>{4, 38, 56, 90}));
  EXPECT_EQ(layout.LabelTop[3], 60 + 32);
  EXPECT_EQ(layout.ButtonTop[2], 57);
  EXPECT_EQ(layout.PanelHeight, 108);
}

TEST(ComposeFields, FieldsTurnIntoListsAndBack) {
  EXPECT_EQ(FieldLines("a@x\r\n  \nb@y, c@z\n"), (Lines{"a@x", "b@y, c@z"}));
  EXPECT_EQ(FieldLines(" "), Lines{});
  // The address window's form; a trailing separator adds nobody.
  EXPECT_EQ(DisplayItems("Joe Bloggs <box1>; box2;"), (Lines{"\"Joe Bloggs\" <box1>", "box2"}));
  EXPECT_EQ(DisplayItems(";,"), Lines{});
  EXPECT_EQ(JoinedItems({"\"Joe Bloggs\" <box1>", "box2"}), "\"Joe Bloggs\" <box1>,box2");
  EXPECT_EQ(JoinedItems({}), "");
}

}  // namespace
}  // namespace tesser
