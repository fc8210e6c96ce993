// The connection test against scripted servers on private loopback addresses, with short waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "manager/ConnectionTester.h"
#include "manager/TestSend.h"
#include "manager/tests/ScriptedSmtpServer.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TestPeer.h"
#include "platform/testing/TimeScale.h"
#include "proxy/server/tests/FakeMailPeers.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;
using testing::FreePort;
using testing::PrivateLoopback;
using testing::ScriptedSmtpServer;
using Blocks = std::vector<std::string>;

// The domain after the @ is what the DNS step looks up, so NoDnsBlock() and the Local.dns entries
// below name example.test too. Change them together.
constexpr char kRecipient[] = "postmaster@example.test";
constexpr char kSender[] = "alice@example.test";
// Kept without a line end: the scripted servers get one appended, while the expected log blocks
// use the bare text and add their own.
constexpr char kGreeting[] = "220 mx.example.test ESMTP";

// What one run reported.
struct TRunRecord {
  bool result = false;
  Blocks blocks;
  // Holds the marks that are on when the run ends. A mark that was set and later cleared leaves no
  // trace here.
  std::set<TTestCheck> checked;
  std::vector<std::string> messages;
  int started = 0;
};

// The DNS step's line where no name server is set and Local.dns names no host: nothing was sent.
std::string NoDnsBlock() { return DnsNotTriedText("example.test", kMXNoDNSServer); }

// Each wait goes through Scaled, so a slower test setup can stretch them together. A test that
// needs other ports changes the returned copy before it builds its tester.
TConnectionTestOptions QuickOptions() {
  TConnectionTestOptions options;
  options.Recipient = kRecipient;
  // Long enough for a loaded machine; only the silent listeners wait it out.
  options.ProbeWait = testing::Scaled(2s);
  options.ReplyWait = testing::Scaled(5s);
  options.SavedWait = testing::Scaled(5s);
  options.DnsWait = testing::Scaled(1s);
  options.Lookup.probe_wait = testing::Scaled(2s);
  return options;
}

// Collects what the tester reports through its callbacks. They capture the local record by
// reference, which holds because Run() reports while it is running and the record is returned only
// afterwards.
TRunRecord RunTest(TConnectionTester& tester) {
  TRunRecord record;
  TConnectionTestEvents events;
  events.Started = [&] { ++record.started; };
  events.Logged = [&](const std::string& block) { record.blocks.push_back(block); };
  events.Checked = [&](TTestCheck check, bool on) {
    // The set follows the marks as a window would show them: on inserts, off erases, and a
    // repeated on changes nothing.
    if (on)
      record.checked.insert(check);
    else
      record.checked.erase(check);
  };
  events.Failed = [&](const std::string& text) { record.messages.push_back(text); };
  record.result = tester.Run(events);
  return record;
}

// Feeds the tester settings held in memory. A test fills in ports and map keys first and calls
// Run() last, since Run() hands over the settings as they stand at that moment.
class ConnectionTesterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address = PrivateLoopback(31);
    // The sender and the version both end up in the text of the test message, so the expected
    // message in the full success test depends on these values.
    settings.Sender = kSender;
    settings.Version = "7.1";
    settings.EnableSMTP = settings.EnablePOP3 = settings.EnableIMAP = true;
  }
  // An SMTP mapping to a scripted server whose port is the SMTP port.
  std::string MapSmtp(ScriptedSmtpServer& server) {
    // The key's port has to equal SMTPPort, because that match is what makes the tester treat the
    // mapping as SMTP and send through it. The port setting is replaced on each call but the key
    // is appended, so a test that maps several servers in turn must clear MapKeys itself.
    settings.SMTPPort = std::to_string(server.Port());
    const std::string key = address + ":" + settings.SMTPPort;
    settings.MapKeys.push_back(key);
    return key;
  }
  // Builds a new tester for each call, so a test may change the settings and run again without
  // anything left from the first tester.
  TRunRecord Run() {
    TConnectionTester tester(settings, QuickOptions());
    return RunTest(tester);
  }

  std::string address;
  TConnectionTestSettings settings;
};

TEST_F(ConnectionTesterTest, AFullSuccessProbesSendsAndChecks) {
  // Port 0 leaves the choice of a free port to the server; MapSmtp reads it back through Port(),
  // so the server has to exist before the mapping is made.
  ScriptedSmtpServer server(address, 0, std::string(kGreeting) + "\r\n");
  const std::string key = MapSmtp(server);
  const std::string port = settings.SMTPPort;

  const TRunRecord run = Run();
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.started, 1);
  // With no name server and no Local.dns entry the DNS step sends nothing: it says so and leaves its mark
  // off, without failing the run.
  EXPECT_EQ(run.blocks, (Blocks{"Test Successful\r\nConnection Type SMTP\r\nRoute " + key + "\r\nResponse " +
                                    kGreeting + "\r\n",
                                "Completed Sending Test\r\nConnection Type SMTP\r\nSending Host " + address +
                                    " port " + port + "\r\n",
                                NoDnsBlock()}));
  // In stays off because no receiving port is mapped, even though POP3 and IMAP are switched on in
  // the settings.
  EXPECT_EQ(run.checked, (std::set<TTestCheck>{TTestCheck::Listen, TTestCheck::Out, TTestCheck::OK}));
  EXPECT_TRUE(run.messages.empty());

  EXPECT_EQ(server.Connections(), 2) << "the probe, then the dialogue";
  // Two connections were made but only one dialogue is recorded, so the probe reads the greeting
  // and sends no command of its own.
  EXPECT_EQ(server.Commands(), (Blocks{"HELO localhost", std::string("MAIL FROM: <") + kSender + ">",
                                       std::string("RCPT TO: <") + kRecipient + ">", "DATA", "QUIT"}));
  // The whole text goes, its last line end too, and then the end marker.
  ASSERT_EQ(server.Messages().size(), 1u);
  // Three line ends follow the version number here, one more than TestMessage() itself returns, as
  // the settings test further down shows.
  EXPECT_EQ(server.Messages()[0], std::string("From: \"Auto Test\" <") + kSender + ">\r\nTo: <" + kRecipient +
                                      ">\r\nSubject: Test Message\r\n\r\nTesting Version 7.1\r\n\r\n\r\n");
}

TEST_F(ConnectionTesterTest, ARefusedStepFailsTheSendWithItsReply) {
  // The recipient is part of this failure text, followed by a blank and then the server's reply.
  // Two of the cases share it.
  const std::string rcpt_failure =
      std::string("Server Returned in-Valid Response to RCPT ") + kRecipient + " ";
  // The replies are keyed by the command they answer, and "." stands for the end of the message
  // text. A command without an entry gets the server's ordinary reply, so each case goes wrong at
  // exactly one step.
  const struct {
    std::string greeting;
    ScriptedSmtpServer::Replies replies;
    std::string failure;
  } cases[] = {
      {"220 ok\r\n", {{"RCPT", "550 5.1.1 no such user\r\n"}}, rcpt_failure + "550 5.1.1 no such user"},
      // Digits of a good code inside a refusal do not make it one.
      {"220 ok\r\n",
       {{"MAIL", "550 5.7.1 relaying denied for 10.0.25.3\r\n"}},
       "Server Returned in-Valid Response to Plain Mail From550 5.7.1 relaying denied for 10.0.25.3"},
      {"220 ok\r\n",
       {{"HELO", "501 syntax 250\r\n"}},
       "Server Returned in-Valid Response to Relay HELO 501 syntax 250"},
      {"220 ok\r\n", {{"DATA", "250 not now\r\n"}}, "Server Returned in-Valid Response to DATA 250 not now"},
      {"220 ok\r\n",
       {{".", "451 4.3.0 try later 250\r\n"}},
       "Server Returned in-Valid Response to Saved 451 4.3.0 try later 250"},
      // The greeting is read to its last line, which decides.
      {"220-mx.example.test\r\n220-busy\r\n421 4.3.2 too busy 220\r\n",
       {},
       "Server Returned on server Connect while using Relay 421 4.3.2 too busy 220"},
      // A continued reply is read whole, its last line counts.
      {"220 ok\r\n", {{"RCPT", "250-checking\r\n550 5.1.1 gone\r\n"}}, rcpt_failure + "550 5.1.1 gone"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.failure);
    // MapSmtp appends, so without this the key of the previous case, whose server is already gone,
    // would be probed again and add a block of its own.
    settings.MapKeys.clear();
    ScriptedSmtpServer server(address, 0, each.greeting, each.replies);
    const std::string key = MapSmtp(server);
    // The probe reports just the first line of the greeting. For the case that ends in 421 this is
    // "220-mx.example.test", so its probe succeeds while the send, which reads on to the last
    // line, fails.
    const std::string first_line = each.greeting.substr(0, each.greeting.find("\r\n"));

    const TRunRecord run = Run();
    EXPECT_FALSE(run.result);
    // One mapping gives two blocks here: the probe's success and then the failed send. The DNS
    // step still reports after the failure, so a refusal does not cut the run short.
    EXPECT_EQ(run.blocks, (Blocks{"Test Successful\r\nConnection Type SMTP\r\nRoute " + key +
                                      "\r\nResponse " + first_line + "\r\n",
                                  "Failed Sending Test\r\nConnection Type SMTP\r\nRoute " + key +
                                      "\r\nResponse " + each.failure + "\r\n",
                                  NoDnsBlock()}));
    // A failed send takes away only the OK mark. Listen and Out are on, since the server was
    // reached and greeted properly.
    EXPECT_EQ(run.checked, (std::set<TTestCheck>{TTestCheck::Listen, TTestCheck::Out}));
    EXPECT_EQ(run.messages, (Blocks{kTestFailedMessage}));
  }
}

TEST_F(ConnectionTesterTest, AMultiLineGreetingIsReadWhole) {
  ScriptedSmtpServer server(address, 0, "220-mx.example.test welcome\r\n220-more\r\n220 ready\r\n");
  const std::string key = MapSmtp(server);
  const TRunRecord run = Run();
  EXPECT_TRUE(run.result);
  // Stops the test before the blocks are indexed, which would be undefined on a shorter vector.
  ASSERT_EQ(run.blocks.size(), 3u);
  // The probe shows the first line; the dialogue waited for the last before saying HELO.
  EXPECT_NE(run.blocks[0].find("Response 220-mx.example.test welcome\r\n"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // block begins with the text.
  EXPECT_EQ(run.blocks[1].rfind("Completed Sending Test\r\n", 0), 0u);
  EXPECT_EQ(server.Commands().front(), "HELO localhost");
}

// A server that accepts the connection but says nothing counts as failed once ProbeWait is over.
// No send is tried after such a probe: the log has no sending block, and Out stays off.
TEST_F(ConnectionTesterTest, ASilentListenerFailsWithAnEmptyResponse) {
  const std::uint16_t port = FreePort(address);
  testing::FakeGreeter silent(address, port, "");
  settings.SMTPPort = std::to_string(port);
  const std::string key = address + ":" + settings.SMTPPort;
  settings.MapKeys = {key};
  const TRunRecord run = Run();
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.blocks, (Blocks{"Test FAILED\r\nConnection Type SMTP\r\nRoute " + key + "\r\nResponse \r\n",
                                NoDnsBlock()}));
  EXPECT_EQ(run.checked, (std::set<TTestCheck>{TTestCheck::Listen}));
  EXPECT_EQ(run.messages, (Blocks{kTestFailedMessage}));
}

TEST_F(ConnectionTesterTest, ReceivingAndUnknownPortsAreProbedWithoutASend) {
  // Any listener that greets will do here, since no dialogue follows the probe. The SMTP server
  // class is used for its record of commands, which must stay empty.
  ScriptedSmtpServer pop3(address, 0, "+OK POP3 ready\r\n");
  ScriptedSmtpServer other(address, 0, "* OK something else\r\n");
  // The type shown comes from comparing the key's port with the configured ports, not from the
  // greeting. The second server greets in IMAP style, yet is reported as Unknown because its port
  // is none of the three.
  settings.POP3Port = std::to_string(pop3.Port());
  const std::string pop3_key = address + ":" + settings.POP3Port;
  const std::string other_key = address + ":" + std::to_string(other.Port());
  settings.MapKeys = {pop3_key, other_key};

  const TRunRecord run = Run();
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.blocks, (Blocks{"Test Successful\r\nConnection Type POP3\r\nRoute " + pop3_key +
                                    "\r\nResponse +OK POP3 ready\r\n",
                                "Test Successful\r\nConnection Type Unknown\r\nRoute " + other_key +
                                    "\r\nResponse * OK something else\r\n",
                                NoDnsBlock()}));
  // In comes from the POP3 probe. The unknown port adds no mark of its own and does not keep the
  // run from being OK.
  EXPECT_EQ(run.checked, (std::set<TTestCheck>{TTestCheck::Listen, TTestCheck::In, TTestCheck::OK}));
  EXPECT_TRUE(pop3.Commands().empty());
  EXPECT_TRUE(other.Commands().empty());
}

TEST_F(ConnectionTesterTest, EveryAddressIsProbedOnTheLoopback) {
  ScriptedSmtpServer server("127.0.0.1", 0, std::string(kGreeting) + "\r\n");
  settings.SMTPPort = std::to_string(server.Port());
  const std::string key = "0.0.0.0:" + settings.SMTPPort;
  settings.MapKeys = {key};
  const TRunRecord run = Run();
  EXPECT_TRUE(run.result);
  ASSERT_EQ(run.blocks.size(), 3u);
  EXPECT_EQ(run.blocks[0],
            "Test Successful\r\nConnection Type SMTP\r\nRoute " + key + "\r\nResponse " + kGreeting + "\r\n");
  EXPECT_EQ(run.blocks[1], "Completed Sending Test\r\nConnection Type SMTP\r\nSending Host 127.0.0.1 port " +
                               settings.SMTPPort + "\r\n");
}

// Without a port there is nothing to compare, so the host is tried on the port of each protocol
// that is switched on. These blocks have a form of their own: the protocol stands before Route and
// there is no Connection Type line.
TEST_F(ConnectionTesterTest, AKeyWithoutPortIsProbedOnEachSwitchedOnProtocol) {
  ScriptedSmtpServer smtp(address, 0, std::string(kGreeting) + "\r\n");
  ScriptedSmtpServer pop3(address, 0, "+OK POP3 ready\r\n");
  const std::uint16_t imap_port = FreePort(address);
  testing::FakeGreeter silent_imap(address, imap_port, "");
  settings.SMTPPort = std::to_string(smtp.Port());
  settings.POP3Port = std::to_string(pop3.Port());
  settings.IMAPPort = std::to_string(imap_port);
  settings.MapKeys = {address};

  TRunRecord run = Run();
  // The silent IMAP listener is only left out of the log.
  EXPECT_TRUE(run.result);
  EXPECT_EQ(
      run.blocks,
      (Blocks{"Test Successful\r\nSMTP Route " + address + "\r\nResponse " + kGreeting + "\r\n",
              "Test Successful\r\nPOP3 Route " + address + "\r\nResponse +OK POP3 ready\r\n", NoDnsBlock()}));
  // Out is off although SMTP answered, unlike the case of a key that carries the SMTP port. In is
  // on because of the POP3 answer.
  EXPECT_EQ(run.checked, (std::set<TTestCheck>{TTestCheck::Listen, TTestCheck::In, TTestCheck::OK}));
  EXPECT_TRUE(smtp.Commands().empty()) << "no send on a key without a port";
  // Shows that the IMAP port really was tried, which the log alone cannot tell.
  EXPECT_EQ(silent_imap.Connections(), 1);

  // The key stays mapped and the servers keep listening, so the switches alone account for the
  // probes that are now missing.
  settings.EnableSMTP = settings.EnablePOP3 = settings.EnableIMAP = false;
  run = Run();
  EXPECT_EQ(run.blocks, Blocks{NoDnsBlock()});
  // Listen is on although nothing was probed: a mapped key is enough for it. The DNS test below
  // maps no key and gets no Listen mark.
  EXPECT_EQ(run.checked, (std::set<TTestCheck>{TTestCheck::Listen, TTestCheck::OK}));
}

// MapKeyHost keeps what follows "to" in a key that has one, port included, and returns names in
// upper case. DomainOfTestAddress cuts after the @, and gives back the whole text when there is
// none.
TEST_F(ConnectionTesterTest, MapKeyHostAndTestDomain) {
  EXPECT_EQ(MapKeyHost("127.0.1.2:2110"), "127.0.1.2:2110");
  EXPECT_EQ(MapKeyHost("10.0.0.5to127.0.0.1:25"), "127.0.0.1:25");
  EXPECT_EQ(MapKeyHost("mail.example.test"), "MAIL.EXAMPLE.TEST");
  EXPECT_EQ(DomainOfTestAddress("certificates@tessermail.invalid"), "tessermail.invalid");
  EXPECT_EQ(DomainOfTestAddress("example.test"), "example.test");
}

// An installation folder named by the registry, as the manager finds it.
class InstalledConnectionTest : public ConnectionTesterTest {
 protected:
  // The base fixture has to be set up first and by name, since this override replaces its SetUp.
  // Writing exePath then points the installation at the temporary folder, so WS.INI and Local.dns
  // are read from there.
  void SetUp() override {
    ConnectionTesterTest::SetUp();
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(kCurrentVersionKey, true));
    registry.WriteString("exePath", folder.Path().string() + "/");
  }
  // The registry values outlive the fixture, so exePath would go on naming this test's folder for
  // whichever test comes next. The QOR key goes as well because the settings test stores a version
  // beneath it.
  void TearDown() override {
    Registry registry;
    if (registry.OpenKey(kCurrentVersionKey, false)) registry.DeleteValue("exePath");
    registry.DeleteKey("\\Software\\QOR");
  }
  IniFile Ini() const { return IniFile(folder / "WS.INI"); }

  testing::TempDir folder;
};

// Reads twice: first with most values missing, to see the defaults, and then after a sender and a
// version were added. The second read picks both up, so nothing is kept from the first.
TEST_F(InstalledConnectionTest, SettingsAreReadWithTheTestsOwnDefaults) {
  IniFile ini = Ini();
  ini.WriteString("OUTMAPSERVER", "127.0.2.9", "pop.example.test");
  ini.WriteString("OUTMAPSERVER", "127.0.1.1:2525", "smtp.example.test:587");
  ini.WriteString("WORKSTATION", "EnablePOP3", "1");
  ini.WriteString("DNS", "Server1", "192.0.2.53");
  ini.WriteString("WORKSTATION", "IMAP", "1143");

  TConnectionTestSettings read = ReadConnectionTestSettings();
  // The keys are the left sides of the section, in the order written. The servers they forward to
  // are not part of the settings.
  EXPECT_EQ(read.MapKeys, (Blocks{"127.0.2.9", "127.0.1.1:2525"}));
  EXPECT_EQ(read.SMTPPort, "25");
  EXPECT_EQ(read.POP3Port, "110");
  EXPECT_EQ(read.IMAPPort, "1143");
  // A protocol switch that is missing from the file reads as off, so only POP3, written above, is
  // on.
  EXPECT_FALSE(read.EnableSMTP);
  EXPECT_TRUE(read.EnablePOP3);
  EXPECT_FALSE(read.EnableIMAP);
  EXPECT_EQ(read.Sender, kTestSenderPlaceholder);
  EXPECT_EQ(read.DNSServer1, "192.0.2.53");
  EXPECT_EQ(read.DNSServer2, "");
  EXPECT_EQ(read.Version, "");

  ini.WriteString("ZEZUVOZUD", "Sender", kSender);
  Registry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\QOR\\TesserMail\\Version\\", true));
  registry.WriteString("Version", "3.2b");
  read = ReadConnectionTestSettings();
  EXPECT_EQ(read.Sender, kSender);
  EXPECT_EQ(read.Version, "3.2b");
  // Default options leave the recipient at kTestRecipient. The message needs no run and no server:
  // it is put together from the settings and options alone.
  EXPECT_EQ(TConnectionTester(read, {}).TestMessage(),
            std::string("From: \"Auto Test\" <") + kSender + ">\r\nTo: <" + kTestRecipient +
                ">\r\nSubject: Test Message\r\n\r\nTesting Version 3.2b\r\n\r\n");
}

// The file holds mappings but no port settings, so the keys can be recognised only through the
// default ports 25 and 110. That is why the servers must listen on exactly these.
TEST_F(InstalledConnectionTest, WithoutPortKeysTheUsualPortsAreTyped) {
  if (::geteuid() != 0) GTEST_SKIP() << "listening on ports 25 and 110 needs root";
  ScriptedSmtpServer smtp(address, 25, std::string(kGreeting) + "\r\n");
  ScriptedSmtpServer pop3(address, 110, "+OK POP3 ready\r\n");
  IniFile ini = Ini();
  ini.WriteString("OUTMAPSERVER", address + ":25", "smtp.example.test");
  ini.WriteString("OUTMAPSERVER", address + ":110", "pop.example.test");

  // Given no settings, the tester reads them from the installation, so the mappings must be in the
  // file before this line.
  TConnectionTester tester(QuickOptions());
  const TRunRecord run = RunTest(tester);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.blocks, (Blocks{"Test Successful\r\nConnection Type SMTP\r\nRoute " + address +
                                    ":25\r\nResponse " + kGreeting + "\r\n",
                                "Completed Sending Test\r\nConnection Type SMTP\r\nSending Host " + address +
                                    " port 25\r\n",
                                "Test Successful\r\nConnection Type POP3\r\nRoute " + address +
                                    ":110\r\nResponse +OK POP3 ready\r\n",
                                NoDnsBlock()}));
  EXPECT_EQ(smtp.Messages().size(), 1u);
  EXPECT_TRUE(pop3.Commands().empty());
}

// No key is mapped, so the DNS step is the only one that does anything and its block is the only
// one logged.
TEST_F(InstalledConnectionTest, TheDnsStepSendsToTheHostLocalDnsNames) {
  ScriptedSmtpServer mx(address, 0, std::string(kGreeting) + "\r\n");
  // The stream is a temporary that closes at the end of the statement, so the entry is on disk
  // before the tester looks for it.
  std::ofstream(folder / "Local.dns") << "[DOMAIN-MX]\nexample.test=" << address << "\n";
  settings.DNSServer1 = "192.0.2.1";
  settings.DNSServer2 = "192.0.2.2";
  TConnectionTestOptions options = QuickOptions();
  // The lookup tries the host on one port and the send uses another setting, so both must name the
  // scripted server's port. Changing only one would leave the other on a port where this server is
  // not listening.
  options.Lookup.probe_port = mx.Port();
  options.DnsSendPort = std::to_string(mx.Port());

  TConnectionTester tester(settings, options);
  TRunRecord run = RunTest(tester);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.blocks, (Blocks{"Completed Sending Test\r\nConnection Type DNS Sending\r\nDNS Resolved to " +
                                address + " port " + options.DnsSendPort + "\r\n"}));
  EXPECT_EQ(run.checked, (std::set<TTestCheck>{TTestCheck::DNS, TTestCheck::OK}));
  EXPECT_EQ(mx.Messages().size(), 1u);
}

TEST_F(InstalledConnectionTest, ARefusalAtTheDnsHostFailsTheRun) {
  ScriptedSmtpServer mx(address, 0, std::string(kGreeting) + "\r\n", {{"RCPT", "554 5.7.1 not here\r\n"}});
  std::ofstream(folder / "Local.dns") << "[DOMAIN-MX]\nexample.test=" << address << "\n";
  settings.DNSServer1 = "192.0.2.1";
  TConnectionTestOptions options = QuickOptions();
  options.Lookup.probe_port = mx.Port();
  options.DnsSendPort = std::to_string(mx.Port());

  TConnectionTester tester(settings, options);
  const TRunRecord run = RunTest(tester);
  EXPECT_FALSE(run.result);
  // A failure in this step lists the configured name servers instead of the host that refused.
  // Only the first is set, so the line for the second ends after its label.
  EXPECT_EQ(run.blocks,
            (Blocks{std::string("Test FAILED\r\nDNS Sending \r\nDNS Server 1 192.0.2.1\r\nDNS Server 2 "
                                "\r\nResponse Server Returned in-Valid Response to RCPT ") +
                    kRecipient + " 554 5.7.1 not here\r\n"}));
  EXPECT_EQ(run.messages, (Blocks{kTestFailedMessage}));
}

}  // namespace
}  // namespace tesser
