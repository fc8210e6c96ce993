// The outgoing-mail queue against real and fake mail servers, with a fixed clock: when a spool file is
// due, the SMTP dialogue and the bytes that arrive, retries, refusals, the DNS route and ".ERR".
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>

#include "proxy/server/QueueRouter.h"
#include "proxy/server/tests/FakeSmtpServer.h"
#include "proxy/server/tests/QueueRouterTestBed.h"

namespace tesser::testing {
namespace {

// Each test writes settings to WS.INI and spool files to the message folder, gives both to
// TQUERouter, and then compares three records: what the mail server received, what is left in the
// folder and what the day's log says. The fixture's clock, now, is read by the queue through
// Options(), so a test lets time pass by adding to it between runs. QueueSink is a full SMTP
// server that records envelopes and the unstuffed text, while FakeSmtpServer records the command
// lines and the text as sent. The relay address must be written before a run, because the queue is
// handed only the path of WS.INI.
constexpr char kGoodSender[] = "relay-user@example.test";

class QueueRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PointProgramFolderAt(program.Path());
    std::filesystem::create_directories(program.Path() / "LOGS");
    std::filesystem::create_directories(messages);
    IniFile settings = Settings();
    // At this level the SMTP dialogue goes to the log, which most log checks below depend on;
    // TheDialogueAndItsLog sets 0 to show the opposite.
    settings.WriteInteger("WORKSTATION", "DEBUG", 3);
    settings.WriteString("ZEZUVOZUD", "SENDER", kGoodSender);
    settings.WriteString("DNS", "Server1", "");
    settings.WriteString("DNS", "Server2", "");
    // The date is repeated in QueueLog's file name and the time in the WAIT literals, such as
    // 20261213100300 for three minutes later, so they must be changed together.
    now = EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 0, 0);
  }

  IniFile Settings() const { return IniFile(program / "WS.INI"); }
  void RelayTo(const std::string& host, std::uint16_t port) {
    Settings().WriteString("ZEZUVOZUD", "SERVER", host);
    Settings().WriteString("ZEZUVOZUD", "PORT", std::to_string(port));
  }
  // The fixture owns the sink, so it outlives every RunQueue of the test. The relay settings take
  // the sink's own port, which differs from run to run.
  QueueSink& StartSink() {
    const std::string host = PrivateLoopback(30);
    sink = std::make_unique<QueueSink>(host, FreePort(host));
    RelayTo(host, sink->Port());
    return *sink;
  }

  TQueueOptions Options() {
    TQueueOptions options;
    // The lambda reads now at each call instead of copying it, so one test can run the queue at
    // several times. It holds the fixture's address, so no queue may outlive the fixture.
    options.Clock = [this] { return now; };
    options.Timeouts.Lookup = std::chrono::seconds(5);
    options.Timeouts.Reply = HangGuard();
    options.Timeouts.EndOfData = HangGuard();
    // The lookup's probe and the delivery get the same port, so the DNS test moves both by setting
    // mail_host_port before its run.
    options.Lookup.probe_port = mail_host_port;
    options.MailHostPort = mail_host_port;
    return options;
  }
  // The "*.msg" files of the message folder, any case, sorted.
  std::vector<std::string> QueueFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(messages)) {
      const std::string name = entry.path().filename().string();
      // The length check comes first because size() - 4 would wrap round for a shorter name. A
      // file renamed to ".ERR" drops out of the list here.
      if (entry.is_regular_file() && name.size() > 4 && SameTextAscii(name.substr(name.size() - 4), ".msg"))
        files.push_back(entry.path().string());
    }
    // A directory iterator gives its entries in no set order.
    std::sort(files.begin(), files.end());
    return files;
  }
  // One run of the queue over the files waiting, on this thread.
  void RunQueue() {
    // The list of files is taken once, when the queue is built. Execute is called directly rather
    // than through Start, so its effects on the folder and the log can be checked as soon as it
    // returns.
    TQUERouter queue((program.Path() / "WS.INI").string(), messages.string(), QueueFiles(), {}, Options());
    queue.Execute();
  }
  // A log that does not exist reads as an empty string, because Slurp gets nothing from a stream
  // that failed to open.
  std::string QueueLog() const { return Slurp(program.Path() / "LOGS" / "QUE20261213.LOG"); }
  // The time comes from now, so a test must call this before it moves the clock past the run being
  // checked. At the starting time the line ends in "[2026/12/13 10:00:00]".
  std::string Received(const std::string& host, std::uint16_t port, bool dns = false) const {
    return std::string(dns ? "Received: TesserMail Que using DNS MX Route "
                           : "Received: TesserMail Que using Route ") +
           host + ":" + std::to_string(port) + " [" + FormatDateTime("yyyy/mm/dd hh:nn:ss", now) + "]\r\n";
  }

  TempDir program;
  // Built from program, which must therefore stay declared above it: members are initialised in
  // the order of declaration.
  std::filesystem::path messages = program.Path() / "Messages";
  TDateTime now = 0;
  std::uint16_t mail_host_port = 25;
  std::unique_ptr<QueueSink> sink;
};

// The text as a server keeps it: one leading dot of each line taken away.
std::string Unstuffed(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find("\r\n", at), text.size());
    // The start of the line is worked out for both arguments, so that the length shrinks with the
    // dropped dot: "..two" gives ".two" and a line of one dot gives an empty line. When the last
    // line has no CRLF, end is the text's size and the next substr adds nothing.
    kept += text.substr(text[at] == '.' ? at + 1 : at, end - (text[at] == '.' ? at + 1 : at));
    kept += text.substr(end, 2);
    at = end + 2;
  }
  return kept;
}

// One line with a single leading dot, one with two and an empty one: the cases where dot stuffing
// or a search for the end of the headers could damage the text.
const std::vector<std::string> kBody = {"First line", ".dot line stays", "..two dots", "", "Last line"};

TEST_F(QueueRouterTest, AFileWaitsUntilItsTimeThenArrivesByteForByteAndGoes) {
  StartSink();
  const std::filesystem::path file = messages / "ROUTE20261213100000.msg";
  // TDateTime counts days, so 2.0 / 1440 is two minutes and the text is 20261213100200. The second
  // run takes place at exactly that second, which shows that a file is due at its time and not
  // only after it.
  const std::string due = FormatDateTime("yyyymmddhhnnss", now + 2.0 / 1440);
  const std::string spool =
      WriteSpool(file, {"WAIT" + due, "bob@example.test", "X-Note: not a recipient"}, kBody, now);
  RunQueue();
  EXPECT_EQ(Slurp(file), spool) << "not due: left untouched";
  EXPECT_TRUE(sink->Messages().empty());

  now += 2.0 / 1440;
  RunQueue();
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(sink->Messages().size(), 1u);
  // Leading dots are the spool writer's stuffing; the server takes them away again.
  const std::string expected = Received(sink->Address(), sink->Port()) + Unstuffed(SpoolMessage(spool));
  EXPECT_EQ(sink->Messages()[0], expected);
  EXPECT_NE(sink->Messages()[0].find("\r\n.dot line stays\r\n..two dots\r\n"), std::string::npos);
  // Neither the WAIT line nor the "X-Note" line may reach the server as RCPT, so bob is the one
  // recipient in the envelope.
  EXPECT_EQ(sink->Envelopes()[0], std::string("Localhost\n") + kGoodSender + "\nbob@example.test\n")
      << "the recipient line with \":\" is no recipient";
}

TEST_F(QueueRouterTest, TheDialogueAndItsLog) {
  struct Case {
    const char* helo_setting;  // nullptr: none
    const char* helo_sent;
  };
  // The case without a HELO key has to come first, because the key written by the second case
  // stays in WS.INI.
  for (const Case c :
       {Case{nullptr, "HELO Localhost"}, Case{"mx-client.example.test", "HELO mx-client.example.test"}}) {
    SCOPED_TRACE(c.helo_sent);
    FakeSmtpServer fake(PrivateLoopback(31));
    RelayTo(PrivateLoopback(31), fake.Port());
    if (c.helo_setting) Settings().WriteString("ZEZUVOZUD", "HELO", c.helo_setting);
    const std::string spool = WriteSpool(messages / "req1.MSG", {"bob@example.test"}, kBody, now);
    RunQueue();
    EXPECT_EQ(fake.Commands(),
              (std::vector<std::string>{c.helo_sent, std::string("MAIL FROM: <") + kGoodSender + ">",
                                        "RCPT TO: <bob@example.test>", "DATA", "QUIT"}));
    ASSERT_EQ(fake.Messages().size(), 1u);
    // There is no Unstuffed here, unlike in the sink's tests: the fake keeps the text with its
    // doubled dots, so this compares the bytes as they were sent.
    EXPECT_EQ(fake.Messages()[0], Received(PrivateLoopback(31), fake.Port()) + SpoolMessage(spool));
    EXPECT_TRUE(QueueFiles().empty());
  }
  // The log covers both cases, so each search proves only that its text occurs somewhere. Where a
  // command and its answer stand in one string, they must also follow each other directly.
  const std::string log = QueueLog();
  for (const std::string& line : std::vector<std::string>{
           "PLAIN RELAY CMD: HELO\r\n", "Server Response:220 fake.example.test ESMTP\r\n",
           std::string("PLAIN RELAY CMD: MAIL FROM GOOD SENDER ") + kGoodSender + "\r\n",
           "PLAIN RELAY CMD: RCPT TO\r\n", "PLAIN RELAY CMD: DATA\r\nServer Response:354 go ahead\r\n",
           "PLAIN RELAY CMD: SEND DATA\r\n", "Server Response:250 2.0.0 queued as 1\r\n",
           "PLAIN RELAY CMD: QUIT\r\nServer Response:221 2.0.0 bye\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  // At DEBUG 0 the dialogue is not logged.
  Settings().WriteInteger("WORKSTATION", "DEBUG", 0);
  // The lines logged by the runs above would otherwise still be there when the log is expected to
  // be empty.
  std::filesystem::remove(program.Path() / "LOGS" / "QUE20261213.LOG");
  FakeSmtpServer fake(PrivateLoopback(31));
  RelayTo(PrivateLoopback(31), fake.Port());
  WriteSpool(messages / "req1.MSG", {"bob@example.test"}, kBody, now);
  RunQueue();
  // Shows that the queue did its work, so that the empty log is not simply the result of a run
  // that did nothing.
  EXPECT_EQ(fake.Messages().size(), 1u);
  EXPECT_EQ(QueueLog(), "");
}

TEST_F(QueueRouterTest, ARefusedGoodSenderGivesWayToTheMessagesOwn) {
  StartSink();
  // The sink answers 550 to any sender holding "refused-sender". The queue then offers the
  // message's own From address, carol, in the same run, and bob still gets the message.
  Settings().WriteString("ZEZUVOZUD", "SENDER", "refused-sender@example.test");
  WriteSpool(messages / "a.msg", {"bob@example.test"}, kBody, now, "carol@example.test");
  RunQueue();
  ASSERT_EQ(sink->Envelopes().size(), 1u);
  EXPECT_EQ(sink->Envelopes()[0], "Localhost\ncarol@example.test\nbob@example.test\n");
  EXPECT_TRUE(QueueFiles().empty());
  EXPECT_NE(QueueLog().find("PLAIN RELAY CMD: MAIL FROM MSG SENDER carol@example.test"), std::string::npos);
}

TEST_F(QueueRouterTest, ARecipientAnsweredLaterIsWrittenBackForThreeMinutesAhead) {
  StartSink();
  const std::filesystem::path file = messages / "b.msg";
  const std::string spool = WriteSpool(file, {"bob@example.test", "later@example.test"}, kBody, now);
  RunQueue();
  ASSERT_EQ(sink->Envelopes().size(), 1u);
  EXPECT_EQ(sink->Envelopes()[0], std::string("Localhost\n") + kGoodSender + "\nbob@example.test\n");
  // Only the refused recipient is written back, since bob has been served and must not get the
  // message twice. The WAIT line is now plus three minutes, 10:03:00, and the message after the
  // empty line is unchanged.
  EXPECT_EQ(Slurp(file), "WAIT20261213100300\r\nlater@example.test\r\n\r\n" + SpoolMessage(spool));
  EXPECT_EQ(QueueFiles().size(), 1u) << "no stray file beside it";
  EXPECT_NE(
      QueueLog().find("*Exception in Que Router Server Returned in-Valid Response to RCPT later@example.test "
                      "451 4.3.0 try again later"),
      std::string::npos)
      << QueueLog();

  // Before its time nothing is tried; afterwards the same recipient is tried again.
  now += 2.0 / 1440;
  RunQueue();
  EXPECT_EQ(sink->Envelopes().size(), 1u);
  // The clock now stands at 10:03:00. The sink refuses this recipient again and so writes no
  // second envelope; the new WAIT time, 10:06:00, is the proof that the attempt was made.
  now += 1.0 / 1440;
  RunQueue();
  EXPECT_EQ(Slurp(file), "WAIT20261213100600\r\nlater@example.test\r\n\r\n" + SpoolMessage(spool));
}

// A refusal keeps the file, whatever "25" its text holds and over however many lines it comes; a
// multi-line acceptance does not shift the dialogue.
TEST_F(QueueRouterTest, RepliesAreJudgedByTheirFinalCode) {
  struct Case {
    const char* what;
    const char* reply;
    bool delivered;
  };
  // The "25" within "5.7.25" would pass for an acceptance if the reply were searched for it. In
  // the replies of several lines, a hyphen after the code means that more lines follow.
  const Case cases[] = {
      {"550 holding 25", "550 5.7.25 reverse DNS required\r\n", false},
      {"multi-line 550", "550-5.7.25 first line\r\n550-5.7.25 second line\r\n550 5.7.25 last line\r\n",
       false},
      {"421 closing", "421 4.4.2 closing\r\n", false},
      {"multi-line 250", "250-2.1.5 first\r\n250-2.1.5 second\r\n250 2.1.5 ok\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSmtpServer fake(PrivateLoopback(32));
    fake.Refuse("bob@", c.reply);
    RelayTo(PrivateLoopback(32), fake.Port());
    const std::filesystem::path file = messages / "c.msg";
    const std::string spool = WriteSpool(file, {"bob@example.test"}, kBody, now);
    RunQueue();
    if (c.delivered) {
      EXPECT_EQ(fake.Messages().size(), 1u);
      // HELO, MAIL and RCPT come before it, at 0 to 2. Were each line of the acceptance read as a
      // reply of its own, the later commands would be paired with the wrong answers.
      EXPECT_EQ(fake.Commands().at(3), "DATA");
      EXPECT_FALSE(std::filesystem::exists(file));
    } else {
      EXPECT_TRUE(fake.Messages().empty());
      EXPECT_EQ(Slurp(file), "WAIT20261213100300\r\nbob@example.test\r\n\r\n" + SpoolMessage(spool));
      std::filesystem::remove(file);
    }
  }
}

// On a port of the test's choosing, and (as root) on the real SMTP port 25 of a private address.
TEST_F(QueueRouterTest, TheDnsRouteDeliversToTheMailHostAndDropsARefusedRecipient) {
  const std::string host = PrivateLoopback(33);
  // Maps the recipients' domain to the test's address. The temporary stream closes at the end of
  // the statement, so the text is on disk before the queue starts.
  std::ofstream(program.Path() / "Local.dns") << "[DOMAIN-MX]\ndns.test=" << host << "\n";
  RelayTo(PrivateLoopback(34), FreePort(PrivateLoopback(34)));  // nobody there: must not be used
  std::vector<std::uint16_t> ports = {FreePort(host)};
  // Binding a port below 1024 normally takes root's rights, so other users run the first round
  // only.
  if (::geteuid() == 0) ports.push_back(25);
  for (const std::uint16_t port : ports) {
    SCOPED_TRACE(port);
    mail_host_port = port;
    QueueSink mx(host, port);
    const std::filesystem::path file = messages / "d.msg";
    const std::string spool =
        WriteSpool(file, {"bob@dns.test", "refused@dns.test", "later@dns.test"}, kBody, now);
    RunQueue();
    ASSERT_EQ(mx.Messages().size(), 1u);
    const std::string expected = Received(host, port, true) + Unstuffed(SpoolMessage(spool));
    EXPECT_EQ(mx.Messages()[0], expected);
    EXPECT_EQ(mx.Envelopes()[0], std::string("Localhost\n") + kGoodSender + "\nbob@dns.test\n");
    // This differs from the relay route: there a 451 puts the recipient back in the file, here
    // both the 451 and the 550 drop it, and with bob served nobody is left to keep the file for.
    EXPECT_FALSE(std::filesystem::exists(file)) << "refusals by the mail host are final";
  }
  const std::string log = QueueLog();
  EXPECT_NE(log.find("KILL RCPT refused@dns.test 550 5.7.25 no such user here"), std::string::npos) << log;
  EXPECT_NE(log.find("KILL RCPT later@dns.test 451 4.3.0 try again later"), std::string::npos) << log;
}

TEST_F(QueueRouterTest, AServerThatCannotBeReachedKeepsEveryRecipient) {
  // The port was free a moment ago and nothing listens on it, so the connection fails before any
  // recipient is offered.
  RelayTo(PrivateLoopback(35), FreePort(PrivateLoopback(35)));
  const std::filesystem::path file = messages / "e.msg";
  const std::string spool = WriteSpool(file, {"bob@example.test", "carol@example.test"}, kBody, now);
  RunQueue();
  EXPECT_EQ(Slurp(file),
            "WAIT20261213100300\r\nbob@example.test\r\ncarol@example.test\r\n\r\n" + SpoolMessage(spool));
}

TEST_F(QueueRouterTest, AFileWithoutRecipientsBecomesErr) {
  StartSink();
  for (const char* name : {"f.msg", "ROUTE7.MSG"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = messages / name;
    const std::string spool = WriteSpool(file, {"X-Only: header lines", "Note: here"}, kBody, now);
    RunQueue();
    // Cuts the four characters of the extension: "ROUTE7.MSG" gives "ROUTE7", whose renamed file
    // ends in ".ERR" for either case of the original extension.
    const std::string stem(name, std::strlen(name) - 4);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Slurp(messages / (stem + ".ERR")), spool);
  }
  RunQueue();
  EXPECT_TRUE(sink->Messages().empty()) << "an .ERR file is not tried again";
}

TEST_F(QueueRouterTest, TheMessageEndsAtItsFirstEndMarker) {
  FakeSmtpServer fake(PrivateLoopback(36));
  RelayTo(PrivateLoopback(36), fake.Port());
  // Not from the spool writer: a bare "." line inside, and LF line ends.
  std::ofstream(messages / "g.msg", std::ios::binary)
      << "bob@example.test\n\nFrom: <alice@example.test>\nSubject: cut\n\nbefore\n.\nafter\n";
  RunQueue();
  ASSERT_EQ(fake.Messages().size(), 1u);
  // The LF line ends are sent as CRLF, and "after" is left out because it stands behind the line
  // with the single dot.
  EXPECT_EQ(fake.Messages()[0], Received(PrivateLoopback(36), fake.Port()) +
                                    "From: <alice@example.test>\r\nSubject: cut\r\n\r\nbefore\r\n");
  EXPECT_EQ(fake.Commands().back(), "QUIT") << "one end marker, then QUIT";
}

TEST_F(QueueRouterTest, TheThreadReportsItsEndAndAStoppedQueueKeepsTheMessage) {
  FakeSmtpServer fake(PrivateLoopback(37));
  RelayTo(PrivateLoopback(37), fake.Port());
  WriteSpool(messages / "h.msg", {"bob@example.test"}, kBody, now);
  // Declared outside the block so that it outlives the queue whose thread sets it. A second call
  // of the callback would throw, as a promise can be set only once.
  std::promise<void> ended;
  {
    TQUERouter queue((program.Path() / "WS.INI").string(), messages.string(), QueueFiles(),
                     [&ended] { ended.set_value(); }, Options());
    queue.Start();
    ASSERT_EQ(ended.get_future().wait_for(HangGuard()), std::future_status::ready);
  }
  EXPECT_TRUE(QueueFiles().empty());

  // Stopped while the server holds its answer to the message: the wait ends and the file stays.
  WriteSpool(messages / "i.msg", {"bob@example.test"}, kBody, now);
  // Has to be set before the queue starts, or the server could answer before the stop.
  fake.HoldData();
  {
    TQUERouter queue((program.Path() / "WS.INI").string(), messages.string(), QueueFiles(), {}, Options());
    queue.Start();
    // Once the server holds the text, the queue is waiting for the answer. Leaving the block then
    // destroys the queue in the middle of that wait.
    ASSERT_TRUE(fake.WaitHeldData());
  }
  fake.ReleaseData();
  // Without a 250 for the text the queue cannot count the message as delivered, so it must not
  // delete the file.
  EXPECT_EQ(QueueFiles().size(), 1u);
}

}  // namespace
}  // namespace tesser::testing
