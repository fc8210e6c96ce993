#pragma once
// The viewer's settings from WS.INI: [POSTGLASSER] UseMAPI and EncryptMAPI (both on in the "MPI" mode,
// whatever the file says), the message folder ([WORKSTATION] MSGFOLDER, else the program folder +
// "Messages/") and the version its About box names ([WORKSTATION] INSTALLED).
#include <string>

#include "platform/IniFile.h"
#include "viewer/ViewerCommandLine.h"

namespace tesser {

inline constexpr char kDefaultInstalledVersion[] = "TesserMail 3.0";

struct TViewerSettings {
  bool UseMAPI = false;
  bool EncryptMAPI = false;
  std::string MessageFolder;
  std::string Installed = kDefaultInstalledVersion;
};

TViewerSettings ReadViewerSettings(const IniFile& ini, TViewerMode mode);

// The About box's text: "Version : " + the installed version, a line break, then the program's line.
std::string ViewerAboutText(const TViewerSettings& settings);

}  // namespace tesser
