// The pages of the network and gateway installations, with their tests run against real sockets on
// loopback: a listening address, and small mail servers that greet as they are told.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Socket.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "setup/AddressTest.h"
#include "setup/GatewayReport.h"
#include "setup/tests/SetupBed.h"
#include "setup/tests/SmtpGreeter.h"

namespace tesser {
namespace {

using testing::Greeter;
using testing::SetupBed;
using P = TPage;

// A network installation's wizard, started on the page.
struct NetworkBed : SetupBed {
  // Most tests follow one pattern: put the wizard on a page, fill the model as the user would fill
  // the fields, click, then compare the active page and the messages. The controller is used only
  // after Start. The gateway's page list is chosen before the page is set, so that Next and Back
  // then move along that list.
  explicit NetworkBed(P page = P::Page25, bool gateway = false) {
    WriteScript("RunType=2\nInstaller=TesserMail Network\n");
    Start();
    if (gateway) controller->Gatewaypages();
    controller->SetActivePage(page);
  }
  TNetworkModel& Net() { return controller->Model().Net; }
  // No message at all reads as "", so a case table can use "" for a row in which nothing should be
  // shown.
  std::string LastMessage() const { return prompts.messages.empty() ? "" : prompts.messages.back(); }
};

TEST(NetworkDetailsPageTest, AsksForEachFieldInTurnThenMakesTheAddressTheDefault) {
  NetworkBed bed(P::Page27);
  TSetupController& c = *bed.controller;
  // All three fields are still empty. Each click stops at the first missing one, so three clicks,
  // with one field filled in between, give three different messages while the page stays.
  c.NextClick();
  bed.Net().RegName = "Example Ltd";
  c.NextClick();
  bed.Net().ServerName = "mail1";
  c.NextClick();
  EXPECT_EQ(c.ActivePage(), P::Page27);
  EXPECT_EQ(bed.prompts.messages,
            (std::vector<std::string>{"Please enter a Company Name", "Please enter a Server Name",
                                      "Please enter an Administration Email Address"}));
  bed.Net().RegAddress = "admin@example.com";
  c.NextClick();
  EXPECT_EQ(c.ActivePage(), P::Page31);
  EXPECT_EQ(c.Model().PrimeEmail, "admin@example.com");
  // Still three: the click that went on to the next page showed nothing.
  EXPECT_EQ(bed.prompts.messages.size(), 3u);
}

TEST(NetworkTypePageTest, ServerAndGatewayButtonsChooseTheListAndTheFlag) {
  NetworkBed bed(P::Page31);
  TSetupController& c = *bed.controller;
  // Both buttons are switched off beforehand, so finding them on afterwards proves that the click
  // did it.
  c.Model().NextEnabled = c.Model().PrevEnabled = false;
  c.InsGateClick();
  EXPECT_TRUE(c.Gateway());
  // The choice swaps the whole page list, so the same type page leads to Page24 for a gateway and
  // to Page4 for a server.
  EXPECT_EQ(c.PageList(), GatewayPageList());
  EXPECT_EQ(c.ActivePage(), P::Page24);
  EXPECT_TRUE(c.Model().NextEnabled && c.Model().PrevEnabled);
  EXPECT_EQ(c.Model().ProgGroupName, "TesserMail Gateway");

  // Back on the type page, the server installation walks its own pages again.
  c.PrevClick();
  ASSERT_EQ(c.ActivePage(), P::Page31);
  c.StndNetClick();
  EXPECT_FALSE(c.Gateway());
  EXPECT_EQ(c.PageList(), NetworkPageList());
  EXPECT_EQ(c.ActivePage(), P::Page4);
  EXPECT_EQ(c.Model().ProgGroupName, "TesserMail Network");
}

TEST(NetworkGuidePageTest, ReadGuideOpensTheGuideBesideTheSetUpProgram) {
  NetworkBed bed(P::Page21);
  bed.controller->OpenNetGuideClick();
  // The size has to be right before the first call is read below.
  ASSERT_EQ(bed.runner.calls.size(), 1u);
  EXPECT_EQ(bed.runner.calls[0],
            (std::vector<std::string>{"xdg-open", bed.env.SetupFolder + "NetGuide.rtf"}));
}

TEST(NetworkProxyPageTest, AConflictOfATickedProtocolShowsItsMessageAndReturnsToTheServers) {
  const struct {
    const char* name;
    bool smtp_ticked;
    const char* pop3_listen;
    const char* protocol;  // of the message, "" for none
  } cases[] = {
      {"every address before localhost", true, "192.168.1.5", "SMTP"},
      {"POP3 on loopback", false, "127.0.0.1", "POP3"},
      {"no conflict", false, "192.168.1.5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkBed bed(P::Page23);
    TNetworkModel& net = bed.Net();
    net.SMTP = c.smtp_ticked;  // 0.0.0.0:25 before localhost:25
    net.TesPOP3 = c.pop3_listen;
    // IMAP listens away from loopback in every row, so it cannot add a conflict of its own.
    net.TesIMAP = "192.168.1.5";
    bed.controller->NextClick();
    if (*c.protocol == '\0') {
      EXPECT_EQ(bed.controller->ActivePage(), P::Page24);
      EXPECT_TRUE(bed.prompts.messages.empty());
      continue;
    }
    // A conflict leads back one page, to where the servers are entered, instead of staying on the
    // page that was checked.
    EXPECT_EQ(bed.controller->ActivePage(), P::Page22);
    // The whole list is compared, so the conflict must be reported exactly once.
    EXPECT_EQ(
        bed.prompts.messages,
        (std::vector<std::string>{
            std::string("The ") + c.protocol +
            " configuration entered contains a conflict between the Listening TesserMail service and the "
            "Email "
            "Server.\r\nIf you are running the email server and TesserMail on the same machine you must "
            "reconfigure the port settings to avoid the conflict"}));
  }
}

TEST(NetworkAccountsPageTest, LoadFromFileGivesARowPerLine) {
  NetworkBed bed(P::Page23);
  TSetupController& c = *bed.controller;
  // With the starting values the conflict check would hold the wizard back, so all three listeners
  // are moved off this machine's loopback first.
  bed.Net().TesSMTP = bed.Net().TesPOP3 = bed.Net().TesIMAP = "192.168.1.5";
  c.NextClick();
  ASSERT_EQ(c.ActivePage(), P::Page24);
  EXPECT_EQ(bed.Net().AccountTitles, (std::vector<std::string>{"Name", "Email Addresses", "Key Type"}));
  // The grid opens with one row before any file is loaded.
  EXPECT_EQ(bed.Net().TesserAccounts.size(), 1u);

  const auto file = bed.root.Path() / "people.tab";
  // The lines differ on purpose: two addresses for one name, a line without a tab that ends in
  // "\r\n", and a plain pair. A line without a tab is taken as an address with no name.
  bed.WriteFile(file, "Ann\tann@example.com,ann@example.org\nbob@example.com\r\nCarl\tcarl@example.com\n");
  // The answer has to be queued before the click, since the file question is asked during it.
  bed.prompts.answers = {file.string()};
  c.BitBtn1Click();
  EXPECT_EQ(bed.prompts.questions.back(),
            "Open *.tab Tab Separated (*.tab;*.txt)|*.tab;*.txt|Any File (*.*)|*.*");
  const auto& rows = bed.Net().TesserAccounts;
  // Three rows for three lines: the row the grid opened with was replaced, otherwise there would
  // be four.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Addresses, "ann@example.com,ann@example.org");
  EXPECT_EQ(rows[1].Name, "");
  // The file has no column for the key type, so "Person" is filled in by the load.
  EXPECT_EQ(rows[2].KeyType, "Person");

  // A file that cannot be read leaves the grid as it was.
  bed.prompts.answers = {(bed.root.Path() / "none.tab").string()};
  c.BitBtn1Click();
  EXPECT_EQ(bed.Net().TesserAccounts.size(), 3u);
  EXPECT_NE(bed.LastMessage().find("none.tab"), std::string::npos);
}

TEST(GatewayAddressPageTest, FillsTheLocalAddressesAndTestsEachAddedOne) {
  NetworkBed bed(P::Page20, true);
  TSetupController& c = *bed.controller;
  // Nothing listens at the port the test picks on the first address; the second is held by a listener.
  const std::string free_address = testing::PrivateLoopback(1);
  const std::string held_address = testing::PrivateLoopback(2);
  // Port 0 lets the system pick a free port, which then becomes the test port for every address.
  // Only the held address has a listener there, so the same port is busy on one address and free
  // on the other. The socket must stay open until the held address has been tested.
  const Socket held = Socket::ListenTcp(held_address, 0);
  bed.env.AddressTestPort = held.LocalPort();
  c.NextClick();
  ASSERT_EQ(c.ActivePage(), P::Page32);
  // Entering the page fills the list with this machine's own addresses.
  EXPECT_EQ(bed.Net().TES_IPList, LocalIPv4Addresses());
  EXPECT_FALSE(bed.Net().TES_IPList.empty());

  // With an empty list there is nothing to select, which is what the test button has to report.
  bed.Net().TES_IPList.clear();
  c.TestTesserIPClick();
  EXPECT_EQ(bed.LastMessage(),
            "Please select an address from the list on the left before pressing the test button");

  // Adding an address also tests it at once; the test button is not pressed here.
  bed.Net().TestIP = free_address;
  c.ADDTesIPClick();
  EXPECT_EQ(bed.LastMessage(), "The Address " + free_address + " was successfully tested");
  bed.Net().TestIP = held_address;
  // An address in use is only warned about. It stays in the list, as the comparison further down
  // shows.
  c.ADDTesIPClick();
  EXPECT_EQ(
      bed.LastMessage(),
      "The address is already in use for SMTP email connections.\r\nIf you are installing TesserMail on the "
      "same computer as an\r\nemail server then this is normal, however, you will have to \r\nadjust the "
      "port settings on your email server.");
  // A name is replaced by its dotted address.
  bed.Net().TestIP = "localhost";
  c.ADDTesIPClick();
  // The message names the address as typed, while the list receives 127.0.0.1.
  EXPECT_EQ(bed.LastMessage(), "The Address localhost was successfully tested");
  // An address of no interface here cannot be listened on: it goes.
  bed.Net().TestIP = "192.0.2.7";
  c.ADDTesIPClick();
  // rfind with position 0 finds the text only at the very start, so this checks a prefix. The
  // system's own error text in the middle is not compared word for word.
  EXPECT_EQ(bed.LastMessage().rfind("An error \"", 0), 0u) << bed.LastMessage();
  EXPECT_NE(bed.LastMessage().find("192.0.2.7"), std::string::npos);
  EXPECT_TRUE(bed.LastMessage().ends_with("\"\r\nprevents this address from being used"))
      << bed.LastMessage();
  // Four addresses were added and three remain: the free one, the held one, and localhost in
  // dotted form.
  EXPECT_EQ(bed.Net().TES_IPList, (std::vector<std::string>{free_address, held_address, "127.0.0.1"}));

  // The last entry goes first, then the front one twice, which takes the list from three entries
  // to none. The index is set before each removal, so the test does not depend on where a removal
  // leaves it.
  bed.Net().TesIPIndex = 2;
  c.RemoveTesserIPClick();
  bed.Net().TesIPIndex = 0;
  c.RemoveTesserIPClick();
  bed.Net().TesIPIndex = 0;
  c.RemoveTesserIPClick();
  c.NextClick();
  EXPECT_EQ(c.ActivePage(), P::Page32);
  EXPECT_EQ(bed.LastMessage(), "You must enter at least one TesserMail Server IP Address");
}

TEST(GatewayInternalServerPageTest, OnlyAFinal220GreetingPasses) {
  const std::string success_prefix =
      "The server localhost was successfully tested\r\nThe Server responded with the "
      "identification\r\n";
  const std::string error_prefix =
      "The server was successfully contacted but responded\r\nwith an error:\r\n";
  // The rows cover a single 220 line, a 220 greeting continued over two lines, a refusal, a
  // refusal whose text contains "220", and silence. The fourth row shows that the code at the
  // start of the line decides, not a 220 found somewhere in it. In the last row the server sends
  // nothing, so the "554 Server Timeout" comes from the setup itself.
  const struct {
    const char* greeting;
    std::string message;
    const char* internal_after;
  } cases[] = {
      {"220 mail.example.com ESMTP ready\r\n", success_prefix + "220 mail.example.com ESMTP ready",
       "127.0.0.1"},
      {"220-mail.example.com\r\n220 ESMTP\r\n", success_prefix + "220-mail.example.com\r\n220 ESMTP",
       "127.0.0.1"},
      {"554 mail.example.com no service\r\n", error_prefix + "554 mail.example.com no service", "localhost"},
      {"554 not here, try 220 elsewhere\r\n", error_prefix + "554 not here, try 220 elsewhere", "localhost"},
      {"", error_prefix + "554 Server Timeout", "localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.greeting);
    NetworkBed bed(P::Page33, true);
    // The wait only runs out against the silent server.
    bed.env.ServerReplyWait = *c.greeting ? testing::HangGuard() : std::chrono::milliseconds(200);
    Greeter server(c.greeting);
    bed.Net().InternalIP = "localhost";
    bed.Net().InternalPort = server.Port();
    bed.controller->TestInternalClick();
    EXPECT_EQ(bed.LastMessage(), c.message);
    // Only a passed test rewrites the name to its dotted address; after an error the field stays
    // as typed.
    EXPECT_EQ(bed.Net().InternalIP, c.internal_after);
  }
}

TEST(GatewayInternalServerPageTest, NoAddressNoServerAndTheMultipleServersButton) {
  NetworkBed bed(P::Page33, true);
  TSetupController& c = *bed.controller;
  bed.Net().InternalIP = "";
  c.TestInternalClick();
  EXPECT_EQ(bed.LastMessage(),
            "Please enter then IP address of your Internal Email Server before pressing the test button");
  c.RemoveInternalClick();
  EXPECT_EQ(
      bed.LastMessage(),
      "The TesserMail Gateway Wizard does not enable automatic configuration of multiple servers\r\nYou can "
      "use the TesserMail Manager program to install additional Email Servers after installation.\r\nTo "
      "continue installation enter the address of the MAIN email server below.");
  // The address is still empty, so the page refuses to go on.
  c.NextClick();
  EXPECT_EQ(c.ActivePage(), P::Page33);
  EXPECT_EQ(bed.LastMessage(), "You must enter an Internal Email Server IP Address.");

  // Nothing listens: the connection's error, as the address test shows errors.
  const std::string address = testing::PrivateLoopback(3);
  bed.Net().InternalIP = address;
  // A free port on an address of its own has no listener, so the connection is refused.
  bed.Net().InternalPort = std::to_string(testing::FreePort(address));
  c.TestInternalClick();
  // The start of the message names the failed step and the address; the system's wording after it
  // is left open.
  EXPECT_EQ(bed.LastMessage().rfind("An error \"connect " + address, 0), 0u) << bed.LastMessage();
  EXPECT_TRUE(bed.LastMessage().ends_with("\"\r\nprevents this address from being used"));
  // A failed test does not hold the wizard back. The page only asks for an address, and one is
  // entered.
  c.NextClick();
  EXPECT_EQ(c.ActivePage(), P::Page34);
}

TEST(GatewaySendersPageTest, StartsWithTheInternalServerAndAddsResolvedAddresses) {
  NetworkBed bed(P::Page33, true);
  TSetupController& c = *bed.controller;
  bed.Net().InternalIP = "192.168.1.10";
  c.NextClick();
  ASSERT_EQ(c.ActivePage(), P::Page34);
  // The senders' list starts with the internal server's address, taken over when the page is
  // entered.
  EXPECT_EQ(bed.Net().SendIP, (std::vector<std::string>{"192.168.1.10"}));
  bed.Net().AddSendIP = "localhost";
  c.SendiPAddClick();
  // The name is resolved before it is added, so the list holds the dotted address.
  EXPECT_EQ(bed.Net().SendIP, (std::vector<std::string>{"192.168.1.10", "127.0.0.1"}));
  bed.Net().AddSendIP = "no-such-host.invalid";
  c.SendiPAddClick();
  // The resolver's wording differs between systems, so the expected text is fetched by making the
  // same lookup here. The .invalid domain is reserved and should never resolve; if a network
  // answers for it anyway, the test stops here.
  std::string dotted, error;
  ASSERT_FALSE(ResolveIPv4("no-such-host.invalid", dotted, error));
  EXPECT_EQ(bed.LastMessage(), "Can not resolve the address " + error);
  EXPECT_EQ(bed.Net().SendIP.size(), 2u);

  // The list has two entries and the front one is removed twice, which empties it.
  for (int i = 0; i < 2; ++i) {
    bed.Net().SendIPIndex = 0;
    c.SendIPRemoveClick();
  }
  // An empty senders' list is allowed: the warning appears and the wizard still moves on.
  c.NextClick();
  EXPECT_EQ(
      bed.LastMessage(),
      "WARNING: There are no addresses enabled to send email.\r\nTesserMail will not encrypt any message in "
      "this configuration");
  EXPECT_EQ(c.ActivePage(), P::Page35);
}

TEST(GatewayRelayPageTest, EachChoiceNeedsItsServers) {
  const char* relay_text =
      "You have selected to use a relay server but have not enter a valid relay server address";
  const char* both_text =
      "You have selected to use a relay server and DNS but have not enter a valid relay server "
      "address or DNS Primary Server IP";
  const char* dns_text = "You have selected to use DNS but have not enter a valid DNS Primary Server IP";
  // Relay alone needs an address and a port and ignores a missing DNS server. Relay with DNS needs
  // all three and has one message whichever is missing. DNS alone needs only the primary server: a
  // filled relay does not make up for it, and an empty relay does not matter.
  const struct {
    TRelayType type;
    const char* relay;
    const char* port;
    const char* dns1;
    const char* message;  // "" when the page lets the walk on
  } cases[] = {
      {TRelayType::RelayOnly, "", "25", "10.0.0.53", relay_text},
      {TRelayType::RelayOnly, "relay.example.com", "", "10.0.0.53", relay_text},
      {TRelayType::RelayOnly, "relay.example.com", "25", "", ""},
      {TRelayType::RelayAndDns, "relay.example.com", "25", "", both_text},
      {TRelayType::RelayAndDns, "", "25", "10.0.0.53", both_text},
      {TRelayType::RelayAndDns, "relay.example.com", "25", "10.0.0.53", ""},
      {TRelayType::DnsOnly, "relay.example.com", "25", "", dns_text},
      {TRelayType::DnsOnly, "", "", "10.0.0.53", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + " " + c.relay + ":" + c.port + " " + c.dns1);
    NetworkBed bed(P::Page35, true);
    bed.Net().RelayType = c.type;
    bed.Net().RelayIP = c.relay;
    bed.Net().RelayPort = c.port;
    // The DNS server is kept in the model itself, not in its network part as the relay fields are.
    bed.controller->Model().PrimaryDNS = c.dns1;
    bed.controller->NextClick();
    // A row with a message must stay on the page, and a row without one must reach the report
    // page. LastMessage gives "" when nothing was shown, so one comparison serves both kinds of
    // row.
    EXPECT_EQ(bed.controller->ActivePage(), *c.message ? P::Page35 : P::Page36);
    EXPECT_EQ(bed.LastMessage(), c.message);
  }
}

TEST(GatewayRelayPageTest, TestRelayServerReportsAndLeavesTheAddressAsTyped) {
  NetworkBed bed(P::Page35, true);
  TSetupController& c = *bed.controller;
  // No relay address has been entered yet, so the button only asks for one.
  c.Button7Click();
  EXPECT_EQ(bed.LastMessage(),
            "Please enter then IP address of your Relay Server before pressing the test button");
  bed.env.ServerReplyWait = testing::HangGuard();
  Greeter relay("220 relay.example.com ESMTP\r\n");
  bed.Net().RelayIP = "localhost";
  bed.Net().RelayPort = relay.Port();
  c.Button7Click();
  EXPECT_EQ(bed.LastMessage(),
            "The server localhost was successfully tested\r\nThe Server responded with the "
            "identification\r\n220 relay.example.com ESMTP");
  EXPECT_EQ(bed.Net().RelayIP, "localhost");
}

TEST(GatewayReportPageTest, ShowsTheReportAndTheSummaryCarriesIt) {
  NetworkBed bed(P::Page35, true);
  TSetupController& c = *bed.controller;
  TNetworkModel& net = bed.Net();
  // The pages that would fill these fields are skipped, so the values a walk would have collected
  // are set by hand.
  net.TES_IPList = {"192.168.1.20"};
  net.InternalIP = "192.168.1.10";
  net.SendIP = {"192.168.1.10"};
  net.RelayIP = "relay.example.com";
  c.Model().PrimaryDNS = "10.0.0.53";
  c.NextClick();
  ASSERT_EQ(c.ActivePage(), P::Page36);
  // The report is built on entering the page. It is compared with the lines made from the same
  // values, so this checks what the page passes on and not the wording of the report.
  EXPECT_EQ(net.GateConfig, GatewayReportLines(net, "10.0.0.53", c.Model().SecondaryDNS));
  const auto summary = c.SummaryLines();
  // The checks below count back from the end of the summary, so it has to be longer than the
  // report.
  ASSERT_GT(summary.size(), net.GateConfig.size());
  EXPECT_TRUE(
      std::equal(net.GateConfig.begin(), net.GateConfig.end(), summary.end() - net.GateConfig.size()));
  // This is the line just before the report, a single blank that separates it from the rest. With
  // 20 summary lines and a report of 12 it would be index 7.
  EXPECT_EQ(summary[summary.size() - net.GateConfig.size() - 1], " ");
}

TEST(NetworkSummaryTest, ListsEachTickedProtocolsListenerAndServer) {
  NetworkBed bed(P::Page14);
  TNetworkModel& net = bed.Net();
  // POP3 is switched off and SMTP and IMAP stay ticked, so the expected text goes straight from
  // one to the other. The SMTP server is left at its starting value, localhost port 25.
  net.POP3 = false;
  net.TesSMTP = net.TesIMAP = "192.168.1.5";
  net.NetIMAP = "imap.example.com";
  const auto lines = bed.controller->SummaryLines();
  // Four heading lines are followed by four lines for each ticked protocol: its title, its
  // listener, and the server under a heading of its own. Two protocols make twelve lines.
  const std::vector<std::string> tail{" ",
                                      "Network Configuration Address",
                                      "-----------------------------",
                                      " ",
                                      "TesserMail SMTP Connection",
                                      "IP Address 192.168.1.5 port 25",
                                      "Network Configuration Address",
                                      "IP Address localhost port 25",
                                      "TesserMail IMAP Connection",
                                      "IP Address 192.168.1.5 port 143",
                                      "Network Configuration Address",
                                      "IP Address imap.example.com port 143"};
  ASSERT_GT(lines.size(), tail.size());
  // Only the last twelve lines are compared, so the lines before them may change without touching
  // this test.
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
  // The whole summary is searched, not just its tail: a network installation has no such line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Email Software"), 0);
}

}  // namespace
}  // namespace tesser
