#pragma once
// What the network and gateway installations write into the staging WS.INI besides their routes: the
// installation's view, the fallback relay, the DNS servers and the service mark, from the other pages.
#include <string>

#include "platform/IniFile.h"

namespace tesser {

inline constexpr char kNetworkServerSoftware[] = "NetWork Server";
// The fallback relay host of [ZEZUVOZUD] until the proxy relays a message itself.
inline constexpr char kFallbackRelay[] = "localhost";

struct TCommsContext {
  std::string Installer;   // [WORKSTATION] INSTALLED of the network installation
  std::string PrimeEmail;  // the administration address
  std::string DNS1;
  std::string DNS2;
  bool Service = false;  // a service installation
};

// The WS.INI of the folder (any case of its name).
IniFile FolderSettings(const std::string& folder);

// [TWGR] StandardView.
void WriteStandardView(IniFile& ini);
// [WorkStation] QOAUTHTEXT, [ZEZUVOZUD], [DNS] and, in a service installation, [WORKSTATION] SERVICE.
void WriteCommonComms(IniFile& ini, const TCommsContext& context);

}  // namespace tesser
