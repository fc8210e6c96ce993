#pragma once
// The shell's special folders: the folder each kind stands for on this system. One mapping for every
// program (folder dialogs, the desktop program's desktop folder, set-up's shortcuts). Never raises.
#include <string>

namespace tesser {

// The kinds, with the numbers callers store.
enum TSHFolders : int {
  foDesktop = 0,
  foPrograms = 2,
  foControls = 3,
  foPrinters = 4,
  foPersonal = 5,
  foFavorites = 6,
  foStartup = 7,
  foRecent = 8,
  foSendto = 9,
  foRecycleBin = 10,
  foStartMenu = 11,
  foDesktopDirectory = 16,
  foMyComputer = 17,
  foNetwork = 18,
  foNetworkNeighborhood = 19,
  foFonts = 20,
  foTemplates = 21,
};

// Where the kind's folder is named in the registry (HKEY_CURRENT_USER).
inline constexpr char kShellFoldersKey[] =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The kind's "Shell Folders" value when it is a non-empty string; else the existing folder of the same XDG
// meaning (desktop and templates from $XDG_CONFIG_HOME/user-dirs.dirs, else their usual names in the home
// folder; programs and start menu $XDG_DATA_HOME/applications; start-up $XDG_CONFIG_HOME/autostart);
// "/" for the computer; else the home folder. No trailing "/" except for the root.
std::string SpecialFolderPath(TSHFolders folder);

}  // namespace tesser
