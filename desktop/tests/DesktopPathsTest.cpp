/*
 * Points the registry and the cache folder at a temporary tree and checks which install, work and
 * archive paths are derived from them. Registry values choose the install folder, and the install
 * folder in turn gives the other file names and the per-user work folder. The work folder is the
 * strict part: it must be a real folder, owned by the user and closed to others, otherwise the
 * call throws. Each test gets a new tree, so stored values do not carry over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/DesktopPaths.h"
#include "desktop/DesktopStrings.h"
#include "platform/testing/EnvScope.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SpecialFolder.h"
#include "platform/testing/ScopedUmask.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

class DesktopPathsTest : public ::testing::Test {
 protected:
  // The environment has to be set before a test touches the registry or asks for a path; without
  // it the user's real settings could be read or changed.
  void SetUp() override {
    fs::create_directories(root_.Path() / "registry");
    fs::create_directories(root_.Path() / "install");
    fs::create_directories(root_.Path() / "exe");
    env_.Set("TESSERMAIL_REGISTRY", root_ / "registry");
    env_.Set("XDG_CACHE_HOME", root_ / "cache");
  }

  void SetValue(const char* key, const char* name, const std::string& value) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
  }

  std::string Install() const { return root_ / "install/"; }
  // The effective user id is part of the path, so users sharing one installation get separate
  // folders.
  std::string OwnWorkFolder(const std::string& install) const {
    return install + "Temp/Desktop/" + std::to_string(::geteuid()) + "/";
  }

  testing::TempDir root_;
  testing::EnvScope env_;
};

// Values are added from weakest to strongest: with none set the program's own folder counts, then
// exePath, then InstallDir, which wins although exePath is still stored.
TEST_F(DesktopPathsTest, InstallDirBeforeExePath) {
  EXPECT_EQ(DesktopInstallFolder(), ProgramFolder());
  SetValue(kCurrentVersionKey, "exePath", root_ / "exe");
  EXPECT_EQ(DesktopInstallFolder(), root_ / "exe/");
  SetValue(kCurrentVersionKey, "InstallDir", "");
  EXPECT_EQ(DesktopInstallFolder(), root_ / "exe/");
  SetValue(kCurrentVersionKey, "InstallDir", root_ / "install");
  EXPECT_EQ(DesktopInstallFolder(), Install());

  EXPECT_EQ(DesktopVersion(), kDesktopVersion);
  SetValue(kCurrentVersionKey, "Version", "3.1");
  EXPECT_EQ(DesktopVersion(), "3.1");
  EXPECT_EQ(MakeFormStrings(DesktopVersion()).Shredder, "TesserMail Desktop 3.1 Shredder");
  EXPECT_EQ(MakeFormStrings(DesktopVersion()).About, "About TesserMail Desktop 3.1");
}

TEST_F(DesktopPathsTest, EveryPathOfTheInstallation) {
  SetValue(kCurrentVersionKey, "InstallDir", root_ / "install");
  SetValue(kShellFoldersKey, "Desktop", root_ / "desk");
  std::ofstream(root_ / "install/ws.ini") << "[DESKTOP]\n";
  // With a mask of 0 nothing is taken away from new modes, so the 0700 checked below must come
  // from the code that creates the folder.
  testing::ScopedUmask open_umask(0);

  const TDirStrings dirs = LoadDirStrings();
  EXPECT_EQ(dirs.InstallDir, Install());
  EXPECT_EQ(dirs.Version, kDesktopVersion);
  EXPECT_EQ(dirs.IniFile, Install() + "ws.ini");
  EXPECT_EQ(dirs.LocalListsFile, Install() + "loc.ini");
  EXPECT_EQ(dirs.HelpFile, Install() + "Desktop.hlp");
  EXPECT_EQ(dirs.DesktopDir, root_ / "desk");
  EXPECT_EQ(dirs.WorkDir, OwnWorkFolder(Install()));
  EXPECT_EQ(testing::ModeOf(dirs.WorkDir.c_str()), 0700u);
  EXPECT_EQ(LoadDirStrings().WorkDir, dirs.WorkDir);  // found again
}

TEST_F(DesktopPathsTest, WorkFolderRefusedUnlessPrivate) {
  const std::string work = OwnWorkFolder(Install());
  fs::create_directories(work);
  ::chmod(work.c_str(), 0750);
  EXPECT_THROW(PrivateWorkFolder(Install()), EWorkFolderError);

  fs::remove(work);
  // The target is private and belongs to the user, so the link itself is the only ground for
  // refusing it.
  fs::create_directories(root_.Path() / "planted");
  ::chmod((root_ / "planted").c_str(), 0700);
  // The final slash must go, because the link has to be created under the folder's plain name.
  const std::string link = work.substr(0, work.size() - 1);
  fs::create_directory_symlink(root_.Path() / "planted", link);
  EXPECT_THROW(PrivateWorkFolder(Install()), EWorkFolderError);
  fs::remove(link);

  if (::geteuid() == 0) {  // only root can give a folder to another user
    fs::create_directories(work);
    ::chmod(work.c_str(), 0700);
    ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);
    EXPECT_THROW(PrivateWorkFolder(Install()), EWorkFolderError);
  }
}

TEST_F(DesktopPathsTest, WorkFolderInTheCacheWhenTheInstallFolderCannotTakeIt) {
  // A file named Temp blocks creation of the folders below it. This leads to the cache folder,
  // whereas a work folder that exists but is not private throws and gets no substitute.
  std::ofstream(root_ / "install/Temp") << "a file where the folder would go";
  EXPECT_EQ(PrivateWorkFolder(Install()), root_ / "cache/tessermail/desktop/");
  EXPECT_EQ(testing::ModeOf((root_ / "cache/tessermail/desktop").c_str()), 0700u);
}

TEST_F(DesktopPathsTest, DefaultArchiveNames) {
  const std::string desk = root_ / "install";
  EXPECT_EQ(DefaultArchiveName(desk, "encrypted", ".twf"), "encrypted1");
  std::ofstream(root_ / "install/encrypted1.twf") << "";
  std::ofstream(root_ / "install/encrypted2.twf") << "";
  std::ofstream(root_ / "install/archive1.twf") << "";
  fs::create_symlink(root_.Path() / "nowhere", root_.Path() / "install/archive1.zip");
  // Numbers 1 and 2 are taken, so 3 is next. The result has no extension, although the extension
  // decides which files count as taken.
  EXPECT_EQ(DefaultArchiveName(desk, "encrypted", ".twf"), "encrypted3");
  EXPECT_EQ(DefaultArchiveName(desk, "archive", ".zip"), "archive2");  // a dangling link is taken too
}

}  // namespace
}  // namespace tesser
