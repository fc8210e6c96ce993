// DNS delivery: the router takes the server's place, finds each recipient's mail host through Local.dns
// and delivers to it over a connection of its own.
#include <fstream>

#include "proxy/server/tests/SMTPRouterTestBed.h"

namespace tesser::testing {
namespace {

// SetUp writes this text to the [DNS] Banner setting and each test passes it to Open, so the
// setting and the expected greeting cannot drift apart.
constexpr char kBanner[] = "220 relay.example.test TesserMail ready";
constexpr char kFarRecipient[] = "erin@a.test";

// Two mail hosts on addresses of their own sharing the SMTP port the router connects to: a.test's
// and example.test's (Bob's).
class SMTPRouterDnsTest : public SMTPRouterTest {
 protected:
  void SetUp() override {
    SMTPRouterTest::SetUp();
    // One port number serves both hosts, because the router's options hold a single Port for its
    // deliveries; only the addresses tell the two hosts apart.
    const std::uint16_t port = FreePort(PrivateLoopback(20));
    host_a = PrivateLoopback(20);
    host_b = PrivateLoopback(21);
    fake_a = std::make_unique<FakeSmtpServer>(host_a, port);
    fake_b = std::make_unique<FakeSmtpServer>(host_b, port);
    // The stream is a temporary, so Local.dns is flushed and closed at the end of this statement,
    // before a router can look anything up in it.
    std::ofstream(folder.Path() / "Local.dns")
        << "[DOMAIN-MX]\na.test=" << host_a << "\nexample.test=" << host_b << "\n";
    Settings().WriteString("WorkStation", "SMTPGateway", "1");
    Settings().WriteString("SendType", address + ":" + ListenPort(), "8");
    Settings().WriteString("DNS", "Banner", kBanner);
    // The port is captured by copy, since the router is prepared after SetUp has returned. The
    // lookup's probe and the delivery must both be given it, or they would not meet the fake
    // hosts.
    prepare = [port](TSMTPRouter& router) {
      TSMTPRouter::TMailHostOptions options;
      options.Lookup.probe_port = port;
      options.Port = std::to_string(port);
      router.SetMailHostOptions(options);
    };
  }
  void TearDown() override {
    // The router goes first, so that it no longer needs the two hosts when they are taken down.
    smtp.reset();
    fake_a.reset();
    fake_b.reset();
    SMTPRouterTest::TearDown();
  }

  std::string host_a;
  std::string host_b;
  std::unique_ptr<FakeSmtpServer> fake_a;
  std::unique_ptr<FakeSmtpServer> fake_b;
};

// Every reply here has to come from the router itself, since no server stands behind it yet. The
// early DATA and the odd recipient are refused without ending the session, which goes on to RSET
// and QUIT.
TEST_F(SMTPRouterDnsTest, TheRouterAnswersInTheServersPlace) {
  Open(kBanner);
  EXPECT_EQ(Say("EHLO client.example.test"), "501 Command Not Supported");
  EXPECT_EQ(Say("HELO client.example.test").rfind("250 HELO", 0), 0u);
  EXPECT_EQ(Say(std::string("MAIL FROM:<") + kSender + ">"), "250 Mail From OK");
  EXPECT_EQ(Say("DATA"), "501 Error No Message Recipients");
  // The recipient has no domain, so there would be nothing to look up a mail host for.
  EXPECT_EQ(Say("RCPT TO:<team>"), "501 EXPN not Support in DNS Mode");
  EXPECT_EQ(Say("RSET"), "250 OK Reset");
  EXPECT_EQ(Say("QUIT"), "221 Goodbye");
  EXPECT_TRUE(fake->Commands().empty()) << "no forward server in DNS delivery";
}

TEST_F(SMTPRouterDnsTest, EachRecipientGetsItsOwnConnection) {
  Open(kBanner);
  ASSERT_EQ(Say("HELO client.example.test").substr(0, 3), "250");
  ASSERT_EQ(Say(std::string("MAIL FROM:<") + kSender + ">"), "250 Mail From OK");
  EXPECT_EQ(Say(std::string("RCPT TO:<") + kFarRecipient + ">"), "250 Recipient OKay");
  EXPECT_EQ(Say(std::string("RCPT TO:<") + kKeyHolder + ">"), "250 Recipient OKay");
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(kOutgoingBody + "."), "250 Message Saved");
  EXPECT_EQ(Say("QUIT"), "221 Goodbye");
  // The hosts' records are read only once the router is gone, because the comparison below is
  // exact and includes the closing QUIT.
  smtp.reset();

  // The whole dialogue one host must see. A single RCPT between MAIL and DATA shows that the other
  // recipient was not named on this connection.
  const auto dialogue = [](const std::string& recipient) {
    return std::vector<std::string>{"HELO " + PrivateLoopback(1), std::string("MAIL FROM: <") + kSender + ">",
                                    "RCPT TO: <" + recipient + ">", "DATA", "QUIT"};
  };
  EXPECT_EQ(fake_a->Commands(), dialogue(kFarRecipient));
  EXPECT_EQ(fake_b->Commands(), dialogue(kKeyHolder));
  EXPECT_TRUE(fake->Commands().empty());

  const auto plain = fake_a->Messages();
  ASSERT_EQ(plain.size(), 1u);
  const std::string received = plain[0].substr(0, plain[0].find("\r\n"));
  EXPECT_EQ(received.rfind("Received: As Outbound on TesserMail route ", 0), 0u) << received;
  // The trace line names port 25 although the connection went to the port chosen in SetUp.
  EXPECT_TRUE(received.ends_with("/" + host_a + ":25")) << received;
  EXPECT_NE(plain[0].find("marker-3f9a"), std::string::npos) << plain[0];

  const auto sealed = fake_b->Messages();
  ASSERT_EQ(sealed.size(), 1u);
  EXPECT_NE(sealed[0].find(std::string("Subject: QOR Encrypted Message for ") + kKeyHolder),
            std::string::npos);
  EXPECT_EQ(sealed[0].find("marker-3f9a"), std::string::npos);
}

// The damaged key is not noticed at RCPT, which accepts both recipients; it shows only when the
// finished message is sealed. The client then gets the error for the first holder, while the
// second still gets an envelope.
TEST_F(SMTPRouterDnsTest, AKeyHolderWhoseKeyFailsDoesNotStopTheOthers) {
  DamageRecipientKey(kKeyHolder);
  Open(kBanner);
  ASSERT_EQ(Say("HELO client.example.test").substr(0, 3), "250");
  ASSERT_EQ(Say(std::string("MAIL FROM:<") + kSender + ">"), "250 Mail From OK");
  EXPECT_EQ(Say(std::string("RCPT TO:<") + kKeyHolder + ">"), "250 Recipient OKay");
  EXPECT_EQ(Say(std::string("RCPT TO:<") + kSecondKeyHolder + ">"), "250 Recipient OKay");
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(kOutgoingBody + "."), std::string("571 ENCRYPTION PROCESS ERROR for ") + kKeyHolder);
  EXPECT_EQ(Line(client), "<none>");
  // The router goes on without the client and ends once it is done.
  ASSERT_TRUE(WaitTerminated());
  smtp.reset();
  const auto sealed = fake_b->Messages();
  ASSERT_EQ(sealed.size(), 1u) << "the second key holder's envelope";
  EXPECT_NE(sealed[0].find(std::string("Subject: QOR Encrypted Message for ") + kSecondKeyHolder),
            std::string::npos);
  // The commands are not compared as a whole, so the test leaves open what the failed recipient's
  // attempt put there. The envelope asserted above means the list is not empty when back() is
  // called.
  const auto commands = fake_b->Commands();
  EXPECT_EQ(commands.back(), "QUIT");
  EXPECT_NE(std::find(commands.begin(), commands.end(), std::string("RCPT TO: <") + kSecondKeyHolder + ">"),
            commands.end());
}

}  // namespace
}  // namespace tesser::testing
