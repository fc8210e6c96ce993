// Gateway inbound: a message from outside reaches the internal server decrypted when it is an
// envelope, and passes or is refused by the policy when it is plain.
#include "proxy/EnvelopeHead.h"
#include "proxy/server/tests/SMTPRouterTestBed.h"

namespace tesser::testing {
namespace {

// Gateway inbound: the connection's forward key has [SendType] bit 1 and the installation is a gateway.
class SMTPGatewayTest : public SMTPRouterTest {
 protected:
  // Call it before Open, but after EnvelopeForBob, which needs the route still outbound to get its
  // message sealed.
  void Inbound() {
    Settings().WriteString("WorkStation", "SMTPGateway", "1");
    Settings().WriteString("SendType", address + ":" + ListenPort(), "1");
  }
  // Saves the policy under a name and then points alice's user entry at that name; the policy
  // takes effect for her through both. In these tests 0 lets plain messages in and 2 refuses them.
  void UsePolicy(std::int32_t income_message) {
    auto engine = MakeEngine();
    LogOnAs(*engine, "alice", kEmptyPassword);
    TPolicy policy;
    policy.IncomeMessage = income_message;
    engine->SavePolicy(policy, "Default");
    ASSERT_EQ(engine->LastError, "");
    Users().WriteString("alice", "POLICY", "Default");
  }
  // An envelope for Bob, made by this installation's router on its way out.
  std::string EnvelopeForBob() {
    // Runs a complete outbound session, then drops the router and the client socket so that the
    // test can call Open again. The envelope stays in the fake server's record, and later message
    // counts must include it.
    Open();
    Transaction({kKeyHolder});
    Say("DATA");
    EXPECT_EQ(Say(kOutgoingBody + "."), "250 Message Saved");
    Say("QUIT");
    smtp.reset();
    client = Socket();
    const auto messages = fake->Messages();
    // With nothing delivered the result is empty, and the callers' search for the attachment name
    // then stops the test.
    return messages.empty() ? std::string() : messages.back();
  }
};

TEST_F(SMTPGatewayTest, AnEnvelopeReachesTheInternalServerDecrypted) {
  const std::string envelope = EnvelopeForBob();
  ASSERT_NE(envelope.find("Message.QOR"), std::string::npos);
  Inbound();
  Open();
  ASSERT_EQ(Say("HELO outside.example.test").substr(0, 3), "250");
  ASSERT_EQ(Say("MAIL FROM:<someone@outside.test>").substr(0, 3), "250");
  EXPECT_EQ(Say(std::string("RCPT TO:<") + kKeyHolder + ">"), "250 Recipient OKay");
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(envelope + "."), "250 OK,Message Saved");
  const auto messages = fake->Messages();
  // The first message is the envelope recorded on its way out, the second its decrypted form from
  // the inbound session.
  ASSERT_EQ(messages.size(), 2u);
  const std::string& opened = messages[1];
  EXPECT_EQ(opened.rfind("Received: As Inbound on TesserMail route ", 0), 0u) << opened;
  EXPECT_NE(opened.find("\r\nReceived: TesserMail SMTP Route Decryption Progress..Done\r\n"),
            std::string::npos)
      << opened;
  EXPECT_NE(opened.find("marker-3f9a"), std::string::npos) << opened;
  EXPECT_EQ(opened.find("Message.QOR"), std::string::npos) << "no envelope left";
  EXPECT_NE(opened.find(AuthAttachmentName(true, 3)), std::string::npos) << opened;
  // The record also holds the RCPT of the session that made the envelope, so the last one is the
  // inbound delivery's.
  std::vector<std::string> rcpt;
  for (const std::string& c : fake->Commands())
    if (c.rfind("RCPT", 0) == 0) rcpt.push_back(c);
  EXPECT_EQ(rcpt.back(), std::string("RCPT TO: <") + kKeyHolder + ">");
}

TEST_F(SMTPGatewayTest, AnInternalServerClosingMidMessageGivesOneError) {
  const std::string envelope = EnvelopeForBob();
  ASSERT_NE(envelope.find("Message.QOR"), std::string::npos);
  // Set only after the envelope is made, because the outbound delivery uses the same fake server
  // and would be cut off as well.
  fake->close_in_data = true;
  Inbound();
  Open();
  ASSERT_EQ(Say("HELO outside.example.test").substr(0, 3), "250");
  ASSERT_EQ(Say("MAIL FROM:<someone@outside.test>").substr(0, 3), "250");
  ASSERT_EQ(Say(std::string("RCPT TO:<") + kKeyHolder + ">"), "250 Recipient OKay");
  ASSERT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  const std::string reply = Say(envelope + ".");
  // Only the fixed start is compared; what follows the colon depends on how the connection broke.
  EXPECT_EQ(reply.rfind("554 INBOUND REMOTE SERVER ERROR: ", 0), 0u) << reply;
  EXPECT_EQ(Line(client), "<none>") << "exactly one reply, then the connection ends";
  EXPECT_EQ(fake->Messages().size(), 1u) << "only the envelope made on the way out";
}

TEST_F(SMTPGatewayTest, PlainMessagesPassUnlessThePolicyRefusesThem) {
  // Each pass replaces the policy and opens a session of its own, with the route left inbound.
  for (const std::int32_t income : {0, 2}) {
    SCOPED_TRACE(income);
    UsePolicy(income);
    Inbound();
    Open();
    ASSERT_EQ(Say("HELO outside.example.test").substr(0, 3), "250");
    ASSERT_EQ(Say("MAIL FROM:<someone@outside.test>").substr(0, 3), "250");
    EXPECT_EQ(Say(std::string("RCPT TO:<") + kKeyHolder + ">"), "250 Recipient OKay");
    EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
    // The fake server keeps its messages across the passes, so each is judged by the change. The
    // first starts at 0 and ends at 1; the second starts at 1 and must stay there.
    const std::size_t before = fake->Messages().size();
    // RCPT and DATA are accepted under either policy, because only the text shows whether the
    // message is an envelope. The refusal can therefore come no earlier than the final dot.
    if (income == 2) {
      EXPECT_EQ(Say(kOutgoingBody + "."), "571 In Bound Message Policy does not permit Plain Text Messages");
      EXPECT_EQ(fake->Messages().size(), before) << "nothing delivered";
    } else {
      EXPECT_EQ(Say(kOutgoingBody + "."), "250 OK,Message Saved");
      ASSERT_EQ(fake->Messages().size(), before + 1);
      const std::string got = fake->Messages().back();
      EXPECT_EQ(got.rfind("Received: As Inbound on TesserMail route ", 0), 0u) << got;
      EXPECT_NE(got.find(kOutgoingBody), std::string::npos) << "as it came, dot-stuffing and all";
      EXPECT_EQ(got.find("KELD-QOR-"), std::string::npos) << "no sender key lines on the way in";
    }
    Say("QUIT");
    // The next pass needs a fresh router and client socket, as its policy is meant for a new
    // session.
    smtp.reset();
    client = Socket();
  }
}

}  // namespace
}  // namespace tesser::testing
