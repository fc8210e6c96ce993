/*
 * Reads the product settings from the script's [PRODUCT] section. Each read passes the field's
 * present value as its default, so the defaults are kept in one place, the initialisers of
 * TProductSettings.
 */
#include "setup/SetupScript.h"

#include "platform/IniFile.h"

namespace tesser {

TProductSettings ReadProductSettings(const std::string& script_file) {
  const IniFile script(script_file);
  TProductSettings settings;
  settings.Installer = script.ReadString("PRODUCT", "Installer", settings.Installer);
  settings.Release = script.ReadString("PRODUCT", "Release", settings.Release);
  settings.RunType = script.ReadInteger("PRODUCT", "RunType", settings.RunType);
  settings.BusinessDesktop = script.ReadBool("PRODUCT", "Type", settings.BusinessDesktop);
  settings.NT = script.ReadBool("PRODUCT", "NT", settings.NT);
  return settings;
}

}  // namespace tesser
