/*
 * Checks the list of recently used folders, both as a vector in memory and as the keys of an INI
 * section. A push changes only the vector; a write stores it in one section, and a read returns
 * that section's keys in file order. The tests therefore push, write and read back, and look at
 * the raw text where order or untouched bytes matter.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/RecentFolders.h"
#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

// Reads the file past the INI code, so the bytes themselves can be compared. A file that cannot be
// opened gives an empty string.
std::string TextOf(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(RecentFolders, PushKeepsSixMostRecentFirst) {
  Strings list;
  for (int i = 1; i <= 6; ++i) PushRecentFolder(list, "/f" + std::to_string(i));
  EXPECT_EQ(list, (Strings{"/f6", "/f5", "/f4", "/f3", "/f2", "/f1"}));
  PushRecentFolder(list, "/f7");  // the seventh pushes the oldest out
  EXPECT_EQ(list, (Strings{"/f7", "/f6", "/f5", "/f4", "/f3", "/f2"}));
  PushRecentFolder(list, "/f4");  // a reused one moves to the top
  EXPECT_EQ(list, (Strings{"/f4", "/f7", "/f6", "/f5", "/f3", "/f2"}));
  PushRecentFolder(list, "/F4");  // exact comparison: another folder
  EXPECT_EQ(list, (Strings{"/F4", "/f4", "/f7", "/f6", "/f5", "/f3"}));
}

TEST(RecentFolders, FileListsThemMostRecentFirstAndKeepsTheRest) {
  testing::TempDir dir;
  const std::string file = dir / "loc.ini";
  // The unnamed stream is destroyed at the end of the statement, which closes the file before it
  // is read.
  std::ofstream(file) << "[DECRYPT]\n/out=\n[ENCRYPT]\n/old1=\n/old2=\n[OTHER]\nkey=value\n";

  Strings list = ReadRecentFolders(file, kEncryptFoldersSection);
  EXPECT_EQ(list, (Strings{"/old1", "/old2"}));
  // After /d the list is /d /c /b /a /old1 /old2, already six long. Pushing /old2 then moves it to
  // the top, so nothing drops out.
  for (const char* folder : {"/a", "/b", "/c", "/d", "/old2"}) PushRecentFolder(list, folder);
  WriteRecentFolders(file, kEncryptFoldersSection, list);

  EXPECT_EQ(ReadRecentFolders(file, kEncryptFoldersSection),
            (Strings{"/old2", "/d", "/c", "/b", "/a", "/old1"}));
  EXPECT_EQ(ReadRecentFolders(file, kDecryptFoldersSection), Strings{"/out"});
  EXPECT_EQ(IniFile(file).ReadString("OTHER", "key", ""), "value");
  EXPECT_NE(TextOf(file).find("[ENCRYPT]\n/old2=\n/d=\n/c=\n/b=\n/a=\n/old1=\n"), std::string::npos)
      << TextOf(file);
}

TEST(RecentFolders, FoldersThatCannotBeKeysAreUsedButNotRemembered) {
  testing::TempDir dir;
  const std::string file = dir / "loc.ini";
  // Only /h and /H can be keys: the others hold '=' or a line break, or start with ';', '[' or a
  // space.
  Strings list{"/a=b", ";c", "[d", "/e\nf", " /g", "/h", "/H", "/i\r"};
  for (const std::string& folder : list)
    EXPECT_EQ(RememberableFolder(folder), folder == "/h" || folder == "/H");
  WriteRecentFolders(file, kDecryptFoldersSection, list);
  EXPECT_EQ(ReadRecentFolders(file, kDecryptFoldersSection), Strings{"/h"});  // "/H" would be the same key
  // The write leaves folders out of the file only; the caller's list still has all eight.
  EXPECT_EQ(list.size(), 8u);
}

TEST(RecentFolders, AFailedWriteLosesNothing) {
  testing::TempDir dir;
  const std::string file = dir / "loc.ini";
  // The section header lacks its closing bracket, so the file does not parse.
  const std::string broken = "[ENCRYPT\n/kept=\n";
  std::ofstream(file) << broken;
  EXPECT_EQ(ReadRecentFolders(file, kEncryptFoldersSection), Strings{});
  ::testing::internal::CaptureStderr();
  WriteRecentFolders(file, kEncryptFoldersSection, {"/new"});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(TextOf(file), broken);
  // Exactly one line on stderr: the failure is reported, but only once.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

  WriteRecentFolders(dir / "missing/loc.ini", kEncryptFoldersSection, {"/new"});  // no folder: no file
  EXPECT_EQ(ReadRecentFolders(dir / "missing/loc.ini", kEncryptFoldersSection), Strings{});
}

}  // namespace
}  // namespace tesser
