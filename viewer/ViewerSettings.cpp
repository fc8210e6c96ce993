/*
 * Gathers the viewer's settings from the ini file, with defaults for absent values, and formats
 * the version text from them.
 */
#include "viewer/ViewerSettings.h"

#include "proxy/SuiteSettings.h"

namespace tesser {

TViewerSettings ReadViewerSettings(const IniFile& ini, TViewerMode mode) {
  const TSuiteSettings suite(ini);
  TViewerSettings settings;
  settings.UseMAPI = suite.UseMapi(false);
  settings.EncryptMAPI = suite.EncryptMapi(false);
  settings.MessageFolder = MessageFolder(suite);
  settings.Installed = ini.ReadString("WORKSTATION", "INSTALLED", kDefaultInstalledVersion);
  // Must follow the reads above: in this mode both switches are on whatever the ini file says.
  if (mode == TViewerMode::Mapi) settings.UseMAPI = settings.EncryptMAPI = true;
  return settings;
}

std::string ViewerAboutText(const TViewerSettings& settings) {
  return "Version : " + settings.Installed + "\r\nPostglass mail viewer";
}

}  // namespace tesser
