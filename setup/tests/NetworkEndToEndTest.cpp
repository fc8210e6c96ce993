// The network and gateway installations as an administrator makes them: setup-headless from a copy of the
// build's set-up medium with RunType 2 installs the proxy, and the proxy that Finished started carries mail.
//
// The server kind stands in front of a real postfix, with keys for two accounts from a file. The gateway
// stands on a loopback address of its own in front of a private postfix (the internal server), relaying to
// an aiosmtpd sink (the relay server): mail from the sending machine leaves through the relay with the
// sender's key lines, mail from elsewhere reaches postfix. The gateway also listens on 127.0.0.1:25, which
// no other test may hold at the same time: its test is registered on its own with a resource lock
// (setup/CMakeLists.txt), hence the prefix that keeps the test program's own listing from running it.
#include <gtest/gtest.h>

#include <filesystem>

#include "manager/SystemControl.h"
#include "platform/IniFile.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/MailboxSink.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/tests/PostfixPeer.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FileText;

// The build's medium with the script of a network installation.
fs::path NetworkMedium(const fs::path& root) {
  const fs::path medium = root / "medium";
  fs::copy(fs::path(TM_SETUP_HEADLESS_PATH).parent_path(), medium, fs::copy_options::recursive);
  std::string script = FileText(medium / "Script.txt");
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"Installer=TesserMail 3", "Installer=TesserMail Network"},
        {"RunType=1", "RunType=2"}}) {
    const std::size_t at = script.find(from);
    if (at != std::string::npos) script.replace(at, from.size(), to);
  }
  testing::WriteFile(medium / "Script.txt", script);
  return medium;
}

// The proxy that Finished started is asked to go, whatever the test found.
struct StopProxyOnExit {
  std::string folder;
  ~StopProxyOnExit() { StopProxy(folder); }
};

// Runs setup-headless from the medium with the fields, installing into program (its folder above made);
// the exit status, with what it printed.
int InstallFromMedium(const fs::path& root, const fs::path& medium, const fs::path& program,
                      const std::string& fields, std::string& printed) {
  fs::create_directories(program.parent_path());
  const fs::path answers = root / "answers.ini";
  testing::WriteFile(answers, "[Fields]\nSoftwareLocation=" + program.string() +
                                  "\nDataLocation=" + (program / "Data").string() + "\nSharedDataLocation=" +
                                  (program / "Data").string() + "\nStrong=1\nUserName=admin\n" + fields);
  const fs::path out = root / "setup.out";
  const int status =
      testing::RunProgram({(medium / "setup-headless").string(), "--answers", answers.string()}, out, {},
                          std::chrono::minutes(10));
  printed = FileText(out);
  return status;
}

TEST(NetworkEndToEndTest, TheInstalledProxyStandsInFrontOfPostfixWithKeysForTheAccounts) {
  if (const std::string why = testing::PostfixPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  testing::TFixtureRoot root;
  testing::PostfixPeer postfix(root.Path(), testing::PrivateLoopback(5));
  const fs::path medium = NetworkMedium(root.Path());
  ASSERT_TRUE(fs::exists(medium / "tesser")) << "the build copies the programs onto the medium";

  const std::string listen = testing::PrivateLoopback(6);
  const fs::path program = root.Path() / "Programs" / "TesserMail Network";
  testing::WriteFile(root.Path() / "people.tab", "Ann Lee\tann@a.test,lee@a.test\nBob\tbob@a.test\n");
  std::string printed;
  const int status = InstallFromMedium(
      root.Path(), medium, program,
      "RegName=Example Ltd\nServerName=mail1\nRegAddress=admin@a.test\nInstallType=Server\nPOP3=0\nIMAP=0\n"
      "NetSMTP=" +
          postfix.Address() + "\nNetSMTPPort=" + std::to_string(postfix.Port()) + "\nTesSMTP=" + listen +
          "\nTesSMTPPort=2525\nAccountsFile=" + (root.Path() / "people.tab").string() + "\n",
      printed);
  const StopProxyOnExit stop{program.string() + "/"};
  ASSERT_EQ(status, 0) << printed;

  EXPECT_TRUE(fs::is_directory(program / "WSClient"));
  const IniFile users((program / "Data" / "Users.ini").string());
  EXPECT_TRUE(users.ValueExists("Users", "TWService"));
  const IniFile settings((program / "WS.INI").string());
  EXPECT_EQ(settings.ReadString("UNINSTALL1", "DetectType", ""), "99");
  EXPECT_EQ(settings.ReadString("OUTMAPSERVER", listen + ":2525", ""), postfix.HostPort());
  const fs::path keys_out = root.Path() / "keys.out";
  ASSERT_EQ(testing::RunProgram({"sqlite3", (program / "Data" / "MYKEYS.DAT").string(),
                                 "select ENTITY_NAME from KEYDATA order by 1"},
                                keys_out),
            0);
  EXPECT_EQ(FileText(keys_out), "Ann Lee\nBob\n");

  // Another machine's mail program sends through the listener; the proxy logged on as the service user.
  const fs::path swaks_out = root.Path() / "swaks.out";
  ASSERT_TRUE(testing::WaitUntil([&] {
    return testing::RunProgram({"swaks", "--server", listen, "--port", "2525", "--from", "carol@b.test",
                                "--to", "bob@a.test", "--body", "through the network installation"},
                               swaks_out) == 0;
  })) << FileText(swaks_out)
      << FileText(program / "TesError.Log");
  const auto mail = postfix.WaitForMail("a.test", 1);
  ASSERT_EQ(mail.size(), 1u) << postfix.Log();
  EXPECT_NE(mail[0].find("through the network installation"), std::string::npos);
}

TEST(GatewayEndToEndTest, DISABLED_TheGatewayRelaysTheSendersMailAndDeliversTheInternetsToPostfix) {
  if (const std::string why = testing::PostfixPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  testing::TFixtureRoot root;
  testing::PostfixPeer postfix(root.Path(), testing::PrivateLoopback(5));
  const std::string sink_address = testing::PrivateLoopback(7);
  const std::uint16_t sink_port = testing::FreePort(sink_address);
  const testing::MailboxSink sink(sink_address, sink_port, root.Path() / "sink");

  const fs::path medium = NetworkMedium(root.Path());

  const std::string gateway = testing::PrivateLoopback(8);
  const fs::path program = root.Path() / "Programs" / "TesserMail Gateway";
  testing::WriteFile(root.Path() / "people.tab", "Ann Lee\tann@a.test\n");
  std::string printed;
  const int status = InstallFromMedium(
      root.Path(), medium, program,
      "RegName=Example Ltd\nServerName=gw1\nRegAddress=admin@a.test\nInstallType=Gateway\nAccountsFile=" +
          (root.Path() / "people.tab").string() + "\nTES_IPList=" + gateway +
          "\nInternalIP=" + postfix.Address() + "\nInternalPort=" + std::to_string(postfix.Port()) +
          "\nSendIP=127.0.0.1\nRelayType=0\nRelayIP=" + sink_address +
          "\nRelayPort=" + std::to_string(sink_port) + "\nDNS1=127.0.0.53\n",
      printed);
  const StopProxyOnExit stop{program.string() + "/"};
  ASSERT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("The Address " + gateway + " was successfully tested"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("The Server responded with the identification"), std::string::npos) << printed;
  const std::string report = FileText(program / "Gateway-Config.txt");
  EXPECT_EQ(report.rfind("Gateway Configuration\r\n", 0), 0u) << report;
  EXPECT_NE(report.find("      127.0.0.1to" + gateway + ":25\r\n"), std::string::npos) << report;

  // The sending machine's mail leaves through the relay, with the sender's key lines.
  const fs::path swaks_out = root.Path() / "swaks.out";
  ASSERT_TRUE(testing::WaitUntil([&] {
    return testing::RunProgram(
               {"swaks", "--server", gateway, "--port", "25", "--local-interface", "127.0.0.1", "--from",
                "ann@a.test", "--to", "carol@b.test", "--body", "out through the relay"},
               swaks_out) == 0;
  })) << FileText(swaks_out)
      << FileText(program / "TesError.Log");
  ASSERT_TRUE(testing::WaitUntil([&] {
    return sink.Stored().find("out through the relay") != std::string::npos;
  })) << FileText(program / "TesError.Log");
  EXPECT_NE(sink.Stored().find("KELD-QOR-"), std::string::npos) << sink.Stored();

  // Mail from the Internet (any other address) goes to the internal server.
  ASSERT_EQ(testing::RunProgram({"swaks", "--server", gateway, "--port", "25", "--local-interface",
                                 testing::PrivateLoopback(9), "--from", "dave@b.test", "--to", "ann@a.test",
                                 "--body", "in from the Internet"},
                                swaks_out),
            0)
      << FileText(swaks_out);
  const auto mail = postfix.WaitForMail("a.test", 1);
  ASSERT_EQ(mail.size(), 1u) << postfix.Log();
  EXPECT_NE(mail[0].find("in from the Internet"), std::string::npos);
}

}  // namespace
}  // namespace tesser
