// Incoming mail through the POP3 router from a real dovecot, read by Python's poplib and email package
// and by a raw client where poplib cannot go (pipelining): envelopes arrive decrypted with their
// report, key lines of another installation's plain mail are withheld and imported, and a message this
// user cannot open arrives as an error envelope.
#include <filesystem>
#include <sstream>

#include "engine/tests/MailEngineBed.h"
#include "platform/AsciiText.h"
#include "platform/Registry.h"
#include "platform/SQLite.h"
#include "platform/testing/ChildProcess.h"
#include "proxy/server/POPRouter.h"
#include "proxy/server/tests/DovecotRouterBed.h"
#include "proxy/tests/SecondInstallation.h"

namespace tesser::testing {
namespace {

namespace fs = std::filesystem;

// poplib through the proxy: CAPA and STLS, then RETR of each number given. Message n goes, as poplib
// hands it over (dot-stuffing undone), into OUT/n.eml; what Python's email package reads in it is printed.
constexpr char kPopScript[] = R"py(
import email, poplib, sys
host, port, user, password, out = sys.argv[1:6]
pop = poplib.POP3(host, int(port), timeout=60)
print("capa:", " ".join(sorted(pop.capa())))
try:
    print("stls:", pop._shortcmd("STLS").decode())
except poplib.error_proto as refused:
    print("stls:", refused.args[0].decode())
pop.user(user)
pop.pass_(password)
for n in sys.argv[6:]:
    status, lines, octets = pop.retr(int(n))
    data = b"\r\n".join(lines) + b"\r\n"
    open(out + "/" + n + ".eml", "wb").write(data)
    print("status %s: [%s]" % (n, status.decode()))
    message = email.message_from_bytes(data)
    print("type %s: %s" % (n, message.get_content_type()))
    if message.is_multipart():
        for part in message.get_payload():
            print("part %s: %s %s" % (n, part.get_content_type(), part.get_filename()))
print("quit:", pop.quit().decode())
)py";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The header of a message: up to its first empty line.
std::string HeadOf(const std::string& message) { return message.substr(0, message.find("\r\n\r\n") + 2); }

// Fetch and Fetched work as a pair through the peers folder: the script leaves each message there
// under its number, so Fetched(n) has something to read only after a Fetch that asked for n.
class POPRouterDovecotTest : public DovecotRouterBed {
 protected:
  // poplib as the reader, fetching the numbers; what it printed.
  std::string Fetch(const std::vector<std::string>& numbers, const std::string& user = kReader,
                    const std::string& password = kReaderPassword) {
    // The order must match the script's sys.argv[1:6]; the message numbers follow as argv[6:]. The
    // last fixed argument is the folder the script writes into.
    std::vector<std::string> args = {address, ListenPort(), user, password, peers.Path().string()};
    args.insert(args.end(), numbers.begin(), numbers.end());
    return RunPython("pop", kPopScript, args);
  }
  // Gives the message as poplib returned it, without status line or closing dot and with
  // dot-stuffing undone, so it compares directly with the text that was delivered.
  std::string Fetched(const std::string& n) { return FileText(peers / (n + ".eml")); }
};

TEST_F(POPRouterDovecotTest, AnEnvelopeArrivesAsAMultipartMessageWithItsReport) {
  const std::string envelope = MakeEnvelope(kDotsBody);
  ASSERT_TRUE(Has(envelope, "QOR-ENVELOPE: Version 3.0"));
  dovecot->Deliver(kReader, envelope);
  Serve<TPOPRouter>(dovecot->Pop3Port());

  const std::string printed = Fetch({"1"});
  // The text after +OK is empty because the router answers RETR itself here; dovecot's own answer
  // would name the octets, as the plain message in the pipelining test shows.
  EXPECT_TRUE(Has(printed, "status 1: [+OK ]\n")) << printed;
  EXPECT_TRUE(Has(printed, "type 1: multipart/mixed\n")) << printed;
  // Both lines are searched for as one string, so the order of the parts counts too: the letter
  // first, which has no file name and prints None, then the report.
  EXPECT_TRUE(Has(printed, "part 1: text/plain None\npart 1: text/plain File Signature.qo1\n")) << printed;
  EXPECT_TRUE(Has(printed, "quit: +OK Logging out.")) << "the session goes on after the message";

  const std::string message = Fetched("1");
  const std::string head = HeadOf(message);
  // rfind with position 0 can match at the very start alone, so this is a prefix test; the tests
  // here use it throughout.
  EXPECT_EQ(message.rfind("Received: Decryption Progress", 0), 0u) << message.substr(0, 300);
  EXPECT_TRUE(Has(head, "Done\r\n")) << head;
  EXPECT_TRUE(Has(head, "\r\nReceived: NOKELDPROCESS Routed via TesserMail at ")) << head;
  // The CR LF put in front lets the search also find a status line that stands first in the head.
  EXPECT_FALSE(Has("\r\n" + head, "\r\n+OK")) << "the server's status line is not a header";
  for (const char* field :
       {"\r\nFrom: Alice <alice@example.test>\r\n", "\r\nTo: bob@example.test\r\n", "\r\nSubject: dots\r\n"})
    EXPECT_TRUE(Has(head, field)) << field << head;
  // The body has lines that are a lone dot or begin with dots. Were they sent unstuffed, poplib
  // would take the lone dot for the end of the message, and the later lines would lose a dot each.
  EXPECT_TRUE(Has(message, "\r\nmarker-77aa\r\n.\r\n.x\r\n..x\r\nend\r\n")) << message;
  EXPECT_TRUE(Has(
      message, "Successfully Authenticated Digital Signature of the sender (" + std::string(kSender) + ") "))
      << message;

  StopServing();
  const std::string log = RouterLogText();
  // These are the steps behind one RETR: ask the size, look at the head, fetch the message, close
  // with a NOOP. The loop checks that each was logged, not their order.
  for (const char* entry : {">LIST 1", ">TOP 1 10", "GET ENCRYPTED MESSAGE>RETR 1", ">NOOP"})
    EXPECT_TRUE(Has(log, entry)) << entry << "\n" << log;
}

TEST_F(POPRouterDovecotTest, ALargeEnvelopeArrivesWhole) {
  const std::string envelope = MakeEnvelope(LargeBody(6000));
  // Guards the test itself: a smaller envelope would no longer show that a long message survives
  // the trip.
  ASSERT_GT(envelope.size(), 300000u);
  dovecot->Deliver(kReader, envelope);
  Serve<TPOPRouter>(dovecot->Pop3Port());
  const std::string printed = Fetch({"1"});
  EXPECT_TRUE(Has(printed, "part 1: text/plain None\npart 1: text/plain File Signature.qo1\n")) << printed;
  const std::string message = Fetched("1");
  EXPECT_TRUE(Has(message, "\r\nmarker-77aa\r\n.\r\n.x\r\n..x\r\nend\r\n"));
  // The body's 6000 lines are numbered from 0, so 5999 is the last; finding it shows that the end
  // of the letter was not cut off.
  EXPECT_TRUE(Has(message, "\r\nline 5999 of a long letter ")) << "the last line";
  EXPECT_TRUE(Has(printed, "quit: +OK Logging out.")) << printed;
}

// Another installation's key lines, as its proxy puts them at the head of a plain message.
std::string KeyLinesOfAnotherInstallation(const std::string& address, const fs::path& out) {
  const SecondInstallation other;
  TempDir registry;
  // The work runs in a child process because the environment variables that select the registry
  // and the shared memory names hold for a whole process, and the test's own must stay as they
  // are. The key lines come back through the file, and the exit codes 91 to 94 tell which step
  // failed.
  ChildProcess child([&]() -> int {
    ::setenv("TESSERMAIL_REGISTRY", registry.Path().c_str(), 1);
    ::setenv("TESSERMAIL_SHM_PREFIX", ("tmother-" + std::to_string(::getpid()) + "-").c_str(), 1);
    // Opened after the environment is set, so that the settings written here go to the temporary
    // registry and the engine created below finds the other installation's exePath.
    Registry settings;
    if (!settings.OpenKey(kCurrentVersionKey, true)) return 91;
    settings.WriteString("exePath", other.Folder().string());
    EnvelopeEngine engine;
    std::string typed = SecondInstallation::kPassword;
    if (!engine.CheckPassword(SecondInstallation::kUser, typed)) return 92;
    engine.LoadUserSettings();
    engine.SetSeed(PatternBytes(40, 23));
    if (!engine.CreateKeyPair(false, TTesserCrypto::kpQORStrong, "31/12/2099", "Default", {address}, 1,
                              "Carol", "Carol"))
      return 93;
    MemoryStream lines;
    if (!engine.AppendSenderKeyHeaders(lines, address)) return 94;
    // Written before the child returns 0, so an exit code of 0 means that the file is there for
    // the parent.
    WriteFile(out, lines.ToString());
    ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
    return 0;
  });
  // A fatal ASSERT cannot be used in a function that returns a value. After a failure the caller's
  // check of the first key line stops the test instead.
  EXPECT_EQ(child.Wait(), 0);
  return FileText(out);
}

TEST_F(POPRouterDovecotTest, KeyLinesOfAnotherInstallationAreWithheldAndTheKeyImported) {
  const std::string carol = "carol@other.test";
  const std::string key_lines = KeyLinesOfAnotherInstallation(carol, peers / "carol.keys");
  ASSERT_EQ(key_lines.rfind("KELD-QOR-PKYN: Carol/", 0), 0u) << key_lines;
  const std::string text =
      "From: Carol <carol@other.test>\r\nTo: bob@example.test\r\nSubject: hello\r\n\r\n"
      "plain-marker\r\n..x\r\n";
  // The key lines go directly before the From line with no empty line between, which makes them
  // part of the message's header.
  dovecot->Deliver(kReader, key_lines + text);
  {
    // The engine lives in a block of its own, so it is gone before the router starts. It first
    // shows that carol's key is missing, without which finding the key afterwards would prove
    // nothing.
    auto engine = MakeEngine();
    LogOnAs(*engine, "alice", kEmptyPassword);
    ASSERT_FALSE(engine->FindRecipientKey(carol));
    TPolicy policy;
    policy.NewRecipMessage = "keys@example.test";
    engine->SavePolicy(policy, "Default");
    // Loaded into a fresh object, so the comparison tests what was stored and not the policy that
    // was just filled in.
    TPolicy stored;
    ASSERT_TRUE(engine->LoadPolicy(stored, "Default"));
    ASSERT_EQ(stored.NewRecipMessage, policy.NewRecipMessage);
  }
  Serve<TPOPRouter>(dovecot->Pop3Port());

  const std::string printed = Fetch({"1"});
  EXPECT_TRUE(Has(printed, "type 1: text/plain\n")) << printed;
  EXPECT_EQ(Fetched("1"), text) << "the message without its key lines, as stored";
  StopServing();

  // A new engine is logged on after serving stopped, so the key it finds comes from the stored key
  // tables and not from the memory of the engine used before.
  auto engine = MakeEngine();
  LogOnAs(*engine, "alice", kEmptyPassword);
  EXPECT_TRUE(engine->FindRecipientKey(carol)) << "the sender's key is among the recipient keys";
  // The test does not rely on the notice's file name or folder: it joins the text of every .msg
  // file below the installation folder and searches that.
  std::string notices;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
    if (entry.is_regular_file() && entry.path().extension() == ".msg") notices += FileText(entry.path());
  EXPECT_TRUE(Has(notices, "Subject: New TesserMail Key Added to Database\r\n")) << notices;
  EXPECT_TRUE(Has(notices, "The Mail Account Carol/")) << notices;
}

TEST_F(POPRouterDovecotTest, WhatTheUserMayNotOpenArrivesAsStoredOrAsAnErrorEnvelope) {
  const std::string envelope = MakeEnvelope(kDotsBody);
  // carol gets key folders of her own, which do not hold the private key that the envelope needs.
  AddUserWithKeyFolders("carol", "", peers.Path() / "carol-keys");
  struct Case {
    const char* name;
    std::string user;
    int enc_type;
    std::string stored;
    bool error_envelope;  // else the message arrives as stored
  };
  const Case cases[] = {
      {"the user leaves all mail encrypted", "alice", 1, envelope, false},
      {"a proxy has seen it before", "alice", 0,
       "Received: NOKELDPROCESS Routed via TesserMail at elsewhere\r\n" + envelope, false},
      {"the user lacks the private key", "carol", 0, envelope, true},
  };
  // Delivery order decides the message numbers: the second loop counts n along with the cases and
  // relies on case n being message n.
  for (const Case& c : cases) dovecot->Deliver(kReader, c.stored);
  Serve<TPOPRouter>(dovecot->Pop3Port());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = std::to_string(++n);
    // Written before Fetch, which opens a new connection for each case, so every session starts
    // with the user and the ENCTYPE of its case.
    Settings().WriteString("WorkStation", "DefaultUser", c.user);
    Users().WriteInteger(c.user, "ENCTYPE", c.enc_type);
    const std::string printed = Fetch({number});
    const std::string message = Fetched(number);
    if (!c.error_envelope) {
      EXPECT_EQ(message, c.stored);
      continue;
    }
    // The status is still +OK although decryption fails: the router has answered before it knows
    // the outcome, so the error has to reach the user as a message.
    EXPECT_TRUE(Has(printed, "status " + number + ": [+OK ]")) << printed;
    EXPECT_TRUE(Has(printed, "type " + number + ": multipart/mixed")) << printed;
    EXPECT_TRUE(Has(message, "Process Error")) << message.substr(0, 400);
    // The first line, which carries the progress text, is cut off before the head is taken; the
    // Subject is looked for in the header lines after it.
    EXPECT_TRUE(Has(HeadOf(message.substr(message.find("\r\n") + 2)), "\r\nSubject: Decryption Error\r\n"))
        << message.substr(0, 1200);
    EXPECT_TRUE(Has(message, "You do not have the required QOR Private Key to decrypt this message."));
    EXPECT_FALSE(Has(message, "marker-77aa"));
  }
}

TEST_F(POPRouterDovecotTest, CommandsAreAnsweredInOrderAndTlsIsNeitherOfferedNorTaken) {
  const std::string envelope = MakeEnvelope(kDotsBody);
  dovecot->Deliver(kRetro, envelope);
  dovecot->Deliver(kRetro, kDotsBody);
  Serve<TPOPRouter>(dovecot->Pop3Port());
  std::string greeting;
  Socket client = ConnectClient(&greeting);
  EXPECT_EQ(greeting.rfind("+OK ", 0), 0u) << greeting;
  const auto lines_to_dot = [&] {
    std::vector<std::string> lines;
    for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
      lines.push_back(line);
    return lines;
  };

  client.SendAll("CAPA\r\n");
  const std::vector<std::string> capabilities = lines_to_dot();
  ASSERT_FALSE(capabilities.empty());
  EXPECT_EQ(capabilities[0].rfind("+OK", 0), 0u);
  EXPECT_NE(std::find(capabilities.begin(), capabilities.end(), "TOP"), capabilities.end());
  // Both are withheld from the list: after STLS the router could no longer read the mail passing
  // through it.
  for (const char* hidden : {"STLS", "PIPELINING"})
    EXPECT_EQ(std::find(capabilities.begin(), capabilities.end(), hidden), capabilities.end()) << hidden;
  client.SendAll("STLS\r\n");
  EXPECT_EQ(Line(client), "-ERR TLS not available");

  // The login and password hold "RETR" and still reach the server.
  client.SendAll("USER " + std::string(kRetro) + "\r\n");
  EXPECT_EQ(Line(client).rfind("+OK", 0), 0u);
  client.SendAll("PASS " + std::string(kRetroPassword) + "\r\n");
  EXPECT_EQ(Line(client).rfind("+OK Logged in", 0), 0u);

  // One write carries all three commands, so the later two are already waiting while the first
  // message is being decrypted; their answers must still come in this order.
  client.SendAll("RETR 1\r\nRETR 2\r\nSTAT\r\n");
  std::string first;
  for (const std::string& line : lines_to_dot()) first += line + "\r\n";
  EXPECT_EQ(first.rfind("+OK \r\nReceived: Decryption Progress", 0), 0u) << first.substr(0, 200);
  EXPECT_TRUE(Has(first, "File Signature.qo1")) << first.substr(0, 400);
  std::string second;
  for (const std::string& line : lines_to_dot()) second += line + "\r\n";
  // The octets count the message as stored, while DataOf gives the form on the wire, with an extra
  // dot on lines that begin with one. The plain message keeps dovecot's own status line.
  EXPECT_EQ(second, "+OK " + std::to_string(kDotsBody.size()) + " octets\r\n" + DataOf(kDotsBody));
  EXPECT_EQ(Line(client), "+OK 2 " + std::to_string(envelope.size() + kDotsBody.size()));
  client.SendAll("QUIT\r\n");
  EXPECT_EQ(Line(client).rfind("+OK Logging out", 0), 0u);
}

TEST_F(POPRouterDovecotTest, TheServersAnswersToKeepAliveNoopsNeverReachTheClient) {
  const std::string envelope = MakeEnvelope(kDotsBody);
  dovecot->Deliver(kReader, envelope);
  Serve<TPOPRouter>(dovecot->Pop3Port());
  Socket client = ConnectClient();
  client.SendAll("USER " + std::string(kReader) + "\r\nPASS " + kReaderPassword + "\r\n");
  EXPECT_EQ(Line(client).rfind("+OK", 0), 0u);
  EXPECT_EQ(Line(client).rfind("+OK Logged in", 0), 0u);
  // The first session's router is needed itself, because the test calls its HoldTick by hand.
  TRouterThread* router = Served(0);
  ASSERT_NE(router, nullptr);

  // The engine is held on its key tables while the message is decrypted.
  std::vector<std::unique_ptr<SQLiteDatabase>> locks;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
    if (UpperAscii(entry.path().extension().string()) == ".DAT") {
      // Each connection stays open in the vector, since closing it would end its exclusive
      // transaction and let the engine go on.
      locks.push_back(std::make_unique<SQLiteDatabase>(entry.path().string(), SQLiteOpenMode::ReadWrite));
      locks.back()->Execute("BEGIN EXCLUSIVE");
    }
  ASSERT_FALSE(locks.empty());
  client.SendAll("RETR 1\r\n");
  EXPECT_EQ(Line(client), "+OK ");
  // The prefix is 29 characters long. It is read by count because the header line is still open:
  // an x is added to it from time to time until Done ends it.
  EXPECT_EQ(ReadBytes(client, 29), "Received: Decryption Progress");
  const auto tick = [&] { main.Call([&] { router->HoldTick(); }); };
  const auto arrived = [&](std::chrono::milliseconds wait) {
    return client.WaitReadable(wait) == WaitResult::Ready;
  };
  // Ticks until the first "x", then one "x" every 16 ticks and a NOOP to dovecot every 26.
  int ticks = 0;
  // The number of ticks already counted when the hold begins is not known, so the loop looks for
  // the first x after each tick and gives up after 100.
  for (; ticks < 100 && !arrived(std::chrono::milliseconds(20)); ++ticks) tick();
  ASSERT_EQ(ReadBytes(client, 1), "x");
  for (int x = 0; x < 5; ++x) {
    for (int i = 0; i < 15; ++i) tick();
    EXPECT_FALSE(arrived(std::chrono::milliseconds(50))) << "one x every 16 ticks";
    tick();
    EXPECT_EQ(ReadBytes(client, 1), "x");
  }
  // Closing the connections rolls back their transactions, which frees the key tables and lets the
  // decryption finish.
  locks.clear();
  std::string rest;
  for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
    rest += line + "\r\n";
  // The prefix and six x, one from the first loop and five from the rounds, have been read
  // already, so what is left of the progress line is Done.
  EXPECT_EQ(rest.rfind("Done\r\n", 0), 0u) << rest.substr(0, 100);
  EXPECT_TRUE(Has(rest, "Successfully Authenticated Digital Signature")) << rest.substr(0, 300);
  client.SendAll("STAT\r\n");
  // A leaked NOOP answer would stand here in place of the count and size, as it would be the next
  // line in the stream.
  EXPECT_EQ(Line(client), "+OK 1 " + std::to_string(envelope.size())) << "dovecot's own answer to STAT";
  client.SendAll("QUIT\r\n");
  EXPECT_EQ(Line(client).rfind("+OK Logging out", 0), 0u);
  StopServing();
  const std::string log = RouterLogText();
  std::size_t noops = 0;
  for (std::size_t at = log.find("> HOLD SERVER: NOOP"); at != std::string::npos;
       at = log.find("> HOLD SERVER: NOOP", at + 1))
    ++noops;
  // The five rounds alone make 80 ticks, and 80 / 26 is a little over 3, so at least three NOOPs
  // fall due wherever the count stood at the start.
  EXPECT_GE(noops, 3u) << "keep-alive NOOPs went to dovecot";
}

}  // namespace
}  // namespace tesser::testing
