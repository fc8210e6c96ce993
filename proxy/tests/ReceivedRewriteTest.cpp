// The rewrite of received mail between installations that run as separate programs: the sender's
// engine makes "MAIL" and "FMT2" envelopes, the recipient's program rewrites what its POP3 server
// answers (socket form, over a socket pair) or what its IMAP server sends as a literal (list form).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "mail/DotStuffing.h"
#include "mail/tests/TestHelpers.h"
#include "platform/AsciiText.h"
#include "proxy/AuthRecord.h"
#include "proxy/tests/RewriteTestBed.h"

namespace tesser::testing {
namespace {

// The sender's text in the plain message, as her mail program shows it.
constexpr char kGreeting[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e aus K\xC3\xB6ln,";
// A subject of 90 characters: receipts quote its first 80.
const std::string kLongSubject =
    "Quarterly figures for the second half of the year, with the notes of the meeting, rev. 7";

// One set of installations and ready-made messages for the whole suite. SetUpTestSuite fills it
// once, because key pairs and envelopes take several engine runs to make. The tests only read the
// strings, but policies, key files and spooled notices lie on disk and carry over from one test to
// the next.
struct World {
  Installation alice, bob, nina, carl;
  std::vector<std::string> alice_key_lines;  // her key header lines, as her proxy sends them
  std::string alice_key_id;
  std::string plain_data;        // SMTP data of the plain message (asks for a receipt)
  std::string quiet_data;        // the same without asking
  std::string alternative_data;  // SMTP data of a multipart/alternative message
  std::string plain_mail;        // "MAIL" envelope of plain_data for Bob
  std::string quiet_mail;        // "MAIL" envelope of quiet_data for Bob
  std::string alternative_fmt2;  // "FMT2" envelope of alternative_data for Bob
  std::string self_mail;         // "MAIL" envelope for Alice herself (Bob has no key for it)
  std::string nina_mail;         // "MAIL" envelope of quiet_data for Nina, who lacks Alice's key
  std::string unstamped_mail;    // "MAIL" for Bob whose stamp is no stamp (authentication 255)
};

// A named function, so that EXPECT_PRED2 can call it and print both strings when the check fails.
bool StartsWith(const std::string& text, const std::string& start) { return text.starts_with(start); }

// Line ends as python's repr shows them once CR LF became LF.
std::string AsPythonShows(std::string text) {
  // The replacement is a backslash and an n, two characters like the CR LF it replaces, so the
  // search can go on at + 2. Quotes and other characters that repr would escape are left alone, so
  // the text passed in must not hold them.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    text.replace(at, 2, "\\n");
  return text;
}

// The last line gets its CR LF too. PlainData therefore cuts two bytes before it adds the end
// marker, while AlternativeData only adds the dot line.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The plain message: key lines first (as the sending proxy puts them), a long subject, a UTF-8 body in
// quoted-printable with lines that begin with dots; stuffed as SMTP data.
std::string PlainData(const std::vector<std::string>& key_lines, bool notify) {
  // The key lines must come before From, since that is where the sending proxy puts them. A
  // rebuilt message is expected to have lost each of them.
  std::vector<std::string> lines = key_lines;
  for (const char* line : {"From: Alice <alice@site0.example>", "To: Bob <bob@site1.example>"})
    lines.push_back(line);
  lines.push_back("Subject: " + kLongSubject);
  // The type is folded over two lines on purpose: the rebuilt message must move both lines, and
  // the transfer encoding, from the top header into the first part.
  for (const char* line : {"Mime-Version: 1.0", "Content-Type: text/plain;", "\tcharset=\"utf-8\"",
                           "Content-Transfer-Encoding: quoted-printable"})
    lines.push_back(line);
  // An empty value is enough to ask for a receipt. This line is the only difference between
  // plain_data and quiet_data.
  if (notify) lines.push_back("KELD-QOR-DECRYPTNOTIFY: ");
  lines.push_back("");
  lines.push_back("Gr=C3=BC=C3=9Fe aus K=C3=B6ln,");
  // These three cover the dot rule: StuffDots sends them as "..", "..x" and "...x", and a reader
  // must end up with ".", ".x" and "..x" again.
  for (const char* line : {".", ".x", "..x"}) lines.push_back(line);
  // The body has to be long: the Base64 block must run past 101 lines, or the rewrite makes no
  // progress calls. The first test counts those calls and the exception case throws from one.
  for (int i = 0; i < 150; ++i)
    lines.push_back("Line " + std::to_string(i) + " of the figures, as discussed.");
  std::string text = Crlf(lines);
  // Drops the last CR LF, because the end marker added below begins with one. Without the cut the
  // body would end in an extra empty line.
  text.resize(text.size() - 2);
  return StuffDots(text) + "\r\n.\r\n";
}

// Already in SMTP form, with the dots stuffed by hand: "..dotted" stands for the text line
// ".dotted". The last empty string puts an empty line between the close delimiter and the dot
// line.
std::string AlternativeData() {
  return Crlf({"From: Alice <alice@site0.example>", "To: bob@site1.example", "Subject: Both ways",
               "MIME-Version: 1.0", "Content-Type: multipart/alternative; boundary=\"alt-7\"", "",
               "This is a multi-part message in MIME format.", "--alt-7",
               "Content-Type: text/plain; charset=\"us-ascii\"", "", "Plain words.", "..dotted", "--alt-7",
               "Content-Type: text/html; charset=\"us-ascii\"", "", "<p>Plain words.</p>", "--alt-7--", ""}) +
         ".\r\n";
}

// SetUpTestSuite builds the shared World, and the static helpers below change or query one
// installation through its engine. Each test then hands a stored message to Rewrite and compares
// the output. Since changes to an installation last, a test that depends on a policy or on a
// missing key sets that up itself first.
class ReceivedRewriteTest : public RewriteTestBed {
 protected:
  // The order matters: installations, key pairs, key exchange, then messages, because encrypting
  // needs the recipient's key at Alice's side. An ASSERT that fails here returns at once and
  // leaves the later fields of World empty.
  static void SetUpTestSuite() {
    World& w = Shared();
    const fs::path root = folder().Path();
    const char* secrets[] = {
        "1111111111AAAAAAAAAA2222222222BBBBBBBBBB", "3333333333CCCCCCCCCC4444444444DDDDDDDDDD",
        "5555555555EEEEEEEEEE6666666666FFFFFFFFFF", "7777777777GGGGGGGGGG8888888888HHHHHHHHHH"};
    // The three arrays run in step, so the index ties a user to a secret, a site number and a
    // folder: i = 1 gives Bob at site1 with the folder "Bob". The expected texts in the tests have
    // these site numbers written out, so the order must stay.
    Installation* all[] = {&w.alice, &w.bob, &w.nina, &w.carl};
    const char* users[] = {"Alice", "Bob", "Nina", "Carl"};
    for (int i = 0; i < 4; ++i) {
      *all[i] = {users[i], secrets[i], LowerAscii(users[i]) + "@site" + std::to_string(i) + ".example",
                 root / users[i]};
      all[i]->Create();
    }
    // Carl gets no key pair. His rewrites are expected to stop at the Deliver mark on Alice's key,
    // before a private key would matter.
    for (const Installation* at : {&w.alice, &w.bob, &w.nina}) MakeKeyPair(*at);
    // Results leave a Run call as its number or as a file in this folder; no lambda here writes to
    // a captured variable. Keep to that, as the installations stand for separate programs.
    const fs::path exchange = root / "exchange";
    fs::create_directories(exchange);
    ASSERT_EQ(w.alice.Run([&](EnvelopeEngine& engine) {
      std::vector<std::string> lines;
      // Zero means success throughout these lambdas. Where a lambda returns both 1 and 2, the
      // number in the failure message tells which step went wrong.
      if (!engine.ExportPublicKey(lines, engine.OwnKeyIdForAddress(w.alice.address))) return 1;
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      WriteFile(exchange / "alice.key", text);
      WriteFile(exchange / "alice.id", engine.OwnKey.KeyId);
      return 0;
    }),
              0);
    std::istringstream key_text(ReadFile(exchange / "alice.key"));
    std::vector<std::string> block;
    for (std::string line; std::getline(key_text, line);) {
      // The copy for block must be taken before the insert below changes the line. ImportKeyBlock
      // gets the lines as exported, while the header form has a space after the colon:
      // "KELD-QOR-X:abc" becomes "KELD-QOR-X: abc".
      block.push_back(line);
      if (line.starts_with("KELD-QOR-")) w.alice_key_lines.push_back(line.insert(line.find(':') + 1, " "));
    }
    w.alice_key_id = ReadFile(exchange / "alice.id");
    // Bob and Carl know Alice's key; Carl's copy asks for her mail to stay encrypted. Alice knows Bob's
    // and Nina's keys; Nina does not know Alice's.
    for (const Installation* at : {&w.bob, &w.carl})
      ASSERT_EQ(at->Run([&](EnvelopeEngine& engine) { return engine.ImportKeyBlock(block, false) ? 0 : 1; }),
                0);
    // Changes the record that the import just made, so it has to follow it: find, set Deliver,
    // write back. This mark is what makes Carl's rewrite end in "Deliver Encrypted".
    ASSERT_EQ(w.carl.Run([&](EnvelopeEngine& engine) {
      TKeysDB db;
      engine.OpenKeysDB(db, engine.RecipientsFile, engine.SharedRecipientsFile);
      TKeyRecord record;
      if (!db.FindKey(w.alice_key_id, record)) return 1;
      record.Deliver = true;
      return db.WriteKey(record) ? 0 : 2;
    }),
              0);
    // The way back: Bob and Nina each export a key and Alice imports it, so that she can encrypt
    // to them. The file is named after the user, so the two do not overwrite each other.
    for (const Installation* from : {&w.bob, &w.nina}) {
      ASSERT_EQ(from->Run([&](EnvelopeEngine& engine) {
        std::vector<std::string> lines;
        if (!engine.ExportPublicKey(lines, engine.OwnKeyIdForAddress(from->address))) return 1;
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        WriteFile(exchange / (from->user + ".key"), text);
        return 0;
      }),
                0);
      std::istringstream text(ReadFile(exchange / (from->user + ".key")));
      std::vector<std::string> lines;
      for (std::string line; std::getline(text, line);) lines.push_back(line);
      ASSERT_EQ(
          w.alice.Run([&](EnvelopeEngine& engine) { return engine.ImportKeyBlock(lines, false) ? 0 : 1; }),
          0);
    }

    w.plain_data = PlainData(w.alice_key_lines, true);
    w.quiet_data = PlainData(w.alice_key_lines, false);
    w.alternative_data = AlternativeData();
    // Turns SMTP data into a message as the recipient's server holds it: Alice's engine encrypts
    // it, the result comes back through a file, and Envelope and Stored wrap it. The checks are
    // EXPECT because an ASSERT cannot stand in a function that returns a value.
    const auto mail = [&](const std::string& data, const std::string& to) {
      // One file name serves every call. That works because the file is read back before the next
      // call writes to it.
      const fs::path file = exchange / "encrypted";
      EXPECT_EQ(w.alice.Run([&](EnvelopeEngine& engine) {
        MemoryStream in(data);
        MemoryStream prepared;
        MemoryStream out;
        TTesserCrypto::TMessageDigest digest{};
        // PrepareMail must run first: it writes the prepared text and fills the digest, and
        // EncryptMail takes both.
        if (!engine.PrepareMail(in, prepared, true, digest)) return 1;
        if (!engine.EncryptMail(prepared, out, digest, w.alice.address, w.alice.user, to)) return 2;
        WriteFile(file, out.ToString());
        return 0;
      }),
                0);
      return Stored(Envelope(ReadFile(file), to, "Alice <" + w.alice.address + ">", "Encrypted"), to);
    };
    w.plain_mail = mail(w.plain_data, w.bob.address);
    w.quiet_mail = mail(w.quiet_data, w.bob.address);
    w.self_mail = mail(w.quiet_data, w.alice.address);
    w.nina_mail = mail(w.quiet_data, w.nina.address);
    {
      const fs::path file = exchange / "encrypted";
      EXPECT_EQ(w.alice.Run([&](EnvelopeEngine& engine) {
        // Unlike the "MAIL" path there is no PrepareMail and no digest: the engine takes the SMTP
        // data as it is, and the recipients come as a list.
        MemoryStream in(w.alternative_data);
        MemoryStream out;
        if (!engine.EncryptEnvelope(in, out, {w.bob.address}, w.alice.address, "")) return 1;
        WriteFile(file, out.ToString());
        return 0;
      }),
                0);
      w.alternative_fmt2 =
          Stored(Envelope(ReadFile(file), w.bob.address, w.alice.address, "Encrypted"), w.bob.address);
    }
    {
      // Sealed straight to Bob's public key with 58 bytes that are no stamp where the stamp belongs.
      std::string bob_key_id;
      Bytes bob_public;
      ASSERT_EQ(w.bob.Run([&](EnvelopeEngine& engine) {
        TKeysDB db;
        engine.OpenKeysDB(db, engine.MyKeysFile, engine.SharedKeysFile);
        TKeyRecord record;
        MemoryStream key;
        // FindKey has to succeed before DecryptBlock1 may use the record; the || keeps that order
        // and skips the second call when the key is not found.
        if (!db.FindKey(engine.OwnKeyIdForAddress(w.bob.address), record) || !db.DecryptBlock1(record, key))
          return 1;
        WriteFile(exchange / "bob.id", record.KeyId);
        WriteFile(exchange / "bob.public", key.ToString());
        return 0;
      }),
                0);
      const std::string public_key = ReadFile(exchange / "bob.public");
      // The first member stays empty: sealing to Bob takes his public key and key ID only.
      const TestKeyPair to_bob{
          {}, Bytes(public_key.begin(), public_key.end()), ReadFile(exchange / "bob.id")};
      // This object only supplies SealedMail with random numbers, and it is seeded before its
      // generator is handed over.
      TTesserCrypto random_source;
      random_source.SetSeed(PatternBytes(40, 5));
      // The 58 bytes follow the end marker of the SMTP data, in the place of the stamp. The
      // message still opens and its outcome is "Done", but its authentication is 255.
      const std::string plain = w.quiet_data + std::string(58, 'z');
      const Bytes sealed =
          SealedMail(Bytes(plain.begin(), plain.end()), to_bob, w.bob.address, random_source.RandomGen);
      w.unstamped_mail =
          Stored(Envelope(ToText(sealed), w.bob.address, w.alice.address, "Encrypted"), w.bob.address);
    }
  }

  // Makes the installation's own key for its one address. "Default" is also the name SetPolicy
  // saves under, so the two must stay the same.
  static void MakeKeyPair(const Installation& at) {
    ASSERT_EQ(at.Run([&](EnvelopeEngine& engine) {
      return engine.CreateKeyPair(false, TTesserCrypto::kpQORStrong, "31/12/2099", "Default", {at.address}, 1,
                                  at.user, at.user)
                 ? 0
                 : 1;
    }),
              0);
  }

  // Built on the first call and kept until the program ends, so SetUpTestSuite and every test see
  // the same object.
  static World& Shared() {
    static World world;
    return world;
  }
  // The const view keeps tests from replacing the shared strings. It does not freeze the
  // installations: Run and ClearMessages can still change what is on disk.
  const World& w() const { return Shared(); }

  // The policy of the installation's own key for the next rewrite.
  static void SetPolicy(const Installation& at, const TPolicy& policy) {
    // The policy is saved on disk and stays in force for later rewrites, also in other tests,
    // until another one is saved.
    ASSERT_EQ(at.Run([&](EnvelopeEngine& engine) {
      engine.SavePolicy(policy, "Default");
      return 0;
    }),
              0);
  }

  // The lambda returns 0 when the key is found, hence the comparison with 0; every other result
  // counts as not known.
  static bool KnowsKey(const Installation& at, const std::string& key_id) {
    return at.Run([&](EnvelopeEngine& engine) {
      TKeysDB db;
      engine.OpenKeysDB(db, engine.RecipientsFile, engine.SharedRecipientsFile);
      TKeyRecord record;
      return db.FindKey(key_id, record) ? 0 : 1;
    }) == 0;
  }
  // Both files are cleaned because KnowsKey opens the database over both, and a record left in
  // either one would still be found.
  static void ForgetKey(const Installation& at, const std::string& key_id) {
    ASSERT_EQ(at.Run([&](EnvelopeEngine& engine) {
      DeleteKeyRecord(engine.RecipientsFile, key_id);
      DeleteKeyRecord(engine.SharedRecipientsFile, key_id);
      return 0;
    }),
              0);
  }

  // The output after the open progress line and its status word.
  static std::string AfterStatus(const RewriteResult& got, const std::string& word) {
    // For "Done" the output must begin with the progress line, then "Done" and CR LF. A mismatch
    // is reported but the test goes on, so output shorter than this start gives an empty string;
    // substr would throw if asked to begin past the end.
    const std::string start = std::string(kProgressLine) + word + "\r\n";
    EXPECT_EQ(got.output.substr(0, start.size()), start) << "the status word closes the progress line";
    return got.output.size() >= start.size() ? got.output.substr(start.size()) : std::string();
  }

  // What python3's email package reads in a rebuilt message, one fact a line.
  static std::string PythonView(const std::string& message) {
    TempDir dir;
    const std::string path = dir / "message.eml";
    // The message goes by way of a file that the script opens in binary mode, so its line ends and
    // 8-bit bytes reach the parser unchanged.
    WriteFile(path, message);
    // The default policy gives message objects that have iter_attachments and get_body. walk()
    // starts with the message itself, so the first "part" line repeats the top type. CR LF becomes
    // LF before repr, which is why expected texts show \n. A message without a plain text body
    // makes the script fail at get_content.
    return Python3Output(
        "import email,sys\n"
        "from email import policy\n"
        "m=email.message_from_bytes(open(sys.argv[1],'rb').read(),policy=policy.default)\n"
        "print('type',m.get_content_type(),'defects',len(m.defects))\n"
        "for p in m.walk():\n"
        "  d=p.get_content_disposition() or '-'\n"
        "  print('part',p.get_content_type(),d,p.get_filename() or '-',len(p.defects))\n"
        "for p in m.iter_attachments():\n"
        "  print('attachment',p.get_filename(),repr(p.get_content().replace('\\r\\n','\\n')))\n"
        "b=m.get_body(preferencelist=('plain',))\n"
        "print('body',repr(b.get_content().replace('\\r\\n','\\n')))\n",
        path);
  }
};

const std::string kDone = "Done";

TEST_F(ReceivedRewriteTest, PlainMessageIsRebuiltWithItsReportAttached) {
  SetPolicy(w().bob, {});
  const RewriteResult got = Rewrite(w().bob, Pop3Answer(w().plain_mail));
  ASSERT_EQ(got.outcome, kDone) << got.output;
  // A stamped message from a sender whose key Bob holds gives 3; the message without a stamp gives
  // 255 in NoticesFollowThePolicy.
  EXPECT_EQ(got.auth_report, AuthReportText(3, w().alice.address));
  // rfind with position 0 only looks at the start of the text. It says "Existing" because Bob
  // imported the key during setup; Nina, who lacks it, gets "New" in the last test.
  EXPECT_EQ(got.key_report.rfind("Detected Existing QOR TesserMail Key ", 0), 0u) << got.key_report;
  EXPECT_GT(got.progress_calls, 0) << "the Base64 block runs past 101 lines";
  EXPECT_EQ(got.log, std::vector<std::string>{"1<Done (RET)"});

  // The boundary number and the clock are fixed in the test bed, so the whole output can be
  // compared as one string.
  const std::string e = "QOR-ENVELOPE:654192";
  // The socket form goes to a POP3 client, so the dot lines are expected stuffed: ".", ".x" and
  // "..x" appear with one dot more.
  std::string body = "Gr=C3=BC=C3=9Fe aus K=C3=B6ln,\r\n..\r\n..x\r\n...x\r\n";
  for (int i = 0; i < 150; ++i) body += "Line " + std::to_string(i) + " of the figures, as discussed.\r\n";
  // The expected order: the routing line, the server's own lines, the engine's Received line, then
  // the sender's header without key or receipt lines. The clock reads 03:04:05, and the routing
  // line shows it seconds first, as 05:04:03.
  const std::string expected =
      "Received: NOKELDPROCESS Routed via TesserMail at 05:04:03 on 02 01 2027\r\n"
      "Return-Path: <sender@site0.example>\r\nReceived: from mx.site0.example by pop.site1.example;\r\n"
      "  Sat, 2 Jan 2027 03:04:00 +0000\r\nDelivered-To: bob@site1.example\r\n"
      "Received: from TesserMail Encryption Engine as QOR ENVELOPE 02 01 2027, 03:04:05\r\n"
      "From: Alice <alice@site0.example>\r\nTo: Bob <bob@site1.example>\r\nSubject: " +
      kLongSubject +
      "\r\n"
      "Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" +
      e +
      "\"\r\n\r\n"
      "This is a multipart message in MIME format\r\n\r\n--" +
      e +
      "\r\n"
      "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: "
      "quoted-printable\r\n\r\n" +
      body + "\r\n--" + e +
      "\r\n"
      "Content-Type: text/plain; name=\"File Signature.qo1\"\r\nContent-Transfer-Encoding: 7bit\r\n"
      "Content-Disposition: attachment; filename=\"File Signature.qo1\"\r\n\r\n" +
      got.auth_report + "\r\n" + got.key_report + "\r\n--" + e + "--\r\n";
  const std::string rebuilt = AfterStatus(got, kDone);
  EXPECT_EQ(rebuilt, expected);
  EXPECT_EQ(rebuilt.find("KELD-QOR"), std::string::npos);

  // What the mail program reads once the POP3 dot rule is undone.
  const std::string view = PythonView(UnstuffSmtpData(rebuilt + ".\r\n"));
  EXPECT_NE(view.find("type multipart/mixed defects 0\n"), std::string::npos) << view;
  EXPECT_NE(view.find("part text/plain attachment File Signature.qo1 0\n"), std::string::npos) << view;
  EXPECT_NE(view.find("attachment File Signature.qo1 'Received as Encrypted Message."), std::string::npos)
      << view;
  // repr leaves printable letters such as the umlauts alone, so the greeting can be compared as
  // UTF-8 text once the quoted-printable is decoded.
  EXPECT_NE(view.find(std::string("body '") + kGreeting + "\\n.\\n.x\\n..x\\nLine 0 of"), std::string::npos)
      << view;
  // The quote after \n shows where the body ends. The expected text has two line ends before the
  // boundary: the first belongs to the body, the second to the delimiter.
  EXPECT_NE(view.find("Line 149 of the figures, as discussed.\\n'"), std::string::npos)
      << "the text keeps its last line end\n" << view;
}

TEST_F(ReceivedRewriteTest, AlternativeMessageBecomesMixedWithTheAlternativeNested) {
  SetPolicy(w().bob, {});
  // With this option off the report is attached as "File Signature.txt"; with the default it is
  // "File Signature.qo1".
  const RewriteResult got =
      Rewrite(w().bob, Pop3Answer(w().alternative_fmt2), {.auth_text_attachment = false});
  ASSERT_EQ(got.outcome, kDone) << got.output;
  const std::string rebuilt = AfterStatus(got, kDone);
  EXPECT_EQ(rebuilt.rfind("Received: NOKELDPROCESS Routed via TesserMail at 05:04:03 on 02 01 2027\r\n", 0),
            0u);
  EXPECT_NE(rebuilt.find("\r\nContent-Type: multipart/mixed; boundary=\"QOR-ENVELOPE:654192\"\r\n"),
            std::string::npos);
  // The search is exact, down to the two spaces after the colon in the nested type line.
  EXPECT_NE(rebuilt.find(
                "\r\n--QOR-ENVELOPE:654192\r\nContent-Type:  multipart/alternative; boundary=\"alt-7\"\r\n"),
            std::string::npos);
  EXPECT_NE(rebuilt.find("\r\n..dotted\r\n"), std::string::npos) << "stuffed again for the POP3 client";
  EXPECT_NE(rebuilt.find("\r\n<p>Plain words.</p>\r\n--alt-7--\r\n"), std::string::npos)
      << "the last part gains no line: the line end before the close delimiter is the delimiter's";
  EXPECT_EQ(rebuilt.find("KELD-QOR"), std::string::npos);
  EXPECT_TRUE(rebuilt.ends_with("\r\n--QOR-ENVELOPE:654192--\r\n"));

  const std::string view = PythonView(UnstuffSmtpData(rebuilt + ".\r\n"));
  // Compares the lines up to the first attachment line; the + 1 keeps the line end in front of it.
  // If there is no attachment line, npos + 1 wraps to 0, the text is empty and the comparison
  // fails.
  EXPECT_EQ(view.substr(0, view.find("\nattachment ") + 1),
            "type multipart/mixed defects 0\n"
            "part multipart/mixed - - 0\n"
            "part multipart/alternative - - 0\n"
            "part text/plain - - 0\n"
            "part text/html - - 0\n"
            "part text/plain attachment File Signature.txt 0\n");
  EXPECT_NE(
      view.find("attachment File Signature.txt '" + AsPythonShows(AuthReportText(3, w().alice.address))),
      std::string::npos)
      << view;
  EXPECT_NE(view.find("body 'Plain words.\\n.dotted"), std::string::npos) << view;
}

TEST_F(ReceivedRewriteTest, ErrorOutcomesCarryTheMessageInAnErrorEnvelope) {
  // at is the installation that rewrites, run the options for the rewrite. word is both the
  // outcome and the status word, and text is the reason shown in the error envelope.
  struct Case {
    const Installation* at;
    std::string message;
    RewriteRun run;
    std::string word;
    std::string text;
  };
  // The part header runs straight into the data with no empty line between them, and no header
  // names the boundary.
  const std::string garbled = Stored(
      "From: Alice <alice@site0.example>\r\nTo: <bob@site1.example>\r\nSubject: x\r\n\r\n--b\r\n"
      "Content-Type: application/TesserMail; name=\"Message.QOR\"\r\nQUJD\r\n",
      w().bob.address);
  // Carl gets Bob's message unchanged, since the mark on the sender's key decides his case. The
  // exception case needs plain_mail, whose length makes the rewrite report progress, as the fault
  // is thrown from there.
  const Case cases[] = {
      {&w().carl,
       w().plain_mail,
       {},
       "Deliver Encrypted",
       "Message requested to be delivered encrytped.\r\n"},
      {&w().bob,
       garbled,
       {},
       "Format Error",
       "A Message Format Error Occured : Could not find start of message.\r\n"},
      {&w().bob,
       w().plain_mail,
       {.throw_in_progress = true},
       "Process Exception",
       "A program exception occurred :\r\ninjected fault\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const RewriteResult got = Rewrite(*c.at, Pop3Answer(c.message), c.run);
    EXPECT_EQ(got.outcome, c.word);
    // The envelope goes to the address in To of the received message.
    StringDestination head;
    // The expected header comes from the same writer with the same fixed clock and number. So this
    // test checks the choice of address, sender and reason, and that the received message follows
    // whole and unchanged.
    const std::string boundary = WriteUnusualEnvelopeHeader(
        head, w().bob.address, "Alice <alice@site0.example>", c.text, FixedSources());
    EXPECT_EQ(AfterStatus(got, c.word), head.bytes + c.message + "\r\n--" + boundary + "\r\n");
  }
}

TEST_F(ReceivedRewriteTest, MessageThatDoesNotOpenArrivesAsANewEnvelopeWithTheReason) {
  // Bob is handed a message sealed to Alice, so his engine finds no private key for it. The
  // envelope is then addressed to Alice, who stands in To.
  const RewriteResult got = Rewrite(w().bob, Pop3Answer(w().self_mail));
  ASSERT_EQ(got.outcome, "Process Error");
  EXPECT_EQ(got.log, std::vector<std::string>{"1<Process Error 4(RET)"});
  const std::string rebuilt = AfterStatus(got, "Process Error");
  // Here the server's own lines come first: the routing line that opens a rebuilt message is not
  // expected.
  const std::string head =
      "Return-Path: <sender@site0.example>\r\nReceived: from mx.site0.example by pop.site1.example;\r\n"
      "  Sat, 2 Jan 2027 03:04:00 +0000\r\nDelivered-To: alice@site0.example\r\n"
      "Received: from TesserMail Encryption Engine as QOR ENVELOPE 02 01 2027, 03:04:05\r\n";
  ASSERT_EQ(rebuilt.substr(0, head.size()), head);
  StringDestination envelope;
  const std::string boundary =
      WriteEnvelopeHeader(envelope, w().alice.address, "Alice <alice@site0.example>",
                          "The message could not be processed due to an error :\r\n"
                          "You do not have the required QOR Private Key to decrypt this message.",
                          "Decryption Error", FixedSources());
  // Finds the Base64 block in the received message: it starts after the first empty line that
  // follows the attachment's name, and the + 4 skips that CR LF CR LF. It ends at the empty line
  // before the next boundary. The new envelope must carry this block unchanged.
  const std::size_t base64 = w().self_mail.find("\r\n\r\n", w().self_mail.find("\"Message.QOR\"")) + 4;
  const std::size_t end = w().self_mail.find("\r\n\r\n--QOR-ENVELOPE", base64);
  EXPECT_EQ(rebuilt.substr(head.size()),
            envelope.bytes + w().self_mail.substr(base64, end - base64) + "\r\n\r\n--" + boundary + "\r\n");
  EXPECT_NE(rebuilt.find("\r\nSubject: Decryption Error\r\n"), std::string::npos);
}

TEST_F(ReceivedRewriteTest, MessageThatIsNoEnvelopePassesWithoutKeyLinesAndGivesItsKey) {
  // Nina must not have the key beforehand, or the last check would pass even if the rewrite took
  // nothing from the header.
  ForgetKey(w().nina, w().alice_key_id);
  SetPolicy(w().nina, {});
  // The line that begins with "+" is expected to be missing from the output, like the key lines.
  // The body line "..dotted" must pass with both dots, since the client undoes the stuffing.
  std::string message = "X-Mailer: test\r\n+ a line that mail programs take for a status\r\n";
  for (const std::string& line : w().alice_key_lines) message += line + "\r\n";
  message += "From: alice@site0.example\r\nSubject: keys\r\n\r\n..dotted\r\nplain body\r\n";
  const RewriteResult got = Rewrite(w().nina, Pop3Answer(message));
  ASSERT_EQ(got.outcome, "No Envelope");
  EXPECT_EQ(got.log, std::vector<std::string>{"1<No Envelope 3"});
  EXPECT_EQ(AfterStatus(got, "No Envelope"),
            "X-Mailer: test\r\nFrom: alice@site0.example\r\nSubject: keys\r\n\r\n..dotted\r\nplain body\r\n");
  EXPECT_TRUE(KnowsKey(w().nina, w().alice_key_id));
}

TEST_F(ReceivedRewriteTest, PeerHangingUpWhileTheEngineWorksStopsTheRewriteSilently) {
  // The numbers pick the first and the second critical point at which the peer hangs up. At both,
  // the output must end with the open progress line, without a status word, so AfterStatus is of
  // no use here.
  for (const int at : {1, 2}) {
    SCOPED_TRACE(at);
    const RewriteResult got = Rewrite(w().bob, Pop3Answer(w().plain_mail), {.hang_up_at_critical = at});
    EXPECT_EQ(got.outcome, "Stopped");
    EXPECT_EQ(got.output, kProgressLine) << "nothing after the open progress line";
  }
}

TEST_F(ReceivedRewriteTest, ListFormGivesTheMessageAsLinesAndTellsWhetherItDecrypted) {
  SetPolicy(w().bob, {});
  // An IMAP literal: no status line, no end marker, no dot rule.
  const RewriteResult done = Rewrite(w().bob, w().plain_mail, {.list_form = true});
  EXPECT_EQ(done.outcome, "1");
  EXPECT_TRUE(
      done.output.starts_with("Received: NOKELDPROCESS Routed via TesserMail at 05:04:03 on 02 01 2027\r\n"));
  EXPECT_NE(done.output.find("\r\nGr=C3=BC=C3=9Fe aus K=C3=B6ln,\r\n.\r\n.x\r\n..x\r\nLine 0 of"),
            std::string::npos)
      << "body lines arrive as the sender wrote them";
  EXPECT_NE(done.output.find("\r\nLine 149 of the figures, as discussed.\r\n\r\n--QOR-ENVELOPE:654192\r\n"),
            std::string::npos)
      << "an empty line before the boundary, as in the socket form";
  // No unstuffing here, unlike the socket form: the lines already have their final dots.
  const std::string view = PythonView(done.output);
  EXPECT_NE(view.find(std::string("body '") + kGreeting + "\\n.\\n.x\\n..x\\nLine 0 of"), std::string::npos)
      << view;

  const RewriteResult failed = Rewrite(w().bob, w().self_mail, {.list_form = true});
  EXPECT_EQ(failed.outcome, "0");
  // The subject still names the encrypted envelope, where the socket form has "Decryption Error".
  EXPECT_NE(failed.output.find("\r\nSubject: Encrypted QOR Envelope for alice@site0.example\r\n"),
            std::string::npos);

  // The literal goes whole into the error envelope, followed by an empty line before the boundary.
  const RewriteResult kept = Rewrite(w().carl, w().plain_mail, {.list_form = true});
  EXPECT_EQ(kept.outcome, "0");
  EXPECT_NE(kept.output.find(w().plain_mail + "\r\n--QOR-ENVELOPE:654192\r\n"), std::string::npos);

  // Mail that is no envelope also gives "0", so "0" alone does not mean an error. The lone dot
  // must not be taken for the end of the message, nor may a leading dot be removed.
  std::string plain = "From: a@x\r\nSubject: no envelope\r\n\r\n.\r\n.x\r\n..x\r\nend\r\n";
  const RewriteResult passed = Rewrite(w().bob, plain, {.list_form = true});
  EXPECT_EQ(passed.outcome, "0");
  EXPECT_EQ(passed.output, plain);
}

// What a notification spool file says: its recipient line, and its subject and body when plain.
struct Notice {
  std::string recipient;
  std::string subject;  // "(encrypted)" for an envelope
  std::string body_part;
};

// "ROUTE" + the clock's second + ".msg", or "-" + n before ".msg" for a later one in that second.
bool IsNotificationName(const std::string& name) {
  const std::string stem = "ROUTE20270102030405";
  if (!name.starts_with(stem) || !name.ends_with(".msg")) return false;
  // For "ROUTE20270102030405-2.msg" the sizes are 25 - 19 - 4 = 2, which leaves "-2". The
  // subtraction cannot go below zero, because the stem ends in a digit and so cannot overlap
  // ".msg". A lone "-" fails the size check.
  const std::string rest = name.substr(stem.size(), name.size() - stem.size() - 4);
  return rest.empty() ||
         (rest.size() > 1 && rest[0] == '-' && rest.find_first_not_of("0123456789", 1) == std::string::npos);
}

std::vector<Notice> Notices(const Installation& at) {
  std::vector<Notice> notices;
  // The name of each file is checked on the way, so every test that reads notices also tests the
  // naming.
  for (const auto& [name, text] : at.Spooled()) {
    EXPECT_TRUE(IsNotificationName(name)) << name;
    Notice notice;
    // A spool file begins with the recipient on a line of its own. The first empty line ends that
    // leading block, and the message with its own header follows.
    notice.recipient = text.substr(0, text.find("\r\n"));
    if (text.find("\"Message.QOR\"") != std::string::npos) {
      notice.subject = "(encrypted)";
    } else {
      notice.subject = GetHeaderValue(text.substr(text.find("\r\n\r\n") + 4), "Subject:");
      // The inner search starts after the first empty line and so finds the one that ends the
      // message header. The body runs to the end of the file, which is why the tests compare only
      // its beginning. For an envelope it stays empty.
      notice.body_part = text.substr(text.find("\r\n\r\n", text.find("\r\n\r\n") + 4) + 4);
    }
    notices.push_back(notice);
  }
  return notices;
}

TEST_F(ReceivedRewriteTest, NoticesFollowThePolicy) {
  TPolicy receipts;
  receipts.InReceipts = 1;
  TPolicy fail_to;
  fail_to.DecryptFailRejectTo = "audit@site1.example";
  TPolicy fail_sender;
  // 1 sends the failure notice to the sender and 2 to the recipient; further down, 3 asks for
  // both.
  fail_sender.DecryptFailReject = 1;
  TPolicy fail_recipient;
  fail_recipient.DecryptFailReject = 2;
  const std::string receipt = "Notification: Message Received and Decrypted";
  const std::string failed = "TesserMail Policy Warning: Message Authentication Failed";
  struct Case {
    const char* what;
    TPolicy policy;
    std::string message;
    std::vector<std::pair<std::string, std::string>> notices;  // recipient and subject
  };
  // The failure notices to Alice and Bob are envelopes, so only the recipient can be checked.
  // Receipts and the notice to the policy's address are readable and are checked by subject.
  const Case cases[] = {
      {"receipt by policy", receipts, w().quiet_mail, {{w().alice.address, receipt}}},
      {"receipt asked for", {}, w().plain_mail, {{w().alice.address, receipt}}},
      {"no receipt", {}, w().quiet_mail, {}},
      {"failure to the policy's address", fail_to, w().unstamped_mail, {{"audit@site1.example", failed}}},
      {"failure to the sender", fail_sender, w().unstamped_mail, {{w().alice.address, "(encrypted)"}}},
      {"failure to the recipient", fail_recipient, w().unstamped_mail, {{w().bob.address, "(encrypted)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Notices pile up in the spool, so it is emptied before each case; otherwise the list would
    // also hold those of the case before.
    w().bob.ClearMessages();
    SetPolicy(w().bob, c.policy);
    EXPECT_EQ(Rewrite(w().bob, Pop3Answer(c.message)).outcome, kDone);
    std::vector<std::pair<std::string, std::string>> got;
    for (const Notice& notice : Notices(w().bob)) got.emplace_back(notice.recipient, notice.subject);
    EXPECT_EQ(got, c.notices);
  }

  // The texts of a receipt and of a failure notice; all three failure notices in one second.
  w().bob.ClearMessages();
  SetPolicy(w().bob, receipts);
  // Both the policy and the message ask for a receipt here, and still only one may be written.
  Rewrite(w().bob, Pop3Answer(w().plain_mail));
  std::vector<Notice> notices = Notices(w().bob);
  ASSERT_EQ(notices.size(), 1u);
  // The first 80 characters of the subject end with the word "meeting"; the comma and the revision
  // are cut off.
  EXPECT_PRED2(StartsWith, notices[0].body_part,
               "Your message sent to <bob@site1.example> re: \"" + kLongSubject.substr(0, 80) +
                   "\" was succesfully received and decrypted at 03:04:05 02 Jan 2027\r\n \r\n"
                   "The Message Authentication was:\r\n" +
                   AuthReportText(3, w().alice.address) + "\r\n");

  w().bob.ClearMessages();
  // The policy's address adds one notice and the value 3 adds two, which makes the three expected
  // below.
  TPolicy all = fail_to;
  all.DecryptFailReject = 3;
  SetPolicy(w().bob, all);
  const RewriteResult unstamped = Rewrite(w().bob, Pop3Answer(w().unstamped_mail));
  EXPECT_EQ(unstamped.auth_report, AuthReportText(255, w().alice.address));
  notices = Notices(w().bob);
  ASSERT_EQ(notices.size(), 3u);
  // Found by its recipient, because nothing here fixes which of the three files comes first. The
  // ASSERT below must stay ahead of the first use of audit, as end() must not be dereferenced.
  const auto audit = std::find_if(notices.begin(), notices.end(), [](const Notice& notice) {
    return notice.recipient == "audit@site1.example";
  });
  ASSERT_NE(audit, notices.end());
  EXPECT_PRED2(StartsWith, audit->body_part,
               "A Message sent by " + w().alice.address + " to <bob@site1.example>" +
                   " Failed to authenticate with the following message :\r\n \r\n" + unstamped.auth_report +
                   "\r\n");
  // Leaves Bob with an empty spool and a default policy for whichever test runs next.
  w().bob.ClearMessages();
  SetPolicy(w().bob, {});
}

TEST_F(ReceivedRewriteTest, KeyNoticesFollowWhereNewKeysGo) {
  struct Case {
    int action;
    std::string subject;
    bool stored;
  };
  // With action 0 the new key is stored and the notice says so; with 3 there is only the notice
  // and the key stays unknown.
  const Case cases[] = {{0, "New TesserMail Key Added to Database", true},
                        {3, "New TesserMail Detected", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // The first case stores the key, so it has to be removed again, or the second would report an
    // existing key instead of a new one.
    ForgetKey(w().nina, w().alice_key_id);
    w().nina.ClearMessages();
    TPolicy policy;
    policy.NewRecipAction = c.action;
    policy.NewRecipMessage = "keys@site2.example";
    SetPolicy(w().nina, policy);
    // nina_mail is made from the data that asks for no receipt, so the key notice must be the only
    // file in the spool.
    const RewriteResult got = Rewrite(w().nina, Pop3Answer(w().nina_mail));
    ASSERT_EQ(got.outcome, kDone);
    EXPECT_EQ(got.key_report.rfind("Detected New QOR TesserMail Key ", 0), 0u) << got.key_report;
    EXPECT_NE(got.output.find(got.key_report), std::string::npos) << "the report shows the import";
    const std::vector<Notice> notices = Notices(w().nina);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].recipient, "keys@site2.example");
    EXPECT_EQ(notices[0].subject, c.subject);
    EXPECT_TRUE(notices[0].body_part.starts_with("The Mail Account Alice/" + w().alice_key_id))
        << notices[0].body_part;
    EXPECT_EQ(KnowsKey(w().nina, w().alice_key_id), c.stored);
  }
  w().nina.ClearMessages();
}

}  // namespace
}  // namespace tesser::testing
