// Outgoing mail through the real tesser program to a real postfix, sent by smtplib (which writes its
// commands in lower case) and swaks: what lands in the recipients' maildirs, what postfix offered and
// what the mail program was shown, and envelopes opened in the recipient's own installation.
#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/WaitUntil.h"
#include "proxy/server/tests/SMTPPeerBed.h"

namespace tesser::testing {
namespace {

// Every script starts with this: show() prints "what: code text" (lines joined by "|").
constexpr char kPrelude[] = R"(import smtplib, socket, sys
host, port = sys.argv[1], int(sys.argv[2])
def show(what, reply):
    print(what + ": " + str(reply[0]) + " " + reply[1].decode(errors="replace").replace("\n", "|"), flush=True)
def connect():
    s = smtplib.SMTP(host, port, timeout=60)
    show("ehlo", s.ehlo("client.test"))
    return s
def data(s, text):
    s.putcmd("data")
    show("data", s.getreply())
    q = smtplib.quotedata(text)
    if not q.endswith("\r\n"):
        q += "\r\n"
    s.send((q + ".\r\n").encode())
    show("end", s.getreply())
)";

// Body lines that a dot-stuffing client changes: ".", ".x" and "..x".
const std::string kBody =
    "From: Alice <alice@a.test>\r\nSubject: plans for friday\r\n\r\nmarker-5d21\r\n.\r\n.x\r\n..x\r\nend\r\n";
// The same text as it travels on the wire, where each line that starts with a dot gets one more:
// "." becomes "..", ".x" becomes "..x" and "..x" becomes "...x". An opened envelope is compared
// with this form, mail that postfix stored with the plain one.
const std::string kBodyStuffed =
    "From: Alice <alice@a.test>\r\nSubject: plans for "
    "friday\r\n\r\nmarker-5d21\r\n..\r\n..x\r\n...x\r\nend\r\n";

// The script's replies for one step, in order.
std::vector<std::string> Replies(const std::string& output, const std::string& what) {
  // For the step "rcpt", the line "rcpt: 250 Recipient OKay" gives "250 Recipient OKay". A step
  // that printed nothing gives an empty list, so comparing with a list of one reply catches both a
  // missing and a repeated answer.
  std::vector<std::string> replies;
  for (const std::string& line : TextLines(output))
    if (line.rfind(what + ": ", 0) == 0) replies.push_back(line.substr(what.size() + 2));
  return replies;
}

// Writes the text as a double-quoted Python literal. Line ends must become escapes, because a raw
// one would break off the literal in the generated script; quotes and backslashes are escaped so
// that they neither end it nor change its meaning. Other characters pass unchanged.
std::string PythonText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\r')
      quoted += "\\r";
    else if (c == '\n')
      quoted += "\\n";
    else if (c == '"' || c == '\\')
      quoted += std::string("\\") + c;
    else
      quoted += c;
  }
  return quoted + "\"";
}

// Puts a real postfix behind alice's tesser for each test. The order of the set-up matters:
// postfix's address must be known before the installations are made, as it becomes their forward
// server, and tesser starts last, from the finished installation.
class SMTPRouterPostfixTest : public SMTPPeerBed {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before anything is started, and GoogleTest then leaves out the
    // test body.
    if (const std::string why = PostfixPeer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    SMTPPeerBed::SetUp();
    postfix = std::make_unique<PostfixPeer>(dir.Path(), PrivateLoopback(10));
    MakeInstallations(postfix->HostPort());
    StartTesser();
  }
  void TearDown() override {
    // The base stops tesser while the postfix it forwards to is still there. GoogleTest also calls
    // this after a skipped SetUp; both pointers are then null, and resetting them does nothing.
    SMTPPeerBed::TearDown();
    postfix.reset();
  }

  // One message from alice to the recipient by smtplib, step by step; the script's output.
  std::string SendOne(const std::string& recipient, const std::string& body) {
    // The body goes through PythonText into the script, where data() doubles the leading dots and
    // adds the end mark. DATA is sent as a step of its own there, so that its 354 reply is printed
    // too. A failed script is reported without stopping the test, and its output is still
    // returned.
    std::string output;
    const int status =
        Python("one",
               std::string(kPrelude) + "s = connect()\n" + "show(\"mail\", s.mail(\"alice@a.test\"))\n" +
                   "show(\"rcpt\", s.rcpt(\"" + recipient + "\"))\n" + "data(s, " + PythonText(body) + ")\n" +
                   "show(\"quit\", s.quit())\n",
               output);
    EXPECT_EQ(status, 0) << output;
    return output;
  }

  // The successful deliveries postfix logged, once there are count of them.
  std::vector<std::string> WaitForDeliveries(std::size_t count) {
    // Each poll reads the whole log again, so the list is emptied first; otherwise the same
    // delivery would be counted once per poll. More deliveries than asked for are returned as
    // well, and so show up in the caller's comparison.
    std::vector<std::string> sent;
    WaitUntil([&] {
      sent.clear();
      for (const std::string& line : TextLines(postfix->Log()))
        if (line.find("status=sent") != std::string::npos)
          sent.push_back(line.substr(line.find("to=<") + 4, line.find(">,") - line.find("to=<") - 4));
      return sent.size() >= count;
    });
    // Deliveries can finish in any order; sorting makes the result comparable.
    std::sort(sent.begin(), sent.end());
    return sent;
  }

  std::unique_ptr<PostfixPeer> postfix;
};

TEST_F(SMTPRouterPostfixTest, KeylessMailArrivesBelowPostfixsTraceLinesWithTheSendersKey) {
  const std::string output = SendOne(kCarol, kBody);
  // Postfix's own replies to the message reach the mail program.
  EXPECT_EQ(Replies(output, "rcpt"), std::vector<std::string>{"250 Recipient OKay"}) << output;
  // This is postfix's own wording, so the DATA of a keyless recipient was passed on. The router's
  // wording, "354 Ready for Data", appears for a key holder instead.
  EXPECT_EQ(Replies(output, "data"), std::vector<std::string>{"354 End data with <CR><LF>.<CR><LF>"});
  ASSERT_EQ(Replies(output, "end").size(), 1u);
  // The queue id after this text differs for each message, so only the start is compared.
  EXPECT_EQ(Replies(output, "end")[0].rfind("250 2.0.0 Ok: queued as ", 0), 0u) << output;

  const auto mail = postfix->WaitForMail("b.test", 1);
  ASSERT_EQ(mail.size(), 1u) << postfix->Log();
  const std::vector<std::string> lines = TextLines(mail[0]);
  const auto ours = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Received: As Outbound on TesserMail route ", 0) == 0;
  });
  ASSERT_NE(ours, lines.end()) << mail[0];
  // Above our line only postfix's trace: its envelope lines and its Received line with continuations.
  bool postfix_received = false;
  // A line above ours that is not one of postfix's trace lines would mean that something had been
  // put in front of the router's Received line. Header continuations are recognised by their
  // leading tab.
  for (auto line = lines.begin(); line != ours; ++line) {
    const bool trace = line->rfind("Return-Path: ", 0) == 0 || line->rfind("X-Original-To: ", 0) == 0 ||
                       line->rfind("Delivered-To: ", 0) == 0 || line->rfind("Received: from ", 0) == 0 ||
                       line->rfind("\t", 0) == 0;
    EXPECT_TRUE(trace) << *line;
    // The flag gathers over all the lines, because the name may stand on a continuation rather
    // than on the line that starts with "Received:".
    postfix_received |= line->find("(Postfix)") != std::string::npos;
  }
  EXPECT_TRUE(postfix_received) << mail[0];
  // Our line must not be the last, or ours[1] below would read past the end.
  ASSERT_NE(ours + 1, lines.end());
  EXPECT_EQ(ours[1].rfind("KELD-QOR-", 0), 0u) << mail[0];
  // The text as alice wrote it (postfix took the client's dot-stuffing off again).
  EXPECT_NE(mail[0].find("\nSubject: plans for friday\n"), std::string::npos) << mail[0];
  // Line ends are bare LF in the maildir file. The two leading ones tie the marker to the start of
  // the body, so nothing may have slipped in between headers and text.
  EXPECT_NE(mail[0].find("\n\nmarker-5d21\n.\n.x\n..x\nend\n"), std::string::npos) << mail[0];
  // The key lines are alice's own, whole, as her installation writes them.
  std::vector<std::string> key_lines;
  for (const std::string& line : lines)
    if (line.rfind("KELD-QOR-", 0) == 0) key_lines.push_back(line);
  // KeyLines asks the engine in alice's installation for the lines afresh. The equality covers
  // their order and number too, so a lost, repeated or foreign key line fails here.
  EXPECT_EQ(key_lines, TextLines(KeyLines(alice)));
}

TEST_F(SMTPRouterPostfixTest, MailToAKeyHolderArrivesAsAnEnvelopeThatOpensInTheRecipientsInstallation) {
  const std::string output = SendOne(kBob, kBody);
  EXPECT_EQ(Replies(output, "rcpt"), std::vector<std::string>{"250 Recipient OKay"}) << output;
  // Both this reply and the one to the message's end are the router's own: the text goes to the
  // engine to be sealed, not straight on to postfix.
  EXPECT_EQ(Replies(output, "data"), std::vector<std::string>{"354 Ready for Data, End with CRLF CRLF"});
  EXPECT_EQ(Replies(output, "end"), std::vector<std::string>{"250 Message Saved"});

  const auto mail = postfix->WaitForMail("b.test", 1);
  ASSERT_EQ(mail.size(), 1u) << postfix->Log();
  const std::string& envelope = mail[0];
  EXPECT_NE(envelope.find("Delivered-To: bob@b.test\n"), std::string::npos) << envelope;
  EXPECT_NE(envelope.find("QOR-ENVELOPE: Version 3.0"), std::string::npos) << envelope;
  EXPECT_NE(envelope.find("Subject: QOR Encrypted Message for bob@b.test\n"), std::string::npos);
  EXPECT_NE(envelope.find("TesserMail 3.0 Encrypted Envelope"), std::string::npos);
  EXPECT_EQ(envelope.find("marker-5d21"), std::string::npos) << "the text never leaves plain";
  // The subject has to be hidden as well as the body; the envelope carries a subject of its own.
  EXPECT_EQ(envelope.find("plans for friday"), std::string::npos);

  // The attachment is Base64 in lines of 60 characters, the last one shorter.
  const std::vector<std::string> lines = TextLines(envelope);
  auto line = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("Message.QOR") != std::string::npos; });
  ASSERT_NE(line, lines.end());
  // The attachment's name stands in the headers of its part, and the first empty line after it
  // ends them. The Base64 text starts on the next line.
  line = std::find(line, lines.end(), "");
  ASSERT_NE(line, lines.end());
  std::vector<std::size_t> widths;
  // The text ends at an empty line, at a boundary or with the message. A leading "--" cannot be
  // Base64, whose standard alphabet has no hyphen.
  for (++line; line != lines.end() && !line->empty() && line->rfind("--", 0) != 0; ++line)
    widths.push_back(line->size());
  ASSERT_GT(widths.size(), 2u);
  // All lines but the last must be full: of 5 lines, 4 have to count 60 characters. The check
  // above also keeps end() - 1 from being taken on an empty list.
  EXPECT_EQ(std::count(widths.begin(), widths.end() - 1, 60u), static_cast<long>(widths.size() - 1));
  EXPECT_LE(widths.back(), 60u);

  const TOpened opened = Open(bob, envelope);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_TRUE(opened.authenticated);
  // What was sealed is the message as the client sent it, with its doubled dots and the final dot
  // line, so the stuffed form is expected here.
  EXPECT_NE(opened.text.find(kBodyStuffed + ".\r\n"), std::string::npos) << opened.text;
}

// The same message goes to postfix directly and through tesser. The direct run proves that this
// postfix does offer the three capabilities; without it, their absence behind tesser would show
// nothing.
TEST_F(SMTPRouterPostfixTest, SwaksSeesPostfixsCapabilitiesWithoutTheOnesThatWouldBypassTheRouter) {
  struct Case {
    const char* what;
    std::string server;
    bool offers_unsafe;
  };
  const Case cases[] = {{"postfix itself", postfix->HostPort(), true},
                        {"through tesser", proxy_address + ":" + std::to_string(smtp_port), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir / (std::string(c.offers_unsafe ? "direct" : "proxied") + ".swaks");
    ASSERT_EQ(RunProgram({"swaks", "--server", c.server, "--from", kAlice, "--to", kDave, "--header",
                          "Subject: capabilities", "--body", "marker-caps"},
                         out),
              0)
        << FileText(out);
    std::vector<std::string> ehlo;
    // Swaks prints a server line as "<-  250-SIZE 10240000", and dropping 4 characters leaves
    // "250-SIZE 10240000". Later 250 replies may be gathered too, which does no harm because names
    // are compared whole.
    for (const std::string& line : TextLines(FileText(out)))
      if (line.rfind("<-  250", 0) == 0 && ehlo.size() < 20) ehlo.push_back(line.substr(4));
    const auto offered = [&](const std::string& name) {
      // A further 4 characters, the code and its separator, are dropped here, so a capability
      // matches whether or not it ends the reply.
      return std::any_of(ehlo.begin(), ehlo.end(), [&](const std::string& l) { return l.substr(4) == name; });
    };
    for (const char* unsafe : {"STARTTLS", "CHUNKING", "PIPELINING"})
      EXPECT_EQ(offered(unsafe), c.offers_unsafe) << unsafe;
    for (const char* kept : {"SIZE 10240000", "ENHANCEDSTATUSCODES", "8BITMIME", "SMTPUTF8"})
      EXPECT_TRUE(offered(kept)) << kept;
    if (!c.offers_unsafe) {
      // The last capability kept ends the reply.
      const auto last = std::find(ehlo.begin(), ehlo.end(), "250 SMTPUTF8");
      EXPECT_NE(last, ehlo.end()) << FileText(out);
      // In a multi-line reply each line but the last has a hyphen after the code. If a removed
      // capability was the last one, the line before it has to change from "250-" to "250 ", or
      // the client would go on waiting for more.
      EXPECT_EQ(
          std::count_if(ehlo.begin(), last, [](const std::string& l) { return l.rfind("250-", 0) != 0; }), 0);
    }
  }
  // One message came by each way, so removing the capabilities did not keep the proxied one from
  // arriving.
  EXPECT_EQ(postfix->WaitForMail("a.test", 2).size(), 2u) << postfix->Log();
}

TEST_F(SMTPRouterPostfixTest, StartTlsAndBdatSentAnywayNeverReachPostfix) {
  std::string output;
  ASSERT_EQ(Python("refused", std::string(kPrelude) + R"(s = connect()
show("starttls", s.docmd("STARTTLS"))
show("noop", s.docmd("NOOP"))
show("bdat", s.docmd("BDAT", "12 LAST"))
try:
    s.send(b"hello world\r\n")
    show("after", s.docmd("NOOP"))
except (smtplib.SMTPServerDisconnected, OSError):
    print("after: closed")
)",
                   output),
            0)
      << output;
  // The refusals of STARTTLS and BDAT come from the router. After the first the session goes on,
  // and NOOP still gets postfix's answer; after the second the connection is closed, since a
  // client may send its chunk whatever the reply.
  EXPECT_EQ(Replies(output, "starttls"), std::vector<std::string>{"454 TLS not available"}) << output;
  EXPECT_EQ(Replies(output, "noop"), std::vector<std::string>{"250 2.0.0 Ok"}) << "the session goes on";
  EXPECT_EQ(Replies(output, "bdat"), std::vector<std::string>{"502 BDAT not supported"});
  EXPECT_EQ(Replies(output, "after"), std::vector<std::string>{"closed"})
      << "the chunk is never read as commands";
  std::string log;
  // The checks below look for things that must be absent, so they mean something only once postfix
  // has logged the end of the session.
  WaitUntil([&] {
    log = postfix->Log();
    return log.find("disconnect from") != std::string::npos;
  });
  ASSERT_NE(log.find("disconnect from"), std::string::npos) << log;
  // Postfix sums up a session's commands in its disconnect line in lower case, such as "noop=1",
  // so a STARTTLS or BDAT that got through would be named there.
  EXPECT_EQ(log.find("starttls"), std::string::npos) << log;
  EXPECT_EQ(log.find("bdat"), std::string::npos) << log;
  EXPECT_EQ(log.find("hello"), std::string::npos) << log;
}

TEST_F(SMTPRouterPostfixTest, AQuitWrittenWithTheMessagesEndIsAnsweredAfterIt) {
  // A raw client: the envelope commands in one packet, then the text, its end and QUIT in another.
  const std::string script = R"(import socket, sys
c = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=60)
f = c.makefile("rb")
def reply():
    lines = []
    while True:
        line = f.readline().decode().rstrip("\r\n")
        lines.append(line)
        if len(line) < 4 or line[3] != "-":
            return "|".join(lines)
print("greeting: " + reply())
c.sendall(("EHLO client.test\r\nMAIL FROM:<alice@a.test>\r\nRCPT TO:<" + sys.argv[3] + ">\r\nDATA\r\n").encode())
for what in ("ehlo", "mail", "rcpt", "data"):
    print(what + ": " + reply())
c.sendall(b"Subject: pipelined\r\n\r\nmarker-pipe\r\n.\r\nQUIT\r\n")
print("end: " + reply())
print("quit: " + reply())
print("after: " + repr(f.read()))
)";
  struct Case {
    const char* recipient;
    std::string end;
    std::string quit;
  };
  // Bob's message is answered by the router, Carol's by postfix with a queue id, which is why the
  // end reply is compared by its start. QUIT gets postfix's reply in both cases.
  const Case cases[] = {{kBob, "250 Message Saved", "221 2.0.0 Bye"},
                        {kCarol, "250 2.0.0 Ok: queued as ", "221 2.0.0 Bye"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipient);
    std::string output;
    ASSERT_EQ(Python("pipelined", script, output, {c.recipient}), 0) << output;
    ASSERT_EQ(Replies(output, "rcpt").size(), 1u) << output;
    EXPECT_EQ(Replies(output, "rcpt")[0].rfind("250 ", 0), 0u) << output;
    ASSERT_EQ(Replies(output, "end").size(), 1u) << output;
    EXPECT_EQ(Replies(output, "end")[0].rfind(c.end, 0), 0u) << output;
    EXPECT_EQ(Replies(output, "quit"), std::vector<std::string>{c.quit}) << output;
    // The script reads until the connection closes, and b'' is how Python prints an empty result.
    // A second answer to the message or to QUIT would show up here.
    EXPECT_EQ(Replies(output, "after"), std::vector<std::string>{"b''"}) << "nothing more, then the close";
  }
  const auto mail = postfix->WaitForMail("b.test", 2);
  ASSERT_EQ(mail.size(), 2u) << postfix->Log();
  // The two messages are told apart by position, in the order of the cases: Bob's envelope first,
  // then Carol's plain mail.
  EXPECT_NE(mail[0].find("QOR-ENVELOPE: Version 3.0"), std::string::npos);
  EXPECT_NE(mail[1].find("\n\nmarker-pipe\n"), std::string::npos) << mail[1];
  EXPECT_EQ(mail[1].find("QUIT"), std::string::npos) << "QUIT is a command, not text";
}

// The messages go plain, sealed and plain again over one connection, so recipients, text or
// sealing left over from one of them would show in the next.
TEST_F(SMTPRouterPostfixTest, MessagesOfOneSessionReachOnlyTheirOwnRecipients) {
  std::string output;
  ASSERT_EQ(Python("session", std::string(kPrelude) + R"(s = connect()
print("first: " + repr(s.sendmail("alice@a.test", ["carol@b.test"], "From: alice@a.test\r\nSubject: first\r\n\r\nmarker-first\r\n")))
print("second: " + repr(s.sendmail("alice@a.test", ["bob@b.test"], "From: alice@a.test\r\nSubject: second\r\n\r\nmarker-second\r\n")))
print("third: " + repr(s.sendmail("alice@a.test", ["dave@a.test"], "From: alice@a.test\r\nSubject: third\r\n\r\nmarker-third\r\n")))
show("quit", s.quit())
)",
                   output),
            0)
      << output;
  // sendmail's result lists the refused recipients: none.
  for (const char* what : {"first", "second", "third"})
    EXPECT_EQ(Replies(output, what), std::vector<std::string>{"{}"});
  // The expected list is in alphabetical order, as WaitForDeliveries sorts it, not in the order of
  // sending. A recipient carried over into a later message would add a fourth entry.
  EXPECT_EQ(WaitForDeliveries(3), (std::vector<std::string>{kBob, kCarol, kDave})) << postfix->Log();
  const auto b = postfix->WaitForMail("b.test", 2);
  const auto a = postfix->WaitForMail("a.test", 1);
  ASSERT_EQ(b.size(), 2u);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_NE(b[0].find("Delivered-To: carol@b.test\n"), std::string::npos);
  EXPECT_NE(b[0].find("marker-first"), std::string::npos);
  EXPECT_NE(b[1].find("Delivered-To: bob@b.test\n"), std::string::npos);
  const TOpened second = Open(bob, b[1]);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_NE(second.text.find("marker-second"), std::string::npos);
  // Bob's envelope must hold his own message alone, so the text is searched after opening; in the
  // sealed form a leftover would not be visible.
  EXPECT_EQ(second.text.find("marker-first"), std::string::npos);
  EXPECT_NE(a[0].find("marker-third"), std::string::npos);
  for (const char* earlier : {"marker-first", "marker-second"})
    EXPECT_EQ(a[0].find(earlier), std::string::npos);
}

// The message has no empty line after its headers, so a router that waited for one before going on
// would never finish. The final dot has to end the headers as well as the message, on both the
// sealed and the plain path.
TEST_F(SMTPRouterPostfixTest, AHeaderOnlyMessageCompletesEncryptedAndPlain) {
  // The recipient's installation learns the sender from the From line.
  const std::string kHeaderOnly = "From: alice@a.test\r\nSubject: only a header\r\n";
  for (const char* recipient : {kBob, kCarol}) {
    SCOPED_TRACE(recipient);
    const std::string output = SendOne(recipient, kHeaderOnly);
    ASSERT_EQ(Replies(output, "end").size(), 1u) << output;
    EXPECT_EQ(Replies(output, "end")[0].rfind("250 ", 0), 0u) << output;
    EXPECT_EQ(Replies(output, "quit"), std::vector<std::string>{"221 2.0.0 Bye"}) << output;
  }
  const auto mail = postfix->WaitForMail("b.test", 2);
  ASSERT_EQ(mail.size(), 2u) << postfix->Log();
  const TOpened opened = Open(bob, mail[0]);
  ASSERT_TRUE(opened.ok) << opened.error;
  // The end mark must follow the Subject line directly, so the sealed text has gained neither an
  // empty line nor a body.
  EXPECT_NE(opened.text.find(kHeaderOnly + ".\r\n"), std::string::npos) << opened.text;
  EXPECT_NE(mail[1].find("Subject: only a header\n"), std::string::npos) << mail[1];
}

}  // namespace
}  // namespace tesser::testing
