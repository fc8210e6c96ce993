// What set-up leaves outside its folder: the program group's entries, the registry entries, the file types
// as the desktop's own tools read them, the Run value, and the uninstall taking the group away again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "manager/SystemControl.h"
#include "manager/Uninstaller.h"
#include "platform/Autostart.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "proxy/server/tests/ProgramRun.h"
#include "setup/FileTypes.h"
#include "setup/RunEntry.h"
#include "setup/SaveSettings.h"
#include "setup/SetupError.h"
#include "setup/tests/CommandLines.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::EntryValue;
using testing::FileText;

// Collects bare file names, without going into subfolders. A set makes the comparison independent
// of the order in which the directory is read, and a folder that does not exist throws.
std::set<std::string> FolderNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Uses EXPECT because a function that returns a value cannot contain ASSERT. A missing key or
// value is therefore recorded as a failure and the read still goes on.
std::string ReadValue(RootKey root, const std::string& key, const std::string& name) {
  Registry registry(root);
  EXPECT_TRUE(registry.OpenKeyReadOnly(key)) << key;
  EXPECT_TRUE(registry.ValueExists(name)) << key << " " << name;
  return registry.ReadString(name);
}

class SaveSettingsTest : public ::testing::Test {
 protected:
  SaveSettingsTest() {
    // A program folder with blanks, as the default one has.
    suite_.ProgramFolder = (root_.Path() / "Program Files/Tesser Mail").string() + "/";
    // Both folders end in a separator, so program names are appended to them directly, as
    // Program() does.
    suite_.DataFolder = (root_.Path() / "Program Files/Tesser Mail/Data").string() + "/";
    suite_.GroupName = "TesserMail 3";
    suite_.Release = "3.1";
    MakePrograms();
  }

  // The installed programs (the help file is not installed here).
  void MakePrograms() {
    // Creating the parent folder on each pass does no harm, since an existing folder is left
    // alone. The function uses the current ProgramFolder, so a test that changes the folder has to
    // call it again.
    for (const char* program : {"TesserMGR", "Postglass", "TesserDesktop", "tesser"}) {
      const fs::path path = suite_.ProgramFolder + program;
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "#!/bin/sh\n";
      fs::permissions(path, fs::perms::owner_all);
    }
  }

  // Built from GroupName at each call, so a test that changes the name also changes which folder
  // is looked at.
  fs::path Group() const { return root_.Path() / "data/applications" / suite_.GroupName; }
  std::string Entry(const std::string& name) const { return (Group() / (name + ".desktop")).string(); }
  std::string Program(const char* name) const { return suite_.ProgramFolder + name; }

  testing::TFixtureRoot root_;
  TInstalledSuite suite_;
  TPBShellLink shortcut_;
  testing::RecordingCommandRunner runner_;
};

TEST_F(SaveSettingsTest, TheGroupHoldsItsEntriesStartingTheRightPrograms) {
  SaveSettings(suite_, shortcut_, runner_);
  const struct {
    // Names are given without ".desktop"; Entry() and the expected set add it.
    const char* name;
    std::vector<std::string> argv;  // with the picked file "F" where the entry opens files
    const char* mime_types;
  } entries[] = {
      {"TesserMail Manager", {Program("TesserMGR")}, ""},
      {"Uninstall TesserMail", {Program("TesserMGR"), "UNI"}, ""},
      {"Disable TesserMail", {Program("TesserMGR"), "DIS"}, ""},
      {"Send TesserMail Message",
       {Program("Postglass"), "F"},
       "application/x-tessermail-qorfile;application/x-tessermail-qorauthok;application/"
       "x-tessermail-qorauthfailed;"},
      {"Send TesserMail to Friends", {Program("Postglass"), "DIST"}, ""},
      {"Open Desktop Utilities", {Program("TesserDesktop"), "F"}, "application/x-tessermail-encrypted-file;"},
  };
  // The help entry is a link with no command to launch, so it stays out of the table and is
  // checked by itself below.
  std::set<std::string> expected = {"TesserMail Help.desktop"};
  for (const auto& e : entries) {
    expected.insert(std::string(e.name) + ".desktop");
    const std::string entry = Entry(e.name);
    EXPECT_EQ(EntryValue(entry, "Type"), "Application") << e.name;
    // Compares the arguments a launcher would pass, not the raw Exec text. The blanks in "Program
    // Files/Tesser Mail" must not split the program path, and "F" shows where a picked file ends
    // up.
    EXPECT_EQ(testing::LaunchedArgv(EntryValue(entry, "Exec"), "F"), e.argv) << e.name;
    // The entry's working folder is written without the closing separator that ProgramFolder
    // carries, so the last character is cut off here.
    EXPECT_EQ(EntryValue(entry, "Path"), suite_.ProgramFolder.substr(0, suite_.ProgramFolder.size() - 1))
        << e.name;
    EXPECT_EQ(EntryValue(entry, "MimeType"), e.mime_types) << e.name;
  }
  // Equality of the sets also catches an entry too many, not just a missing one.
  EXPECT_EQ(FolderNames(Group()), expected);
  EXPECT_EQ(EntryValue(Entry("TesserMail Help"), "Type"), "Link");
  // Blanks in the path must appear as %20 in the URL. The test's root path is inserted unchanged,
  // so this holds as long as that path needs no encoding itself.
  EXPECT_EQ(EntryValue(Entry("TesserMail Help"), "URL"),
            "file://" + (root_.Path() / "Program%20Files/Tesser%20Mail/Help.Hlp").string());
  // Runs the real validator on each entry. Its output goes to a file so that a failure can show
  // the reason.
  for (const std::string& name : expected) {
    const fs::path out = root_.Path() / "validate.out";
    EXPECT_EQ(testing::RunProgram({"desktop-file-validate", Group() / name}, out), 0) << name << "\n"
                                                                                      << FileText(out);
  }

  // Then the desktop's databases, each waited for at most 30 s.
  const std::string mime = (root_.Path() / "data/mime").string();
  // ASSERT, because the next checks index both elements. The order counts too: the MIME database
  // comes first, then the applications' cache.
  ASSERT_EQ(runner_.limits.size(), 2u);
  EXPECT_EQ(runner_.limits[0].first, (std::vector<std::string>{"update-mime-database", mime}));
  EXPECT_EQ(
      runner_.limits[1].first,
      (std::vector<std::string>{"update-desktop-database", (root_.Path() / "data/applications").string()}));
  for (const auto& [argv, limit] : runner_.limits) EXPECT_EQ(limit, std::chrono::seconds(30));
}

TEST_F(SaveSettingsTest, NetworkInstallationsGetFiveEntries) {
  const struct {
    int run_type;
    bool business;
    std::size_t count;
  } cases[] = {{2, false, 5}, {2, true, 7}, {1, false, 7}};
  for (const auto& c : cases) {
    // Starts each case without the folder, so that the names counted come from this call alone and
    // not from the case before.
    fs::remove_all(Group());
    // Run type 2 alone gives five entries. The business desktop flag brings it back to seven, the
    // same number as run type 1.
    suite_.RunType = c.run_type;
    suite_.BusinessDesktop = c.business;
    SaveSettings(suite_, shortcut_, runner_);
    const std::set<std::string> names = FolderNames(Group());
    EXPECT_EQ(names.size(), c.count) << c.run_type << c.business;
    // The two entries that make the difference come and go together: 5 - 5 = 0 of them in the
    // first case, 7 - 5 = 2 in the others.
    EXPECT_EQ(
        names.count("Send TesserMail to Friends.desktop") + names.count("Open Desktop Utilities.desktop"),
        c.count - 5);
  }
}

TEST_F(SaveSettingsTest, TheRegistryHoldsEveryEntryWithCommandsThatSplitRight) {
  SaveSettings(suite_, shortcut_, runner_);
  const std::string pf = suite_.ProgramFolder;
  // The program is quoted because its folder has blanks; unquoted, the command would split after
  // "Program".
  const std::string viewer = "\"" + pf + "Postglass\"";
  // The uninstall key ends in a fixed name, while the DisplayName value beneath it follows
  // GroupName.
  const std::string uninstall = std::string(kUninstallKey) + "\\TesserMail";
  using enum RootKey;
  const struct {
    // A row with an empty name stands for the key's default value.
    RootKey root;
    std::string key, name, data;
  } values[] = {
      {HKEY_LOCAL_MACHINE, uninstall, "DisplayName", "TesserMail 3"},
      {HKEY_LOCAL_MACHINE, uninstall, "UninstallString", "\"" + pf + "TesserMGR\" UNI"},
      {HKEY_CURRENT_USER, kCurrentVersionKey, "Version", "3.1"},
      {HKEY_CURRENT_USER, kCurrentVersionKey, "InstallDir", pf},
      {HKEY_CURRENT_USER, kCurrentVersionKey, "exePath", pf},
      {HKEY_CURRENT_USER, kCurrentVersionKey, "DataDir", suite_.DataFolder},
      {HKEY_CURRENT_USER, kCurrentVersionKey, "GroupName", "TesserMail 3"},
      {HKEY_CLASSES_ROOT, "QORFile\\Shell\\Open\\Command", "", viewer + " %1"},
      {HKEY_CLASSES_ROOT, ".QOR", "", "QORFile"},
      {HKEY_CLASSES_ROOT, ".QOR", "Content Type", "application/TesserMail"},
      {HKEY_CLASSES_ROOT, ".TWK", "", "QORFile"},
      {HKEY_CLASSES_ROOT, ".TWK", "Content Type", "application/TesserMail"},
      {HKEY_CLASSES_ROOT, "QORAuthOK\\Shell\\Open\\Command", "", viewer + " %1"},
      {HKEY_CLASSES_ROOT, "QORAuthOK\\DefaultIcon", "", pf + "Postglass, 1"},
      {HKEY_CLASSES_ROOT, ".QO1", "", "QORAuthOK"},
      {HKEY_CLASSES_ROOT, ".QO1", "Content Type", "application/TesserMail"},
      {HKEY_CLASSES_ROOT, "QORAuthFailed\\Shell\\Open\\Command", "", viewer + " %1"},
      {HKEY_CLASSES_ROOT, "QORAuthFailed\\DefaultIcon", "", pf + "Postglass, 2"},
      {HKEY_CLASSES_ROOT, ".QO0", "", "QORAUTHFailed"},
      {HKEY_CLASSES_ROOT, ".QO0", "Content Type", "application/TesserMail"},
  };
  // ReadValue opens the registry anew for each row, so the data comes from what was stored and not
  // from an object SaveSettings used.
  for (const auto& v : values) EXPECT_EQ(ReadValue(v.root, v.key, v.name), v.data) << v.key << " " << v.name;
  // The classes root is the machine's "Software\Classes".
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, "\\Software\\Classes\\.QO0", ""), "QORAUTHFailed");

  // Each command text splits back into the program and its arguments.
  EXPECT_EQ(testing::SplitWindowsCommand(ReadValue(HKEY_LOCAL_MACHINE, uninstall, "UninstallString")),
            (std::vector<std::string>{pf + "TesserMGR", "UNI"}));
  // The %1 must stay an argument of its own, so that the opened file's name can take its place.
  for (const char* key : {"QORFile", "QORAuthOK", "QORAuthFailed"})
    EXPECT_EQ(testing::SplitWindowsCommand(
                  ReadValue(HKEY_CLASSES_ROOT, std::string(key) + "\\Shell\\Open\\Command", "")),
              (std::vector<std::string>{pf + "Postglass", "%1"}));

  // A second run changes nothing.
  const std::string first = root_.RegistryDump();
  const std::set<std::string> entries = FolderNames(Group());
  SaveSettings(suite_, shortcut_, runner_);
  EXPECT_EQ(root_.RegistryDump(), first);
  EXPECT_EQ(FolderNames(Group()), entries);
}

// A folder name with quotes, blanks and a closing backslash goes through two quoting rules, that
// of a Windows command line and that of a desktop entry's Exec line. Both must give back the same
// program path.
TEST_F(SaveSettingsTest, AQuoteInTheProgramFolderStaysInsideTheProgram) {
  suite_.ProgramFolder = (root_.Path() / "a \"b\" c\\").string() + "/";
  // The constructor made the programs in the earlier folder, so they are needed again in this one.
  MakePrograms();
  SaveSettings(suite_, shortcut_, runner_);
  const std::string command = ReadValue(RootKey::HKEY_CLASSES_ROOT, "QORFile\\Shell\\Open\\Command", "");
  EXPECT_EQ(testing::SplitWindowsCommand(command),
            (std::vector<std::string>{suite_.ProgramFolder + "Postglass", "%1"}))
      << command;
  EXPECT_EQ(testing::LaunchedArgv(EntryValue(Entry("Disable TesserMail"), "Exec"), ""),
            (std::vector<std::string>{Program("TesserMGR"), "DIS"}));
}

TEST_F(SaveSettingsTest, RegistryErrorsSkipTheirBlockAndAGroupThatCannotBeMadeEndsTheStep) {
  // A machine hive that cannot be read: its entries are skipped, the rest is written.
  fs::create_directories(root_.RegistryFolder() / "HKLM.reg");
  EXPECT_NO_THROW(SaveSettings(suite_, shortcut_, runner_));
  // The current user's values, the seven group entries and both database commands are still
  // expected, so the failure must stay within the machine's own block.
  EXPECT_EQ(ReadValue(RootKey::HKEY_CURRENT_USER, kCurrentVersionKey, "GroupName"), "TesserMail 3");
  EXPECT_EQ(FolderNames(Group()).size(), 7u);
  EXPECT_EQ(runner_.limits.size(), 2u);

  // Three names that cannot become a group folder: one already taken by a plain file, one with a
  // separator in it, and the parent folder.
  for (const char* group : {"Blocked", "a/b", ".."}) {
    suite_.GroupName = group;
    // The applications folder exists by now, because the successful call above made it. Writing
    // the file again on each pass changes nothing.
    std::ofstream(root_.Path() / "data/applications/Blocked") << "a file";
    EXPECT_THROW(SaveSettings(suite_, shortcut_, runner_), ESetupError) << group;
  }
  // The name "a/b" must be refused before anything is created; otherwise an empty "a" would be
  // left behind.
  EXPECT_FALSE(fs::exists(root_.Path() / "data/applications/a"));
}

// Each Run value is paired with an autostart entry of the same name, so both are checked after
// adding and after removing. The last argument selects the ordinary entry when false and the
// one-time entry when true.
TEST_F(SaveSettingsTest, TheRunValueComesAndGoesWithItsAutostartEntry) {
  // An earlier installation's value, then finishing twice.
  SetRunValue(kOldRunValueName, Program("tesser"), false);
  // The second pass meets the other starting state: the old value is already gone and the new one
  // is already there. Neither may cause a duplicate or a failure.
  for (int run = 0; run < 2; ++run) {
    RemoveRunEntry(kOldRunValueName, false);
    AddRunEntry(kRunValueName, Program("tesser"), false);
  }
  Registry machine(RootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKeyReadOnly(kRunKey));
  // Compares the full list of names, so a leftover old value or a second new one fails.
  EXPECT_EQ(machine.GetValueNames(), std::vector<std::string>{"TesserMail 3"});
  EXPECT_EQ(testing::SplitWindowsCommand(machine.ReadString("TesserMail 3")),
            std::vector<std::string>{Program("tesser")});
  // The old value's desktop counterpart has to be absent as well, or the program could be started
  // twice at logon.
  EXPECT_FALSE(fs::exists(AutostartEntryPath(kOldRunValueName)));
  const std::string entry = AutostartEntryPath(kRunValueName);
  EXPECT_EQ(testing::LaunchedArgv(EntryValue(entry, "Exec"), ""),
            std::vector<std::string>{Program("tesser")});

  // With a value present the removal reports true, and both the value and its autostart entry have
  // to be gone afterwards.
  EXPECT_TRUE(RemoveRunEntry(kRunValueName, false));
  EXPECT_FALSE(HasRunValue(kRunValueName, false));
  EXPECT_FALSE(fs::exists(entry));

  // Once: the value alone, as the manager keeps it.
  AddRunEntry(kRunValueName, Program("tesser"), true);
  EXPECT_TRUE(HasRunValue(kRunValueName, true));
  EXPECT_FALSE(fs::exists(entry));
}

// The desktop's own tools on what set-up wrote: the MIME database, the applications' cache and
// xdg-mime's choice, then the manager's uninstall.
TEST_F(SaveSettingsTest, TheDesktopOpensTheTypesWithTheGroupsEntriesUntilTheUninstall) {
  // Passes the default runner in place of the recording one, because the files read below exist
  // only if the update commands really run.
  SaveSettings(suite_, shortcut_, DefaultCommandRunner());

  std::set<std::string> globs;
  std::ifstream in(root_.Path() / "data/mime/globs2");
  for (std::string line; std::getline(in, line);)
    if (line.find("tessermail") != std::string::npos) globs.insert(line.substr(line.find(':') + 1));
  // A globs2 line has the form weight:type:pattern. Cutting after the first colon drops the
  // weight, so "50:application/x-tessermail-qorfile:*.qor" would become
  // "application/x-tessermail-qorfile:*.qor".
  EXPECT_EQ(globs,
            (std::set<std::string>{
                "application/x-tessermail-qorfile:*.qor", "application/x-tessermail-qorfile:*.twk",
                "application/x-tessermail-qorauthok:*.qo1", "application/x-tessermail-qorauthfailed:*.qo0",
                "application/x-tessermail-encrypted-file:*.twf"}));
  // An alias line holds the alias first and then the real type. It ties the content type written
  // to the registry to the type the desktop uses, in lower case.
  EXPECT_NE(FileText(root_.Path() / "data/mime/aliases")
                .find("application/tessermail application/x-tessermail-qorfile"),
            std::string::npos);

  const struct {
    const char* type;
    const char* entry;
  } defaults[] = {{kQorFileType, "Send TesserMail Message"},
                  {kQorAuthOkType, "Send TesserMail Message"},
                  {kQorAuthFailedType, "Send TesserMail Message"},
                  {kEncryptedFileType, "Open Desktop Utilities"}};
  const fs::path out = root_.Path() / "xdg-mime.out";
  for (const auto& d : defaults) {
    // xdg-mime chooses its lookup by these session variables. Emptying them makes it take the
    // generic way, whatever desktop the test is run from.
    ASSERT_EQ(
        testing::RunProgram(
            {"xdg-mime", "query", "default", d.type}, out,
            {"XDG_CURRENT_DESKTOP=", "DESKTOP_SESSION=", "KDE_FULL_SESSION=", "GNOME_DESKTOP_SESSION_ID="}),
        0)
        << FileText(out);
    // The desktop names an entry in a subfolder by joining folder and file with a dash, so
    // "TesserMail 3/Open Desktop Utilities.desktop" is reported as "TesserMail 3-Open Desktop
    // Utilities.desktop".
    EXPECT_EQ(FileText(out), "TesserMail 3-" + std::string(d.entry) + ".desktop\n") << d.type;
  }

  testing::RecordingCommandRunner quiet;
  // From here, commands sent to the default runner are recorded and not carried out.
  SetDefaultCommandRunner(&quiet);
  EXPECT_EQ(Uninstall(suite_.ProgramFolder, TUninstallChoice::Remove, {}), TUninstallResult::Removed);
  // Has to happen before "quiet" goes out of scope, or the global pointer would outlive its
  // object. The check above is an EXPECT, so a failed comparison still reaches this line.
  SetDefaultCommandRunner(nullptr);
  EXPECT_FALSE(fs::exists(Group()));
}

}  // namespace
}  // namespace tesser
