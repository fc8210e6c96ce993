#pragma once
// Where the installation lives: the program folder holds the programs, WS.INI, the users file and the
// data folders of the suite.
#include <string>

namespace tesser {

// The suite's own registry key below HKEY_CURRENT_USER.
inline constexpr char kCurrentVersionKey[] = "\\Software\\TesserMail\\Current Version";

// The running program's folder, ending in "/".
std::string ExecutableFolder();

// HKEY_CURRENT_USER kCurrentVersionKey "exePath" when it is a non-empty string, else the running
// program's folder; always ending in "/".
std::string ProgramFolder();

// The settings file WS.INI in the program folder, in whatever case it has on disk.
std::string SettingsFilePath();

}  // namespace tesser
