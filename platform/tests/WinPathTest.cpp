/*
 * Covers the mapping between Windows paths and host folders. DriveTable::Load turns drives.ini in
 * the registry folder into drives ordered by letter, or makes the home folder drive C when there
 * is no such file. On top of the drives, WinPath's ToHost finds the host path whatever the case of
 * the names, and ToWin goes the other way. TFixtureRoot supplies the folders, and the tests write
 * drives.ini before they build a table or a WinPath.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DriveTable.h"
#include "platform/WinPath.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// The parent folders are made first because ofstream does not create them. Only the file's name
// matters to the tests, not its content.
void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x\n";
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(DriveTableTest, WithoutDrivesIniTheHomeFolderIsTheOneFixedDriveC) {
  testing::TFixtureRoot root;
  const DriveTable table = DriveTable::Load();
  ASSERT_EQ(table.Drives().size(), 1u);
  const DriveInfo& c = table.Drives()[0];
  EXPECT_EQ(c.letter, 'C');
  EXPECT_EQ(c.path, root.Home().string());
  EXPECT_EQ(c.type, DriveType::dtFixed);
  EXPECT_EQ(c.label, "");
  // Find ignores the letter's case and returns a pointer to the table's own entry, not to a copy,
  // so the result must not outlive the table.
  EXPECT_EQ(table.Find('c'), &c);
  EXPECT_EQ(table.FirstFixed(), &c);
}

TEST(DriveTableTest, DrivesIniNamesFoldersTypesLabelsAndRemoteNames) {
  testing::TFixtureRoot root;
  // The sections are out of order, in mixed case and once with a colon on purpose. The path of C
  // uses backslashes and ends in one, yet has to equal the plain host folder.
  WriteText(root.RegistryFolder() / "drives.ini",
            "[e]\nPath=../drives/E\nType=CDROM\n"
            "[D]\nPath=/srv/share\nType=remote\nRemote=\\\\server\\share\n"
            "[C:]\nPath=..\\drives\\C\\\nLabel=System\n"
            "[Settings]\nPath=/nowhere\n"
            "[F]\nType=floppy\n");
  const DriveTable table = DriveTable::Load();
  ASSERT_EQ(table.Drives().size(), 4u);  // letter order; a section that is no letter is not a drive
  const DriveInfo& c = table.Drives()[0];
  EXPECT_EQ(c.letter, 'C');
  EXPECT_EQ(c.path, root.Drive('C').string());  // relative to the folder of drives.ini
  EXPECT_EQ(c.type, DriveType::dtFixed);        // no Type: fixed
  EXPECT_EQ(c.label, "System");
  const DriveInfo& d = table.Drives()[1];
  EXPECT_EQ(d.path, "/srv/share");
  EXPECT_EQ(d.type, DriveType::dtRemote);
  EXPECT_EQ(d.remote, "\\\\server\\share");
  EXPECT_EQ(table.Drives()[2].letter, 'E');
  EXPECT_EQ(table.Drives()[2].type, DriveType::dtCdrom);
  // Drive F has an unrecognised type and no path; it stays in the list with dtUnknown and an empty
  // path instead of being dropped.
  EXPECT_EQ(table.Drives()[3].type, DriveType::dtUnknown);
  EXPECT_EQ(table.Drives()[3].path, "");
  EXPECT_EQ(table.Find('G'), nullptr);
}

TEST(DriveTableTest, TypeNames) {
  // Case and surrounding blanks do not count, and an unrecognised word gives dtUnknown, not an
  // error.
  const struct {
    const char* text;
    DriveType type;
  } cases[] = {{"fixed", DriveType::dtFixed},         {" Remote ", DriveType::dtRemote},
               {"REMOVABLE", DriveType::dtRemovable}, {"cdrom", DriveType::dtCdrom},
               {"unknown", DriveType::dtUnknown},     {"ram", DriveType::dtUnknown}};
  for (const auto& c : cases) EXPECT_EQ(ParseDriveType(c.text), c.type) << c.text;
}

// Drive C: on drives/C with a Program Files tree spelt in mixed case, and D: nested inside it.
class WinPathTest : public ::testing::Test {
 protected:
  // D is typed remote, which leaves C as the only fixed drive, the one that paths without a letter
  // go to.
  void SetUp() override {
    WriteText(root_.RegistryFolder() / "drives.ini",
              "[C]\nPath=../drives/C\n[D]\nPath=../drives/C/nested\nType=remote\n");
    Touch(c_ / "Program Files" / "Eudora" / "Eudora.ini");
    Touch(c_ / "nested" / "inner.txt");
  }

  testing::TFixtureRoot root_;
  // Initialised from root_, so it must stay declared after it.
  fs::path c_ = root_.Drive('C');
};

TEST_F(WinPathTest, ComponentsResolveWhateverTheirCase) {
  const WinPath paths;
  const std::string ini = (c_ / "Program Files" / "Eudora" / "Eudora.ini").string();
  EXPECT_EQ(paths.ToHost("C:\\PROGRAM FILES\\eudora\\EUDORA.INI"), ini);
  EXPECT_EQ(paths.ToHost("c:/program files/EUDORA/eudora.ini"), ini);
  // A doubled backslash counts as one separator and a trailing one is ignored.
  EXPECT_EQ(paths.ToHost("\\Program Files\\\\Eudora\\Eudora.ini\\"), ini);  // first fixed drive
  // A missing name keeps its spelling, below the folders found.
  EXPECT_EQ(paths.ToHost("C:\\PROGRAM FILES\\New\\A.TXT"), (c_ / "Program Files" / "New" / "A.TXT").string());
  EXPECT_EQ(paths.ToHost("C:\\"), c_.string());
  // A bare drive letter means the drive's root, while C:Program Files, with no separator after the
  // colon, is refused in a later test.
  EXPECT_EQ(paths.ToHost("C:"), c_.string());
  EXPECT_EQ(paths.ToHost("\\"), c_.string());
}

TEST_F(WinPathTest, OfTwoSpellingsTheExactOneElseTheFirstInByteOrderIsTaken) {
  // The three names differ only in case, so this test needs a file system that tells them apart.
  Touch(c_ / "data" / "mail.ini");
  Touch(c_ / "data" / "Mail.ini");
  Touch(c_ / "data" / "MAIL.INI");
  const WinPath paths;
  EXPECT_EQ(paths.ToHost("C:\\data\\Mail.ini"), (c_ / "data" / "Mail.ini").string());
  // No file has this exact spelling. Capital letters have lower byte values than small ones, so
  // MAIL.INI comes before Mail.ini and mail.ini.
  EXPECT_EQ(paths.ToHost("C:\\data\\mAIL.iNI"), (c_ / "data" / "MAIL.INI").string());
}

TEST_F(WinPathTest, PathsThatWouldLeaveTheirDriveAreRefused) {
  fs::create_directory_symlink("/", c_ / "slash");
  fs::create_directory_symlink(root_.Home(), c_ / "out");
  fs::create_directory_symlink(c_ / "Program Files", c_ / "inside");
  // This link points to itself, so following it never reaches a folder.
  fs::create_symlink(c_ / "loop", c_ / "loop");
  const WinPath paths;
  // Besides links that lead off the drive, this covers an unknown letter, paths with no root, the
  // empty path, and the components "." and "..". Even C:\.\Program Files is refused, though it
  // would stay on the drive.
  for (const char* refused : {"C:\\..\\registry\\HKCU.reg", "C:\\Program Files\\..\\..\\x",
                              "C:\\.\\Program Files", "C:\\slash\\etc\\passwd", "C:\\out\\file",
                              "C:\\loop\\x", "Q:\\x", "Program Files", "C:Program Files", ""})
    EXPECT_THROW(paths.ToHost(refused), EWinPath) << refused;
  // A link that stays on the drive is followed.
  EXPECT_EQ(paths.ToHost("C:\\inside\\eudora"), (c_ / "inside" / "Eudora").string());
}

TEST_F(WinPathTest, ToWinGivesTheSpellingOnDiskUnderTheInnermostDrive) {
  const WinPath paths;
  // The round trip starts from the wrong case and ends with the names as they are on disk.
  EXPECT_EQ(paths.ToWin(paths.ToHost("c:\\program files\\EUDORA\\eudora.INI")),
            "C:\\Program Files\\Eudora\\Eudora.ini");
  EXPECT_EQ(paths.ToWin(c_.string()), "C:\\");
  EXPECT_EQ(paths.ToWin(c_.string() + "/"), "C:\\");
  // The file lies below the folders of both drives; D's is the deeper one, so the answer is not
  // C:\nested\inner.txt.
  EXPECT_EQ(paths.ToWin((c_ / "nested" / "inner.txt").string()), "D:\\inner.txt");
  EXPECT_EQ(paths.ToWin(root_.Home().string()), std::nullopt);
  // This folder only shares its first characters with drive C's folder, so the match must end at a
  // whole component.
  EXPECT_EQ(paths.ToWin(c_.string() + "-other/x"), std::nullopt);
}

}  // namespace
}  // namespace tesser
