#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/WarningCodec.h"
#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Lines = std::vector<std::string>;

TEST(WarningCodecTest, LinesAreQuotedAndJoinedAndEachBecomesADiv) {
  const struct {
    Lines lines;
    std::string plain;
    std::string html;
  } cases[] = {
      {{"A", "B"}, "\"A\",\"B\"", "<DIV>A</DIV><DIV>B</DIV>"},
      {{"Not encrypted", "", "Ask us"},
       "\"Not encrypted\",\"\",\"Ask us\"",
       "<DIV>Not encrypted</DIV><DIV></DIV><DIV>Ask us</DIV>"},
      // One line gets a comma, so the users file keeps its quotes.
      {{"Only"}, "\"Only\",", "<DIV>Only</DIV>"},
      {{"a, b"}, "\"a, b\"", "<DIV>a, b</DIV>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(EncodeWarningPlain(c.lines), c.plain);
    EXPECT_EQ(EncodeWarningHTML(c.lines), c.html);
  }
  EXPECT_EQ(EncodeWarningPlain({"A", "B"}).size(), 7u);
}

TEST(WarningCodecTest, TheMemoTextSplitsAtLineBreaks) {
  EXPECT_EQ(MemoLines("A\nB"), (Lines{"A", "B"}));
  EXPECT_EQ(MemoLines("A\r\nB\r\n"), (Lines{"A", "B", ""}));
  EXPECT_EQ(MemoLines(""), (Lines{""}));
}

TEST(WarningCodecTest, DecodingBreaksAtQuoteCommaQuoteAndDropsOtherQuotes) {
  EXPECT_EQ(DecodeWarning("\"A\",\"B\""), "A\nB");
  EXPECT_EQ(DecodeWarning("say \"hi\""), "say hi");
  EXPECT_EQ(DecodeWarning(""), "");
}

// What the page stores goes through the users file and comes back on the next showing.
TEST(WarningCodecTest, AOneLineWarningShowsItsCommaAndThenStaysTheSame) {
  testing::TempDir dir;
  IniFile users(dir / "Users.INI");
  std::string shown = "Keep out";
  std::vector<std::string> stored;
  for (int round = 0; round < 3; ++round) {
    users.WriteString("P*PolicyData", "WarningPlain", EncodeWarningPlain(MemoLines(shown)));
    stored.push_back(users.ReadString("P*PolicyData", "WarningPlain", ""));
    shown = DecodeWarning(stored.back());
  }
  // From the second store on the value begins and ends with a quote, which the users file strips.
  EXPECT_EQ(stored, (Lines{"\"Keep out\",", "Keep out,", "Keep out,"}));
  EXPECT_EQ(shown, "Keep out,");
}

TEST(WarningCodecTest, ATwoLineWarningComesBackUnchanged) {
  testing::TempDir dir;
  IniFile users(dir / "Users.INI");
  users.WriteString("P*PolicyData", "WarningPlain", EncodeWarningPlain({"A", "B"}));
  EXPECT_EQ(DecodeWarning(users.ReadString("P*PolicyData", "WarningPlain", "")), "A\nB");
}

}  // namespace
}  // namespace tesser
