/*
 * Exercises wildcard matching at two levels. WildMatch compares a whole text with a pattern, while
 * TMatch keeps a source and a pattern and looks for the pattern anywhere in the text, or within
 * single lines of the files its source names. The text test changes properties on one TMatch and
 * asks again after the changes. The file tests write their input below a fixture root, address it
 * by C: paths and mostly query it through a helper that builds a new TMatch.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "manager/Match.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

TEST(WildMatchTest, Table) {
  const struct {
    std::string source;
    const char* pattern;
    bool case_sensitive;
    bool matches;
  } cases[] = {
      {"", "", false, true},
      {"anything", "", false, true},  // an empty pattern matches at once
      {"", "*", false, true},
      {"", "?", false, false},
      {"ab", "a?b", false, false},  // "?" needs exactly one character
      {"axb", "a?b", false, true},
      {"axxb", "a?b", false, false},
      {"ab", "a*b", false, true},  // "*" takes the empty run too
      {"axxxb", "a*b", false, true},
      {"axxxbc", "a*b", false, false},
      {"MAIL.BOX", "*.box", false, true},
      {"MAIL.BOX", "*.box", true, false},
      {"mail.box", "*.BOX", true, false},
      {"Mail.Box", "m*L.b?X", false, true},
      {"\xe9t\xe9", "\xc9T\xc9", false, false},  // only a to z fold
      {"[x]", "[X]", false, true},
      {"abc\0def", "abc", false, true},  // a text ends at its NUL
      {"aXbXc", "*X*X*", false, true},
      {"pop3 server", "*SERVER*", false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildMatch(c.source, c.pattern, c.case_sensitive), c.matches)
        << '"' << c.source << "\" against \"" << c.pattern << "\" case " << c.case_sensitive;
}

TEST(WildMatchTest, ManyStarsDoNotBacktrackWithoutEnd) {
  const std::string source(5000, 'a');
  std::string pattern;
  // The source holds no "b", so the first match must fail; a matcher that tried every way of
  // spreading 60 stars over 5000 letters would practically never finish. Without the "b" the
  // pattern fits, since the stars take up the letters left over.
  for (int i = 0; i < 60; ++i) pattern += "*a";
  EXPECT_FALSE(WildMatch(source, pattern + "b", false));
  EXPECT_TRUE(WildMatch(source, pattern, false));
}

TEST(MatchTest, TextSourceAndPatternProperties) {
  TMatch match;
  EXPECT_EQ(match.Pattern(), "");
  match.SetSource("");
  EXPECT_TRUE(match.Matches());  // never assigned: matches the empty text too
  match.SetPattern("");
  EXPECT_TRUE(match.Matches());
  // No stars are needed around "ell": WildMatch has to cover the whole text, but TMatch accepts a
  // hit in the middle.
  match.SetPattern("ell");
  EXPECT_EQ(match.Pattern(), "ell");
  match.SetSource("Hello World");
  EXPECT_EQ(match.Source(), "Hello World");
  EXPECT_TRUE(match.Matches());  // contains
  match.SetPattern("w?rld");
  EXPECT_TRUE(match.Matches());
  match.SetCaseSensitive(true);
  EXPECT_FALSE(match.Matches());
  match.SetPattern("Hello*d");
  EXPECT_TRUE(match.Matches());
  // The case agrees here, but the blank between the two words breaks the run.
  match.SetPattern("HelloW");
  EXPECT_FALSE(match.Matches());
}

class MatchFilesTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // matcher opens the file. Binary mode keeps the line ends as given.
    std::ofstream(root_.Home() / name, std::ios::binary) << text;
  }
  bool Matches(const std::string& pattern, const std::string& files) {
    TMatch match;
    match.SetSourceIsFile(true);
    match.SetSource(files);
    // The marker leaves the pattern unassigned, which is a different state to test than assigning
    // an empty one.
    if (pattern != "<never set>") match.SetPattern(pattern);
    return match.Matches();
  }

  testing::TFixtureRoot root_;  // no drives.ini: C: is the home folder
};

TEST_F(MatchFilesTest, AnyLineOfAnyFile) {
  Write("empty.txt", "");
  Write("blank.txt", "\n");
  Write("pop.ini", "[Mail]\r\nServer=pop.example.com\r\nUser=ann");
  // In the first line "TAIL" starts at character 256, just past the limit; in the second, 254 "y"
  // put "Z" at exactly 255.
  Write("long.txt", std::string(255, 'x') + "TAIL\n" + std::string(254, 'y') + "Z\n");
  Write("mac.txt", "first\rsecond\r");
  const struct {
    const char* pattern;
    const char* files;
    bool matches;
  } cases[] = {
      {"<never set>", "C:\\blank.txt", true},
      {"", "C:\\blank.txt", true},  // one line, even an empty one
      {"", "C:\\empty.txt", false},
      {"", "C:\\empty.txt;C:\\EMPTY.TXT", false},
      {"", "", false},  // no file
      {"", ";;", false},
      {"server=POP*", "C:\\pop.ini", true},
      {"user=ann", "C:\\empty.txt;C:\\pop.ini", true},
      {"ann*server", "C:\\pop.ini", false},  // one line at a time
      {"TAIL", "C:\\long.txt", false},       // beyond the 255th character
      {"yZ", "C:\\long.txt", true},          // the 255th itself
      {"first", "C:\\mac.txt", true},
      {"second", "C:\\mac.txt", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Matches(c.pattern, c.files), c.matches) << c.pattern << " in " << c.files;
}

TEST_F(MatchFilesTest, SourceReadsBackAsTheFileList) {
  TMatch match;
  match.SetSourceIsFile(true);
  // Empty entries between, before and after the separators are dropped, so they do not read back.
  match.SetSource(";C:\\a.txt;;C:\\b.txt;");
  EXPECT_EQ(match.Source(), "C:\\a.txt;C:\\b.txt");
  match.SetSourceFiles({"C:\\odd;name.txt"});
  EXPECT_EQ(match.Source(), "C:\\odd;name.txt");
  Write("odd;name.txt", "hit\n");
  match.SetPattern("hit");
  EXPECT_TRUE(match.Matches());  // one file, never split at its ";"
}

TEST_F(MatchFilesTest, FilesThatCannotBeReadRaise) {
  Write("pop.ini", "Server=pop\n");
  fs::create_directory(root_.Home() / "folder");
  fs::create_symlink(root_.Home() / "pop.ini", root_.Home() / "link.ini");
  // A plain blocking open of a FIFO waits for a writer, so a reader that did not check the kind of
  // file first would hang here instead of raising.
  ASSERT_EQ(::mkfifo((root_.Home() / "fifo").c_str(), 0600), 0);
  for (const char* files : {"C:\\missing.txt", "C:\\folder", "C:\\link.ini", "C:\\fifo"}) {
    // A match in an earlier file does not spare the later ones: each is read to its end.
    EXPECT_THROW(Matches("Server", std::string("C:\\pop.ini;") + files), EFileAccess) << files;
  }
  EXPECT_THROW(Matches("Server", "C:\\..\\outside.txt"), EWinPath);
}

}  // namespace
}  // namespace tesser
