/*
 * Makes an installed suite known to the desktop: start menu entries first, then registry values,
 * then the file types. TInstalledSuite supplies the folders and names for all of it, and one
 * shortcut object is refilled by AddStartMenu for each entry. The steps treat failure differently.
 * A bad group name or folder throws before any registry value is written, while the results of the
 * registry blocks are ignored.
 */
#include "setup/SaveSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "manager/Uninstaller.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/SpecialFolder.h"
#include "platform/XdgFolders.h"
#include "setup/CommandText.h"
#include "setup/FileTypes.h"
#include "setup/RegistryBlock.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

// Program names are joined to ProgramFolder by plain concatenation, here and in AddStartMenu, so
// the folder must end with a slash.
constexpr char kManagerProgram[] = "TesserMGR";
constexpr char kViewerProgram[] = "Postglass";
constexpr char kDesktopProgram[] = "TesserDesktop";
// Spelt as the manager and the viewer open it.
constexpr char kHelpFile[] = "Help.Hlp";

// program folder + program, quoted when it must be, then the rest of the command.
std::string Command(const TInstalledSuite& suite, const char* program, std::string_view rest) {
  // Only the program path goes through the quoting. The rest is added as it stands and must bring
  // its own leading blank, as " UNI" and " %1" do.
  return CommandTextArgument(suite.ProgramFolder + program) + std::string(rest);
}

// Three entries start the same manager program and differ only in their argument: none, UNI or
// DIS. The MIME types go with the entry whose program is to open those files.
void WriteShortcuts(const TInstalledSuite& suite, TPBShellLink& shortcut) {
  AddStartMenu(shortcut, suite, "", "TesserMail Manager", kManagerProgram);
  AddStartMenu(shortcut, suite, "UNI", "Uninstall TesserMail", kManagerProgram);
  AddStartMenu(shortcut, suite, "DIS", "Disable TesserMail", kManagerProgram);
  AddStartMenu(shortcut, suite, "", "TesserMail Help", kHelpFile);
  AddStartMenu(shortcut, suite, "", "Send TesserMail Message", kViewerProgram,
               {kQorFileType, kQorAuthOkType, kQorAuthFailedType});
  if (suite.RunType == 1 || suite.BusinessDesktop) {
    AddStartMenu(shortcut, suite, "DIST", "Send TesserMail to Friends", kViewerProgram);
    AddStartMenu(shortcut, suite, "", "Open Desktop Utilities", kDesktopProgram, {kEncryptedFileType});
  }
}

// Each block stands alone: one that fails is left incomplete and the next is still tried.
void WriteRegistryEntries(const TInstalledSuite& suite) {
  using enum RootKey;
  WriteRegistryBlock(
      HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\TesserMail\\",
      {{"DisplayName", kDisplayName}, {"UninstallString", Command(suite, kManagerProgram, " UNI")}});
  WriteRegistryBlock(HKEY_CURRENT_USER, std::string(kCurrentVersionKey) + "\\",
                     {{"Version", suite.Release},
                      {"InstallDir", suite.ProgramFolder},
                      {"exePath", suite.ProgramFolder},
                      {"DataDir", suite.DataFolder},
                      {"GroupName", suite.GroupName}});
  const std::string open_viewer = Command(suite, kViewerProgram, " %1");
  const std::string viewer = suite.ProgramFolder + kViewerProgram;
  // An extension's default value names a class, and the class holds the open command. A .QO1 file
  // thus leads to QORAuthOK and from there to the viewer with the file as %1; .QOR and .TWK share
  // the class QORFile.
  WriteRegistryBlock(HKEY_CLASSES_ROOT, "QORFile\\Shell\\Open\\Command", {{"", open_viewer}});
  WriteRegistryBlock(HKEY_CLASSES_ROOT, ".QOR", {{"", "QORFile"}, {"Content Type", kContentType}});
  WriteRegistryBlock(HKEY_CLASSES_ROOT, ".TWK", {{"", "QORFile"}, {"Content Type", kContentType}});
  WriteRegistryBlock(HKEY_CLASSES_ROOT, "QORAuthOK\\Shell\\Open\\Command", {{"", open_viewer}});
  // The number after the comma selects an icon inside the viewer program, so the two
  // authentication classes can look different.
  WriteRegistryBlock(HKEY_CLASSES_ROOT, "QORAuthOK\\DefaultIcon", {{"", viewer + ", 1"}});
  WriteRegistryBlock(HKEY_CLASSES_ROOT, ".QO1", {{"", "QORAuthOK"}, {"Content Type", kContentType}});
  WriteRegistryBlock(HKEY_CLASSES_ROOT, "QORAuthFailed\\Shell\\Open\\Command", {{"", open_viewer}});
  WriteRegistryBlock(HKEY_CLASSES_ROOT, "QORAuthFailed\\DefaultIcon", {{"", viewer + ", 2"}});
  // The class name in this case is how it has always been written; class names ignore case.
  WriteRegistryBlock(HKEY_CLASSES_ROOT, ".QO0", {{"", "QORAUTHFailed"}, {"Content Type", kContentType}});
}

}  // namespace

std::string StartMenuProgramsFolder() {
  // Without the folder the Programs folder would fall back to the home folder.
  std::error_code ignored;
  std::filesystem::create_directories(JoinPath(XdgDataHome(), "applications"), ignored);
  return SpecialFolderPath(foPrograms);
}

// The name check comes before any folder is made, so a refused group leaves the disk untouched.
// The group folder is created on demand, and callers need not prepare it.
void AddStartMenu(TPBShellLink& shortcut, const TInstalledSuite& suite, std::string_view arguments,
                  std::string_view name, std::string_view program,
                  const std::vector<std::string>& mime_types) {
  // The group is one folder inside the programs folder, never a path out of it.
  if (suite.GroupName.empty() || suite.GroupName == "." || suite.GroupName == ".." ||
      suite.GroupName.find('/') != std::string::npos)
    throw ESetupError("Not a name for the program group: \"" + suite.GroupName + "\"");
  const std::string group = JoinPath(StartMenuProgramsFolder(), suite.GroupName);
  if (::mkdir(group.c_str(), 0755) != 0) {
    // Saved at once because the stat call below may overwrite errno.
    const int error = errno;
    struct stat st {};
    // An existing folder is the normal case from the second entry on. If something other than a
    // folder has the name, the message says "not a directory", since "exists" would not explain
    // the failure.
    if (error != EEXIST || ::stat(group.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw ESetupError("Cannot create the program group folder " + group + ": " +
                        std::generic_category().message(error == EEXIST ? ENOTDIR : error));
  }
  // The caller passes the same object for each entry, so every field is set afresh, empty ones
  // too. Otherwise the DIS of one entry would carry over to the Help entry after it.
  shortcut.Arguments = std::string(arguments);
  shortcut.Description = std::string(name);
  shortcut.SetShellFolder(sfNone);
  shortcut.SetWindowState(TWindowState::wsNormal);
  shortcut.MimeTypes = mime_types;
  shortcut.SetFileName(JoinPath(group, name));
  shortcut.Target = suite.ProgramFolder + std::string(program);
  shortcut.WorkingDir = WithoutTrailingSlash(suite.ProgramFolder);
  shortcut.Save();
}

void SaveSettings(const TInstalledSuite& suite, TPBShellLink& shortcut, CommandRunner& runner) {
  WriteShortcuts(suite, shortcut);
  WriteRegistryEntries(suite);
  // Comes last, when the entries carrying the MIME types are already in the folder passed here.
  RegisterFileTypes(StartMenuProgramsFolder(), runner);
}

}  // namespace tesser
