/*
 * Checks that autostart settings are stored, read back and deleted as a pair: a registry value
 * and, for Run, a desktop entry that starts the program. Each test works in a fresh folder to
 * which the fixture points the settings variables. ExecOf takes the command line out of a written
 * entry and ParseExec undoes its escaping, so the tests compare the program a launcher would
 * start, not the exact quoting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "platform/SettingsFile.h"
#include "platform/SystemFolder.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/TempDir.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// What a launcher does with an Exec line: the entry's string escapes first, then the quoting and the
// field codes. Only what DesktopExecArgument writes needs reading back.
std::vector<std::string> ParseExec(const std::string& value) {
  // Two passes, because a backslash is escaped twice: four in the file become two here and one
  // inside the quotes below.
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      text += value[i];
    }
  }
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false, quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      // Setting in_argument as well makes an empty pair of quotes count as an argument.
      quoted = in_argument = true;
    } else if (c == ' ') {
      // Without this check, several spaces in a row would give empty arguments.
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
    // The first percent sign is already in current, so the second is skipped: "/100%%" reads back
    // as "/100%", inside quotes or outside.
    if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

// Gives the first Exec line without its key, or an empty string when the entry is missing or has
// none.
std::string ExecOf(const std::string& entry) {
  std::ifstream file(entry);
  std::string line;
  while (std::getline(file, line))
    if (line.starts_with("Exec=")) return line.substr(5);
  return "";
}

class AutostartTest : public ::testing::Test {
 protected:
  // Only the registry folder is made beforehand; the config folder is absent until a test or the
  // code creates it.
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", root_ / "config");
    env_.Set("XDG_DATA_HOME", root_ / "data");
    env_.Set("TESSERMAIL_REGISTRY", root_ / "registry");
    fs::create_directories(root_ / "registry");
  }

  testing::TempDir root_;
  testing::EnvScope env_;
};

TEST_F(AutostartTest, SystemFolderIsTheChosenFolderElseBelowTheDataHome) {
  EXPECT_EQ(SystemFolder(), root_ / "data/tessermail/system/");
  // A variable set to nothing counts as unset; below, surplus slashes at the end shrink to one.
  env_.Set("TESSERMAIL_SYSTEM_DIR", "");
  EXPECT_EQ(SystemFolder(), root_ / "data/tessermail/system/");
  env_.Set("TESSERMAIL_SYSTEM_DIR", root_ / "sys//");
  EXPECT_EQ(SystemFolder(), root_ / "sys/");
}

TEST_F(AutostartTest, RunWritesTheValueAndAnEntryThatStartsTheProgramAndDeletingRemovesBoth) {
  // The space in the path must be quoted in the entry, or ParseExec would return two arguments.
  const std::string program = root_ / "Program Files/tesser";
  WriteAutostart(TAutostartKind::Run, "TesserMail 3", program);

  EXPECT_EQ(ReadAutostart(TAutostartKind::Run, "TesserMail 3"), program);
  const std::string entry = AutostartEntryPath("TesserMail 3");
  EXPECT_EQ(entry, root_ / "config/autostart/TesserMail 3.desktop");
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_EQ(ParseExec(ExecOf(entry)), std::vector<std::string>{program});
  EXPECT_EQ(testing::RunProgram({"desktop-file-validate", entry}, root_ / "validate.out"), 0)
      << testing::FileText(root_ / "validate.out");

  EXPECT_TRUE(DeleteAutostart(TAutostartKind::Run, "TesserMail 3"));
  EXPECT_EQ(ReadAutostart(TAutostartKind::Run, "TesserMail 3"), "");
  EXPECT_FALSE(fs::exists(entry));
  // A second deletion finds nothing to remove and says so.
  EXPECT_FALSE(DeleteAutostart(TAutostartKind::Run, "TesserMail 3"));
}

TEST_F(AutostartTest, RunOnceKeepsOnlyTheValueCutToItsCap) {
  // The path has 605 characters; it must stay longer than kAutostartCommandCap for the cut to
  // show.
  const std::string program = "/opt/" + std::string(600, 'p');
  WriteAutostart(TAutostartKind::RunOnce, "TesserMail 3", program);
  EXPECT_EQ(ReadAutostart(TAutostartKind::RunOnce, "TesserMail 3"), program.substr(0, kAutostartCommandCap));
  // Both kinds use the same name, so this shows that their values are kept apart.
  EXPECT_EQ(ReadAutostart(TAutostartKind::Run, "TesserMail 3"), "");
  EXPECT_FALSE(fs::exists(AutostartEntryPath("TesserMail 3")));
}

TEST_F(AutostartTest, AnEntryThatCannotBeWrittenTakesItsValueAlong) {
  fs::create_directories(root_ / "config");
  // A plain file in the folder's place makes writing the entry fail; the value must then not stay
  // behind alone.
  std::ofstream(root_ / "config/autostart") << "a file where the folder should be";
  EXPECT_THROW(WriteAutostart(TAutostartKind::Run, "TesserMail 3", "/usr/bin/tesser"), ESettingsFileError);
  EXPECT_EQ(ReadAutostart(TAutostartKind::Run, "TesserMail 3"), "");
}

TEST_F(AutostartTest, ExecArgumentsComeBackExactly) {
  // The samples contain characters special to the quoting, the field codes or a shell; each must
  // come back as one argument.
  for (const std::string argument :
       {"/usr/bin/tesser", "/a b/c", "/a\"b", "/a\\b", "/a$HOME", "/100%", "/a`id`", "/a'b;c&d|e", "/~x*y?#(z)"}) {
    const std::string exec = DesktopExecArgument(argument);
    EXPECT_EQ(ParseExec(exec), std::vector<std::string>{argument}) << exec;
    // A space is allowed only when the whole argument is quoted.
    EXPECT_EQ(exec.find(' ') == std::string::npos || exec.starts_with('"'), true) << exec;
  }
}

TEST_F(AutostartTest, RefusesNamesAndProgramsItCannotStoreSafely) {
  // The name also becomes the entry's file name, so a slash in it would lead to another folder.
  for (const std::string name : {"", "a/b", "a\\b", "a\nb"})
    EXPECT_THROW(WriteAutostart(TAutostartKind::Run, name, "/usr/bin/tesser"), EAutostartError) << name;
  // A program must be given by its full path, and without a line break, which would split the Exec
  // line.
  EXPECT_THROW(WriteAutostart(TAutostartKind::Run, "TesserMail 3", "tesser"), EAutostartError);
  EXPECT_THROW(WriteAutostart(TAutostartKind::Run, "TesserMail 3", "/a\nb"), EAutostartError);
  // A refusal must come before anything is written, so neither folder nor value exists.
  EXPECT_FALSE(fs::exists(root_ / "config/autostart"));
  EXPECT_EQ(ReadAutostart(TAutostartKind::Run, "TesserMail 3"), "");
}

}  // namespace
}  // namespace tesser
