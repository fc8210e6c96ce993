// The shortcut writer: its file names, folders, stored forms and the desktop entries it writes, read back
// by the validator and by the rules a launcher follows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/SpecialFolder.h"
#include "platform/testing/FixtureRoot.h"
#include "proxy/server/tests/ProgramRun.h"
#include "setup/ShellLnk.h"
#include "setup/tests/CommandLines.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FileText;

// Stores a folder under its "Shell Folders" value name. A second call with the same name
// overwrites the first, which is how a test moves a folder.
void RegisterShellFolder(const char* value, const std::string& folder) {
  Registry user;
  user.OpenKey(kShellFoldersKey, true);
  user.WriteString(value, folder);
}

// Directory order is unspecified, so comparing the result with a list is reliable only while one
// file is expected. A leftover temporary file would show up here too.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// The stream does not create missing folders, so they come first. Execute permission has to be
// added, as a newly written file has none.
void MakeProgram(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, fs::perms::owner_all);
}

// A .lnk ending is replaced in any case, a .desktop ending is kept as typed, and any other ending
// stays in front of the added one, as in "foo.txt.desktop". When no name is left before the
// ending, the whole value becomes empty.
TEST(ShellLinkTest, FileNamesTakeTheDesktopExtension) {
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"/g/foo", "/g/foo.desktop"},
      {"/g/foo.DESKTOP", "/g/foo.DESKTOP"},
      {"/g/foo.lnk", "/g/foo.desktop"},
      {"/g/foo.LNK", "/g/foo.desktop"},
      {"/g/foo.txt", "/g/foo.txt.desktop"},
      {"/g/.lnk", ""},
      {"/g/.Desktop", ""},
      {"/g/", ""},
      {"foo", "foo.desktop"},
  };
  for (const auto& c : cases) {
    TPBShellLink link;
    link.SetFileName(c.value);
    EXPECT_EQ(link.FileName(), c.expected) << c.value;
  }
}

TEST(ShellLinkTest, ASpecialFolderTakesTheFileNamePart) {
  testing::TFixtureRoot root;
  const std::string desktop = root.Path() / "Desk top", other = root.Path() / "other";
  RegisterShellFolder("Desktop", desktop);

  TPBShellLink link;
  link.SetFileName("/elsewhere/Manager.lnk");
  // The folder part of the earlier name is dropped: "/elsewhere/Manager.lnk" ends up as
  // Manager.desktop in the desktop folder. Names set later are placed there as well.
  link.SetShellFolder(sfDesktop);
  EXPECT_EQ(link.FileName(), desktop + "/Manager.desktop");
  link.SetFileName("/elsewhere/Help");
  EXPECT_EQ(link.FileName(), desktop + "/Help.desktop");

  // The same value again is not placed anew, even when the folder moved meanwhile.
  RegisterShellFolder("Desktop", other);
  link.SetFileName(desktop + "/Help.desktop");
  EXPECT_EQ(link.FileName(), desktop + "/Help.desktop");
  // This differs from the stored name, so it is placed anew and the folder is looked up again,
  // which now gives the second one.
  link.SetFileName("Help");
  EXPECT_EQ(link.FileName(), other + "/Help.desktop");
  // Switching the special folder off does not bring an earlier path back; the name stays where it
  // was last placed.
  link.SetShellFolder(sfNone);
  EXPECT_EQ(link.FileName(), other + "/Help.desktop");

  // Every special folder is the one its "Shell Folders" value names.
  const TShellFolder folders[] = {sfDesktop, sfFavorites, sfFonts,     sfPersonal, sfPrograms,
                                  sfRecent,  sfSendTo,    sfStartMenu, sfStartup,  sfTemplates};
  for (const TShellFolder folder : folders) {
    // A path of its own for each value name, so a folder that looked up another's value would land
    // in the wrong place.
    const std::string path = root.Path() / ("sf-" + std::string(ShellFolderValueName(folder)));
    RegisterShellFolder(ShellFolderValueName(folder), path);
    TPBShellLink placed;
    placed.SetFileName("/x/Entry");
    placed.SetShellFolder(folder);
    EXPECT_EQ(placed.FileName(), path + "/Entry.desktop") << ShellFolderValueName(folder);
  }
  // The loop uses ShellFolderValueName both to register and to expect, so a misspelt name would
  // agree with itself. These literals pin two names that differ from their identifiers' plain
  // spelling or could easily gain a space.
  EXPECT_STREQ(ShellFolderValueName(sfStartMenu), "Start Menu");
  EXPECT_STREQ(ShellFolderValueName(sfSendTo), "SendTo");
}

TEST(ShellLinkTest, StatesAndHotKeysKeepTheShellsForms) {
  const struct {
    TWindowState state;
    int stored;
  } states[] = {{TWindowState::wsNormal, 1}, {TWindowState::wsMinimized, 7}, {TWindowState::wsMaximized, 3}};
  for (const auto& s : states) {
    TPBShellLink link;
    link.SetWindowState(s.state);
    EXPECT_NE(link.EntryText().find("X-TesserMail-ShowCommand=" + std::to_string(s.stored) + "\n"),
              std::string::npos);
    EXPECT_EQ(link.WindowState(), s.state);
    EXPECT_EQ(WindowStateOf(s.stored, TWindowState::wsMaximized), s.state);
  }
  // Numbers outside the stored forms 1, 3 and 7 give the fallback that the caller passed.
  for (const int other : {0, 2, 4, 9, -1})
    EXPECT_EQ(WindowStateOf(other, TWindowState::wsMinimized), TWindowState::wsMinimized) << other;

  TPBShellLink link;
  const TShortCut ctrl_alt_t = 'T' | scCtrl | scAlt;
  link.SetHotKey(ctrl_alt_t);
  // The low byte is the key, 'T' = 0x54, and the high byte holds the modifiers, control 2 plus alt
  // 4 = 6. That makes 0x0654, which the entry stores in decimal as 1620.
  EXPECT_EQ(HotKeyWordOf(ctrl_alt_t), 0x0654u);
  EXPECT_EQ(link.HotKey(), ctrl_alt_t);
  EXPECT_NE(link.EntryText().find("X-TesserMail-HotKey=1620\n"), std::string::npos);
  // The way back: high byte 1 is shift and low byte 0x41 is 'A'.
  EXPECT_EQ(ShortCutOf(0x0141), 'A' | scShift);
}

TEST(ShellLinkTest, SaveReplacesTheFileWholeOrLeavesNothing) {
  testing::TFixtureRoot root;
  const fs::path folder = root.Path() / "group";
  fs::create_directories(folder);
  TPBShellLink link;
  link.SetFileName((folder / "Manager").string());
  link.Target = root.Path() / "TesserMGR";
  link.Description = "First";
  link.Save();
  link.Description = "Second";
  link.Save();
  // Two saves under one name must leave exactly one file, with no temporary file beside it.
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"Manager.desktop"});
  EXPECT_EQ(testing::EntryValue(link.FileName(), "Comment"), "Second");

  for (TPBShellLink& failing : std::vector<TPBShellLink>(2)) {
    try {
      failing.Save();  // no file name at all, then a missing folder
      ADD_FAILURE() << "saved " << failing.FileName();
    } catch (const EPBShellLink& e) {
      EXPECT_STREQ(e.what(), "Erreur en écriture.");
    }
    failing.SetFileName((root.Path() / "missing/Manager").string());
  }
  if (::geteuid() != 0) {  // root writes into read-only folders
    // Read and execute still allow the folder to be listed, but no file can be created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    link.SetFileName((folder / "Other").string());
    EXPECT_THROW(link.Save(), EPBShellLink);
    // Write permission has to come back, since files in a read-only folder cannot be deleted when
    // the test cleans up.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"Manager.desktop"});
  }
}

TEST(ShellLinkTest, EntriesPassTheValidatorAndStartTheirTargetExactly) {
  testing::TFixtureRoot root;
  const fs::path folder = root.Path() / "group";
  fs::create_directories(folder);
  // The space, percent sign and double quotes all have a special meaning in an Exec line, so the
  // path survives only if each is escaped.
  const std::string program = root.Path() / "Program Files/50% \"odd\"/TesserMGR";
  MakeProgram(program);
  const std::string help = root.Path() / "Program Files/Help.Hlp";
  std::ofstream(help) << "help";

  TPBShellLink link;
  link.SetFileName((folder / "Uninstall TesserMail").string());
  link.Target = program;
  link.Arguments = "UNI \"two words\"";
  link.Description = "Uninstall TesserMail";
  link.WorkingDir = fs::path(program).parent_path();
  link.FileIcon = {program, 2};
  link.MimeTypes = {"application/x-tessermail-qorfile"};
  link.Save();
  const std::string application = link.FileName();

  // The same object is reused, and its fields keep their values between saves. Arguments and MIME
  // types are therefore cleared by hand, while the working folder and icon carry over.
  link.SetFileName((folder / "TesserMail Help").string());
  link.Target = help;
  link.Arguments.clear();
  link.Description = "The help";
  link.MimeTypes.clear();
  link.Save();
  const std::string help_link = link.FileName();

  for (const std::string& entry : {application, help_link}) {
    const fs::path out = root.Path() / "validate.out";
    // The validator's output goes to a file, so that a failure can show its complaints.
    EXPECT_EQ(testing::RunProgram({"desktop-file-validate", entry}, out), 0) << entry << "\n"
                                                                             << FileText(out);
  }
  EXPECT_EQ(testing::EntryValue(application, "Type"), "Application");
  EXPECT_EQ(testing::EntryValue(application, "Name"), "Uninstall TesserMail");
  EXPECT_EQ(testing::EntryValue(application, "Comment"), "");  // the same as the name
  // Splits and expands the Exec line as a launcher would when opening a file. The odd path must
  // come back unchanged, "two words" as one argument, and the opened file last, its space intact.
  EXPECT_EQ(testing::LaunchedArgv(testing::EntryValue(application, "Exec"), "/m/a b.qor"),
            (std::vector<std::string>{program, "UNI", "two words", "/m/a b.qor"}));
  EXPECT_EQ(testing::EntryValue(application, "MimeType"), "application/x-tessermail-qorfile;");
  EXPECT_EQ(testing::EntryValue(application, "X-TesserMail-IconIndex"), "2");

  EXPECT_EQ(testing::EntryValue(help_link, "Type"), "Link");
  EXPECT_EQ(testing::EntryValue(help_link, "Comment"), "The help");
  // The help file is a document, so its entry is a link with a URL, in which the space of "Program
  // Files" becomes %20, and has no command to run.
  EXPECT_EQ(testing::EntryValue(help_link, "URL"),
            "file://" + (root.Path() / "Program%20Files/Help.Hlp").string());
  EXPECT_EQ(testing::EntryValue(help_link, "Exec"), "");
}

}  // namespace
}  // namespace tesser
