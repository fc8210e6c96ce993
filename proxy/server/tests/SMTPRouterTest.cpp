// Outgoing mail through the SMTP router over loopback: plain mail keeps its text behind the sender's key
// lines, mail to a key holder leaves only as an envelope that opens to what the client sent.
#include "mail/Base64.h"
#include "proxy/EnvelopeHelpers.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/server/tests/SMTPRouterTestBed.h"

namespace tesser::testing {
namespace {

// Runs a router between a client socket and a fake mail server on loopback, then compares what the
// client is told with what the server received. A test calls Open first, which starts the router
// and reads its greeting, then usually Transaction for EHLO, MAIL and RCPT, then Say for DATA and
// the text. Say and Reply join the lines of one reply with "|". The fake's Messages and Commands
// show the far side. Settings that shape a session, such as refusals, key flags or the kind of
// router, are made before Open.
TEST_F(SMTPRouterTest, PlainMailKeepsItsTextBehindTheKeyLines) {
  Open();
  Transaction({kKeyless});
  EXPECT_EQ(Say("DATA"), "354 go ahead");
  EXPECT_EQ(Say(kOutgoingBody + "."), "250 2.0.0 queued as 1");
  EXPECT_EQ(Say("QUIT"), "221 2.0.0 bye");
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Received: As Outbound on TesserMail route ", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("KELD-QOR-"), std::string::npos);
  // The lines as the client sent them, dot-stuffing and all.
  EXPECT_NE(messages[0].find(kOutgoingBody), std::string::npos) << messages[0];
}

TEST_F(SMTPRouterTest, MailToAKeyHolderLeavesOnlyAsAnEnvelope) {
  Open();
  ASSERT_EQ(Say("EHLO client.example.test"), "250-fake.example.test|250 SIZE 1000000");
  ASSERT_NE(Say(std::string("MAIL FROM:<") + kSender + ">").find("250"), std::string::npos);
  // Lower-case verbs here and in the next command check that case does not matter. The 354 text
  // also tells the two paths apart: "go ahead" for plain mail, "Ready for Data" once a key holder
  // is among the recipients.
  EXPECT_EQ(Say(std::string("rcpt to:<") + kKeyHolder + ">"), "250 Recipient OKay");
  EXPECT_EQ(Say("data"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(kOutgoingBody + "."), "250 Message Saved");
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string& envelope = messages[0];
  EXPECT_EQ(envelope.find("marker-3f9a"), std::string::npos) << "the text never leaves plain";
  EXPECT_NE(envelope.find("QOR-ENVELOPE: Version 3.0"), std::string::npos) << envelope;
  EXPECT_NE(envelope.find(std::string("Subject: QOR Encrypted Message for ") + kKeyHolder),
            std::string::npos);
  EXPECT_NE(envelope.find("TesserMail 3.0 Encrypted Envelope"), std::string::npos);

  // The attachment opens, in the key holder's installation, to the data the client sent.
  const std::size_t start = envelope.find("\r\n\r\n", envelope.find("Message.QOR"));
  // A missing attachment name ends here too, since a search that starts at npos finds nothing.
  // Without this check start + 4 would wrap round to a small offset and decode the wrong text.
  ASSERT_NE(start, std::string::npos);
  MemoryStream sealed;
  DecodeBase64Block(envelope, start + 4, sealed);
  // Decoding has written to the stream, so it is rewound for the envelope to be read from its
  // first byte.
  sealed.SetPosition(0);
  auto engine = MakeEngine();
  // Alice's logon can open Bob's mail because SetUp created his key pair in her installation.
  LogOnAs(*engine, "alice", kEmptyPassword);
  engine->SetSeed(std::vector<std::uint8_t>(40, 0x43));
  TEnvelopeSet set(*engine);
  MemoryStream opened;
  ASSERT_TRUE(set.AuthenticateMessage(sealed, opened)) << engine->LastError;
  // The opened data still has its doubled dots and the closing "." line, so what was sealed is the
  // raw SMTP data and not an unstuffed message.
  EXPECT_NE(opened.ToString().find(kOutgoingBody + ".\r\n"), std::string::npos) << opened.ToString();
}

TEST_F(SMTPRouterTest, KeyHoldersWhoAllowItShareOneEnvelopeAndKeylessOnesGetPlainFirst) {
  // Sets MultiRecip on both stored recipient keys. The two holders then get one envelope, so three
  // recipients make two messages.
  AllowOneEnvelope({kKeyHolder, kSecondKeyHolder});
  Open();
  Transaction({kKeyless, kKeyHolder, kSecondKeyHolder});
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(kOutgoingBody + "."), "250 Message Saved");
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("marker-3f9a"), std::string::npos) << "the keyless recipient's plain copy first";
  EXPECT_EQ(messages[1].find("marker-3f9a"), std::string::npos);
  EXPECT_NE(messages[1].find("Subject: QOR Encrypted Message for Multiple Recipients"), std::string::npos);
  std::vector<std::string> dialogue;
  for (const std::string& c : fake->Commands())
    if (c == "RSET" || c.rfind("RCPT", 0) == 0 || c == "DATA") dialogue.push_back(c);
  // Three RCPTs come first, passed on as the client names its recipients. Then each copy gets a
  // transaction of its own: RSET, Carol, DATA for the plain one, and RSET, Bob, Dave, DATA for the
  // envelope. MAIL is left out by the filter above, which makes ten entries.
  EXPECT_EQ(dialogue, (std::vector<std::string>{std::string("RCPT TO: <") + kKeyless + ">",
                                                std::string("RCPT TO: <") + kKeyHolder + ">",
                                                std::string("RCPT TO: <") + kSecondKeyHolder + ">", "RSET",
                                                std::string("RCPT TO: <") + kKeyless + ">", "DATA", "RSET",
                                                std::string("RCPT TO: <") + kKeyHolder + ">",
                                                std::string("RCPT TO: <") + kSecondKeyHolder + ">", "DATA"}));
}

TEST_F(SMTPRouterTest, RefusalsAndUnsafeExtensionsReachTheClientAsRefusals) {
  fake->Refuse("nobody@", "550 5.7.25 no reverse DNS\r\n");
  fake->Refuse("full@", "452-4.2.2 mailbox full\r\n452 4.2.2 try later\r\n");
  Open();
  // An empty list sends only EHLO and MAIL. The refused recipients are given by hand below,
  // because Transaction insists on a 250 for each one.
  Transaction({});
  EXPECT_EQ(Say("RCPT TO:<nobody@example.test>"), "550 5.7.25 no reverse DNS");
  EXPECT_EQ(Say("RCPT TO:<full@example.test>"), "452-4.2.2 mailbox full|452 4.2.2 try later");
  EXPECT_EQ(Say("STARTTLS"), "454 TLS not available");
  // Both recipients were refused, so there is nobody to send to and DATA must fail.
  EXPECT_EQ(Say("DATA"), "554 No valid recipients");
  EXPECT_EQ(Say("BDAT 10 LAST"), "502 BDAT not supported");
  // No stray line may follow, or later replies would be matched to the wrong commands.
  EXPECT_EQ(Line(client), "<none>");
}

TEST_F(SMTPRouterTest, PipelinedCommandsAreAnsweredInOrder) {
  Open();
  // Four commands go out in one write. Each Reply call reads up to the first line without "-" in
  // its fourth place, so it takes exactly one answer.
  client.SendAll(std::string("EHLO c\r\nMAIL FROM:<") + kSender + ">\r\nRCPT TO:<" + kKeyHolder +
                 ">\r\nDATA\r\n");
  EXPECT_EQ(Reply(), "250-fake.example.test|250 SIZE 1000000");
  EXPECT_EQ(Reply(), "250 2.0.0 ok");
  EXPECT_EQ(Reply(), "250 Recipient OKay");
  EXPECT_EQ(Reply(), "354 Ready for Data, End with CRLF CRLF");
  // QUIT sits right behind the closing dot and must be taken as a command, not as part of the
  // message.
  client.SendAll(kOutgoingBody + ".\r\nQUIT\r\n");
  EXPECT_EQ(Reply(), "250 Message Saved");
  EXPECT_EQ(Reply(), "221 2.0.0 bye");
}

TEST_F(SMTPRouterTest, TwoMessagesInOneSessionReachOnlyTheirOwnRecipients) {
  Open();
  Transaction({kKeyless});
  Say("DATA");
  Say(kOutgoingBody + ".");
  ASSERT_NE(Say(std::string("MAIL FROM:<") + kSender + ">").find("250"), std::string::npos);
  ASSERT_NE(Say("RCPT TO:<erin@example.test>").find("250"), std::string::npos);
  Say("DATA");
  EXPECT_EQ(Say("Subject: second\r\n\r\nhello\r\n."), "250 2.0.0 queued as 2");
  const auto commands = fake->Commands();
  int carol = 0;
  // Adds 1 for each command that names Carol. A count of 2 would mean that her RCPT was repeated
  // for the second message.
  for (const std::string& c : commands) carol += c.find(kKeyless) != std::string::npos;
  EXPECT_EQ(carol, 1) << "the first message's recipient gets only the first";
}

// Plain data goes to the server a read at a time: a client write that holds the end of one message and
// the whole next transaction must still reach the server in order, each message whole.
TEST_F(SMTPRouterTest, PlainMessagesPipelinedInOneWriteArriveWholeAndInOrder) {
  std::string long_body = kOutgoingBody;
  // Adds 103,890 bytes: 31 fixed characters a line plus the digits of i.
  for (int i = 0; i < 3000; ++i) long_body += "line " + std::to_string(i) + " of a long plain message\r\n";
  Open();
  Transaction({kKeyless});
  // The 354 is awaited here, so the big write below begins as message data.
  ASSERT_EQ(Say("DATA"), "354 go ahead");
  client.SendAll(long_body + ".\r\nMAIL FROM:<" + kSender + ">\r\nRCPT TO:<" + kKeyless + ">\r\nDATA\r\n" +
                 "Subject: second\r\n\r\n..dot\r\n.\r\nQUIT\r\n");
  EXPECT_EQ(Reply(), "250 2.0.0 queued as 1");
  // This reply and the next answer the pipelined MAIL and RCPT.
  EXPECT_NE(Reply().find("250"), std::string::npos);
  EXPECT_NE(Reply().find("250"), std::string::npos);
  EXPECT_EQ(Reply(), "354 go ahead");
  EXPECT_EQ(Reply(), "250 2.0.0 queued as 2");
  EXPECT_EQ(Reply(), "221 2.0.0 bye");
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find(long_body), std::string::npos) << "the first message whole";
  // Text of the second message here would mean that the first one ran on past its closing dot.
  EXPECT_EQ(messages[0].find("second"), std::string::npos);
  EXPECT_NE(messages[1].find("Subject: second\r\n\r\n..dot\r\n"), std::string::npos) << messages[1];
}

TEST_F(SMTPRouterTest, AHeaderOnlyMessageCompletes) {
  Open();
  Transaction({kKeyHolder});
  Say("DATA");
  // The closing dot comes with no blank line before it, so the end of the data must be seen while
  // the header is still open.
  EXPECT_EQ(Say("Subject: nothing else\r\n."), "250 Message Saved");
}

TEST_F(SMTPRouterTest, AServerClosingDuringTheDataGivesOneError) {
  // The envelope goes after the capture; plain data goes line by line while the client still sends.
  std::string long_body = kOutgoingBody;
  for (int i = 0; i < 2000; ++i) long_body += "line " + std::to_string(i) + " of a long plain message\r\n";
  fake->close_in_data = true;
  for (const char* recipient : {kKeyHolder, kKeyless}) {
    SCOPED_TRACE(recipient);
    Open();
    Transaction({recipient});
    // Only the code is compared, as the text after 354 differs between the two recipients.
    ASSERT_EQ(Say("DATA").substr(0, 3), "354");
    const std::string reply = Say(long_body + ".");
    EXPECT_EQ(reply.rfind("554 OUTBOUND REMOTE SERVER ERROR: Server closed the connection", 0), 0u) << reply;
    // The rest of the message must not be answered as if its lines were commands.
    EXPECT_EQ(Line(client), "<none>") << "exactly one reply, then the connection ends";
  }
  EXPECT_TRUE(fake->Messages().empty());
}

TEST_F(SMTPRouterTest, TesserIdReportsTheConnection) {
  Open();
  for (const char* command : {"TESSER ID", "tesser id"}) {
    client.SendAll(std::string(command) + "\r\n");
    std::vector<std::string> lines;
    for (std::string line = Line(client); line != "END." && line != "<none>"; line = Line(client))
      lines.push_back(line);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], " SERVER ADDR  : " + address);
    EXPECT_EQ(lines[1], " SERVER PORT  : " + ListenPort());
    EXPECT_EQ(lines[3], " GATEWAY      : NO");
    EXPECT_EQ(lines[4], " CONNECTION   : TRUSTED");
    EXPECT_EQ(lines[7], " FORWARD ADDR : " + address);
    // No MAIL command has been given in this session.
    EXPECT_EQ(lines[10], " SENDER       : NOT KNOWN");
  }
}

TEST_F(SMTPRouterTest, AMessageOverTheCaptureCapIsRefusedAsTooLarge) {
  // Room for the head and the sender's key lines, not for the body.
  constexpr std::size_t kCap = 32 << 10;
  // Deriving gives access to client_capture_, and the constructor sets the cap before Open starts
  // the router.
  class SmallCaptureRouter : public TSMTPRouter {
   public:
    SmallCaptureRouter(Socket accepted, TRouterHost host)
        : TSMTPRouter(std::move(accepted), std::move(host)) {
      client_capture_.SetCap(kCap);
    }
  };
  make_router = [](Socket accepted, TRouterHost host) -> std::unique_ptr<TSMTPRouter> {
    return std::make_unique<SmallCaptureRouter>(std::move(accepted), std::move(host));
  };
  // Grown to at least 49,152 bytes, one and a half times the cap of 32,768.
  std::string long_body = kOutgoingBody;
  while (long_body.size() < kCap + kCap / 2) long_body += "a line of a message that passes the cap\r\n";
  Open();
  Transaction({kKeyHolder});
  // DATA is still accepted, since the size shows only as the text arrives. The refusal comes as
  // the one reply after the closing dot.
  ASSERT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(long_body + "."), "552 Message too large");
  // The router is destroyed before the check, so it can deliver nothing afterwards.
  smtp.reset();
  EXPECT_TRUE(fake->Messages().empty());
}

}  // namespace
}  // namespace tesser::testing
