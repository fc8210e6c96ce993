// Incoming mail through the IMAP router from a real dovecot, read by Python's imaplib and email package
// and by a raw client for pipelined fetches: whole messages fetched by UID arrive decrypted under their
// new size, everything else as dovecot sent it, and TLS is neither offered nor taken.
#include "proxy/server/IMAPRouter.h"
#include "proxy/server/tests/DovecotRouterBed.h"

namespace tesser::testing {
namespace {

// imaplib through the proxy. Message 3 is expunged first; then each fetch prints its response line(s),
// the length of each literal and what Python's email package reads in it, and writes the literal to OUT.
constexpr char kImapScript[] = R"py(
import email, imaplib, sys
host, port, user, password, out = sys.argv[1:6]
imap = imaplib.IMAP4(host, int(port), timeout=60)
print("greeting:", imap.welcome.decode())
print("capability:", " ".join(imap.capabilities))
print("starttls: %s %s" % imap._simple_command("STARTTLS"))
print("login:", imap.login(user, password)[1][0].decode())
imap.select("INBOX")
imap.uid("STORE", "3", "+FLAGS", "(\\Deleted)")
imap.expunge()

def show(name, typ, data):
    print("%s: %s" % (name, typ))
    literals = 0
    for item in data:
        if isinstance(item, tuple):
            literals += 1
            open("%s/%s-%d.eml" % (out, name, literals), "wb").write(item[1])
            message = email.message_from_bytes(item[1])
            parts = [p.get_filename() for p in message.get_payload()] if message.is_multipart() else []
            print("%s %d: [%s] length %d %s %s" % (name, literals, item[0].decode(), len(item[1]),
                                                    message.get_content_type(), parts))
        else:
            print("%s line: %s" % (name, item))

show("peek", *imap.uid("FETCH", "1", "(BODY.PEEK[])"))
show("sized", *imap.uid("FETCH", "2", "(FLAGS RFC822.SIZE BODY.PEEK[])"))
show("range", *imap.uid("FETCH", "1:2", "(BODY.PEEK[])"))
show("expunged", *imap.uid("FETCH", "3", "(BODY.PEEK[])"))
show("after", *imap.uid("FETCH", "2", "(BODY.PEEK[])"))
show("plain", *imap.fetch("1", "(BODY[])"))
show("partial", *imap.uid("FETCH", "1", "(BODY.PEEK[]<0.100>)"))
print("logout:", imap.logout()[0])
)py";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The printed line that starts with the text, without its end; "" when there is none.
std::string LineOf(const std::string& printed, const std::string& start) {
  const std::size_t at = ("\n" + printed).find("\n" + start);
  if (at == std::string::npos) return "";
  return printed.substr(at, printed.find('\n', at) - at);
}

// The number in "{N}" at the end of a literal's response line.
std::string Announced(const std::string& line) {
  const std::size_t open = line.rfind('{');
  const std::size_t close = line.find('}', open);
  return open == std::string::npos || close == std::string::npos ? ""
                                                                 : line.substr(open + 1, close - open - 1);
}

class IMAPRouterDovecotTest : public DovecotRouterBed {
 protected:
  static void ExpectDecrypted(const std::string& literal) {
    EXPECT_TRUE(Has(literal, "Received: NOKELDPROCESS Routed via TesserMail at ")) << literal.substr(0, 300);
    EXPECT_TRUE(Has(literal, "\r\nSubject: dots\r\n"));
    EXPECT_TRUE(Has(literal, "\r\nmarker-77aa\r\n.\r\n.x\r\n..x\r\nend\r\n")) << "the lines as written";
    EXPECT_TRUE(Has(literal, "Successfully Authenticated Digital Signature of the sender (" +
                                 std::string(kSender) + ") "));
    EXPECT_FALSE(Has(literal, "Message.QOR"));
  }
};

TEST_F(IMAPRouterDovecotTest, ImaplibGetsEnvelopesDecryptedUnderTheirNewSizeAndTheRestAsStored) {
  const std::string envelope = MakeEnvelope(kDotsBody);
  for (int i = 0; i < 3; ++i) dovecot->Deliver(kReader, envelope);
  Serve<TIMAPRouter>(dovecot->ImapPort());
  const std::string printed = RunPython(
      "imap", kImapScript, {address, ListenPort(), kReader, kReaderPassword, peers.Path().string()});
  const auto literal = [&](const std::string& name) { return FileText(peers / (name + ".eml")); };

  // Neither the greeting nor any capability list offers TLS, and STARTTLS is refused.
  for (const char* start : {"greeting: ", "capability: ", "login: "}) {
    const std::string line = LineOf(printed, start);
    EXPECT_FALSE(line.empty()) << start << printed;
    EXPECT_FALSE(Has(line, "STARTTLS")) << line;
  }
  EXPECT_TRUE(Has(LineOf(printed, "capability: "), "IMAP4REV1")) << printed;
  EXPECT_EQ(LineOf(printed, "starttls: "), "starttls: NO [b'TLS not available']") << printed;

  // The literal is exactly as long as announced, and parses to the message with its report.
  const std::string peek = LineOf(printed, "peek 1: ");
  EXPECT_TRUE(Has(peek, " BODY[] {" + std::to_string(literal("peek-1").size()) + "}] length " +
                            std::to_string(literal("peek-1").size()) +
                            " multipart/mixed [None, 'File Signature.qo1']"))
      << printed;
  ExpectDecrypted(literal("peek-1"));
  EXPECT_EQ(LineOf(printed, "peek line: "), "peek line: b')'");

  const std::string sized = LineOf(printed, "sized 1: ");
  EXPECT_TRUE(Has(sized, "FLAGS (")) << sized;
  EXPECT_TRUE(Has(sized, "RFC822.SIZE " + Announced(sized) + " ")) << sized;
  EXPECT_EQ(Announced(sized), std::to_string(literal("sized-1").size()));
  EXPECT_NE(literal("sized-1").size(), envelope.size());
  ExpectDecrypted(literal("sized-1"));

  for (const char* name : {"range-1", "range-2", "after-1"}) {
    SCOPED_TRACE(name);
    ExpectDecrypted(literal(name));
  }
  EXPECT_TRUE(Has(printed, "expunged: OK\n")) << printed;
  EXPECT_FALSE(Has(printed, "expunged 1:")) << printed;

  // Not by UID, or a part: the stored bytes.
  EXPECT_EQ(literal("plain-1"), envelope);
  EXPECT_EQ(literal("partial-1"), envelope.substr(0, 100));
  EXPECT_TRUE(Has(printed, "logout: BYE")) << printed;
}

TEST_F(IMAPRouterDovecotTest, ALargeEnvelopeArrivesWholeUnderItsNewSize) {
  const std::string envelope = MakeEnvelope(LargeBody(6000));
  ASSERT_GT(envelope.size(), 300000u);
  dovecot->Deliver(kReader, envelope);
  Serve<TIMAPRouter>(dovecot->ImapPort());
  Socket client = ConnectClient();
  client.SendAll("a LOGIN " + std::string(kReader) + " " + kReaderPassword + "\r\nb SELECT INBOX\r\n");
  for (std::string line = Line(client); line.rfind("b ", 0) != 0; line = Line(client))
    ASSERT_NE(line, "<none>");
  client.SendAll("c UID FETCH 1 (RFC822.SIZE BODY.PEEK[])\r\nd NOOP\r\n");
  const std::string line = Line(client);
  ASSERT_TRUE(Has(line, " RFC822.SIZE " + Announced(line) + " ")) << line;
  const std::string literal = ReadBytes(client, std::stoul(Announced(line)));
  ExpectDecrypted(literal);
  EXPECT_TRUE(Has(literal, "\r\nline 5999 of a long letter ")) << "the last line";
  EXPECT_TRUE(Has(literal, "File Signature.qo1"));
  EXPECT_EQ(Line(client), ")");
  EXPECT_EQ(Line(client).rfind("c OK ", 0), 0u);
  EXPECT_EQ(Line(client).rfind("d OK ", 0), 0u);
}

TEST_F(IMAPRouterDovecotTest, PipelinedFetchesWithNumericTagsAreAnsweredInOrder) {
  // An envelope with a Base64 line that begins with digits, which then make the tag.
  std::string envelope;
  std::string tag;
  for (int attempt = 0; attempt < 20 && tag.empty(); ++attempt) {
    envelope = MakeEnvelope(kDotsBody + "attempt " + std::to_string(attempt) + "\r\n");
    const std::size_t block = envelope.find("\r\n\r\n", envelope.find("Message.QOR"));
    ASSERT_NE(block, std::string::npos);
    for (std::size_t at = block + 4; at < envelope.size() && tag.empty();
         at = envelope.find("\r\n", at) + 2) {
      std::size_t digits = at;
      while (digits < envelope.size() && digits - at < 4 &&
             std::isdigit(static_cast<unsigned char>(envelope[digits])))
        ++digits;
      if (digits - at >= 2) tag = envelope.substr(at, digits - at);
      if (envelope.find("\r\n", at) == std::string::npos) break;
    }
  }
  ASSERT_FALSE(tag.empty()) << "no Base64 line begins with two digits";
  ASSERT_TRUE(Has(envelope, "\r\n" + tag));
  dovecot->Deliver(kReader, envelope);
  dovecot->Deliver(kReader, envelope);
  Serve<TIMAPRouter>(dovecot->ImapPort());

  Socket client = ConnectClient();
  client.SendAll("1 LOGIN " + std::string(kReader) + " " + kReaderPassword + "\r\n2 SELECT INBOX\r\n");
  for (std::string line = Line(client); line.rfind("2 ", 0) != 0; line = Line(client))
    ASSERT_NE(line, "<none>");
  // Two fetches sent back to back, the first under the digits.
  client.SendAll(tag + " UID FETCH 1 (BODY.PEEK[])\r\n" + tag + "1 UID FETCH 2 (UID BODY[])\r\n");
  for (const std::string& expected_tag : {tag, tag + "1"}) {
    SCOPED_TRACE(expected_tag);
    const std::string line = Line(client);
    ASSERT_TRUE(Has(line, " FETCH (") && line.back() == '}') << line;
    const std::string literal = ReadBytes(client, std::stoul(Announced(line)));
    ExpectDecrypted(literal);
    EXPECT_EQ(Line(client), ")");
    EXPECT_EQ(Line(client).rfind(expected_tag + " OK ", 0), 0u);
  }
  client.SendAll("9 LOGOUT\r\n");
  EXPECT_EQ(Line(client).rfind("* BYE", 0), 0u);
  EXPECT_EQ(Line(client).rfind("9 OK", 0), 0u);
}

}  // namespace
}  // namespace tesser::testing
