#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "manager/DriveList.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

void WriteDrives(const testing::TFixtureRoot& root, const std::string& text) {
  std::ofstream(root.RegistryFolder() / "drives.ini") << text;
}

TEST(DriveListTest, OneFixedDriveIsTheWholeSearchList) {
  testing::TFixtureRoot root;  // no drives.ini: C: is home
  SetSearchDrives({"stale"});
  Strings list;
  ListSearchDrives(list);
  EXPECT_EQ(list, (Strings{"C:\\"}));
  EXPECT_EQ(SearchDrives(), (Strings{"C:\\"}));
  EXPECT_EQ(DriveDisplayName("C:\\"), "C:\\ - []");
}

TEST(DriveListTest, FixedAndRemoteDrivesAreListedAndNamed) {
  testing::TFixtureRoot root;
  for (const char letter : {'C', 'D', 'F'}) fs::create_directories(root.Drive(letter));
  WriteDrives(root,
              "[F]\nPath=../drives/F\nType=remote\nRemote=\\\\Server\\Mail\n"
              "[A]\nType=removable\n"
              "[C]\nPath=../drives/C\nLabel=System Disk\n"
              "[E]\nType=cdrom\nLabel=SETUP\n"
              "[D]\nPath=../drives/D\nType=fixed\nLabel=Data\n"
              "[G]\nType=remote\nLabel=Backup\n"
              "[H]\nPath=../drives/H\nLabel=Gone\n"
              "[Z]\nType=ramdisk\n");
  const DriveTable drives = DriveTable::Load();
  Strings list{"kept"};
  ListSearchDrives(list, drives);
  EXPECT_EQ(list, (Strings{"kept", "C:\\", "D:\\", "F:\\", "G:\\", "H:\\"}));
  // SearchDrives is a copy of the whole list, what it held before included.
  Strings got{"first"};
  GetSearchDrives(got);
  EXPECT_EQ(got, (Strings{"first", "kept", "C:\\", "D:\\", "F:\\", "G:\\", "H:\\"}));

  const struct {
    const char* root;
    const char* name;
  } names[] = {
      {"C:\\", "C:\\ - [SYSTEM DISK]"},
      {"c:\\", "c:\\ - [system disk]"},  // cased by the letter
      {"F:\\", "F:\\ ~ \\\\SERVER\\MAIL"},
      {"f:\\", "f:\\ ~ \\\\server\\mail"},
      {"G:\\", "G:\\ ~ []"},  // no remote name, no folder: the empty label
      {"H:\\", "H:\\ - []"},  // its folder is missing
      {"E:\\", "E:\\ Type UnKnown"},
      {"Z:\\", "Z:\\ Type UnKnown"},
      {"Q:\\", "Q:\\ Type UnKnown"},
  };
  for (const auto& n : names) EXPECT_EQ(DriveDisplayName(n.root, drives), n.name);

  // The choice: remote drives unticked at first; the ticked lines' roots become the search list.
  std::vector<TDriveChoice> choices = DriveChoices({"C:\\", "D:\\", "F:\\"}, drives);
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].text, "C:\\ - [SYSTEM DISK]");
  EXPECT_TRUE(choices[0].ticked);
  EXPECT_TRUE(choices[1].ticked);
  EXPECT_FALSE(choices[2].ticked);
  choices[0].ticked = false;
  choices[2].ticked = true;
  EXPECT_EQ(ChosenDrives(choices), (Strings{"D:\\", "F:\\"}));
}

}  // namespace
}  // namespace tesser
