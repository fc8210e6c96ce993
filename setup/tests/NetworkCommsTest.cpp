// The network and gateway installations' pure steps: the conflict check, the account file, the settings
// they write and the gateway report, against golden files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "manager/ClientStore.h"
#include "manager/MailClientRecord.h"
#include "platform/IniFile.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempDir.h"
#include "setup/AccountFile.h"
#include "setup/GatewayComms.h"
#include "setup/GatewayReport.h"
#include "setup/NetworkComms.h"
#include "setup/PortsConflict.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::TempDir;

const fs::path kGolden = fs::path(TM_TEST_DATA_DIR) / "gateway";

// Compares the text with a golden file; TM_UPDATE_GOLDEN=1 writes the file instead.
void ExpectGolden(const std::string& text, const std::string& name) {
  // In update mode the file is written first and then compared with the same text, so the
  // comparison still runs. The stream is a temporary and is closed before FileBytes reads the
  // file.
  const fs::path path = kGolden / name;
  if (std::getenv("TM_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(text, FileBytes(path.string())) << "golden file " << name;
}

TEST(PortsConflictTest, SamePortOnEveryLoopbackOrTheServersAddressConflicts) {
  const struct {
    const char* listen;
    const char* listen_port;
    const char* server;
    const char* server_port;
    bool conflict;
  } cases[] = {
      {"0.0.0.0", "25", "localhost", "25", true},         // every address
      {"192.168.1.5", "2525", "localhost", "25", false},  // another port
      {"127.0.2.1", "110", "pop.example.net", "110", true},
      {"192.168.1.5", "143", "192.168.1.5", "143", true},  // the server's own address
      {"192.168.1.5", "25", "127.0.0.1", "25", true},      // a server on loopback
      {"192.168.1.5", "25", "192.168.1.9", "25", false},
      {"0.0.0.0", "25", "localhost", "2525", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PortsConflict(c.listen, c.listen_port, c.server, c.server_port), c.conflict)
        << c.listen << ":" << c.listen_port << " before " << c.server << ":" << c.server_port;
}

TEST(AccountFileTest, OneRowPerLineSplitAtTheFirstTab) {
  // The text has four line ends and gives four rows: the blank line counts as a row with empty
  // fields, and the final line end does not begin a fifth. The CR of the first line does not end
  // up in the addresses.
  const auto rows = AccountRows(
      "Ann Lee\tann@example.com,al@example.com\r\nbob@example.com\nCarl\tcarl@x.org\tc@x.org\n\n");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Name, "Ann Lee");
  EXPECT_EQ(rows[0].Addresses, "ann@example.com,al@example.com");
  EXPECT_EQ(rows[0].KeyType, "Person");
  // No tab: all of it the addresses, no name (a comma does not split as the manager's list does).
  EXPECT_EQ(rows[1].Name, "");
  EXPECT_EQ(rows[1].Addresses, "bob@example.com");
  EXPECT_EQ(rows[2].Name, "Carl");
  EXPECT_EQ(rows[2].Addresses, "carl@x.org\tc@x.org");
  EXPECT_EQ(rows[3].Name, "");
  EXPECT_EQ(rows[3].Addresses, "");
}

TEST(AccountFileTest, AMissingOrOversizedFileIsRefusedByName) {
  TempDir dir;
  const std::string big = (dir.Path() / "big.tab").string();
  // One byte over the cap is the smallest size that has to be refused.
  std::ofstream(big, std::ios::binary) << std::string(kAccountFileCap + 1, 'a');
  for (const std::string& path : {big, (dir.Path() / "none.tab").string()}) {
    try {
      ReadAccountFile(path);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test too.
      ADD_FAILURE() << path;
    } catch (const ESetupError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TNetworkModel NetworkModel(const std::string& listen) {
  // Fields not set here keep their defaults, so a changed default in the model can alter the
  // golden comparison. The listen address is used for all three protocols.
  TNetworkModel m;
  m.RegName = "Example Ltd";
  m.ServerName = "mail1";
  m.RegAddress = "admin@example.com";
  m.NetSMTP = "10.0.0.9";
  m.NetPOP3 = "localhost";
  m.NetPOP3Port = "1110";
  m.IMAP = false;
  m.TesSMTP = m.TesPOP3 = m.TesIMAP = listen;
  m.TesSMTPPort = "2525";
  return m;
}

TCommsContext Context(bool service) {
  return {"TesserMail Network", "admin@example.com", "10.0.0.53", "10.0.0.54", service};
}

TEST(NetworkCommsTest, WritesTheServerRecordRoutesAndAccessAsGolden) {
  const struct {
    const char* listen;
    bool service;
    const char* golden;
  } cases[] = {{"0.0.0.0", false, "network-any.ini"}, {"192.168.1.5", true, "network-lan.ini"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    TempDir dir;
    // The slash is needed because file names are appended directly to the folder, as in the
    // reading of WS.INI below.
    const std::string folder = dir.Path().string() + "/";
    NetworkComms(folder, NetworkModel(c.listen), Context(c.service));
    ExpectGolden(FileBytes(folder + "WS.INI"), c.golden);

    // The record reads back as the network installation's server record.
    TMailClientRecord record;
    ASSERT_TRUE(LoadClientRecord(folder, record, 1));
    EXPECT_EQ(record.DetectType, kDetectNetworkServer);
    EXPECT_FALSE(record.IsClient);
    EXPECT_EQ(record.Software, "NetWork Server");
  }
}

TEST(NetworkCommsTest, AWriteThatFailsRaises) {
  TempDir dir;
  // The folder is deliberately not made, so the settings file cannot be written. The check after
  // the call shows that the folder is not created along the way either.
  const std::string folder = (dir.Path() / "missing").string() + "/";
  EXPECT_ANY_THROW(NetworkComms(folder, NetworkModel("0.0.0.0"), Context(false)));
  EXPECT_FALSE(fs::exists(folder));
}

TNetworkModel GatewayModel(TRelayType relay) {
  // Two proxy addresses and three senders give the six route keys counted in the test below. The
  // internal server is itself one of the senders.
  TNetworkModel m;
  m.TES_IPList = {"192.168.1.20", "192.168.1.21"};
  m.InternalIP = "192.168.1.10";
  m.InternalPort = "25";
  m.SendIP = {"192.168.1.10", "192.168.1.30", "192.168.1.31"};
  m.RelayType = relay;
  m.RelayIP = "203.0.113.25";
  m.RelayPort = "587";
  return m;
}

TEST(GatewayCommsTest, RouteKeysPerProxyAndSenderWithTheirSendType) {
  const struct {
    TRelayType relay;
    const char* route;
    int send_type;
    const char* golden;
  } cases[] = {{TRelayType::RelayOnly, "203.0.113.25:587", 0, "gateway-relay.ini"},
               {TRelayType::RelayAndDns, "203.0.113.25:587", 8, "gateway-relay-dns.ini"},
               {TRelayType::DnsOnly, "", 8, "gateway-dns.ini"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    TNetworkModel m = GatewayModel(c.relay);
    // The report lines are stored in the model before GatewayComms runs, because that call saves
    // them as Gateway-Config.txt, which is compared at the end of the loop.
    m.GateConfig = GatewayReportLines(m, "10.0.0.53", "10.0.0.54");
    GatewayComms(folder, m, Context(false), folder);
    ExpectGolden(FileBytes(folder + "WS.INI"), c.golden);

    const IniFile ini(folder + "WS.INI");
    const auto out = ini.ReadSection("OUTMAPSERVER");
    // Six route keys, the proxy's own queue and two inbound keys.
    EXPECT_EQ(out.size(), 6u + 1u + 2u);
    for (const std::string& key : out) {
      const bool inbound = key == "192.168.1.20:25" || key == "192.168.1.21:25";
      // The default of -1 matches no expected send type, so a key without an entry fails. Inbound
      // keys have type 1 whatever the relay choice.
      EXPECT_EQ(ini.ReadInteger("SendType", key, -1), inbound ? 1 : c.send_type) << key;
      if (!inbound) {
        // The default "?" tells a missing key from one with an empty value, which is the expected
        // route when there is no relay.
        EXPECT_EQ(ini.ReadString("OUTMAPSERVER", key, "?"), c.route) << key;
      }
    }
    EXPECT_EQ(ini.ReadString("OUTMAPSERVER", "192.168.1.31to192.168.1.21:25", "?"), c.route);
    EXPECT_EQ(ini.ReadString("OUTMAPSERVER", "192.168.1.20:25", ""), "192.168.1.10:25");
    EXPECT_EQ(ini.ReadString("INMAPSERVER", "192.168.1.10:25", ""), "192.168.1.21:25");
    // Without a relay no route comes back in.
    EXPECT_EQ(ini.ValueExists("INMAPSERVER", "203.0.113.25:587"), std::string(c.route) != "");
    // The internal server's key is there in each case, and the relay adds a second one.
    EXPECT_EQ(ini.ReadSection("INMAPSERVER").size(), std::string(c.route).empty() ? 1u : 2u);
    // The report saved is the one shown.
    EXPECT_EQ(FileBytes(folder + "Gateway-Config.txt"), GatewayReportText(m.GateConfig));
  }
}

TEST(GatewayReportTest, LinesAsGoldenForEachRelayChoiceFirewallAndServerPlace) {
  const struct {
    TRelayType relay;
    bool firewall;
    bool on_internal_server;
    const char* golden;
  } cases[] = {
      {TRelayType::RelayOnly, true, false, "report-relay-firewall.txt"},
      {TRelayType::RelayAndDns, false, false, "report-relay-dns.txt"},
      {TRelayType::DnsOnly, false, false, "report-dns.txt"},
      {TRelayType::RelayOnly, false, true, "report-on-internal-server.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    TNetworkModel m = GatewayModel(c.relay);
    m.gwFirewall = c.firewall;
    // The proxy's only address now equals InternalIP, which puts the gateway on the internal
    // server's own machine.
    if (c.on_internal_server) m.TES_IPList = {"192.168.1.10"};
    const auto lines = GatewayReportLines(m, "10.0.0.53", "10.0.0.54");
    ExpectGolden(GatewayReportText(lines), c.golden);
    EXPECT_EQ(lines[1], std::string(81, '_'));
    EXPECT_EQ(lines[2], "");
  }
}

TEST(GatewayReportTest, AReportThatCannotBeSavedNamesTheFile) {
  TempDir dir;
  // The parent folder "none" does not exist, so the file cannot be opened for writing.
  const std::string path = (dir.Path() / "none" / "Gateway-Config.txt").string();
  try {
    SaveGatewayReport(path, {"Gateway Configuration"});
    ADD_FAILURE();
  } catch (const ESetupError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

}  // namespace
}  // namespace tesser
