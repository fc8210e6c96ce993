// Authentication report files: the caption by extension, their lines, and the bound on what is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Stream.h"
#include "platform/testing/TempDir.h"
#include "viewer/AuthReport.h"

namespace tesser {
namespace {

// Only the last extension counts, so "msg.QO0.txt" is no report, and neither is "QO1", which has
// no dot at all.
TEST(AuthReportTest, CaptionByTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    const char* caption;  // nullptr: not a report file
  } const cases[] = {
      {"/tmp/msg.QO0", kAuthFailedCaption},
      {"/tmp/msg.qo1", kAuthSuccessfulCaption},
      {"/tmp/a b/msg.Qo1", kAuthSuccessfulCaption},
      {"/tmp/msg.qo2", nullptr},
      {"/tmp/msg.QOR", nullptr},
      {"/tmp/msg.QO0.txt", nullptr},
      {"QO1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> caption = AuthReportCaption(c.path);
    if (c.caption == nullptr) {
      EXPECT_FALSE(caption.has_value());
    } else {
      // The optional itself is compared, so a missing caption fails the check instead of being
      // dereferenced.
      EXPECT_EQ(caption, c.caption);
    }
  }
}

TEST(AuthReportTest, LinesEndAtAnyLineBreak) {
  using Lines = std::vector<std::string>;
  // Empty text gives no lines at all, not one empty line.
  EXPECT_EQ(SplitReportLines(""), Lines{});
  EXPECT_EQ(SplitReportLines("one"), Lines{"one"});
  EXPECT_EQ(SplitReportLines("one\r\ntwo\r\n"), (Lines{"one", "two"}));
  EXPECT_EQ(SplitReportLines("one\ntwo\rthree"), (Lines{"one", "two", "three"}));
  // A line break ends a line and does not start another: after "three", the first "\n" ends it and
  // the second ends one empty line.
  EXPECT_EQ(SplitReportLines("one\r\n\r\nthree\n\n"), (Lines{"one", "", "three", ""}));
}

TEST(AuthReportTest, ReadsAtMostTheFirstMebibyte) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "big.QO1").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "Signed by Ann Smith\r\n";
    out << std::string(kMaxAuthReportBytes, 'x') << "\r\nbeyond the first mebibyte\r\n";
  }
  const std::vector<std::string> lines = ReadAuthReport(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Signed by Ann Smith");
  // The bound counts from the start of the file. The first line takes 19 characters and 2 for its
  // line break, so 21 bytes fewer are left for the second, which is cut there.
  EXPECT_EQ(lines[1].size(), kMaxAuthReportBytes - 21);

  EXPECT_THROW(ReadAuthReport((dir.Path() / "missing.QO0").string()), EFOpenError);
  // A folder given as the path raises the same error as a missing file.
  EXPECT_THROW(ReadAuthReport(dir.Path().string()), EFOpenError);
}

}  // namespace
}  // namespace tesser
