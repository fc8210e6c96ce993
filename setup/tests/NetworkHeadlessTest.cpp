// setup-headless through the pages of the network and gateway installations: the fields fill them, the
// lists go in through "Add" (tested), the server tests run once and their messages are printed.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/TestPeer.h"
#include "setup/HeadlessWalk.h"
#include "setup/tests/SetupBed.h"
#include "setup/tests/SmtpGreeter.h"

namespace tesser {
namespace {

using testing::Greeter;
using testing::SetupBed;

// Each test builds its own bed, walks once and then reads what the walk left behind: the status,
// the messages in err, and the controller's model. The constructor writes the script first,
// because it selects the network installation that the walk then follows. Expected texts are
// compared as whole runs of lines, so a missing or added line between two expected ones fails the
// test.
struct NetworkWalk : SetupBed {
  NetworkWalk() { WriteScript("RunType=2\nInstaller=TesserMail Network\n"); }

  // Walks from the start to the summary page; the status.
  int WalkToSummary(const std::string& fields) {
    // The section heading and UserName are put in front, so callers pass bare Key=Value lines,
    // each ended by a newline. A field a test leaves out keeps the wizard's own starting value.
    return WalkHeadless("[Fields]\nUserName=admin\n" + fields, TPage::Page14, out, err);
  }
  std::string Summary() const {
    std::string text;
    // Every line gets its newline, the last one too, so an expected text can end in "\n" and so
    // pin the end of its last line: "port 25\n" does not match "port 2525\n".
    for (const std::string& line : controller->Model().InstallSet) text += line + "\n";
    return text;
  }

  std::ostringstream out;
  std::ostringstream err;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(NetworkHeadlessTest, AServerInstallationListensWhereTheFieldsSay) {
  NetworkWalk walk;
  const std::string listen = testing::PrivateLoopback(1);
  const auto accounts = walk.root.Path() / "people.tab";
  walk.WriteFile(accounts, "Ann\tann@example.com\nBob\tbob@example.com\n");
  // POP3=0 and IMAP=no untick two protocols in two spellings, which leaves SMTP alone. Its
  // listener has a loopback address of its own and port 2525, so it does not collide with the mail
  // server on 127.0.0.1. A failed walk stops the test here, with the printed messages as the
  // reason.
  ASSERT_EQ(walk.WalkToSummary("RegName=Example Ltd\nServerName=mail1\nRegAddress=admin@example.com\n"
                               "InstallType=Server\nPOP3=0\nIMAP=no\nNetSMTP=127.0.0.1\nTesSMTP=" +
                               listen + "\nTesSMTPPort=2525\nAccountsFile=" + accounts.string() + "\n"),
            0)
      << walk.err.str();
  EXPECT_FALSE(walk.controller->Gateway());
  EXPECT_EQ(walk.controller->Model().PrimeEmail, "admin@example.com");
  EXPECT_EQ(walk.controller->Model().Net.TesserAccounts.size(), 2u);
  // The fields give no port for NetSMTP, so the 25 in the last line is the starting value, while
  // 2525 comes from TesSMTPPort.
  EXPECT_TRUE(Contains(walk.Summary(),
                       "Network Configuration Address\n-----------------------------\n \n"
                       "TesserMail SMTP Connection\nIP Address " +
                           listen +
                           " port 2525\nNetwork Configuration Address\n"
                           "IP Address 127.0.0.1 port 25\n"))
      << walk.Summary();
  EXPECT_FALSE(Contains(walk.Summary(), "POP3"));
}

TEST(NetworkHeadlessTest, AConflictEndsTheWalkWithTheProtocolsMessage) {
  NetworkWalk walk;
  // Every address, in front of localhost on the same ports.
  EXPECT_EQ(walk.WalkToSummary("RegName=Example Ltd\nServerName=mail1\nRegAddress=admin@example.com\n"), 1);
  // The page in the message is the one whose check refused to go on. Only the start of the text is
  // compared here.
  EXPECT_TRUE(
      Contains(walk.err.str(), "setup-headless: page 23: The SMTP configuration entered contains a conflict"))
      << walk.err.str();
}

TEST(NetworkHeadlessTest, AGatewayTestsItsAddressesAndServersAndCarriesTheReport) {
  NetworkWalk walk;
  const std::string proxy = testing::PrivateLoopback(1);
  // The address tests run inside the walk, so their port has to be set before it. A free port
  // keeps the result independent of any mail server on the machine.
  walk.env.AddressTestPort = testing::FreePort(proxy);
  // Both servers are started before the walk because their ports go into the fields, and they stay
  // in scope until the end of the test so that they can answer during it.
  Greeter internal("220 internal.example.com ESMTP\r\n");
  Greeter relay("220 relay.example.com ESMTP\r\n");
  // Two proxy addresses are given in one field, separated by a comma and a blank. One of them
  // fails its test, yet the status is still 0: a failed address test is reported but does not end
  // the walk.
  ASSERT_EQ(walk.WalkToSummary("RegName=Example Ltd\nServerName=gw1\nRegAddress=admin@example.com\n"
                               "InstallType=Gateway\ngwFirewall=1\nTES_IPList=" +
                               proxy + ", 192.0.2.7\nInternalIP=localhost\nInternalPort=" + internal.Port() +
                               "\nSendIP=localhost\nRelayType=0\nRelayIP=localhost\nRelayPort=" +
                               relay.Port() + "\nDNS1=10.0.0.53\nDNS2=\n"),
            0)
      << walk.err.str();
  const std::string err = walk.err.str();
  EXPECT_TRUE(Contains(err, "The Address " + proxy + " was successfully tested\n")) << err;
  EXPECT_TRUE(Contains(err, "An error \"")) << err;  // 192.0.2.7 is no address of this machine
  // The wizard's messages break their lines with "\r\n"; in the printed form the breaks are plain
  // "\n".
  EXPECT_TRUE(Contains(err,
                       "The server localhost was successfully tested\nThe Server responded with the "
                       "identification\n220 internal.example.com ESMTP\n"));
  EXPECT_TRUE(Contains(err, "220 relay.example.com ESMTP\n"));
  const TNetworkModel& net = walk.controller->Model().Net;
  EXPECT_TRUE(walk.controller->Gateway());
  // The address that failed its test has been taken out of the list, so only the proxy address is
  // left.
  EXPECT_EQ(net.TES_IPList, (std::vector<std::string>{proxy}));
  // A passed test replaces the internal server's name with its dotted address. The relay server
  // keeps the name as typed, which is why the summary below says "localhost" for it.
  EXPECT_EQ(net.InternalIP, "127.0.0.1");
  // Step 4 starts with the internal server; the list given replaces it.
  EXPECT_EQ(net.SendIP, (std::vector<std::string>{"127.0.0.1"}));
  EXPECT_TRUE(Contains(walk.Summary(), "Gateway Configuration\n" + std::string(81, '_') + "\n\n"));
  EXPECT_TRUE(Contains(walk.Summary(), "      127.0.0.1 on port " + internal.Port() + "\n"));
  EXPECT_TRUE(Contains(walk.Summary(), "      " + proxy + " on your Firewall.\n"));
  EXPECT_TRUE(
      Contains(walk.Summary(), "      The Relay Server localhost on port " + relay.Port() + " ONLY\n"));
}

}  // namespace
}  // namespace tesser
