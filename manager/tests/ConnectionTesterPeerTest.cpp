// The connection test as a person runs it after installing: an installation made by setup-unattended,
// its real tesser program in front of an aiosmtpd sink, and for the DNS step a sink on the SMTP port
// found through Local.dns or through dnsmasq answering the MX query.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "manager/ConnectionTester.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/MailboxSink.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "proxy/server/tests/DovecotPeer.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;
using testing::FileText;
using testing::FreePort;
using testing::PrivateLoopback;
using testing::TestPeer;

std::string RunBlocks(TConnectionTester& tester, bool& result, std::vector<std::string>* blocks = nullptr) {
  std::string log;
  TConnectionTestEvents events;
  events.Logged = [&](const std::string& block) {
    log += block;
    if (blocks != nullptr) blocks->push_back(block);
  };
  result = tester.Run(events);
  return log;
}

class ConnectionTesterPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address = PrivateLoopback(41);
    smtp = FreePort(address);
    pop3 = FreePort(address);
    imap = FreePort(address);
    sink_address = PrivateLoopback(42);
    sink_port = FreePort(sink_address);
    std::string pop3_server = sink_address + ":" + std::to_string(sink_port);
    std::string imap_server = pop3_server;
    if (with_mail_store) {
      dovecot = std::make_unique<testing::DovecotPeer>(dir.Path() / "dovecot", PrivateLoopback(46),
                                                       std::vector<testing::DovecotPeer::User>{});
      pop3_server = dovecot->Address() + ":" + std::to_string(dovecot->Pop3Port());
      imap_server = dovecot->Address() + ":" + std::to_string(dovecot->ImapPort());
    }
    install = dir / "install";
    // The installation is recorded in this test program's own registry, where the tester looks.
    const std::vector<std::string> argv = {TM_SETUP_UNATTENDED_PATH,
                                           "--address",
                                           "alice@example.test",
                                           "--listen",
                                           address,
                                           "--smtp",
                                           std::to_string(smtp),
                                           "--pop3",
                                           std::to_string(pop3),
                                           "--imap",
                                           std::to_string(imap),
                                           "--forward-smtp",
                                           sink_address + ":" + std::to_string(sink_port),
                                           "--forward-pop3",
                                           pop3_server,
                                           "--forward-imap",
                                           imap_server,
                                           install};
    ASSERT_EQ(testing::RunProgram(argv, dir / "setup.out"), 0) << FileText(dir / "setup.out");
    IniFile ini(install + "/WS.INI");
    // Mail programs here reach the proxy on this test's own loopback network.
    ini.WriteString("ACCESS ALLOWED", address.substr(0, address.rfind('.')) + ".0:255.255.255.0", "ALLOW");
    // No name server of the machine is asked.
    ini.WriteString("DNS", "Server1", "");
    ini.WriteString("DNS", "Server2", "");
  }
  void TearDown() override {
    Registry registry;
    if (registry.OpenKey(kCurrentVersionKey, false)) registry.DeleteValue("exePath");
  }

  static TConnectionTestOptions Options() {
    TConnectionTestOptions options;
    options.ProbeWait = testing::Scaled(10s);
    options.ReplyWait = testing::Scaled(20s);
    options.SavedWait = testing::Scaled(30s);
    options.DnsWait = testing::Scaled(5s);
    options.Lookup.probe_wait = testing::Scaled(5s);
    return options;
  }

  testing::TempDir dir;
  std::string address;
  std::uint16_t smtp = 0, pop3 = 0, imap = 0;
  std::string sink_address;
  std::uint16_t sink_port = 0;
  // POP3 and IMAP behind the proxy; the DNS step alone needs none.
  bool with_mail_store = true;
  std::unique_ptr<testing::DovecotPeer> dovecot;
  std::string install;
};

TEST_F(ConnectionTesterPeerTest, TheProbeSeesTheProxyAndTheTestMessageArrivesThroughIt) {
  const testing::MailboxSink sink(sink_address, sink_port, dir / "sink");
  TestPeer tesser({.argv = {TM_TESSER_PATH}, .address = address, .port = smtp});

  TConnectionTester tester(Options());
  bool result = false;
  std::vector<std::string> blocks;
  const std::string log = RunBlocks(tester, result, &blocks);
  EXPECT_TRUE(result) << log;
  const std::string key = address + ":" + std::to_string(smtp);
  // The fifth says the DNS delivery was not tried: no name server is set.
  ASSERT_EQ(blocks.size(), 5u) << log;
  EXPECT_EQ(blocks[4].rfind("DNS Sending not tried: no mail host found for ", 0), 0u) << log;
  EXPECT_EQ(
      blocks[0].rfind("Test Successful\r\nConnection Type SMTP\r\nRoute " + key + "\r\nResponse 220", 0), 0u)
      << log;
  EXPECT_EQ(blocks[1], "Completed Sending Test\r\nConnection Type SMTP\r\nSending Host " + address +
                           " port " + std::to_string(smtp) + "\r\n");
  // dovecot's greetings, as the proxy passes them on.
  EXPECT_EQ(blocks[2].rfind("Test Successful\r\nConnection Type POP3\r\nRoute " + address + ":" +
                                std::to_string(pop3) + "\r\nResponse +OK ",
                            0),
            0u)
      << log;
  EXPECT_EQ(blocks[3].rfind("Test Successful\r\nConnection Type IMAP\r\nRoute " + address + ":" +
                                std::to_string(imap) + "\r\nResponse * OK ",
                            0),
            0u)
      << log;
  EXPECT_NE(blocks[3].find("Dovecot"), std::string::npos) << log;

  const std::string stored = sink.Stored();
  EXPECT_NE(stored.find("Received: As Outbound on TesserMail route"), std::string::npos) << stored;
  EXPECT_NE(stored.find("From: \"Auto Test\" <alice@example.test>"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Subject: Test Message"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Testing Version "), std::string::npos) << stored;
  EXPECT_NE(stored.find(std::string("X-RcptTo: ") + kTestRecipient), std::string::npos) << stored;
}

// The DNS step alone: the installation's mappings are left out, and the mail host listens on the SMTP
// port of an address of this test's own.
class ConnectionTesterDnsPeerTest : public ConnectionTesterPeerTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a mail host on port 25 and a name server on port 53 need root";
    with_mail_store = false;
    ConnectionTesterPeerTest::SetUp();
    IniFile(install + "/WS.INI").EraseSection("OUTMAPSERVER");
    mx_address = PrivateLoopback(43);
    mx = std::make_unique<testing::MailboxSink>(mx_address, 25, dir / "mx");
  }
  void ExpectDelivered(TConnectionTester& tester, const std::string& host) {
    bool result = false;
    std::vector<std::string> blocks;
    RunBlocks(tester, result, &blocks);
    EXPECT_TRUE(result);
    EXPECT_EQ(blocks, (std::vector<std::string>{
                          "Completed Sending Test\r\nConnection Type DNS Sending\r\nDNS Resolved to " + host +
                          " port 25\r\n"}));
    const std::string stored = mx->Stored();
    EXPECT_NE(stored.find("Subject: Test Message"), std::string::npos) << stored;
    EXPECT_NE(stored.find(std::string("X-RcptTo: ") + kTestRecipient), std::string::npos) << stored;
  }

  std::string mx_address;
  std::unique_ptr<testing::MailboxSink> mx;
};

TEST_F(ConnectionTesterDnsPeerTest, LocalDnsNamesTheMailHost) {
  testing::WriteFile(install + "/Local.dns", "[DOMAIN-MX]\ntessermail.invalid=" + mx_address + "\n");
  TConnectionTester tester(Options());
  ExpectDelivered(tester, mx_address);
}

TEST_F(ConnectionTesterDnsPeerTest, ANameServerGivesTheMailExchanger) {
  const std::string dns_address = PrivateLoopback(44);
  TestPeer dnsmasq({.argv = {"/usr/sbin/dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null",
                             "--no-resolv", "--no-hosts", "--local=/#/", "--port=53",
                             "--listen-address=" + dns_address, "--bind-interfaces", "--pid-file=",
                             "--log-facility=-", "--mx-host=tessermail.invalid,mx.tessermail.invalid,10"},
                    .address = dns_address,
                    .port = 53});
  // The second server is asked when the first one is not there.
  IniFile ini(install + "/WS.INI");
  ini.WriteString("DNS", "Server1", PrivateLoopback(45));
  ini.WriteString("DNS", "Server2", dns_address);

  TConnectionTestOptions options = Options();
  options.DnsWait = testing::Scaled(1s);
  // The machine's resolver knows no test names: the exchanger's name is this test's mail host.
  options.Lookup.resolve_host = [this](const std::string& host) {
    return host == "mx.tessermail.invalid." ? mx_address : host;
  };
  TConnectionTester tester(options);
  ExpectDelivered(tester, "mx.tessermail.invalid.");
}

}  // namespace
}  // namespace tesser
