// The one writer of spool files: whole files or none, a waiting file never replaced when asked, numbered
// names; and the body operations of the spool writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "mail/SMTPFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Lines = std::vector<std::string>;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A set makes the comparison independent of the order in which the directory is listed.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(SpoolWrite, KeepNumbersATakenNameBeforeItsExtension) {
  TempDir dir;
  // The folder name holds a dot, so the number would land in the wrong place if the extension were
  // searched for in the whole path: "a.b/plain" must become "a.b/plain-1".
  fs::create_directories(dir.Path() / "a.b");
  struct Case {
    std::string name;
    Lines numbered;  // the names the second and third file get
  };
  // The number goes before the last dot of the file name, so "two.dots.msg" gives
  // "two.dots-1.msg". A dot at the very start begins no extension, and ".hidden" gives
  // ".hidden-1".
  const Case cases[] = {
      {"ROUTE20240305140233.msg", {"ROUTE20240305140233-1.msg", "ROUTE20240305140233-2.msg"}},
      {"two.dots.msg", {"two.dots-1.msg", "two.dots-2.msg"}},
      {"a.b/plain", {"a.b/plain-1", "a.b/plain-2"}},
      {".hidden", {".hidden-1", ".hidden-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir / c.name;
    // The returned path is the one actually used, so the caller learns of a numbered name from it.
    // Three writes to one target give the plain name, then -1, then -2.
    EXPECT_EQ(WriteLinesToFile({"first"}, target, TSpoolName::Keep), target);
    EXPECT_EQ(WriteLinesToFile({"second"}, target, TSpoolName::Keep), dir / c.numbered[0]);
    EXPECT_EQ(WriteLinesToFile({"third"}, target, TSpoolName::Keep), dir / c.numbered[1]);
    EXPECT_EQ(Slurp(target), "first\r\n");
    EXPECT_EQ(Slurp(dir / c.numbered[0]), "second\r\n");
    EXPECT_EQ(Slurp(dir / c.numbered[1]), "third\r\n");
  }
  // No hidden file is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".spool-")) << entry.path();
}

TEST(SpoolWrite, ReplaceTakesTheNameAndBothFormsLeaveOnlyTheirFile) {
  TempDir dir;
  const std::string target = dir / "queued.msg";
  EXPECT_EQ(WriteLinesToFile({"old"}, target), target);
  EXPECT_EQ(WriteLinesToFile({"new", "", "lines"}, target, TSpoolName::Replace), target);
  EXPECT_EQ(Slurp(target), "new\r\n\r\nlines\r\n");
  // One name in the folder shows that the replaced file got no numbered copy and that nothing
  // temporary stayed behind.
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"queued.msg"});
}

TEST(SpoolWrite, AFolderThatIsMissingRaisesAndCreatesNothing) {
  TempDir dir;
  // Both ways of naming must fail alike: a missing folder is reported, not created, and Keep does
  // not go on trying numbers.
  for (const TSpoolName naming : {TSpoolName::Replace, TSpoolName::Keep})
    EXPECT_THROW(WriteLinesToFile({"x"}, dir / "missing/queued.msg", naming), EFOpenError);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{});
}

TEST(SpoolWrite, WriteSpoolFileKeepsAWaitingFileAndReportsTheNameUsed) {
  TempDir dir;
  const std::string target = dir / "ROUTE1.msg";
  std::ofstream(target) << "waiting";
  TSMTPFile smtp;
  smtp.SetRcptName({"alice@example.com"});
  smtp.SetFromEmail("bob@example.com");
  ASSERT_TRUE(smtp.WriteSpoolFile(target, true, TSpoolName::Keep));
  // WriteSpoolFile reports success as a bool, so the numbered name has to be read from
  // OutputFileName.
  EXPECT_EQ(smtp.OutputFileName(), dir / "ROUTE1-1.msg");
  EXPECT_EQ(Slurp(target), "waiting");
  // The recipient block comes first and ends with an empty line; the From line has no quoted name
  // because none was set.
  EXPECT_TRUE(
      Slurp(dir / "ROUTE1-1.msg").starts_with("alice@example.com\r\n\r\nFrom: <bob@example.com>\r\n"));
}

TEST(SpoolWrite, AppendBodyAddsTheTextAsLines) {
  struct Case {
    const char* what;
    Lines body;
    std::string text;
    Lines expected;
  };
  // A line break at the end closes the last line without opening another, so "a\r\nb\r\n" adds two
  // lines. Breaks in the middle keep their empty lines: "\r\n\r\nb" after "a" gives "a", "", "",
  // "b". Appending also splits body lines that already hold a break.
  const Case cases[] = {
      {"empty body, one line", {}, "hello", {"hello"}},
      {"empty body, empty text", {}, "", {}},
      {"the text starts a new line", {"first"}, "second", {"first", "second"}},
      {"a closing line break adds no line", {}, "a\r\nb\r\n", {"a", "b"}},
      {"empty lines stay", {"a"}, "\r\n\r\nb", {"a", "", "", "b"}},
      {"LF and a lone CR break lines too", {}, "a\nb\rc\r\n", {"a", "b", "c"}},
      {"a blank line is kept", {}, "x\r\n \r\ny", {"x", " ", "y"}},
      {"existing lines are split again", {"a\r\nb"}, "c", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSMTPFile smtp;
    smtp.BodyLines = c.body;
    smtp.AppendBody(c.text);
    EXPECT_EQ(smtp.BodyLines, c.expected);
  }
  TSMTPFile smtp;
  smtp.BodyLines = {"a", "b"};
  // After clearing, the next text becomes the first line, with no empty line left before it.
  smtp.ClearBody();
  EXPECT_EQ(smtp.BodyLines, Lines{});
  smtp.AppendBody("c");
  EXPECT_EQ(smtp.BodyLines, Lines{"c"});
}

}  // namespace
}  // namespace tesser
