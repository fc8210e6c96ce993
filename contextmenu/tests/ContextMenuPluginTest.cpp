// The handler as a file manager's host meets it: the server library registered by regsvr, the two handler
// keys the set-up program writes, and tesser-shellmenu in the shell's place, starting real programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/DesktopPaths.h"
#include "desktop/ui/DesktopStart.h"
#include "platform/NamedInstance.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FileText;

// Splits at line feeds. A last line without one still counts, and an empty text gives no lines, so
// a report that is not written yet compares as too short.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the real programs against a system folder of the fixture's own. Members are destroyed in
// reverse order, so env_ goes before the folder its variable names, and output_ can take its path
// from dir_ because it is declared after it.
class ContextMenuPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set ahead of regsvr and the first registry access below, so that they already see these
    // values. The process identifier in the prefix keeps test processes that run at the same time
    // apart.
    env_.Set("TESSERMAIL_SYSTEM_DIR", dir_ / "system");
    env_.Set("TESSERMAIL_SHM_PREFIX", "tmctx-" + std::to_string(::getpid()) + "-");
    fs::create_directories(dir_ / "system");
    fs::create_directories(dir_ / "files/docs");
    // The set-up program copies the library into the system folder; regsvr registers it there.
    const std::string library = dir_ / "system/TesserContextMenu.dll";
    fs::copy_file(TM_CONTEXTMENU_PATH, library);
    ASSERT_EQ(testing::RunProgram({TM_REGSVR_PATH, "/s", library}, dir_ / "regsvr.out"), 0)
        << FileText(dir_ / "regsvr.out");
    // The handler keys, with the class in lower case as the set-up program writes it.
    for (const char* owner : {"\\*", "\\Folder"}) {
      // "*" serves selected files and "Folder" selected folders. The key's own name is no class
      // identifier, so the shell can learn the class only from the default value written here.
      Registry classes(RootKey::HKEY_CLASSES_ROOT);
      classes.OpenKey(std::string(owner) + "\\shellex\\ContextMenuHandlers\\TesserMailDesktopMenu", true);
      classes.WriteString("", "{8e3e0f0a-0fcc-11ce-bcb0-b3fd0e25381a}");
    }
  }

  // Creates the file on first use and leaves an existing one as it is, so a test may ask for the
  // same name again.
  std::string File(const std::string& name) {
    const std::string path = dir_ / ("files/" + name);
    if (!fs::exists(path)) std::ofstream(path) << "data";
    return path;
  }

  // tesser-shellmenu run to its end: its status, its output in output_.
  int ShellMenu(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {TM_SHELLMENU_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProgram(argv, output_, env);
  }

  // Callers end the folder with a slash, as the tests below do.
  static void SetExePath(const std::string& folder) {
    Registry user;
    user.OpenKey(kCurrentVersionKey, true);
    user.WriteString("exePath", folder);
  }

  testing::TempDir dir_;
  testing::EnvScope env_;
  std::string output_ = dir_ / "shellmenu.out";
};

TEST_F(ContextMenuPluginTest, TheShellShowsTheSubmenuForEachKindOfSelection) {
  // In these trees "-" is a separator, and two blanks of indent mark the items of the submenu.
  const std::string full = "-\nTesserMail Desktop\n  Encrypt to\n  Shred\n  -\n  Add to viewer\n-\n";
  const std::string extract = "-\nTesserMail Desktop\n  Extract to\n  Shred\n  -\n  Add to viewer\n-\n";
  const std::string empty = "-\nTesserMail Desktop\n-\n";
  for (const auto& [path, tree] :
       std::vector<std::pair<std::string, std::string>>{{File("x.txt"), full},
                                                        {dir_ / "files/docs", full},
                                                        {File("a.ZIP"), extract},
                                                        {File("s.twx"), empty}}) {
    EXPECT_EQ(ShellMenu({path}), 0) << FileText(output_);
    EXPECT_EQ(FileText(output_), tree) << path;
  }
  // A label that leads to no item gives E_INVALIDARG, hence status 1. The message goes to standard
  // error, which output_ holds too.
  EXPECT_EQ(ShellMenu({"--pick", "TesserMail Desktop/Open", File("x.txt")}), 1);
  EXPECT_EQ(FileText(output_), "tesser-shellmenu: The menu has no command \"TesserMail Desktop/Open\"\n");
}

// Sets no program folder itself: reaching the linked program depends on what the set-up run left
// behind.
TEST_F(ContextMenuPluginTest, AddToViewerStartsTheDesktopProgramWithBothPaths) {
  const std::string install = dir_ / "install";
  ASSERT_EQ(testing::RunProgram({TM_SETUP_UNATTENDED_PATH, "--address", "admin@example.test", install},
                                dir_ / "setup.out"),
            0)
      << FileText(dir_ / "setup.out");
  fs::create_symlink(TM_DESKTOP_PATH, install + "/TesserDesktop");
  // A blank and a quotation mark would split or change a path that was joined into one command
  // text.
  const std::string blanks = File("a b");
  const std::string quote = File("q\"x");
  const std::string report = dir_ / "desktop.report";
  ASSERT_EQ(ShellMenu({"--pick", "TesserMail Desktop/Add to viewer", blanks, quote},
                      {"TESSERMAIL_DESKTOP_REPORT=" + report, "QT_QPA_PLATFORM=offscreen"}),
            0)
      << FileText(output_);
  // The desktop program runs on its own after tesser-shellmenu ends, so its report is polled, and
  // a report with fewer than three lines counts as unfinished. The first line is not compared. The
  // other two are sorted, as the order of the paths is left open: "a b" sorts before the name with
  // the quotation mark, which is what min and max give.
  EXPECT_TRUE(testing::WaitUntil([&] {
    std::vector<std::string> lines = Lines(FileText(report));
    if (lines.size() != 3) return false;
    std::sort(lines.begin() + 1, lines.end());
    return lines[1] == std::min(blanks, quote) && lines[2] == std::max(blanks, quote);
  })) << FileText(report);

  // The desktop program was started apart from us: it is ended through its name.
  const std::string name = DesktopInstanceName(DesktopVersion());
  EXPECT_TRUE(NamedInstance::SendQuit(name));
  // Waits until the program is really gone, so that it does not outlive the folders it was started
  // from.
  EXPECT_TRUE(testing::WaitUntil([&] { return !NamedInstance::IsRunning(name); }));
}

TEST_F(ContextMenuPluginTest, EncryptToStartsTheProgramOfTheInstallationWithTheVerbAndOnePathArgument) {
  // A stand-in desktop program that records its arguments, one a line.
  const std::string program = dir_ / "stub/TesserDesktop";
  fs::create_directories(dir_ / "stub");
  // The script writes to a second name and renames it at the end. The rename makes ".args" appear
  // complete, so waiting for the file to exist is enough before reading it.
  std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.new\"\n"
                            "mv \"$0.args.new\" \"$0.args\"\n";
  // Without the execute permission the script could not be started as a program.
  fs::permissions(program, fs::perms::owner_all);
  SetExePath(dir_ / "stub/");
  const std::string odd = File("say \"hi\" $(touch made) x.txt");
  ASSERT_EQ(ShellMenu({"--pick", "TesserMail Desktop/Encrypt to", odd}), 0) << FileText(output_);
  EXPECT_TRUE(testing::WaitUntil([&] { return fs::exists(program + ".args"); }));
  // One line for each argument: the path with its blanks, quotation marks and $( ) must come back
  // as a single line after the verb.
  EXPECT_EQ(Lines(FileText(program + ".args")), (std::vector<std::string>{"ENC", odd}));
  EXPECT_FALSE(fs::exists(dir_ / "files/made"));

  // No program there: the message goes to the desktop window, standard error, and the command succeeds.
  SetExePath(dir_ / "nowhere/");
  EXPECT_EQ(ShellMenu({"--pick", "TesserMail Desktop/Shred", odd}), 0);
  // With --pick no menu tree is printed, so the message is the whole output.
  EXPECT_EQ(FileText(output_), "Error: Error starting TesserMail Desktop\n");
}

// Compares the complete set of defined dynamic symbols, so an additional export fails as surely as
// a missing one.
TEST_F(ContextMenuPluginTest, TheLibraryExportsTheFourEntryPointsOnly) {
  ASSERT_EQ(testing::RunProgram({"nm", "-D", "--defined-only", TM_CONTEXTMENU_PATH}, output_), 0)
      << FileText(output_);
  std::set<std::string> names;
  for (const std::string& line : Lines(FileText(output_))) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A line of nm has address, type and name. A version suffix is cut off at the "@"; a name
    // without one stays whole, since find then returns npos.
    if (fields >> address >> type >> name) names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                          "DllUnregisterServer"}));
}

}  // namespace
}  // namespace tesser
