#pragma once
// Where the desktop program finds its files: the install folder, the settings and lists files beside
// WS.INI, its private working folder, the desktop folder, and the default names of new archives.
#include <string>

#include "platform/Exception.h"

namespace tesser {

// The working folder cannot be made or is refused; the text names the folder and why.
TM_DECLARE_EXCEPTION(EWorkFolderError, Exception);

struct TDirStrings {
  std::string InstallDir;  // ends in "/"
  std::string Version;
  std::string WorkDir;  // private, ends in "/"
  std::string IniFile;  // WS.INI in whatever case it has on disk
  std::string HelpFile;
  std::string LocalListsFile;  // the recent-folder lists
  std::string DesktopDir;
};

// HKEY_CURRENT_USER kCurrentVersionKey "InstallDir" when a non-empty string, else the program folder;
// ending in "/".
std::string DesktopInstallFolder();

// The same key's "Version" when a non-empty string, else kDesktopVersion.
std::string DesktopVersion();

// The working folder holds plaintext, so it is the user's alone: install folder + "Temp/Desktop/" + the
// numeric user id, made 0700 when missing. When that cannot be made (an install folder this user cannot
// write), $XDG_CACHE_HOME/tessermail/desktop/ under the same rules. A folder that is a link, belongs to
// another user or grants any right to group or others is refused: raises EWorkFolderError.
std::string PrivateWorkFolder(const std::string& install_folder);

// Every path of TDirStrings. Raises EWorkFolderError as PrivateWorkFolder, ESettingsFileError when the
// registry cannot be read.
TDirStrings LoadDirStrings();

// stem + N for the first N from 1 for which folder/stem + N + extension does not exist (a dangling link
// counts as existing): "encrypted3" beside encrypted1.twf and encrypted2.twf.
std::string DefaultArchiveName(const std::string& folder, const std::string& stem,
                               const std::string& extension);

}  // namespace tesser
