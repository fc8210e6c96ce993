/*
 * Opens a folder's WS.INI and writes fixed values and values from the other pages into it. The
 * writers take the open IniFile, so a caller can pass the same one to both.
 */
#include "setup/CommsSections.h"

#include "platform/PathNames.h"

namespace tesser {

IniFile FolderSettings(const std::string& folder) { return IniFile(ResolveExisting(folder, "WS.INI")); }

void WriteStandardView(IniFile& ini) { ini.WriteInteger("TWGR", "StandardView", 0); }

void WriteCommonComms(IniFile& ini, const TCommsContext& context) {
  ini.WriteInteger("WorkStation", "QOAUTHTEXT", 0);
  ini.WriteBool("ZEZUVOZUD", "AVAILABLE", true);
  ini.WriteString("ZEZUVOZUD", "SERVER", kFallbackRelay);
  ini.WriteString("ZEZUVOZUD", "PORT", "25");
  ini.WriteString("ZEZUVOZUD", "SENDER", context.PrimeEmail);
  ini.WriteString("DNS", "Server1", context.DNS1);
  ini.WriteString("DNS", "Server2", context.DNS2);
  // Without a service installation the key is not touched, so a value already there stays.
  if (context.Service) ini.WriteString("WORKSTATION", "SERVICE", "NT");
}

}  // namespace tesser
