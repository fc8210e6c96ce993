/*
 * Runs TFileFind searches over a fixture tree that stands in for Windows drives, and pins down
 * which paths come back, in what order, and which exception ends a search. Many tests go through
 * the Find helper, which uses a fresh searcher per call; tests that inspect results after an
 * exception, or run one searcher several times, hold their own TFileFind. Files and links are
 * placed on the host side through c_ or root_ and looked for under drive letters. The last test
 * needs no tree, as it looks only at how settings are normalised.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "manager/FileFind.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/ScopedNoReadOverride.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const fs::path kScenario = fs::path(TM_TEST_DATA_DIR) / "search";

using testing::ScopedNoReadOverride;

class FileFindTest : public ::testing::Test {
 protected:
  // The searcher lives only for this call, so an exception from Execute leaves the caller without
  // the partial list.
  Strings Find(const std::string& start, const std::string& patterns, bool recursive = true) {
    TFileFind find;
    find.SetStartDir(start);
    find.SetFilePattern(patterns);
    find.SetRecursive(recursive);
    find.Execute();
    return find.FilesFound();
  }

  // Must stay declared before c_: members are initialised in declaration order, and c_ asks root_
  // for the host folder of drive C.
  testing::TFixtureRoot root_{kScenario};
  fs::path c_ = root_.Drive('C');
};

TEST_F(FileFindTest, DepthFirstPreOrderInByteOrderWithoutHiddenNames) {
  EXPECT_EQ(Find("C:\\", "*.ini"),
            (Strings{"C:\\Eudora.ini", "C:\\Program Files\\Eudora\\EUDORA.INI", "C:\\Windows\\system.ini"}));
  // Per start folder and pattern: a file that two patterns match is listed twice.
  EXPECT_EQ(
      Find("c:\\program files\\;D:\\", "prefs.js;EUDORA.ini"),
      (Strings{"C:\\Program Files\\Netscape\\prefs.js", "C:\\Program Files\\Netscape\\Users\\ann\\prefs.js",
               "C:\\Program Files\\Eudora\\EUDORA.INI", "D:\\share\\prefs.js"}));
  // The second pattern starts the walk over, hence the repeated last entry. In Netscape, prefs.js
  // comes before Users although 'U' (0x55) sorts below 'p' (0x70): a folder's own files precede
  // its sub-folders.
  EXPECT_EQ(
      Find("C:\\Program Files", "*.*;eudora.ini"),
      (Strings{"C:\\Program Files\\Eudora\\EUDORA.INI", "C:\\Program Files\\Eudora\\In.mbx",
               "C:\\Program Files\\Netscape\\prefs.js", "C:\\Program Files\\Netscape\\Users\\ann\\prefs.js",
               "C:\\Program Files\\Eudora\\EUDORA.INI"}));
  // A lone backslash starts at the root of drive C. 'E' is 0x45 and 'a' is 0x61, so Eudora.ini
  // sorts before autoexec.bat.
  EXPECT_EQ(Find("\\", "*.*", false), (Strings{"C:\\Eudora.ini", "C:\\autoexec.bat"}));
  // The stem "system" has six letters: five question marks are too few, six match.
  EXPECT_EQ(Find("C:\\Windows\\", "?????.ini"), (Strings{}));
  EXPECT_EQ(Find("C:\\Windows\\", "??????.ini"), (Strings{"C:\\Windows\\system.ini"}));
}

TEST_F(FileFindTest, LinksAreNeitherListedNorEntered) {
  // Each link would show if it were followed: "slash" leads to the host's root, "loop" back up to
  // C: so that the walk would circle, "home" to the folder that receives outside.ini, and link.ini
  // is a second name for Eudora.ini.
  fs::create_directory_symlink("/", c_ / "slash");
  fs::create_directory_symlink(c_, c_ / "Program Files" / "loop");
  fs::create_directory_symlink(root_.Home(), c_ / "home");
  fs::create_symlink(c_ / "Eudora.ini", c_ / "Windows" / "link.ini");
  std::ofstream(root_.Home() / "outside.ini") << "x\n";
  EXPECT_EQ(Find("C:\\", "*.ini"),
            (Strings{"C:\\Eudora.ini", "C:\\Program Files\\Eudora\\EUDORA.INI", "C:\\Windows\\system.ini"}));
  // A start folder that leads out of its drive is refused before anything is read.
  EXPECT_THROW(Find("C:\\home", "*.ini"), EFileFindChDir);
}

TEST_F(FileFindTest, NamesThatNoWindowsPathCanNameAreSkipped) {
  // To the host the backslash is an ordinary character of one file name; in a drive path it would
  // read as b.ini inside a folder "a".
  std::ofstream(c_ / "Windows" / "a\\b.ini") << "x\n";
  EXPECT_EQ(Find("C:\\Windows", "*.ini"), (Strings{"C:\\Windows\\system.ini"}));
}

TEST_F(FileFindTest, ContentMatch) {
  TFileFind find;
  find.SetStartDir("C:\\;D:\\");
  find.SetFilePattern("*.ini;prefs.js");
  find.SetMatchEnabled(true);
  // Question marks act as wildcards in the match string too, so ?n? fits a quoted value such as
  // ann.
  find.SetMatchString("pop_name\", \"?n?\"");
  find.Execute();
  EXPECT_EQ(find.FilesFound(), (Strings{"C:\\Program Files\\Netscape\\Users\\ann\\prefs.js"}));
  find.SetMatchString("realname=*s");
  find.Execute();  // FilesFound is cleared first
  EXPECT_EQ(find.FilesFound(), (Strings{"C:\\Program Files\\Eudora\\EUDORA.INI"}));
  // The same match string now finds nothing, so the hit in EUDORA.INI above depended on ignoring
  // letter case.
  find.SetMatchCaseSensitive(true);
  find.Execute();
  EXPECT_EQ(find.FilesFound(), (Strings{}));
}

TEST_F(FileFindTest, AnEmptyMatchStringListsWithoutReading) {
  const fs::path locked = c_ / "Windows" / "locked.ini";
  std::ofstream(locked) << "x\n";
  fs::permissions(locked, fs::perms::none);
  // The denied read has to happen even when the tests run as root, which ignores permission bits.
  ScopedNoReadOverride as_any_user;
  TFileFind find;
  find.SetStartDir("C:\\Windows");
  find.SetFilePattern("*.ini");
  find.SetMatchEnabled(true);
  // Matching is on but no match string is set, so names alone decide and the unreadable file is
  // listed. With a string the file must be opened, and the refusal ends the search instead of
  // skipping the file.
  find.Execute();
  EXPECT_EQ(find.FilesFound(), (Strings{"C:\\Windows\\locked.ini", "C:\\Windows\\system.ini"}));
  find.SetMatchString("boot");
  EXPECT_THROW(find.Execute(), EFileAccess);
}

TEST_F(FileFindTest, AMissingStartFolderStopsTheSearchAndKeepsWhatWasFound) {
  TFileFind find;
  find.SetStartDir("C:\\Windows;C:\\Missing;D:\\");
  find.SetFilePattern("*.*");
  try {
    find.Execute();
    FAIL() << "no exception";
  } catch (const EFileFindChDir& e) {
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
  EXPECT_EQ(find.FilesFound(), (Strings{"C:\\Windows\\system.ini"}));
  for (const char* refused : {"Q:\\", "C:\\..", "relative"}) {
    find.SetStartDir(refused);
    EXPECT_THROW(find.Execute(), EFileFindChDir) << refused;
  }
}

TEST_F(FileFindTest, ASubFolderThatCannotBeEnteredEndsTheSearch) {
  fs::permissions(c_ / "Program Files" / "Netscape", fs::perms::none);
  ScopedNoReadOverride as_any_user;
  EXPECT_THROW(Find("C:\\", "*.ini"), EFileAccess);
  fs::permissions(c_ / "Program Files" / "Netscape", fs::perms::owner_all);
}

TEST_F(FileFindTest, RunningOutOfHandlesIsTropDeFichiers) {
  // Deep enough that the walk needs more handles than the limit leaves.
  fs::path deep = c_ / "deep";
  for (int i = 0; i < 40; ++i) deep /= "d";
  fs::create_directories(deep);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int open_now = 0;
  // The iterator's own handle is among those counted, so the count may run slightly high.
  for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd")) ++open_now;
  TFileFind find;
  find.SetStartDir("C:\\deep");
  find.SetFilePattern("*.*");
  rlimit low = saved;
  // About 20 handles remain for a chain of 41 nested folders. Only the soft limit is lowered, so
  // the saved value can be set again without privileges.
  low.rlim_cur = static_cast<rlim_t>(open_now + 20);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  try {
    find.Execute();
    // FAIL would return from the test here and leave the low limit in force for later tests in
    // this process.
    ADD_FAILURE() << "no exception";
  } catch (const EFileFindOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Trop de fichiers.");
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(FileFindTest, DrivesAreReadForEachSearchUnlessGiven) {
  TFileFind find;
  find.SetStartDir("G:\\");
  find.SetFilePattern("*.*");
  EXPECT_THROW(find.Execute(), EFileFindChDir);
  // The failed search above does not fix the drive table: the same searcher sees the new entry at
  // its next Execute. G: then shows the contents of C:\Windows.
  std::ofstream(root_.RegistryFolder() / "drives.ini", std::ios::app) << "[G]\nPath=../drives/C/Windows\n";
  find.Execute();
  EXPECT_EQ(find.FilesFound(), (Strings{"G:\\system.ini"}));

  // A given table takes the place of drives.ini: G now leads to the root of C and no longer to its
  // Windows folder.
  find.SetDrives(DriveTable({DriveInfo{'G', c_.string(), DriveType::dtFixed, "", ""}}));
  find.SetRecursive(false);
  find.Execute();
  EXPECT_EQ(find.FilesFound(), (Strings{"G:\\Eudora.ini", "G:\\autoexec.bat"}));
}

TEST_F(FileFindTest, AStoppedSearchReturnsWhatItHas) {
  std::stop_source stop;
  // Stopping before the search starts makes the outcome certain: an empty list and no exception.
  stop.request_stop();
  TFileFind find;
  find.SetStartDir("C:\\");
  find.SetFilePattern("*.*");
  find.Execute(stop.get_token());
  EXPECT_EQ(find.FilesFound(), (Strings{}));
}

TEST(FileFindPropertiesTest, ListsAndStartFolders) {
  // Trailing backslashes go, except the one that makes a root: "C:\Windows\" loses its own, "C:\"
  // keeps it, and a doubled one shrinks to one. "C:" gets none added.
  const struct {
    const char* given;
    const char* normal;
  } cases[] = {{"\\", "\\"},
               {"C:\\", "C:\\"},
               {"C:\\Windows\\", "C:\\Windows"},
               {"C:\\Windows", "C:\\Windows"},
               {"C:", "C:"},
               {"\\Windows\\", "\\Windows"},
               {"C:\\\\", "C:\\"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(TFileFind::NormalizeDir(c.given), c.normal) << c.given;

  TFileFind find;
  EXPECT_TRUE(find.Recursive());
  EXPECT_FALSE(find.MatchEnabled());
  // Empty entries drop out and each remaining one is normalised by itself, so "D:\Mail\" loses its
  // backslash while both roots keep theirs.
  find.SetStartDir("C:\\;;D:\\Mail\\;\\");
  EXPECT_EQ(find.StartDir(), "C:\\;D:\\Mail;\\");
  find.SetFilePattern(";*.ini;;prefs.js;");
  EXPECT_EQ(find.FilePattern(), "*.ini;prefs.js");
}

}  // namespace
}  // namespace tesser
