// Incoming mail through the IMAP router: a whole message fetched by UID arrives rebuilt under its new
// literal size, every other literal and response passes as the server sent it, and fetches are
// answered in order whatever the server answered before.
#include <cstdlib>
#include <sstream>

#include "proxy/server/IMAPRouter.h"
#include "proxy/server/tests/IncomingTestBed.h"

namespace tesser::testing {
namespace {

// An IMAP4rev1 server holding the messages a test gives it, message n under UID 100 + n; enough of the
// protocol for LOGIN, SELECT, CAPABILITY, [UID] FETCH of whole and partial bodies, and LOGOUT. It
// offers STARTTLS and COMPRESS, which the router must hide.
class FakeImapServer {
 public:
  // Port 0 lets the system pick a free port, which Port() then reports for the router's mapping.
  FakeImapServer(const std::string& address, std::vector<std::string> messages)
      : listener_(Socket::ListenTcp(address, 0)),
        messages_(std::move(messages)),
        thread_([this] { Serve(); }) {}
  // The signal wakes a Serve that waits for a connection or for the next line, so the join need
  // not sit out kWait. The join comes before the members are destroyed, because the thread still
  // uses them.
  ~FakeImapServer() {
    stop_.Signal();
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.LocalPort(); }

 private:
  // Splits at white space alone, so a quoted argument with a blank in it would count as two words;
  // the tests send none to this server.
  static std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }
  // The answer to one message of a fetch; items as the client named them, in its order.
  std::string Fetched(std::size_t n, const std::vector<std::string>& items) const {
    const std::string& text = messages_[n - 1];
    // The UID comes first whether or not the client named it: message 1 starts "* 1 FETCH (UID
    // 101". A UID among the items matches no branch below, so it is not written twice.
    std::string out = "* " + std::to_string(n) + " FETCH (UID " + std::to_string(100 + n);
    for (const std::string& item : items) {
      if (item == "FLAGS") {
        out += " FLAGS (\\Seen)";
      } else if (item == "RFC822.SIZE") {
        out += " RFC822.SIZE " + std::to_string(text.size());
      } else if (item == "RFC822") {
        out += " RFC822 {" + std::to_string(text.size()) + "}\r\n" + text;
      } else if (item == "BODY[]" || item == "BODY.PEEK[]") {
        // Both spellings are answered as BODY[], since an IMAP response does not repeat PEEK. The
        // size counts the bytes after the line break, and the next item or the closing bracket
        // follows the text directly.
        out += " BODY[] {" + std::to_string(text.size()) + "}\r\n" + text;
      } else if (item.rfind("BODY.PEEK[]<0.", 0) == 0) {
        // 14 is the length of "BODY.PEEK[]<0.", so for "BODY.PEEK[]<0.40>" the number is read as
        // 40 and stops at ">". A message shorter than that is sent whole, and the size announced
        // is that of the part.
        const std::string part = text.substr(0, std::strtoul(item.c_str() + 14, nullptr, 10));
        out += " BODY[]<0> {" + std::to_string(part.size()) + "}\r\n" + part;
      }
    }
    return out + ")\r\n";
  }
  // The items arrive in their brackets, so "(FLAGS BODY.PEEK[])" loses its first and last
  // character before it is split into names. The answer is one response for each message found,
  // then the tagged OK.
  std::string Fetch(const std::string& tag, bool uid, const std::string& set, std::string items) const {
    if (!items.empty() && items.front() == '(') items = items.substr(1, items.size() - 2);
    const std::vector<std::string> names = Words(items);
    // For "101:102" the conversion stops at the colon and gives 101, and the part after the colon
    // gives 102. A single number is a range of one.
    std::size_t first = std::strtoul(set.c_str(), nullptr, 10);
    const std::size_t colon = set.find(':');
    std::size_t last =
        colon == std::string::npos ? first : std::strtoul(set.c_str() + colon + 1, nullptr, 10);
    if (uid) {
      // UIDs run 100 ahead of message numbers, so 101:102 becomes messages 1 to 2.
      first -= 100;
      last -= 100;
    }
    std::string out;
    // Numbers outside the mailbox are passed over: UID 150 becomes 50, and with one message held
    // the answer is the tagged OK alone, as for an expunged message.
    for (std::size_t n = first; n <= last; ++n)
      if (n >= 1 && n <= messages_.size()) out += Fetched(n, names);
    return out + tag + " OK Fetch completed.\r\n";
  }
  // Serves one connection, then ends on LOGOUT or when no further line can be read. Commands are
  // answered one at a time in the order they came, so a client may send several at once.
  void Serve() {
    if (listener_.WaitReadable(kWait, &stop_) != WaitResult::Ready) return;
    Socket peer = listener_.Accept();
    peer.SendAll("* OK [CAPABILITY IMAP4rev1 STARTTLS LITERAL+ COMPRESS=DEFLATE ID] fake ready.\r\n");
    std::string line;
    while (peer.ReadLine(line, 1 << 16, kWait, &stop_)) {
      const std::vector<std::string> words = Words(line);
      if (words.size() < 2) continue;
      const std::string& tag = words[0];
      const std::string verb = UpperAscii(words[1]);
      // The items are cut from the line as sent, not taken from words, because the list itself
      // contains blanks. With UID in front the set moves from the third word to the fourth, hence
      // the different word counts below.
      const std::size_t items = line.find('(');
      if (verb == "CAPABILITY") {
        peer.SendAll("* CAPABILITY IMAP4rev1 STARTTLS AUTH=PLAIN COMPRESS=DEFLATE\r\n" + tag +
                     " OK done\r\n");
      } else if (verb == "LOGIN") {
        peer.SendAll(tag + " OK [CAPABILITY IMAP4rev1 STARTTLS IDLE] Logged in\r\n");
      } else if (verb == "SELECT") {
        peer.SendAll("* " + std::to_string(messages_.size()) + " EXISTS\r\n" + tag +
                     " OK [READ-WRITE] done\r\n");
      } else if (verb == "FETCH" && words.size() > 3 && items != std::string::npos) {
        peer.SendAll(Fetch(tag, false, words[2], line.substr(items)));
      } else if (verb == "UID" && words.size() > 4 && UpperAscii(words[2]) == "FETCH" &&
                 items != std::string::npos) {
        peer.SendAll(Fetch(tag, true, words[3], line.substr(items)));
      } else if (verb == "LOGOUT") {
        peer.SendAll("* BYE\r\n" + tag + " OK Logout completed.\r\n");
        return;
      } else {
        // STARTTLS ends up here too, so a refusal worded otherwise cannot have come from this
        // server.
        peer.SendAll(tag + " BAD unknown\r\n");
      }
    }
  }

  Socket listener_;
  std::vector<std::string> messages_;
  WakeEvent stop_;
  // Declared last, so that it starts after the socket, the messages and the event that Serve uses
  // have been constructed.
  std::thread thread_;
};

// One untagged FETCH response as the client reads it.
struct Fetched {
  std::string line;     // up to the literal's size
  std::string literal;  // exactly the announced bytes
  std::string rest;     // the line after the literal
};

// The lines ".", ".x" and "..x" are the ones that SMTP dot doubling changes on the way out. An
// IMAP literal is delimited by its size, so they must come back with their original dots.
const std::string kDottedBody =
    "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: dots\r\n\r\n"
    "marker-77aa\r\n.\r\n.x\r\n..x\r\nend\r\n";

// A router that holds less than the proxy does, so that a test message can be too large for it.
class SmallCaptureIMAPRouter : public TIMAPRouter {
 public:
  SmallCaptureIMAPRouter(Socket accepted, TRouterHost host, std::size_t cap)
      : TIMAPRouter(std::move(accepted), std::move(host)), cap_(cap) {}

 protected:
  // A cap of 0 leaves the capture at the limit it already has, which is what OpenImap passes
  // unless a test asks for less.
  void SessionStarted() override {
    if (cap_ != 0) server_capture_.SetCap(cap_);
  }

 private:
  std::size_t cap_;
};

class IMAPRouterTest : public IncomingTestBed {
 protected:
  // Brings a session up to the selected mailbox, leaving the next line the client reads to belong
  // to the test's own command. MakeEnvelope maps to an SMTP server of its own, so it has to be
  // called before this. A failed ASSERT here ends this function but not the test that called it.
  void OpenImap(FakeImapServer& imap, std::size_t capture_cap = 0) {
    MapTo(address + ":" + std::to_string(imap.Port()));
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    router_imap = std::make_unique<SmallCaptureIMAPRouter>(listener.Accept(), Host(), capture_cap);
    router_imap->SetLocal(address, ListenPort());
    router_imap->SetSessionRecord(TSessionRecord("TWService", ""));
    router_imap->SetSeed(std::vector<std::uint8_t>(100, 0x19));
    router_imap->Start();
    // The greeting is read off first, or each later Line would be one answer behind.
    greeting = Line(client);
    client.SendAll("a1 LOGIN bob secret\r\na2 SELECT INBOX\r\n");
    ASSERT_EQ(Line(client).rfind("a1 OK", 0), 0u);
    // The "EXISTS" line, which the server sends before the tagged answer to SELECT.
    Line(client);
    ASSERT_EQ(Line(client).rfind("a2 OK", 0), 0u);
  }
  // The next untagged FETCH response with its literal.
  Fetched ReadFetch() {
    Fetched got;
    got.line = Line(client);
    // The last bracket is the literal's, as the size ends the line. A line that does not end in a
    // size, such as a tagged answer, is returned with literal and rest empty.
    const std::size_t open = got.line.rfind('{');
    if (open == std::string::npos || got.line.back() != '}') return got;
    // Exactly the announced number of bytes is taken, so a wrong size shows up as a rest other
    // than ")" or as a wrong line after it.
    got.literal = ReadBytes(client, std::strtoul(got.line.c_str() + open + 1, nullptr, 10));
    got.line.resize(open);
    got.rest = Line(client);
    return got;
  }
  // The item is given with its trailing blank, so that the digits start right after it. An absent
  // item yields 0.
  static std::size_t Announced(const Fetched& fetched, const std::string& item) {
    const std::size_t at = fetched.line.find(item);
    return at == std::string::npos ? 0 : std::strtoul(fetched.line.c_str() + at + item.size(), nullptr, 10);
  }
  // Checks the signs of a rebuilt message: the added Received line, the body, the report as an
  // attachment with the sender's name, and no trace of the envelope's Message.QOR part.
  static void ExpectDecrypted(const std::string& literal) {
    EXPECT_NE(literal.find("Received: NOKELDPROCESS Routed via TesserMail at "), std::string::npos)
        << literal;
    EXPECT_NE(literal.find("marker-77aa\r\n.\r\n.x\r\n..x\r\nend\r\n"), std::string::npos)
        << "a literal carries the lines as written";
    EXPECT_NE(literal.find("File Signature.qo1"), std::string::npos) << "the report attachment";
    EXPECT_NE(literal.find("Successfully Authenticated Digital Signature of the sender (" +
                           std::string(kSender) + ") "),
              std::string::npos);
    EXPECT_EQ(literal.find("Message.QOR"), std::string::npos);
  }
  void TearDown() override {
    // The router goes before the base class takes down what it was built on. A test's
    // FakeImapServer, being a local, is already gone by now.
    router_imap.reset();
    IncomingTestBed::TearDown();
  }

  std::unique_ptr<TIMAPRouter> router_imap;
  std::string greeting;
};

TEST_F(IMAPRouterTest, AnEnvelopeFetchedByUidArrivesDecryptedUnderItsNewSize) {
  const std::string envelope = MakeEnvelope(kDottedBody);
  ASSERT_NE(envelope.find("QOR-ENVELOPE: Version 3.0"), std::string::npos);
  // Two copies of one envelope, under UIDs 101 and 102.
  FakeImapServer imap(address, {envelope, envelope});
  OpenImap(imap);

  client.SendAll("a3 UID FETCH 101 (BODY.PEEK[])\r\n");
  const Fetched peek = ReadFetch();
  EXPECT_EQ(peek.line, "* 1 FETCH (UID 101 BODY[] ");
  ExpectDecrypted(peek.literal);
  EXPECT_EQ(peek.rest, ")");
  EXPECT_EQ(Line(client), "a3 OK Fetch completed.");

  // Other items stay where the server put them; the message size is the new literal's.
  client.SendAll("a4 uid fetch 102 (FLAGS RFC822.SIZE BODY.PEEK[])\r\n");
  // The command went out in lower case, so the router has to recognise it in any case.
  const Fetched sized = ReadFetch();
  ExpectDecrypted(sized.literal);
  EXPECT_EQ(sized.line.rfind("* 2 FETCH (UID 102 FLAGS (\\Seen) RFC822.SIZE ", 0), 0u) << sized.line;
  // RFC822.SIZE stands ahead of the literal on the same line, so the router must know the rebuilt
  // length before it can pass that line on.
  EXPECT_EQ(Announced(sized, "RFC822.SIZE "), sized.literal.size());
  // Without this, the check above would also hold for an envelope passed through unchanged.
  EXPECT_NE(sized.literal.size(), envelope.size());
  EXPECT_EQ(Line(client), "a4 OK Fetch completed.");

  // Every message of a range is rebuilt.
  client.SendAll("a5 UID FETCH 101:102 (BODY[])\r\n");
  ExpectDecrypted(ReadFetch().literal);
  ExpectDecrypted(ReadFetch().literal);
  EXPECT_EQ(Line(client), "a5 OK Fetch completed.");

  // Fetches not by UID, and partial ones, get the stored bytes.
  client.SendAll("a6 FETCH 1 (BODY[])\r\na7 FETCH 2 (RFC822)\r\na8 UID FETCH 101 (BODY.PEEK[]<0.40>)\r\n");
  // The three fetches were sent together, so each answer must be treated by its own command and
  // not by the one before it.
  EXPECT_EQ(ReadFetch().literal, envelope);
  EXPECT_EQ(Line(client), "a6 OK Fetch completed.");
  EXPECT_EQ(ReadFetch().literal, envelope);
  EXPECT_EQ(Line(client), "a7 OK Fetch completed.");
  EXPECT_EQ(ReadFetch().literal, envelope.substr(0, 40));
  EXPECT_EQ(Line(client), "a8 OK Fetch completed.");
}

TEST_F(IMAPRouterTest, PlainMailPassesByteForByte) {
  // The body imitates a tagged answer, a literal size and a FETCH response. The fetch below uses
  // the tag a9 on purpose: a router that looked for lines instead of counting the literal's bytes
  // would end the message there.
  const std::string plain = kDottedBody + "a9 OK not a tag\r\n{5}\r\n* 1 FETCH (BODY[] {3}\r\n";
  const std::string keyed = "KELD-QOR-PKYN: Carol/0badc0de\r\n" + kDottedBody;
  FakeImapServer imap(address, {plain, keyed});
  OpenImap(imap);
  client.SendAll("a9 UID FETCH 101 (FLAGS BODY.PEEK[])\r\n");
  const Fetched got = ReadFetch();
  EXPECT_EQ(got.line, "* 1 FETCH (UID 101 FLAGS (\\Seen) BODY[] ");
  EXPECT_EQ(got.literal, plain);
  EXPECT_EQ(got.rest, ")");
  EXPECT_EQ(Line(client), "a9 OK Fetch completed.");
  // Key lines of a plain message's header are withheld.
  client.SendAll("b1 UID FETCH 102 (BODY.PEEK[])\r\n");
  // The announced size has to shrink with the withheld line, or ReadFetch would read beyond the
  // message.
  EXPECT_EQ(ReadFetch().literal, kDottedBody);
  EXPECT_EQ(Line(client), "b1 OK Fetch completed.");
}

// A message that is no envelope is not held: the mail program has its header and what came of its body
// while the server still sends the rest.
TEST_F(IMAPRouterTest, PlainMailIsPassedOnAsItArrives) {
  client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
  ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
  router_imap = std::make_unique<TIMAPRouter>(listener.Accept(), Host());
  router_imap->SetLocal(address, ListenPort());
  router_imap->SetSessionRecord(TSessionRecord("TWService", ""));
  router_imap->Start();
  // The test plays the server itself here, since FakeImapServer sends a message in one piece and
  // could not stop halfway.
  ASSERT_EQ(mail_server.WaitReadable(kWait), WaitResult::Ready);
  server = mail_server.Accept();
  server.SendAll("* OK ready\r\n");
  ASSERT_EQ(Line(client), "* OK ready");

  const std::string head =
      "From: Alice <alice@example.test>\r\nKELD-QOR-PKYN: Carol/0badc0de\r\nSubject: big\r\n\r\n";
  const std::string first_half(300000, 'a');
  const std::string second_half = std::string(300000, 'b') + "\r\n";
  const std::size_t size = head.size() + first_half.size() + second_half.size();
  client.SendAll("f1 UID FETCH 7 (RFC822.SIZE BODY.PEEK[])\r\n");
  ASSERT_EQ(Line(server), "f1 UID FETCH 7 (RFC822.SIZE BODY.PEEK[])");
  server.SendAll("* 1 FETCH (UID 7 RFC822.SIZE " + std::to_string(size) + " BODY[] {" + std::to_string(size) +
                 "}\r\n" + head + first_half);

  // The withheld key line is 31 bytes with its line break, so 600083 bytes become 600052. Both
  // sizes can be corrected as soon as the header is in, before the body has arrived.
  const std::size_t new_size = size - std::string("KELD-QOR-PKYN: Carol/0badc0de\r\n").size();
  EXPECT_EQ(Line(client), "* 1 FETCH (UID 7 RFC822.SIZE " + std::to_string(new_size) + " BODY[] {" +
                              std::to_string(new_size) + "}");
  const std::string kept_head = "From: Alice <alice@example.test>\r\nSubject: big\r\n\r\n";
  // The server has not sent the second half yet, so a router that waited for the whole literal
  // would have nothing to give here.
  ASSERT_EQ(ReadBytes(client, kept_head.size() + first_half.size()), kept_head + first_half)
      << "before the server sent the rest";
  server.SendAll(second_half + ")\r\nf1 OK Fetch completed.\r\n");
  EXPECT_EQ(ReadBytes(client, second_half.size()), second_half);
  EXPECT_EQ(Line(client), ")");
  EXPECT_EQ(Line(client), "f1 OK Fetch completed.");
}

TEST_F(IMAPRouterTest, FetchesAreAnsweredInOrderWhateverTheServerSaid) {
  const std::string envelope = MakeEnvelope();
  // A tag the envelope's own Base64 lines begin with must not end its literal.
  const std::size_t block = envelope.find("\r\n\r\n", envelope.find("Message.QOR"));
  ASSERT_NE(block, std::string::npos);
  // The block found is the blank line before the Base64 text, so the first Base64 line starts 4
  // further on and the second follows that line's break.
  const std::size_t second_line = envelope.find("\r\n", block + 4) + 2;
  const std::string tag = envelope.substr(second_line, 4);
  // The four characters must serve as a tag: no blank or line break, no padding, and no dash as in
  // a boundary line.
  ASSERT_EQ(tag.find_first_of("\r\n -="), std::string::npos) << tag;
  FakeImapServer imap(address, {envelope});
  OpenImap(imap);
  // An expunged UID, then two fetches back to back.
  client.SendAll("c1 UID FETCH 150 (BODY.PEEK[])\r\n" + tag +
                 " UID FETCH 101 (BODY.PEEK[])\r\nc3 UID FETCH 101 (UID BODY[])\r\n");
  // The expunged UID brings no FETCH response, so the router must drop that fetch at its tagged OK
  // and not match the next response to it.
  EXPECT_EQ(Line(client), "c1 OK Fetch completed.");
  const Fetched first = ReadFetch();
  EXPECT_NE(first.literal.find("marker-77aa"), std::string::npos);
  EXPECT_EQ(first.rest, ")");
  EXPECT_EQ(Line(client), tag + " OK Fetch completed.");
  const Fetched second = ReadFetch();
  EXPECT_NE(second.literal.find("File Signature.qo1"), std::string::npos);
  EXPECT_EQ(Line(client), "c3 OK Fetch completed.");
  client.SendAll("c4 LOGOUT\r\n");
  EXPECT_EQ(Line(client), "* BYE");
  EXPECT_EQ(Line(client), "c4 OK Logout completed.");
}

TEST_F(IMAPRouterTest, TlsAndCompressionAreNeitherOfferedNorTaken) {
  FakeImapServer imap(address, {});
  MapTo(address + ":" + std::to_string(imap.Port()));
  client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
  ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
  router_imap = std::make_unique<TIMAPRouter>(listener.Accept(), Host());
  router_imap->SetLocal(address, ListenPort());
  router_imap->Start();
  // STARTTLS and COMPRESS=DEFLATE are taken out together with their blanks, and the other
  // capabilities keep their order.
  EXPECT_EQ(Line(client), "* OK [CAPABILITY IMAP4rev1 LITERAL+ ID] fake ready.");
  client.SendAll("t1 CAPABILITY\r\n");
  EXPECT_EQ(Line(client), "* CAPABILITY IMAP4rev1 AUTH=PLAIN");
  EXPECT_EQ(Line(client), "t1 OK done");
  client.SendAll("t2 STARTTLS\r\nt3 LOGIN bob secret\r\n");
  // The fake server would have said BAD, so this answer is the router's own, and the login after
  // it goes on in clear.
  EXPECT_EQ(Line(client), "t2 NO TLS not available");
  // The third place where a server lists capabilities, after the greeting and the CAPABILITY
  // response.
  EXPECT_EQ(Line(client), "t3 OK [CAPABILITY IMAP4rev1 IDLE] Logged in");
}

// When the envelope cannot be opened or held, the mail program gets it unchanged, with the sizes
// the server announced.
TEST_F(IMAPRouterTest, AnEnvelopeIsLeftAsStoredWithoutLogonOrRoom) {
  const std::string envelope = MakeEnvelope();
  struct Case {
    const char* name;
    const char* user;
    std::size_t cap;
  };
  for (const Case& c :
       {Case{"the logon is refused", "nobody", 0}, Case{"too large to hold", "alice", 1000}}) {
    SCOPED_TRACE(c.name);
    // Set after the envelope was made, because making one needs the logon of alice.
    Settings().WriteString("WorkStation", "DefaultUser", c.user);
    FakeImapServer imap(address, {envelope});
    OpenImap(imap, c.cap);
    client.SendAll("d1 UID FETCH 101 (RFC822.SIZE BODY.PEEK[])\r\n");
    const Fetched got = ReadFetch();
    EXPECT_EQ(got.line, "* 1 FETCH (UID 101 RFC822.SIZE " + std::to_string(envelope.size()) + " BODY[] ");
    EXPECT_EQ(got.literal, envelope);
    EXPECT_EQ(Line(client), "d1 OK Fetch completed.");
    // Ends the session before this round's server is destroyed and the next round opens another.
    router_imap.reset();
  }
}

}  // namespace
}  // namespace tesser::testing
