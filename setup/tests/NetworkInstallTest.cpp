// The installation of the network and gateway kinds, walked in the process from an answer file: the
// folders, the settings with the routes of the kind, the report, and a key pair per named account.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/CryptoMGR.h"
#include "manager/ClientStore.h"
#include "platform/IniFile.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TestPeer.h"
#include "setup/GatewayReport.h"
#include "setup/HeadlessEngine.h"
#include "setup/HeadlessWalk.h"
#include "setup/tests/SetupBed.h"
#include "setup/tests/SmtpGreeter.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::Greeter;
using testing::SetupBed;

// Runs a whole installation into folders below the bed's root. The constructor writes the script
// and sets the engine factory before anything is walked; Walk adds the accounts file and the
// common fields; Keys then asks the engine what was made. The tests compare the files written with
// the values given in the fields.
struct NetworkInstall : SetupBed {
  explicit NetworkInstall(const std::string& product) {
    WriteScript(product);
    env.MakeEngine = [] { return std::make_unique<THeadlessTesserMGR>(); };
  }

  // Walks from the start to the installation's end (the last page, before Finished).
  int Walk(const std::string& fields) {
    // The three rows cover a name with two addresses, an address without a name, and a plain pair.
    // The file must exist before the walk, which reads it through AccountsFile.
    WriteFile(root.Path() / "people.tab",
              "Ann Lee\tann@example.com,al@example.com\nnobody@example.com\nBob\tbob@example.com\n");
    // The caller's fields come last, still inside the [Fields] section, so a test adds only what
    // its kind of installation needs. Both data fields name the same folder, inside the program
    // folder.
    return WalkHeadless("[Fields]\nUserName=admin\nRegName=Example Ltd\nServerName=mail1\n"
                        "RegAddress=admin@example.com\nSoftwareLocation=" +
                            program.string() + "\nDataLocation=" + (program / "Data").string() +
                            "\nSharedDataLocation=" + (program / "Data").string() +
                            "\nAccountsFile=" + (root.Path() / "people.tab").string() + "\n" + fields,
                        TPage::Page19, out, err);
  }

  // The owners of the key pairs made, with their addresses.
  std::vector<std::pair<std::string, std::string>> Keys() {
    std::vector<std::pair<std::string, std::string>> keys;
    TTesserMGR* engine = controller->Engine();
    // Without an engine the list is empty, so a comparison with the expected keys fails instead of
    // the test crashing.
    if (engine == nullptr) return keys;
    for (const std::string& display : engine->GetMyPrivateKeys()) {
      TKeyRecord key;
      // The engine lists display names, while the lookup wants the key's id. A key whose record
      // cannot be fetched is left out and shows up as missing in the comparison.
      if (engine->GetOwnKey(KeyIdOfDisplayName(display), false, key))
        keys.emplace_back(key.OwnerName, key.Addresses);
    }
    // Sorting makes the comparison independent of the order in which the engine lists its keys.
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  // The base class is constructed before this member, so root can already be used here.
  fs::path program = root.Path() / "prog";
  std::ostringstream out;
  std::ostringstream err;
};

const std::vector<std::pair<std::string, std::string>> kAccountKeys{
    {"Ann Lee", "al@example.com,ann@example.com"}, {"Bob", "bob@example.com"}};

TEST(NetworkInstallTest, AServerInstallationWritesItsRoutesAndMakesTheAccountsKeys) {
  NetworkInstall bed("RunType=2\nInstaller=TesserMail Network\nNT=1\n");
  const std::string listen = testing::PrivateLoopback(1);
  ASSERT_EQ(bed.Walk("InstallType=Server\nPOP3=0\nIMAP=0\nNetSMTP=127.0.0.1\nTesSMTP=" + listen +
                     "\nTesSMTPPort=2525\n"),
            0)
      << bed.err.str();
  TSetupController& c = *bed.controller;
  EXPECT_EQ(c.ActivePage(), TPage::Page19);
  EXPECT_TRUE(c.Installed());
  EXPECT_EQ(c.Model().Net.NetProgress, (std::array<bool, 5>{true, true, true, true, true}));
  EXPECT_TRUE(fs::is_directory(bed.program / "WSClient"));

  const IniFile ini((bed.program / "WS.INI").string());
  EXPECT_EQ(ini.ReadString("OUTMAPSERVER", listen + ":2525", ""), "127.0.0.1:25");
  EXPECT_EQ(ini.ReadString("WORKSTATION", "SERVICE", ""), "NT");
  EXPECT_EQ(ini.ReadString("WORKSTATION", "INSTALLED", ""), "TesserMail Network");
  TMailClientRecord record;
  // The fields of the record mean something only after a successful load, so a failure stops the
  // test here.
  ASSERT_TRUE(LoadClientRecord(bed.program.string() + "/", record, 1));
  EXPECT_EQ(record.DetectType, kDetectNetworkServer);
  EXPECT_EQ(record.Name, "Example Ltd");
  // The service wrapper is asked to register itself.
  EXPECT_NE(std::find(bed.runner.calls.begin(), bed.runner.calls.end(),
                      std::vector<std::string>{(bed.program / "TesserSrv").string(), "-INSTALL"}),
            bed.runner.calls.end());
  // The nameless row gets no key.
  EXPECT_EQ(bed.Keys(), kAccountKeys);
}

TEST(NetworkInstallTest, AGatewaySavesTheReportTheSummaryShowed) {
  NetworkInstall bed("RunType=2\nInstaller=TesserMail Gateway\n");
  const std::string proxy = testing::PrivateLoopback(2);
  bed.env.AddressTestPort = testing::FreePort(proxy);
  Greeter internal("220 internal.example.com ESMTP\r\n");
  // RelayType=2 comes with DNS1 alone; no relay server is given and the walk still has to reach
  // its end.
  ASSERT_EQ(bed.Walk("InstallType=Gateway\nTES_IPList=" + proxy + "\nInternalIP=127.0.0.1\nInternalPort=" +
                     internal.Port() + "\nSendIP=127.0.0.1\nRelayType=2\nDNS1=10.0.0.53\n"),
            0)
      << bed.err.str();
  TSetupController& c = *bed.controller;
  EXPECT_TRUE(c.Installed());
  const std::vector<std::string>& report = c.Model().Net.GateConfig;
  const std::vector<std::string>& summary = c.Model().InstallSet;
  // The next check steps back from the end by the length of the report, which is valid only if the
  // summary is at least that long. Being strictly longer also shows that the summary holds more
  // than the report.
  ASSERT_GT(summary.size(), report.size());
  EXPECT_TRUE(std::equal(report.begin(), report.end(), summary.end() - static_cast<long>(report.size())));
  // The file is compared byte for byte with the text made from the same lines the summary ended
  // with.
  EXPECT_EQ(testing::FileBytes((bed.program / "Gateway-Config.txt").string()), GatewayReportText(report));

  const IniFile ini((bed.program / "WS.INI").string());
  EXPECT_TRUE(ini.ReadBool("WORKSTATION", "SMTPGateway", false));
  // AddressTestPort changes only the port used for testing. The route keeps port 25 for the proxy
  // address and leads to the port of the greeter.
  EXPECT_EQ(ini.ReadString("OUTMAPSERVER", proxy + ":25", ""), "127.0.0.1:" + internal.Port());
  // The key joins the sending address, "to" and the listener with its port. The default of -1
  // differs from the expected value, so a missing entry cannot pass.
  EXPECT_EQ(ini.ReadInteger("SendType", "127.0.0.1to" + proxy + ":25", -1), 8);
  // Only the presence of this entry is checked, not its value.
  EXPECT_TRUE(ini.ValueExists("OUTMAPSERVER", "127.0.0.1:25"));
  EXPECT_EQ(bed.Keys(), kAccountKeys);
}

}  // namespace
}  // namespace tesser
