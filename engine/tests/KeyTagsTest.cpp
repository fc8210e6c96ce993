/*
 * Feeds fixed texts to ReadKeyTags and TakeKeyClass and compares every result with a literal. The
 * tag tests pass whole lines and look at the record that comes back, once ignoring case and once
 * exactly. The class test checks the number returned and also what is left of the text.
 */
#include <gtest/gtest.h>

#include "engine/KeyBlock.h"
#include "engine/KeyTags.h"

namespace tesser {
namespace {

TEST(KeyTags, OneTagALineTheLeftmostWithItsValueTrimmed) {
  // The first line holds both PKYN: and PKYR:, and the leftmost wins, so PKYR:fake stays part of
  // the name and KeyId comes from the third line.
  const std::vector<std::string> lines = {
      "KELD-QOR-PKYN: Joe PKYR:fake \r",
      "X-Mailer: something PKYA:joe@example.com",
      "pkyr:abc-1",
      "KELD-QOR-PKY3:AAA",
      "KELD-QOR-PKY3:\tBBB",
      "KELD-QOR-PKY4:CCC",
      "KELD-QOR-PKY4:DDD",
      "KELD-QOR-VERS:1",
      "KELD-QOR-VERS:2",
      "KELD-QOR-IDL2:dropped",
      "no tag here",
      "KELD-QOR-XREF:",
  };
  const TKeyTags tags = ReadKeyTags(lines, TTagCase::Ignore);
  EXPECT_EQ(tags.Name, "Joe PKYR:fake");
  EXPECT_EQ(tags.Addresses, "joe@example.com");
  EXPECT_EQ(tags.KeyId, "abc-1");
  EXPECT_EQ(tags.Low2, "AAABBB");  // PKY3 lines are joined
  EXPECT_EQ(tags.High2, "DDD");    // others keep the last
  EXPECT_EQ(tags.Version, "2");
  EXPECT_EQ(tags.OwnKeyId, "");
  EXPECT_EQ(tags.Low, "");
}

TEST(KeyTags, ExactCaseFindsOnlyTagsAsWritten) {
  const std::vector<std::string> lines = {"keld-qor-PKYN:Joe", "KELD-QOR-pkyr:abc",
                                          "KELD-QOR-PKYE:01/02/2030"};
  const TKeyTags exact = ReadKeyTags(lines, TTagCase::Exact);
  EXPECT_EQ(exact.Name, "Joe");  // the prefix is not part of the tag
  EXPECT_EQ(exact.KeyId, "");
  EXPECT_EQ(exact.Expiry, "01/02/2030");
  EXPECT_EQ(ReadKeyTags(lines, TTagCase::Ignore).KeyId, "abc");
}

TEST(KeyClass, FromTheVersionText) {
  // "A-2-3" gives 2 and leaves "A-3": the first dash goes with its digit. "-7" is cut too, though
  // its class is 0, while "X-a" stays whole.
  const struct {
    std::string version;
    int key_class;
    std::string rest;
  } cases[] = {
      {"QOR Strong 3.1-1", 1, "QOR Strong 3.1"},
      {"3.0", 3, "3.0"},
      {"QOR Strong 3.1-7", 0, "QOR Strong 3.1"},
      {"5.0", 0, "5.0"},
      {"A-2-3", 2, "A-3"},
      {"X-a", 0, "X-a"},
      {"X-", 0, "X-"},
      {"Version", 0, "Version"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    // TakeKeyClass shortens its argument, so it gets a copy.
    std::string version = c.version;
    EXPECT_EQ(TakeKeyClass(version), c.key_class) << c.version;
    EXPECT_EQ(version, c.rest) << c.version;
  }
  // -1 and 5 lie outside 0 to 4 and must come back as 0.
  for (int key_class = -1; key_class <= 5; ++key_class)
    EXPECT_EQ(KeyClassOfGroup(KeyGroupOfClass(key_class)), key_class >= 0 && key_class <= 4 ? key_class : 0);
  EXPECT_EQ(KeyClassOfGroup("UNKNOWN"), 0);
}

}  // namespace
}  // namespace tesser
