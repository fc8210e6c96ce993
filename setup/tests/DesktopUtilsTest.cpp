// The context-menu handler's registration by set-up alone: the keys it writes and the server it copies
// are all a file manager's host needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/SystemFolder.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/FixtureRoot.h"
#include "proxy/server/tests/ProgramRun.h"
#include "setup/CopyFileIfPresent.h"
#include "setup/DesktopUtils.h"
#include "setup/tests/CommandLines.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FileText;

// Prepares a medium holding the real context-menu server and points the system folder into a
// temporary root. One test runs DesktopUtils and follows its result the way a file manager would:
// registry keys first, then the copied server, then the menu that a separate program prints for a
// file and a folder. The other calls CopyFileIfPresent directly with good and bad names. The
// environment is set in the constructor so that it is in place before a test asks for
// SystemFolder().
class DesktopUtilsTest : public ::testing::Test {
 protected:
  DesktopUtilsTest() {
    env_.Set("TESSERMAIL_SYSTEM_DIR", (root_.Path() / "system").string());
    // The process id keeps the names of test programs running at the same time apart: process 4711
    // gets tmsetup-4711-.
    env_.Set("TESSERMAIL_SHM_PREFIX", "tmsetup-" + std::to_string(::getpid()) + "-");
    fs::create_directories(medium_);
    fs::copy_file(TM_CONTEXTMENU_PATH, medium_ / "TesserContextMenu.dll");
  }

  testing::TFixtureRoot root_;
  testing::EnvScope env_;
  fs::path medium_ = root_.Path() / "medium";
  // The blanks in the path are what make the quotes in the open command matter; the closing slash
  // lets file names be appended directly.
  std::string program_folder_ = (root_.Path() / "Program Files/Tesser Mail").string() + "/";
};

TEST_F(DesktopUtilsTest, TheKeysAndTheServerGiveTheShellItsMenu) {
  DesktopUtils(program_folder_, medium_.string() + "/", SystemFolder());

  const std::string clsid = "{8e3e0f0a-0fcc-11ce-bcb0-b3fd0e25381a}";
  const std::string desktop = program_folder_ + "TesserDesktop";
  // An empty name stands for the key's default value.
  const struct {
    std::string key, name, data;
  } values[] = {
      {"\\*\\shellex\\ContextMenuHandlers\\TesserMailDesktopMenu", "", clsid},
      {"\\.twf", "", "TesserMail.Encrypted.File"},
      {"\\TesserMail.Encrypted.File", "", "QOR TesserMail encrypted archive"},
      {"\\TesserMail.Encrypted.File\\CLSID", "", clsid},
      {"\\TesserMail.Encrypted.File\\DefaultIcon", "", desktop + ",1"},
      {"\\TesserMail.Encrypted.File\\Shell\\Open\\command", "", "\"" + desktop + "\" \"%1\""},
      {"\\CLSID\\" + clsid, "", "TesserMail Desktop context menu handler"},
      {"\\CLSID\\" + clsid + "\\InProcServer32", "", "TesserContextMenu.dll"},
      {"\\CLSID\\" + clsid + "\\InProcServer32", "ThreadingModel", "Apartment"},
      {"\\Folder\\shellex\\ContextMenuHandlers\\TesserMailDesktopMenu", "", clsid},
  };
  for (const auto& v : values) {
    Registry classes(RootKey::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(classes.OpenKeyReadOnly(v.key)) << v.key;
    EXPECT_EQ(classes.ReadString(v.name), v.data) << v.key << " " << v.name;
  }
  Registry classes(RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKeyReadOnly("\\TesserMail.Encrypted.File\\Shell\\Open\\command"));
  // Without the quotes the blanks in the folder's path would split the program's name into several
  // words; %1 stays as it is because the splitter fills in no file.
  EXPECT_EQ(testing::SplitWindowsCommand(classes.ReadString("")), (std::vector<std::string>{desktop, "%1"}));

  EXPECT_EQ(FileText(root_.Path() / "system/TesserContextMenu.dll"), FileText(TM_CONTEXTMENU_PATH));

  // A file and a folder each get the submenu, found through these keys alone.
  const std::string file = root_.Path() / "a file.txt";
  std::ofstream(file) << "data";
  const std::string folder = root_.Path() / "docs";
  fs::create_directories(folder);
  const fs::path out = root_.Path() / "shellmenu.out";
  for (const std::string& path : {file, folder}) {
    EXPECT_EQ(testing::RunProgram({TM_SHELLMENU_PATH, path}, out), 0) << FileText(out);
    // The file is reached through the key under * and the folder through the one under Folder, yet
    // both must give the same menu.
    EXPECT_EQ(FileText(out), "-\nTesserMail Desktop\n  Encrypt to\n  Shred\n  -\n  Add to viewer\n-\n")
        << path;
  }
}

TEST_F(DesktopUtilsTest, CopyFileIfPresentCopiesWhatIsThereAndNothingElse) {
  // Neither target nor sub exists yet, so the first copy has to make both.
  const std::string target = (root_.Path() / "target/sub").string();
  std::ofstream(medium_ / "Help.Hlp") << "new help";
  EXPECT_TRUE(CopyFileIfPresent(medium_.string() + "/", "Help.Hlp", target));
  EXPECT_EQ(FileText(target + "/Help.Hlp"), "new help");
  std::ofstream(medium_ / "Help.Hlp") << "newer";
  // The closing slash has moved from the source folder to the target: both spellings must work,
  // and an existing file is overwritten.
  EXPECT_TRUE(CopyFileIfPresent(medium_.string(), "Help.Hlp", target + "/"));
  EXPECT_EQ(FileText(target + "/Help.Hlp"), "newer");

  fs::create_directories(medium_ / "folder");
  // It lies where ../outside leads from the medium, so the false below is due to the name and not
  // to a missing file.
  std::ofstream(root_.Path() / "outside") << "secret";
  for (const char* name : {"Missing.dll", "folder", "../outside", "", ".."})
    EXPECT_FALSE(CopyFileIfPresent(medium_.string(), name, target)) << name;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Help.Hlp"});
}

}  // namespace
}  // namespace tesser
