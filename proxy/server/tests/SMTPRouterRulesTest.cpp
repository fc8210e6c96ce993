// The sender's policy and the recipients' routing controls as the SMTP router applies them: refusals,
// filtered and re-routed recipients, copies, notices, warnings, the sender change and the cases where
// mail to a key holder still leaves plain.
#include <filesystem>
#include <functional>

#include "engine/KeyDB.h"
#include "engine/KeyTables.h"
#include "proxy/ControlEntry.h"
#include "proxy/SuiteSettings.h"
#include "proxy/server/tests/SMTPRouterTestBed.h"

namespace tesser::testing {
namespace {

// Drives the SMTP router as a mail client would and checks its replies against what the fake
// server behind it received. Policies and routing control rows are written to the key store
// through a fresh engine before a session opens, and the router then applies them. Many tests are
// tables run row by row against one fixture, so the fake's messages and commands, the notice spool
// and the settings build up from row to row. Rows therefore compare with counts taken beforehand,
// look at the last message, or reset what an earlier row changed. Ending the session comes before
// the final checks on what was delivered.
class SMTPRouterRulesTest : public SMTPRouterTest {
 protected:
  // Saves under the same name each time, so a later call replaces the policy of the row before.
  // The ASSERT returns from this helper alone; the calling test carries on after a failure.
  void UsePolicy(const TPolicy& policy) {
    auto engine = MakeEngine();
    LogOnAs(*engine, "alice", kEmptyPassword);
    engine->SavePolicy(policy, "Default");
    ASSERT_EQ(engine->LastError, "");
  }
  // A routing control row for one address, its outbound rule as given.
  void AddControl(const std::string& key_id, const std::string& address, const TControlEntry& outbound) {
    // The row goes into the recipients file like an ordinary key record; its type and version text
    // mark it as routing control. Give each row its own key id, as the callers do with ctl1 to
    // ctl7.
    auto engine = MakeEngine();
    LogOnAs(*engine, "alice", kEmptyPassword);
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = key_id;
    record.KeyType = "CTL";
    record.OwnerName = "Control " + key_id;
    record.GroupName = "Routing Control";
    record.Version = "CTL Routing";
    record.Addresses = address;
    // Block1 carries the inbound rule, left at its defaults here, and Block2 the outbound one.
    // Swapping the two would leave the outbound cases without their rule.
    const auto in = WriteRuleRecord({});
    const auto out = WriteRuleRecord(outbound);
    std::copy(in.begin(), in.end(), record.Block1.begin());
    std::copy(out.begin(), out.end(), record.Block2.begin());
    // Both lengths must be set along with the bytes, since the blocks are fixed buffers and the
    // rule fills just the first RecordSize bytes.
    record.Block1Len = record.Block2Len = TControlEntry::RecordSize;
    ASSERT_TRUE(WriteKeyRecord(engine->RecipientsFile, record, true));
  }
  // Counts the files in the spool whose names begin with ROUTE; a spool folder that does not exist
  // yet counts as 0. The total includes notices from earlier rows, so callers compare it before
  // and after.
  int NoticeFiles() {
    const std::filesystem::path spool = MessageFolder(TSuiteSettings(Settings()));
    int n = 0;
    // Iterating a missing directory would throw, so existence is tested first.
    if (std::filesystem::exists(spool))
      for (const auto& entry : std::filesystem::directory_iterator(spool))
        n += entry.path().filename().string().rfind("ROUTE", 0) == 0;
    return n;
  }
  // Sends QUIT without waiting for the reply, then drops the router before the client socket. It
  // also works when the client socket is no longer valid, as the QUIT is then skipped.
  void Close() {
    if (client.Valid()) client.SendAll("QUIT\r\n");
    smtp.reset();
    client = Socket();
  }
  // Matches the whole command line, over the commands since the fake started, not just those of
  // the latest session.
  bool FakeGot(const std::string& command) {
    for (const std::string& c : fake->Commands())
      if (c == command) return true;
    return false;
  }
};

TEST_F(SMTPRouterRulesTest, ControlRecordsAndSendRules) {
  AddControl("ctl1", "blocked@example.test", {1, "", "", 0});
  AddControl("ctl2", "filtered@example.test", {0, "", "", 1});
  AddControl("ctl3", "routed@example.test", {0, "erin@example.test", "", 0});
  AddControl("ctl4", "copied@example.test", {0, "", "frank@example.test", 0});
  AddControl("ctl5", "refused@example.test", {0, "", "grace@example.test", 0});
  // ctl6 and ctl7 belong to addresses used as senders in the last two rows. The same outbound rule
  // then acts on the whole message at DATA: filter swallows it, block refuses it, while RCPT is
  // still answered with 250.
  AddControl("ctl6", "quiet@example.test", {0, "", "", 1});
  AddControl("ctl7", "barred@example.test", {1, "", "", 0});
  fake->Refuse("refused@", "550 5.1.1 no such user\r\n");
  struct Case {
    const char* name;
    // As the rows show for a keyless recipient: 1 refuses at RCPT and leaves a notice, 2 refuses
    // at DATA without one, and 3 accepts the message, drops it and leaves a notice.
    int send_rules;
    std::string recipient;
    std::string rcpt_reply;
    std::string data_reply;  // "" when the connection ends after RCPT
    std::string end_reply;   // "" when DATA is refused
    bool delivered;
    // Compared just for delivered rows, and in order, so a recipient asked twice or a copy asked
    // before its original fails the row.
    std::vector<std::string> server_rcpts;  // what the server was asked, each once
    int notices;
    std::string sender = kSender;
  };
  const std::string ok = "250 Recipient OKay";
  // The answer to DATA when the message will be swallowed. The client sees an ordinary success, so
  // the proof that nothing left is the unchanged message count.
  const std::string swallow = "354 Ready for Data, End with CRLF CRLF, KM Option";
  const Case cases[] = {
      {"blocked",
       0,
       "blocked@example.test",
       "571 Recipient Error : Email Address blocked@example.test is Blocked",
       "",
       "",
       false,
       {},
       0},
      {"filtered",
       0,
       "filtered@example.test",
       "250 Recipient,filtered@example.test Filtered",
       swallow,
       "250 Message Saved",
       false,
       {},
       0},
      {"routed",
       0,
       "routed@example.test",
       ok,
       "354 go ahead",
       "250 2.0.0 queued as",
       true,
       {"RCPT TO: <erin@example.test>"},
       0},
      {"copied",
       0,
       "copied@example.test",
       ok,
       "354 go ahead",
       "250 2.0.0 queued as",
       true,
       {"RCPT TO: <copied@example.test>", "RCPT TO: <frank@example.test>"},
       0},
      // The server refuses the recipient; its copy still goes, and the client hears one reply.
      {"refused, copied",
       0,
       "refused@example.test",
       "550 5.1.1 no such user",
       "354 go ahead",
       "250 2.0.0 queued as",
       true,
       {"RCPT TO: <refused@example.test>", "RCPT TO: <grace@example.test>"},
       0},
      {"keyless refused",
       1,
       kKeyless,
       "571 Recipient Error :Policy Violation, Messages to carol@example.test can not be encrypted.",
       "",
       "",
       false,
       {},
       1},
      {"sending refused",
       2,
       kKeyless,
       ok,
       "571 Policy for alice@example.test does not permit Sending",
       "",
       false,
       {},
       0},
      {"keyless dropped", 3, kKeyless, ok, swallow, "250 Message Saved", false, {}, 1},
      // A filtered sender's message is swallowed; a blocked sender's is refused.
      {"filtered sender", 0, kKeyless, ok, swallow, "250 Message Saved", false, {}, 0, "quiet@example.test"},
      {"blocked sender",
       0,
       kKeyless,
       ok,
       "571 Policy for barred@example.test does not permit Sending",
       "",
       false,
       {},
       0,
       "barred@example.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPolicy policy;
    policy.SendRules = c.send_rules;
    // Must precede Open, so that the session starts with this row's policy.
    UsePolicy(policy);
    // Baselines for this row: the fake and the spool keep what earlier rows left.
    const std::size_t delivered = fake->Messages().size();
    const std::size_t asked = fake->Commands().size();
    const int notices = NoticeFiles();
    Open();
    ASSERT_EQ(Say("EHLO client.example.test").substr(0, 3), "250");
    ASSERT_EQ(Say("MAIL FROM:<" + c.sender + ">").substr(0, 3), "250");
    EXPECT_EQ(Say("RCPT TO:<" + c.recipient + ">"), c.rcpt_reply);
    if (c.data_reply.empty()) {
      EXPECT_EQ(Line(client), "<none>") << "the router ends the session";
    } else {
      EXPECT_EQ(Say("DATA"), c.data_reply);
      if (!c.end_reply.empty()) {
        // Compares just the start of the reply, because the "queued as" answer continues with text
        // that the row does not fix.
        EXPECT_EQ(Say(kOutgoingBody + ".").substr(0, c.end_reply.size()), c.end_reply);
      }
    }
    Close();
    EXPECT_EQ(fake->Messages().size(), delivered + (c.delivered ? 1 : 0));
    std::vector<std::string> rcpts;
    const auto commands = fake->Commands();
    // Starts at the baseline, so RCPT lines of earlier rows are left out. For "copied" this
    // collects copied@ and then frank@, the two entries the row expects.
    for (std::size_t i = asked; i < commands.size(); ++i)
      if (commands[i].rfind("RCPT", 0) == 0) rcpts.push_back(commands[i]);
    if (c.delivered) {
      EXPECT_EQ(rcpts, c.server_rcpts);
    } else {
      EXPECT_EQ(fake->Messages().size(), delivered) << "nothing delivered";
    }
    EXPECT_EQ(NoticeFiles(), notices + c.notices);
  }
}

TEST_F(SMTPRouterRulesTest, ExpansionGivesOneReplyPerAddress) {
  fake->Expand("team",
               "250-Erin <erin@example.test>\r\n250-frank@example.test\r\n250 Bob <bob@example.test>\r\n");
  Open();
  Transaction({});
  // Sent without Say because one command brings three replies, one for each expanded address.
  // Reading fewer would leave a reply behind that the next Say would take for its own.
  client.SendAll("RCPT TO:<team>\r\n");
  EXPECT_EQ(Reply(), "250 Recipient OKay");
  EXPECT_EQ(Reply(), "250 Recipient OKay");
  EXPECT_EQ(Reply(), "250 Recipient OKay");
  // Erin comes from a line with a display name and Frank from a bare address; both must reach the
  // server in the same bracketed form.
  EXPECT_TRUE(FakeGot("RCPT TO: <erin@example.test>"));
  EXPECT_TRUE(FakeGot("RCPT TO: <frank@example.test>"));
  // Bob holds a key and Erin and Frank do not: the plain copy goes to the two, the envelope to Bob.
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(kOutgoingBody + "."), "250 Message Saved");
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 2u);
  // The order is part of the check: the plain copy is delivered first and the envelope second,
  // where the marker must not be readable.
  EXPECT_NE(messages[0].find("marker-3f9a"), std::string::npos);
  EXPECT_EQ(messages[1].find("marker-3f9a"), std::string::npos);

  // A name the server does not expand is a recipient as it is.
  Say("RSET");
  // The name goes out as the client gave it, with no domain added.
  EXPECT_EQ(Say("RCPT TO:<nolist>"), "250 Recipient OKay");
  EXPECT_TRUE(FakeGot("RCPT TO: <nolist>"));
}

TEST_F(SMTPRouterRulesTest, TheSenderChangeRewritesTheAuthorLines) {
  Open();
  Transaction({});
  // An address with this prefix is an instruction, not a recipient: the rest of it becomes the new
  // sender. A real recipient must still follow, and a keyless one is used so that the rewritten
  // headers can be read in the delivered text.
  EXPECT_EQ(Say(std::string("RCPT TO:<TESSERSENDERNAME.") + kSecondKeyHolder + ">"),
            "250 OK Sender Translation Accepted");
  EXPECT_EQ(Say(std::string("RCPT TO:<") + kKeyless + ">"), "250 Recipient OKay");
  EXPECT_EQ(Say("DATA"), "354 go ahead");
  EXPECT_EQ(
      Say("From: Alice <alice@example.test>\r\nReply-To: alice@example.test\r\n\r\nbody\r\n.").substr(0, 3),
      "250");
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 1u);
  // The leading line break pins the match to the start of a header line, and the " (" shows that a
  // parenthesised part follows the new address.
  EXPECT_NE(messages[0].find(std::string("\r\nFrom: ") + kSecondKeyHolder + " ("), std::string::npos)
      << messages[0];
  EXPECT_NE(messages[0].find(std::string("\r\nReply-To: ") + kSecondKeyHolder + " ("), std::string::npos);
  EXPECT_EQ(messages[0].find("Alice <alice@"), std::string::npos);
}

TEST_F(SMTPRouterRulesTest, WarningsFollowTheHeadersOfPlainMail) {
  TPolicy policy;
  policy.AddWarning = true;
  // Quoted items separated by commas; each item becomes a line of its own, so this value yields
  // two lines in the first case.
  policy.WarningPlain = "\"Not encrypted\",\"Read with care\"";
  policy.WarningHTML = "<p><b>Not encrypted</b></p>";
  UsePolicy(policy);
  struct Case {
    std::string body;
    std::string expected;
  };
  // The expected text runs from the last header across the blank line into the body, which fixes
  // the warning's place as well as its wording. The second case shows that the content type
  // selects the HTML warning.
  const Case cases[] = {
      {kOutgoingBody, "Subject: plans\r\n\r\nNot encrypted\r\nRead with care\r\nmarker-3f9a\r\n"},
      {"MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>hi</p>\r\n",
       "charset=utf-8\r\n\r\n<p><b>Not encrypted</b></p>\r\n<p>hi</p>\r\n"},
  };
  for (const Case& c : cases) {
    Open();
    Transaction({kKeyless});
    EXPECT_EQ(Say("DATA"), "354 go ahead");
    EXPECT_EQ(Say(c.body + ".").substr(0, 3), "250");
    Close();
    // Guards the back() calls below, which are undefined on an empty list.
    ASSERT_FALSE(fake->Messages().empty());
    EXPECT_NE(fake->Messages().back().find(c.expected), std::string::npos) << fake->Messages().back();
  }
}

TEST_F(SMTPRouterRulesTest, TheLastConnectionIsNotedUnlessStatic) {
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    Settings().WriteBool("ZEZUVOZUD", "STATIC", fixed);
    // The first pass writes this value, so it has to be cleared before the static pass can show
    // that nothing is written.
    Settings().WriteString("ZEZUVOZUD", "SENDER", "");
    Open();
    Transaction({kKeyless});
    EXPECT_EQ(Settings().ReadString("ZEZUVOZUD", "SENDER", ""), "") << "written at DATA, not before";
    Say("DATA");
    Say(kOutgoingBody + ".");
    Close();
    EXPECT_EQ(Settings().ReadString("ZEZUVOZUD", "SENDER", ""), fixed ? "" : kSender);
    // The other three values are not cleared between passes, so during the static pass they still
    // hold what the first pass wrote and would prove nothing.
    if (!fixed) {
      EXPECT_EQ(Settings().ReadString("ZEZUVOZUD", "SERVER", ""), address);
      EXPECT_EQ(Settings().ReadString("ZEZUVOZUD", "PORT", ""), std::to_string(fake->Port()));
      EXPECT_EQ(Settings().ReadString("ZEZUVOZUD", "HELO", ""), "client.example.test");
    }
  }
}

// With EncRules 1 a single keyless recipient makes the message plain for the key holder too, while
// key holders alone still get an envelope. EncRules 2 sends plain even then, and so does a sender
// without a private key.
TEST_F(SMTPRouterRulesTest, MailToAKeyHolderLeavesPlainWhenItMust) {
  struct Case {
    const char* name;
    int enc_rules;
    std::string sender;
    std::vector<std::string> recipients;
    std::string data_reply;
  };
  const Case cases[] = {
      {"EncRules 1 with a keyless recipient", 1, kSender, {kKeyHolder, kKeyless}, "354 go ahead"},
      {"EncRules 1, key holders only", 1, kSender, {kKeyHolder}, "354 Ready for Data, End with CRLF CRLF"},
      {"EncRules 2", 2, kSender, {kKeyHolder}, "354 go ahead"},
      {"a sender without a private key", 0, "nokey@example.test", {kKeyHolder}, "354 go ahead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPolicy policy;
    policy.EncRules = c.enc_rules;
    UsePolicy(policy);
    const std::size_t delivered = fake->Messages().size();
    Open();
    ASSERT_EQ(Say("EHLO client.example.test").substr(0, 3), "250");
    ASSERT_EQ(Say("MAIL FROM:<" + c.sender + ">").substr(0, 3), "250");
    for (const std::string& r : c.recipients) ASSERT_EQ(Say("RCPT TO:<" + r + ">"), "250 Recipient OKay");
    EXPECT_EQ(Say("DATA"), c.data_reply);
    EXPECT_EQ(Say(kOutgoingBody + ".").substr(0, 3), "250");
    Close();
    const auto messages = fake->Messages();
    ASSERT_EQ(messages.size(), delivered + 1) << "one message for all";
    // The reply to DATA already tells the road taken: "354 go ahead" means plain, the router's own
    // text means an envelope. The marker must be readable exactly in the plain rows.
    const bool plain = c.data_reply == "354 go ahead";
    EXPECT_EQ(messages.back().find("marker-3f9a") != std::string::npos, plain);
  }
}

TEST_F(SMTPRouterRulesTest, AnEnvelopeIsNotSealedAgain) {
  Open();
  Transaction({kKeyHolder});
  Say("DATA");
  ASSERT_EQ(Say(kOutgoingBody + "."), "250 Message Saved");
  Close();
  // A real envelope made by the router serves as the input of the second session.
  const std::string envelope = fake->Messages().back();
  Open();
  Transaction({kKeyHolder});
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(envelope + "."), "250 Message Saved");
  Close();
  const std::string again = fake->Messages().back();
  // The reply to DATA is the same as for mail that gets sealed, so the Received line at the very
  // start is what shows that the message was passed on plain.
  EXPECT_EQ(again.rfind("Received: As Outbound on TesserMail route ", 0), 0u) << "the plain road";
  EXPECT_NE(again.find(envelope), std::string::npos) << "the envelope as it came";
  const auto count = [](const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find("Message.QOR"); at != std::string::npos;
         at = text.find("Message.QOR", at + 1))
      ++n;
    return n;
  };
  // Compared with the first envelope's own count, not a fixed number, because one envelope may
  // contain the name several times.
  EXPECT_EQ(count(again), count(envelope)) << "one envelope, not one inside another";
}

TEST_F(SMTPRouterRulesTest, ADamagedRecipientKeyRefusesTheMessage) {
  DamageRecipientKey(kKeyHolder);
  Open();
  Transaction({kKeyHolder, kSecondKeyHolder});
  EXPECT_EQ(Say("DATA"), "354 Ready for Data, End with CRLF CRLF");
  EXPECT_EQ(Say(kOutgoingBody + "."), std::string("571 ENCRYPTION PROCESS ERROR for ") + kKeyHolder);
  EXPECT_EQ(Line(client), "<none>");
  // The router goes on without the client and ends once it is done.
  ASSERT_TRUE(WaitTerminated());
  smtp.reset();
  // The next key holder still gets the envelope, over a connection of its own.
  const auto messages = fake->Messages();
  // Read after WaitTerminated, since the second delivery happens after the client has already been
  // refused and cut off. The single message is the one for the second key holder.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(std::string("Subject: QOR Encrypted Message for ") + kSecondKeyHolder),
            std::string::npos);
  EXPECT_EQ(messages[0].find("marker-3f9a"), std::string::npos) << "nothing leaves plain";
  const auto commands = fake->Commands();
  // The router greets with its own address on the connection it opens itself, not with the
  // client's name.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "HELO " + address), commands.end());
}

// Every refusal the router gives in its own words, row by row: the client's lines and the reply to the last.
TEST_F(SMTPRouterRulesTest, RefusalsAndTimeOuts) {
  // Once the server has gone silent, every look at this clock is an hour later: a wait for it times out
  // at once.
  std::atomic<int> hours{0};
  // Until the fake falls silent this is the real time. After that the first look reads one hour
  // ahead and the second two, so a deadline taken at one look has passed by the next. The lambda
  // refers to the local counter, so the router must be gone before this test returns.
  clock = [&] {
    if (fake->Silenced()) ++hours;
    return std::chrono::steady_clock::now() + std::chrono::hours(hours.load());
  };
  // SendType and ETRNString are stored per listener, under its address and port.
  const std::string key = address + ":" + ListenPort();
  const std::string forward = address + ":" + std::to_string(fake->Port());
  Settings().WriteString("WorkStation", "SMTPGateway", "1");
  const std::string ehlo = "EHLO client.example.test";
  const std::string helo = "HELO client.example.test";
  const std::string mail = std::string("MAIL FROM:<") + kSender + ">";
  const auto rcpt = [](const std::string& to) { return "RCPT TO:<" + to + ">"; };
  const std::string body = kOutgoingBody + ".";
  // A keyless recipient and a key holder together make the router take the whole body first and
  // then deliver a plain copy and an envelope. Timeouts during that delivery therefore arrive as
  // the reply to the body, and the RCPT TO timeout names the keyless address because the plain
  // copy goes first.
  const std::vector<std::string> captured = {ehlo, mail, rcpt(kKeyless), rcpt(kKeyHolder), "DATA", body};
  // The ending tells the stage: "Saved Message" follows the plain copy, "Save Message" the
  // envelope.
  const std::string timed_out = "554 OUTBOUND REMOTE SERVER ERROR: Time out in response to ";
  struct Case {
    const char* name;
    int send_type;
    // Replies to the earlier lines are not checked; just the last one is compared with the
    // expected reply.
    std::vector<std::string> lines;
    std::string reply;
    // The server answers nothing of the delivery from this command on ("." holds its reply to the data).
    std::string silent_at = "";
    std::function<void()> setup = {};
    // A command the forward server got.
    std::string server_got = "";
  };
  const Case cases[] = {
      {"RSET after the early reply",
       2,
       {ehlo, mail, rcpt(kKeyHolder), "DATA", body, "RSET"},
       "501 Reset Not Available"},
      {"QUIT after the early reply", 2, {ehlo, mail, rcpt(kKeyHolder), "DATA", body, "QUIT"}, "221 Goodbye"},
      {"ETRN at QUIT",
       0,
       {ehlo, "QUIT"},
       "221 2.0.0 bye",
       "",
       [&] { Settings().WriteString("ETRNString", key, "ETRN example.test"); },
       "ETRN example.test"},
      {"DNS delivery without a mail host: the forward server",
       8,
       {helo, mail, rcpt("erin@nowhere.test"), "DATA", body},
       "250 Message Saved",
       "",
       {},
       "RCPT TO: <erin@nowhere.test>"},
      {"DNS delivery without a mail host or a forward server",
       8,
       {helo, mail, rcpt("erin@nowhere.test")},
       "501 Recipient Unknown",
       "",
       [&] { MapTo(""); }},
      {"DNS delivery: MAIL FROM before HELO", 8, {mail}, "501 Command Out of Sequence"},
      {"DNS delivery: RCPT before MAIL FROM", 8, {helo, rcpt(kKeyHolder)}, "501 Command out of Sequence"},
      {"inbound to a recipient without an own key",
       1,
       {ehlo, mail, rcpt(kKeyless), "DATA"},
       std::string("571 Policy for ") + kSender + " in-bound messages to unknown recipients",
       "",
       [&] {
         // Done in setup because the loop saves a default policy first, which would overwrite one
         // set earlier.
         TPolicy policy;
         policy.IncomeMessage = 1;
         UsePolicy(policy);
       }},
      {"an address too long",
       0,
       {ehlo, mail, rcpt(std::string(251, 'a') + "@example.test")},
       "501 Recipient address too long"},
      {"silent at RSET", 0, captured, timed_out + "RSET", "RSET"},
      {"silent at MAIL FROM", 0, captured, timed_out + "MAIL FROM", "MAIL FROM"},
      {"silent at RCPT TO", 0, captured, timed_out + "RCPT TO <" + kKeyless + ">", "RCPT TO"},
      {"silent at DATA", 0, captured, timed_out + "DATA", "DATA"},
      {"silent after the plain copy", 0, captured, timed_out + "Saved Message", "."},
      {"silent after the envelope",
       0,
       {ehlo, mail, rcpt(kKeyHolder), "DATA", body},
       timed_out + "Save Message",
       "."},
      // Last: it leaves a damaged key behind.
      {"one envelope that cannot be sealed",
       0,
       {ehlo, mail, rcpt(kKeyHolder), rcpt(kSecondKeyHolder), "DATA", body},
       "571 ENCRYPTION PROCESS ERROR for Mutliple Recipients",
       "",
       [&] {
         // With one envelope shared by both recipients, one bad key spoils it for the two of them,
         // so the refusal names the group and not an address.
         AllowOneEnvelope({kKeyHolder, kSecondKeyHolder});
         DamageRecipientKey(kKeyHolder);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().WriteString("SendType", key, std::to_string(c.send_type));
    // From here to SilentAt the loop undoes what an earlier row may have left: the ETRN string,
    // the emptied forward server, the inbound policy, the advanced clock and the silence. Setup
    // must come after these lines, or its changes would be lost, and before Open.
    Settings().DeleteKey("ETRNString", key);
    MapTo(forward);
    UsePolicy({});
    hours = 0;
    fake->SilentAt("");
    if (c.setup) c.setup();
    const std::size_t asked = fake->Commands().size();
    // With bit 8 set the router greets the client itself; otherwise the client sees the forward
    // server's greeting.
    Open((c.send_type & 8) != 0 ? "220 TesserMail Relay Server" : "220 fake.example.test ESMTP");
    // Stops before the last line; a row with one line, such as MAIL FROM before HELO, sends
    // nothing here.
    for (std::size_t i = 0; i + 1 < c.lines.size(); ++i) Say(c.lines[i]);
    // Silence starts just before the last line, so the client's own dialogue is answered normally
    // and the delivery alone is hit. The "." value holds back the answer to the data, which is not
    // a command that SilentAt could name.
    if (c.silent_at == ".")
      fake->HoldData();
    else if (!c.silent_at.empty())
      fake->SilentAt(c.silent_at);
    EXPECT_EQ(Say(c.lines.back()), c.reply);
    // Frees a held reply before the router is torn down, so that the next row starts with a fake
    // that answers data again.
    fake->ReleaseData();
    smtp.reset();
    client = Socket();
    if (!c.server_got.empty()) {
      const auto commands = fake->Commands();
      // Searches from the baseline, so a command sent during an earlier row cannot satisfy this
      // one.
      EXPECT_NE(
          std::find(commands.begin() + static_cast<std::ptrdiff_t>(asked), commands.end(), c.server_got),
          commands.end());
    }
  }
}

}  // namespace
}  // namespace tesser::testing
