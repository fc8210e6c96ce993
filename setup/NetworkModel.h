#pragma once
// What the pages of the network and gateway installations show and hold: the company, the servers the
// proxy stands in front of and where it listens, the accounts to make keys for, and the gateway's
// addresses, servers and report. Part of TSetupModel.
#include <array>
#include <string>
#include <vector>

#include "manager/BulkKeys.h"

namespace tesser {

// The gateway's ways of sending mail to the Internet (page 35's RelayType).
enum class TRelayType { RelayOnly = 0, RelayAndDns = 1, DnsOnly = 2 };

// The progress items of page 26, in order.
inline constexpr std::array<const char*, 5> kNetProgressItems{
    "Preparing Set-up Data", "Copying Program Files", "Create Network Installer", "Saving Settings",
    "Create User Keys"};

struct TNetworkModel {
  // Page 27.
  std::string RegName;
  std::string ServerName;
  std::string RegAddress;
  // Page 22: the servers the proxy stands in front of.
  bool SMTP = true;
  bool POP3 = true;
  bool IMAP = true;
  std::string NetSMTP = "localhost";
  std::string NetPOP3 = "localhost";
  std::string NetIMAP = "localhost";
  std::string NetSMTPPort = "25";
  std::string NetPOP3Port = "110";
  std::string NetIMAPPort = "143";
  // Page 23: where the proxy listens.
  std::string TesSMTP = "0.0.0.0";
  std::string TesPOP3 = "0.0.0.0";
  std::string TesIMAP = "0.0.0.0";
  std::string TesSMTPPort = "25";
  std::string TesPOP3Port = "110";
  std::string TesIMAPPort = "143";
  // Page 24: the accounts grid below its title row; one empty row at first.
  std::vector<std::string> AccountTitles;
  std::vector<TBulkKeyRow> TesserAccounts{TBulkKeyRow{}};
  // Page 20.
  bool gwFirewall = false;
  // Page 32: the proxy's own addresses.
  std::vector<std::string> TES_IPList;
  int TesIPIndex = -1;  // the selected entry, -1 for none
  std::string TestIP;
  // Page 33: the internal mail server.
  std::string InternalIP;
  std::string InternalPort = "25";
  // Page 34: the machines allowed to send.
  std::vector<std::string> SendIP;
  int SendIPIndex = -1;
  std::string AddSendIP;
  // Page 35 (the DNS fields are TSetupModel's PrimaryDNS and SecondaryDNS).
  TRelayType RelayType = TRelayType::RelayOnly;
  std::string RelayIP;
  std::string RelayPort = "25";
  // Page 36: the configuration report, one entry per line.
  std::vector<std::string> GateConfig;
  // Page 26.
  std::array<bool, kNetProgressItems.size()> NetProgress{};
  std::string NetTask;
};

// One protocol of pages 22 and 23.
struct TProtocolRoute {
  const char* Protocol;  // "SMTP", "POP3", "IMAP"
  bool Ticked;
  std::string Listen;
  std::string ListenPort;
  std::string Server;
  std::string ServerPort;
};

// SMTP, POP3 and IMAP in that order.
inline std::array<TProtocolRoute, 3> ProtocolRoutes(const TNetworkModel& m) {
  return {{{"SMTP", m.SMTP, m.TesSMTP, m.TesSMTPPort, m.NetSMTP, m.NetSMTPPort},
           {"POP3", m.POP3, m.TesPOP3, m.TesPOP3Port, m.NetPOP3, m.NetPOP3Port},
           {"IMAP", m.IMAP, m.TesIMAP, m.TesIMAPPort, m.NetIMAP, m.NetIMAPPort}}};
}

}  // namespace tesser
