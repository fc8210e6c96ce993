#pragma once
// What a new installation is made of: its folders, the first user and the addresses of the key, the kind
// of installation, where the proxy listens and which mail servers it stands in front of. The paths
// derived from the folders are the ones every writer of the installation uses.
//
// The demo installation of setup-unattended keeps its defaults: one data folder inside the program
// folder, a route from its listening address to each forward server, and the access entry of that
// address. The wizard names its own folders and leaves the routes to the protected mail accounts.
#include <string>
#include <vector>

#include "engine/UsersFile.h"

namespace tesser {

// A mail server as host and port, kept as the texts that WS.INI holds.
struct TServerAddress {
  std::string Host;
  std::string Port;

  std::string Text() const { return Host + ":" + Port; }
};

struct TInstallSettings {
  std::string Folder;  // absolute, ending in "/"
  std::string Email;   // the first user's default address
  // Every address of the key, the default one first; empty: Email alone.
  std::vector<std::string> Addresses;
  std::string UserName = kAdministrator;
  bool Strong = true;  // else an Extreme key
  std::string ListenAddress = "127.0.2.1";
  std::string SMTPPort = "2525";
  std::string POP3Port = "1110";
  std::string IMAPPort = "1143";
  TServerAddress ForwardSMTP{"127.0.0.1", "25"};
  TServerAddress ForwardPOP3{"127.0.0.1", "110"};
  TServerAddress ForwardIMAP{"127.0.0.1", "143"};
  std::vector<std::string> NameServers;  // the first two become [DNS] Server1 and Server2

  // The demo's own choices: the [StartUp] key, a route per service from ListenAddress to its forward
  // server and the access entry of ListenAddress's network. Off, the relay fallback is RelayHost.
  bool DemoRoutes = true;
  std::string RelayHost = "localhost";
  // The wizard's: absolute, ending in "/"; empty for the demo's "Data/" inside Folder. The shared folder
  // is the personal one when empty.
  std::string PersonalFolder;
  std::string SharedFolder;
  std::string Installer = "TesserMail 3";
  int RunType = 1;               // 1 desktop installation, 2 network product
  bool BusinessDesktop = false;  // with RunType 2
  bool Service = false;          // the proxy runs as a service

  std::string DataFolder() const { return PersonalFolder.empty() ? Folder + "Data/" : PersonalFolder; }
  std::string SharedDataFolder() const { return SharedFolder.empty() ? DataFolder() : SharedFolder; }
  std::string UsersFile() const { return DataFolder() + "Users.ini"; }
  std::string SettingsFile() const { return Folder + "WS.INI"; }
  std::string MessageFolder() const { return Folder + "Messages/"; }
  std::string PowerTableFolder() const { return Folder + "PowerTables/"; }
  // A desktop kind: the desktop installation and the business desktop.
  bool DesktopKind() const { return RunType != 2 || BusinessDesktop; }
  // A network installation: RunType 2 and not the business desktop; its proxy logs on as "TWService".
  bool NetworkKind() const { return !DesktopKind(); }
  std::vector<std::string> KeyAddresses() const {
    return Addresses.empty() ? std::vector<std::string>{Email} : Addresses;
  }
};

// The user the proxy of a network installation logs on as.
inline constexpr char kServiceUser[] = "TWService";

}  // namespace tesser
