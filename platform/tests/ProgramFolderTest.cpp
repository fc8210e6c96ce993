/*
 * Checks how stored Windows-style paths become usable ones and how the program finds its own
 * folder. The path tests join and convert strings, then look up file names in a temporary folder
 * without regard to case. The ProgramFolderTest fixture points the registry at an empty temporary
 * folder, so the test decides what the exePath value holds and sees how ProgramFolder and
 * SettingsFilePath follow it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(PathNames, JoinGivesExactlyOneSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  };
  // Backslashes become slashes, and doubled separators at the seam collapse to one. A trailing
  // separator in the name is kept, an empty name still leaves the folder ending in one, and an
  // empty folder adds none.
  const Case cases[] = {
      {"data\\", "MYKEYS.DAT", "data/MYKEYS.DAT"},
      {"data", "MYKEYS.DAT", "data/MYKEYS.DAT"},
      {"data/", "/MYKEYS.DAT", "data/MYKEYS.DAT"},
      {"data//", "\\MYKEYS.DAT", "data/MYKEYS.DAT"},
      {"C:\\TesserMail\\", "Messages\\", "C:/TesserMail/Messages/"},
      {"/opt/tm", "", "/opt/tm/"},
      {"/", "WS.INI", "/WS.INI"},
      {"", "WS.INI", "WS.INI"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
  EXPECT_EQ(FromStoredPath("\\data\\keys\\MYKEYS.DAT"), "/data/keys/MYKEYS.DAT");
}

TEST(PathNames, ResolveExistingFindsTheSpellingOnDisk) {
  testing::TempDir dir;
  const std::string folder = dir.Path().string();
  EXPECT_EQ(ResolveExisting(folder, "WS.INI"), folder + "/WS.INI");  // nothing there: the canonical name

  std::ofstream(dir / "ws.ini") << "";
  EXPECT_EQ(ResolveExisting(folder + "/", "WS.INI"), folder + "/ws.ini");

  // Both spellings can only exist together on a case-sensitive file system. 'W' (0x57) sorts
  // before 'w' (0x77), so Ws.Ini is now found ahead of ws.ini.
  std::ofstream(dir / "Ws.Ini") << "";
  EXPECT_EQ(ResolveExisting(folder, "WS.INI"), folder + "/Ws.Ini");  // the first in byte order

  std::ofstream(dir / "WS.INI") << "";
  EXPECT_EQ(ResolveExisting(folder, "WS.INI"), folder + "/WS.INI");  // the exact spelling wins

  std::filesystem::create_directory(dir.Path() / "Sub");
  std::ofstream(dir / "Sub/users.ini") << "";
  EXPECT_EQ(ResolveExisting(folder, "Sub\\Users.INI"), folder + "/Sub/users.ini");
  EXPECT_EQ(ResolveExisting(folder, "sub/Users.INI"), folder + "/sub/Users.INI");  // only the file name folds
}

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("TESSERMAIL_REGISTRY");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    saved_ = saved ? saved : "";
    ::setenv("TESSERMAIL_REGISTRY", registry_.Path().c_str(), 1);
  }
  void TearDown() override { ::setenv("TESSERMAIL_REGISTRY", saved_.c_str(), 1); }

  testing::TempDir registry_;
  testing::TempDir install_;
  std::string saved_;
};

TEST_F(ProgramFolderTest, ExePathFromTheRegistryElseTheProgramsFolder) {
  const std::string own = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(ExecutableFolder(), own);
  EXPECT_EQ(ProgramFolder(), own);  // no key at all

  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kCurrentVersionKey, true));
  // An empty string and then a value of the wrong type both fall back to the program's own folder
  // instead of raising an error.
  reg.WriteString("exePath", "");
  EXPECT_EQ(ProgramFolder(), own);
  reg.WriteInteger("exePath", 1);
  EXPECT_EQ(ProgramFolder(), own);

  reg.WriteString("exePath", install_.Path().string());
  EXPECT_EQ(ProgramFolder(), install_.Path().string() + "/");
  EXPECT_EQ(SettingsFilePath(), install_.Path().string() + "/WS.INI");
  std::ofstream(install_ / "ws.ini") << "[WorkStation]\n";
  EXPECT_EQ(SettingsFilePath(), install_.Path().string() + "/ws.ini");

  // A relative exePath stays relative: its separators are converted and nothing checks that the
  // folder exists.
  reg.WriteString("exePath", "data\\install\\");
  EXPECT_EQ(ProgramFolder(), "data/install/");
}

}  // namespace
}  // namespace tesser
