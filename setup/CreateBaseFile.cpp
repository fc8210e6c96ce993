#include "setup/CreateBaseFile.h"

#include <cstdio>

#include "engine/CryptoCom.h"
#include "platform/IniFile.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

constexpr char kWorkStation[] = "WORKSTATION";

// The access entry of the /24 network that a dotted IPv4 address lies in: "a.b.c.0:255.255.255.0".
std::string NetworkEntry(const std::string& address) {
  return address.substr(0, address.rfind('.')) + ".0:255.255.255.0";
}

}  // namespace

void WriteBaseSettingsFile(const std::string& path, const TInstallSettings& settings) {
  IniFile ini(path);
  ini.WriteString(kWorkStation, "INSTALLED", settings.Installer);
  ini.WriteString(kWorkStation, "NoofClients", "0");
  ini.WriteString(kWorkStation, "UsersFile", settings.UsersFile());
  ini.WriteString(kWorkStation, "DefaultUser", settings.UserName);
  ini.WriteString(kWorkStation, "SMTP", settings.SMTPPort);
  ini.WriteString(kWorkStation, "POP3", settings.POP3Port);
  ini.WriteString(kWorkStation, "IMAP", settings.IMAPPort);
  for (const char* service : {"EnableSMTP", "EnablePOP3", "EnableIMAP"})
    ini.WriteBool(kWorkStation, service, true);
  ini.WriteBool(kWorkStation, "SMTPGateway", false);
  ini.WriteString(kWorkStation, "MSGFOLDER", settings.MessageFolder());
  ini.WriteInteger(kWorkStation, "COMMTYPE", 3);

  ini.WriteBool("POSTGLASSER", "UseMAPI", false);
  ini.WriteBool("POSTGLASSER", "EncryptMAPI", false);

  // Where queued mail goes when the proxy has not yet relayed a message itself (it then writes its own
  // forward server here): the demo's forward SMTP server, else the relay fallback.
  ini.WriteBool("ZEZUVOZUD", "AVAILABLE", true);
  ini.WriteString("ZEZUVOZUD", "SERVER", settings.DemoRoutes ? settings.ForwardSMTP.Host : settings.RelayHost);
  ini.WriteString("ZEZUVOZUD", "PORT", settings.DemoRoutes ? settings.ForwardSMTP.Port : "25");
  ini.WriteString("ZEZUVOZUD", "SENDER", settings.Email);

  ini.WriteInteger("DESKTOP", "ExpandHeight", 390);
  ini.WriteString("DNS", "Server1", settings.NameServers.size() > 0 ? settings.NameServers[0] : "");
  ini.WriteString("DNS", "Server2", settings.NameServers.size() > 1 ? settings.NameServers[1] : "");
  if (settings.Service) ini.WriteString(kWorkStation, "SERVICE", "NT");
  if (settings.BusinessDesktop) ini.WriteInteger("TWGR", "StandardView", 0);

  // A desktop's mail programs reach the proxy on the loopback aliases; only those may use it. A network
  // proxy's clients are the network's, allowed by the network pages.
  if (settings.DesktopKind()) {
    ini.WriteString("ACCESS ALLOWED", "127.0.1.0:255.255.255.0", kAllowEntry);
    ini.WriteString("ACCESS ALLOWED", "127.0.2.0:255.255.255.0", kAllowEntry);
  }
  if (!settings.DemoRoutes) return;

  // The demo: the proxy logs on at start and listens on its own address too.
  ini.WriteBool("StartUp", "StartUp", true);
  if (settings.ListenAddress != "0.0.0.0")
    ini.WriteString("ACCESS ALLOWED", NetworkEntry(settings.ListenAddress), kAllowEntry);

  const struct {
    const std::string& port;
    const TServerAddress& server;
  } routes[] = {{settings.SMTPPort, settings.ForwardSMTP},
                {settings.POP3Port, settings.ForwardPOP3},
                {settings.IMAPPort, settings.ForwardIMAP}};
  for (const auto& route : routes) {
    const std::string local = settings.ListenAddress + ":" + route.port;
    ini.WriteString("OUTMAPSERVER", local, route.server.Text());
    ini.WriteString("INMAPSERVER", route.server.Text(), local);
  }
}

void WriteBaseUsersFile(TTesserCrypto& engine, const TInstallSettings& settings, std::string_view verifier,
                        std::string_view service_verifier) {
  if (engine.UsersFile != settings.UsersFile())
    throw ESetupError("The engine reads the users file " + engine.UsersFile + ", not " +
                      settings.UsersFile());
  RequireValidUserName(settings.UserName);
  if (settings.NetworkKind() && service_verifier.empty())
    throw ESetupError("A network installation needs the verifier of " + std::string(kServiceUser));
  IniFile users(settings.UsersFile());
  users.WriteString(kUsersSection, kAdministrator, verifier);
  users.WriteString(kUsersSection, settings.UserName, verifier);
  for (const char* file : {"EscrowKeyFile", "EscrowDirFile", "KnownKeysFile"})
    users.WriteString(kGroupFilesSection, file, "");
  const auto write_user = [&](const std::string& section) {
    users.WriteString(section, "PERSONALDB", settings.DataFolder());
    users.WriteString(section, "SHAREDDB", settings.SharedDataFolder());
    users.WriteString(section, "POLICY", "Default");
    users.WriteString(section, "DefaultEmail", settings.Email);
  };
  for (const std::string& section : {std::string(kDefaultSection), std::string(kAdministrator), settings.UserName})
    write_user(section);
  char level[8];
  std::snprintf(level, sizeof level, "%.3d", static_cast<int>(kAdministratorLevel));
  users.WriteString(settings.UserName, "USERLEVEL", engine.ScrambleUserLevel(level + settings.UserName));
  if (settings.NetworkKind()) {
    // The proxy's own user: hidden from the programs' user lists, with no rights of a person.
    users.WriteString(kUsersSection, kServiceUser, service_verifier);
    write_user(kServiceUser);
    users.WriteInteger(kServiceUser, "HIDEPROG", 1);
    users.WriteString(kServiceUser, "USERLEVEL", engine.ScrambleUserLevel(std::string("000") + kServiceUser));
  }
  engine.SavePolicy(TPolicy{}, "Default");
}

}  // namespace tesser
