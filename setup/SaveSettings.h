#pragma once
// What the installation leaves outside its folder: the program group's entries in the start menu, the
// uninstall entry, the suite's own key (which every program reads to find its installation), the file
// types the viewer opens, and the desktop's own view of those types.
//
// The registry's file-type keys are written as the suite has always written them although no program here
// reads them; the desktop opens the types through the group's entries (MimeType=) and the package of
// FileTypes.h. Command texts quote a program path that needs it (CommandText.h).
//
// Failure contract: AddStartMenu raises ESetupError when the group folder cannot be made and EPBShellLink
// when an entry cannot be written; SaveSettings raises as AddStartMenu. A registry error skips the rest of
// its key's values and set-up goes on; a missing or failing database tool is skipped.
#include <string>
#include <string_view>
#include <vector>

#include "platform/CommandRunner.h"
#include "setup/ShellLnk.h"

namespace tesser {

inline constexpr char kDisplayName[] = "TesserMail 3";
inline constexpr char kContentType[] = "application/TesserMail";

// The installation as these steps see it.
struct TInstalledSuite {
  std::string ProgramFolder;  // absolute, ending in "/"
  std::string DataFolder;     // the personal data folder
  std::string GroupName;      // the program group
  std::string Release;
  int RunType = 1;               // 1 desktop installation, 2 network product
  bool BusinessDesktop = false;  // with RunType 2, the business desktop installation
};

// The start menu's programs folder ($XDG_DATA_HOME/applications, made when missing, unless the registry
// names another), without a trailing "/".
std::string StartMenuProgramsFolder();

// One entry of the group: made in programs folder + group (one level, made when missing) through
// shortcut, with the arguments, the name as file name and description, program folder + program as target
// and the program folder as working folder; mime_types are the file types it opens.
void AddStartMenu(TPBShellLink& shortcut, const TInstalledSuite& suite, std::string_view arguments,
                  std::string_view name, std::string_view program,
                  const std::vector<std::string>& mime_types = {});

// The group's entries, then the registry entries, then the file types (FileTypes.h) through runner.
void SaveSettings(const TInstalledSuite& suite, TPBShellLink& shortcut, CommandRunner& runner);

}  // namespace tesser
