// The licence text's reader and the backdrop's placement.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/testing/TempDir.h"
#include "setup/BackdropPlacement.h"
#include "setup/RtfText.h"

namespace tesser {
namespace {

TEST(RtfTextTest, PlainTextOfTheDocument) {
  const struct {
    const char* name;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"paragraphs and tables left out",
       R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0 LICENCE\par Use it\tab well.\par})",
       "LICENCE\nUse it\twell.\n"},
      {"escapes", R"({\rtf1 a\{b\}c\\d\'e9\u8364?x})", "a{b}c\\d\xC3\xA9\xE2\x82\xAC" "x"},
      {"ignorable destinations", R"({\rtf1{\*\generator Writer;}{\info{\title T}}Text})", "Text"},
      {"source line ends are not text", "{\\rtf1 one\r\ntwo\\line three}", "onetwo\nthree"},
      {"unbalanced and cut short", R"({\rtf1 open {\b bold} } } tail\)", "open bold   tail"},
      {"a dangling hex escape", R"({\rtf1 x\'4)", "x4"},
      {"not RTF at all", "plain words", "plain words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RtfToText(c.rtf), c.text);
  }
}

TEST(RtfTextTest, DeepNestingAndHugeInputStayBounded) {
  std::string deep = "{\\rtf1 top";
  for (int i = 0; i < 10000; ++i) deep += "{x";
  // Three characters for "top" and one for each "x" that is kept. Text in groups beyond the depth
  // limit is dropped, and the 10000 unclosed groups cause no failure.
  EXPECT_EQ(RtfToText(deep).size(), 3u + (kRtfDepth - 2));

  testing::TempDir dir;
  const std::string path = dir / "License.rtf";
  std::ofstream(path) << "{\\rtf1 " << std::string(2 * kRtfCap, 'a') << "}";
  std::string text;
  ASSERT_TRUE(ReadRtfFile(path, text));
  // Only the first kRtfCap bytes are used. Seven of them are the opening "{\rtf1 ", and the rest
  // are letters; the closing brace is cut off.
  EXPECT_EQ(text.size(), kRtfCap - 7);
  EXPECT_FALSE(ReadRtfFile(dir / "missing.rtf", text));
}

// A bar at the top pushes the start down to its lower edge, 28, and one at the left pushes it
// right to its edge, 60. A bar at the bottom leaves the start at 0, 0. Without a bar the first
// field is true and the numbers stay zero.
TEST(BackdropPlacementTest, TheTaskBarDecidesWhereTheBackdropStarts) {
  const TScreenMetrics screen{1024, 740, 19};
  const struct {
    const char* name;
    std::optional<TScreenRect> task_bar;
    TBackdropPlacement placement;
  } cases[] = {
      {"none", std::nullopt, {true, 0, 0, 0, 0}},
      {"bottom", TScreenRect{-2, 740, 1026, 770}, {false, 0, 0, 1025, 760}},
      {"top", TScreenRect{-2, -2, 1026, 28}, {false, 0, 28, 1025, 760}},
      {"left", TScreenRect{-2, -2, 60, 770}, {false, 60, 0, 1025, 760}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceBackdrop(c.task_bar, screen), c.placement);
  }
}

}  // namespace
}  // namespace tesser
