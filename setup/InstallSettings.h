#pragma once
// What a new installation is made of: its folder, the first user's address, where the proxy listens and
// which mail servers it stands in front of. The paths derived from the folder are the ones every writer
// of the installation uses.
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
  std::string Email;   // the first user's address
  std::string UserName = kAdministrator;
  std::string ListenAddress = "127.0.2.1";
  std::string SMTPPort = "2525";
  std::string POP3Port = "1110";
  std::string IMAPPort = "1143";
  TServerAddress ForwardSMTP{"127.0.0.1", "25"};
  TServerAddress ForwardPOP3{"127.0.0.1", "110"};
  TServerAddress ForwardIMAP{"127.0.0.1", "143"};
  std::vector<std::string> NameServers;  // the first two become [DNS] Server1 and Server2

  // The personal and the shared data folder are one: a desktop installation has a single user.
  std::string DataFolder() const { return Folder + "Data/"; }
  std::string UsersFile() const { return DataFolder() + "Users.ini"; }
  std::string SettingsFile() const { return Folder + "WS.INI"; }
  std::string MessageFolder() const { return Folder + "Messages/"; }
  std::string PowerTableFolder() const { return Folder + "PowerTables/"; }
};

}  // namespace tesser
