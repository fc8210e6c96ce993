/*
 * Checks how SpecialFolderPath picks a folder for a TSHFolders kind from three sources: a value
 * under kShellFoldersKey in the registry, the user-dirs.dirs file and the usual folder names, with
 * the home folder as a fallback. The fixture points HOME, the XDG variables and the registry at
 * folders below one temporary root; a test plants files or values there and then asks for the
 * path. Sources change between calls within one test, so an answer kept from an earlier call would
 * fail here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/EnvScope.h"
#include "platform/Registry.h"
#include "platform/SpecialFolder.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

class SpecialFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the four base folders are made, so a test starts without a Desktop, Documents or
    // autostart folder and creates what it needs.
    for (const char* sub : {"home", "config", "data", "registry"}) fs::create_directories(root_.Path() / sub);
    env_.Set("HOME", root_ / "home");
    env_.Set("XDG_CONFIG_HOME", root_ / "config");
    env_.Set("XDG_DATA_HOME", root_ / "data");
    env_.Set("TESSERMAIL_REGISTRY", root_ / "registry");
  }

  std::string Home() const { return root_ / "home"; }

  // ASSERT_TRUE returns from this helper alone: a key that cannot be opened fails the test but
  // does not stop it.
  void Register(const char* value, const std::string& path) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kShellFoldersKey, true));
    reg.WriteString(value, path);
  }

  // Each call replaces the whole file, and the temporary stream closes at the end of the
  // statement, so the text is on disk before the next lookup.
  void UserDirs(const std::string& text) { std::ofstream(root_ / "config/user-dirs.dirs") << text; }

  // Members are destroyed in reverse order, so env_ goes before root_, whose folders its variables
  // name.
  testing::TempDir root_;
  testing::EnvScope env_;
};

TEST_F(SpecialFolderTest, WithoutRegistryTheSystemsFoldersElseHome) {
  const std::string home = Home();
  struct Case {
    TSHFolders kind;
    const char* make;  // below the test root, "" for nothing
    std::string expected;
  };
  // No folder is created for this table, so the kinds fall back to home, except foMyComputer,
  // which is the root itself.
  const Case before[] = {
      {foDesktop, "", home},  // nothing exists yet
      {foPrograms, "", home},  {foStartup, "", home},  {foTemplates, "", home},
      {foMyComputer, "", "/"}, {foPrinters, "", home}, {foRecycleBin, "", home},
  };
  for (const Case& c : before) EXPECT_EQ(SpecialFolderPath(c.kind), c.expected) << c.kind;

  // Folders pile up from row to row. foDesktopDirectory and foStartMenu reuse the folder that an
  // earlier row made, which create_directories accepts.
  const Case after[] = {
      {foDesktop, "home/Desktop", home + "/Desktop"},
      {foDesktopDirectory, "home/Desktop", home + "/Desktop"},
      {foPersonal, "home/Documents", home + "/Documents"},
      {foPrograms, "data/applications", root_ / "data/applications"},
      {foStartMenu, "data/applications", root_ / "data/applications"},
      {foStartup, "config/autostart", root_ / "config/autostart"},
      {foTemplates, "home/Templates", home + "/Templates"},
      {foFonts, "data/fonts", root_ / "data/fonts"},
  };
  for (const Case& c : after) {
    fs::create_directories(root_.Path() / c.make);
    EXPECT_EQ(SpecialFolderPath(c.kind), c.expected) << c.kind;
  }
}

TEST_F(SpecialFolderTest, UserDirsBeforeTheUsualNames) {
  fs::create_directories(root_.Path() / "home/Desktop");
  fs::create_directories(root_.Path() / "home/Schreibtisch");
  fs::create_directories(root_.Path() / "elsewhere/Vorlagen");
  // One value needs $HOME expanded, one is absolute with a trailing slash that the result must
  // lose, and one names a folder that does not exist.
  UserDirs(
      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_TEMPLATES_DIR=\"" +
      (root_ / "elsewhere/Vorlagen") + "/\"\nXDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n");
  EXPECT_EQ(SpecialFolderPath(foDesktop), Home() + "/Schreibtisch");
  EXPECT_EQ(SpecialFolderPath(foTemplates), root_ / "elsewhere/Vorlagen");
  EXPECT_EQ(SpecialFolderPath(foPersonal), Home());  // named but missing, and no Documents either

  // A named folder that is gone gives way to the usual one; a relative one is not a folder at all.
  UserDirs("XDG_DESKTOP_DIR=\"$HOME/Gone\"\nXDG_DESKTOP_DIRX=\"/\"\n");
  // XDG_DESKTOP_DIRX must not pass for XDG_DESKTOP_DIR: its value "/" exists, so a match by prefix
  // would return it.
  EXPECT_EQ(SpecialFolderPath(foDesktop), Home() + "/Desktop");
  // home/Schreibtisch exists, so resolving the relative value against home would give a wrong but
  // plausible answer.
  UserDirs("XDG_DESKTOP_DIR=\"Schreibtisch\"\n");
  EXPECT_EQ(SpecialFolderPath(foDesktop), Home() + "/Desktop");
}

TEST_F(SpecialFolderTest, ShellFoldersValueWins) {
  fs::create_directories(root_.Path() / "home/Desktop");
  Register("Desktop", "");  // an empty value names nothing
  EXPECT_EQ(SpecialFolderPath(foDesktop), Home() + "/Desktop");

  Register("Desktop", "/srv/desk/");
  // The stored text is \opt\menu; separators are turned into slashes on the way out, just as the
  // trailing slash of /srv/desk/ is dropped.
  Register("Start Menu", "\\opt\\menu");
  Register("NetHood", "/net/hood");
  EXPECT_EQ(SpecialFolderPath(foDesktop), "/srv/desk");  // as stored, whether it exists or not
  EXPECT_EQ(SpecialFolderPath(foDesktopDirectory), "/srv/desk");
  EXPECT_EQ(SpecialFolderPath(foStartMenu), "/opt/menu");
  EXPECT_EQ(SpecialFolderPath(foNetworkNeighborhood), "/net/hood");
  EXPECT_EQ(SpecialFolderPath(foPrograms), Home());  // "Programs" is another value

  // A registry that cannot be read names no folder.
  std::ofstream(root_ / "registry/HKCU.reg") << "[HKEY_CURRENT_USER\\Software\n";
  // HKCU.reg now holds only a section header without its closing bracket, so /srv/desk is gone and
  // the existing Desktop folder answers again.
  EXPECT_EQ(SpecialFolderPath(foDesktop), Home() + "/Desktop");
}

}  // namespace
}  // namespace tesser
