// Two (and more) installations exchange messages as separate programs would: each runs in its own child
// process with its own registry root, program folder, users file, key databases and trust files, and
// the messages travel between them as files. The key pairs are made once, at the start of the scenario.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/EncryptedIniValue.h"
#include "engine/KeyDB.h"
#include "engine/KeyTables.h"
#include "mail/SMTPFile.h"
#include "platform/Registry.h"
#include "platform/SHA1.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/TempDir.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {
namespace {

namespace fs = std::filesystem;

// Creates or replaces the file, but not its folder, which must exist already.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void WriteBytes(const fs::path& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
std::string ReadText(const fs::path& path) { return ToText(ReadBytes(path)); }

// Drops the line breaks, which SendKey adds when it writes the key text, so the importer gets the
// lines as they were exported.
std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Describes one user's installation, while its state lives on disk under root. That is why the
// methods are const even when they change files, and why one Run sees what an earlier one left
// behind.
struct Installation {
  std::string user;
  std::string secret;
  std::string address;
  fs::path root;

  fs::path Program() const { return root / "program"; }
  fs::path Personal() const { return Program() / "personal"; }
  std::string UsersFile() const { return (Program() / "Users.INI").string(); }
  std::string TrustFile() const { return (Personal() / "TRUST.INI").string(); }
  std::string Password() const { return "pw-" + user; }

  // Lays out what a logon needs: the folders, the verifier made from password and secret, and the
  // user's settings. The database folders get a trailing "/" by hand, since a path's string() has
  // none here.
  void Create() const {
    fs::create_directories(Personal());
    fs::create_directories(Program() / "shared");
    fs::create_directories(root / "registry");
    IniFile(Program() / "WS.INI").WriteString("WorkStation", "SHARE", "0");
    IniFile users(UsersFile());
    users.WriteString("USERS", user, MakeVerifier(Password(), secret));
    users.WriteString(user, "PERSONALDB", Personal().string() + "/");
    users.WriteString(user, "SHAREDDB", (Program() / "shared").string() + "/");
    users.WriteString(user, "DefaultEmail", address);
  }

  // Takes effect at the next Run, because each child loads the user settings afresh. In this
  // scenario 0 gives compressed messages and 1 uncompressed ones.
  void SetCompType(int comp_type) const { IniFile(UsersFile()).WriteInteger(user, "COMPTYPE", comp_type); }

  // The body runs as this installation's program, logged on; its result is the child's exit code.
  int Run(const std::function<int(EnvelopeEngine&)>& body) const {
    // The environment variable, registry and engine belong to the child alone, so installations
    // don't disturb each other or the test. Variables the body changes are lost with the child;
    // results must travel through files or the exit code. 91 and 92 mean the setup failed before
    // the body ran, so bodies should return other numbers.
    ChildProcess child([&]() -> int {
      ::setenv("TESSERMAIL_REGISTRY", (root / "registry").c_str(), 1);
      Registry registry;
      if (!registry.OpenKey(kCurrentVersionKey, true)) return 91;
      registry.WriteString("exePath", Program().string());
      EnvelopeEngine engine;
      std::string typed = Password();
      if (engine.Share || !engine.CheckPassword(user, typed)) return 92;
      engine.LoadUserSettings();
      // The seed depends on the user alone: Alice gets 5 * 31 + 65 = 220, Bob 3 * 31 + 66 = 159.
      // Runs are repeatable, and the four users' seeds differ.
      engine.SetSeed(PatternBytes(40, static_cast<std::uint32_t>(user.size() * 31 + user[0])));
      return body(engine);
    });
    return child.Wait();
  }

  // The ID of the one own key.
  std::string KeyId() const {
    // Empty when there is no key or more than one, so a caller that needs an ID has to check it,
    // as the scenario does with its length of 8.
    const auto ids = ListKeyIdsByType(1, (Personal() / "MYKEYS.DAT").string());
    return ids.size() == 1 ? ids[0] : "";
  }

  // The public key of the own key, read with the installation's secret.
  Bytes PublicKey() const {
    // Runs in the test's own process without a logon, so the secret is handed to the database
    // directly. If the key is not found the result is empty.
    TKeysDB db;
    db.Open((Personal() / "MYKEYS.DAT").string(), "", secret,
            [&](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 0x11); });
    TKeyRecord record;
    MemoryStream key;
    if (db.FindKey(KeyId(), record)) db.DecryptBlock1(record, key);
    db.Close();
    return key.Bytes();
  }
};

// What a receiving program made of a message.
struct Received {
  bool opened = false;
  int auth_result = -1;
  std::string report;
  std::string error;
  std::string compression;
  Bytes output;
};

// Each helper does one program's share of an exchange in a child of that installation and leaves
// its result in the exchange folder, where the next helper picks it up. Keys must be made and sent
// before mail, since a sender can encrypt only to public keys it holds.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string secrets[] = {
        "1111111111AAAAAAAAAA2222222222BBBBBBBBBB", "3333333333CCCCCCCCCC4444444444DDDDDDDDDD",
        "5555555555EEEEEEEEEE6666666666FFFFFFFFFF", "7777777777GGGGGGGGGG8888888888HHHHHHHHHH"};
    const char* users[] = {"Alice", "Bob", "Carol", "Dave"};
    for (int i = 0; i < 4; ++i) {
      installations[i] = {users[i], secrets[i],
                          std::string(users[i]) + "@site" + std::to_string(i) + ".example",
                          folder.Path() / users[i]};
      installations[i].Create();
    }
  }

  // A failed ASSERT leaves only this helper, not the test that called it. For A and B the
  // scenario's checks of the ID length stop it then.
  void MakeKeyPair(const Installation& at) {
    ASSERT_EQ(at.Run([&](EnvelopeEngine& engine) {
      return engine.CreateKeyPair(false, TTesserCrypto::kpQORStrong, "31/12/2099", "Default", {at.address}, 1,
                                  at.user, at.user)
                 ? 0
                 : 1;
    }),
              0);
  }

  // The sender's public key text, imported by the recipient.
  void SendKey(const Installation& from, const Installation& to) {
    // Named after the sender, so sending the same key to a second recipient just writes the file
    // again.
    const fs::path file = exchange / (from.user + ".key");
    ASSERT_EQ(from.Run([&](EnvelopeEngine& engine) {
      std::vector<std::string> lines;
      if (!engine.ExportPublicKey(lines, engine.OwnKeyIdForAddress(from.address))) return 1;
      std::string text;
      for (const auto& line : lines) text += line + "\n";
      WriteBytes(file, text);
      return 0;
    }),
              0);
    ASSERT_EQ(
        to.Run([&](EnvelopeEngine& engine) { return engine.ImportKeyBlock(ReadLines(file), false) ? 0 : 1; }),
        0);
  }

  // A "MAIL" message from the sender to the recipient address, as the spool writer makes it.
  fs::path SendMail(const Installation& from, const std::string& to, const Bytes& message,
                    const std::string& name) {
    // PrepareMail yields the digest that EncryptMail needs, so the two run in this order on the
    // same variable. Exit code 1 points to the first step, 2 to the second. The path is returned
    // even after a failure.
    const fs::path file = exchange / name;
    EXPECT_EQ(from.Run([&](EnvelopeEngine& engine) {
      MemoryStream in(message);
      MemoryStream prepared;
      MemoryStream out;
      TTesserCrypto::TMessageDigest digest{};
      if (!engine.PrepareMail(in, prepared, true, digest)) return 1;
      if (!engine.EncryptMail(prepared, out, digest, from.address, from.user, to)) return 2;
      WriteBytes(file, out.Bytes());
      return 0;
    }),
              0);
    return file;
  }

  fs::path SendEnvelope(const Installation& from, const std::vector<std::string>& to, const Bytes& message,
                        const std::string& name) {
    // Unlike SendMail this takes several recipients for one file, and needs no separate preparing
    // step.
    const fs::path file = exchange / name;
    EXPECT_EQ(from.Run([&](EnvelopeEngine& engine) {
      MemoryStream in(message);
      MemoryStream out;
      if (!engine.EncryptEnvelope(in, out, to, from.address, "")) return 1;
      WriteBytes(file, out.Bytes());
      return 0;
    }),
              0);
    return file;
  }

  // The child can't return a structure, so it writes each value to a file of its own and the
  // parent reads them back. The folder is emptied first, so that an earlier message's results
  // can't be taken for this one's.
  Received Receive(const Installation& at, const fs::path& message) {
    const fs::path result = exchange / ("result-" + at.user);
    fs::remove_all(result);
    fs::create_directories(result);
    EXPECT_EQ(at.Run([&](EnvelopeEngine& engine) {
      MemoryStream in(ReadBytes(message));
      MemoryStream out;
      // A refusal is a result too, not a failed run: the child still returns 0 and records the
      // output and the error.
      const bool opened = engine.AuthenticateMessage(in, out);
      WriteBytes(result / "opened", opened ? "1" : "0");
      WriteBytes(result / "auth", std::to_string(engine.AuthResult));
      WriteBytes(result / "report", engine.AuthReport);
      WriteBytes(result / "error", engine.LastError);
      WriteBytes(result / "compression", engine.Progress.CompressionText);
      WriteBytes(result / "output", out.Bytes());
      return 0;
    }),
              0);
    Received received;
    received.opened = ReadText(result / "opened") == "1";
    received.auth_result = std::stoi(ReadText(result / "auth"));
    received.report = ReadText(result / "report");
    received.error = ReadText(result / "error");
    received.compression = ReadText(result / "compression");
    received.output = ReadBytes(result / "output");
    return received;
  }

  // Opens in the recipient's program and authenticates as A's.
  void ExpectAuthenticated(const Installation& at, const fs::path& file, const Bytes& message,
                           bool compressed) {
    SCOPED_TRACE(file.filename().string() + " at " + at.user);
    const Received got = Receive(at, file);
    EXPECT_TRUE(got.opened) << got.error;
    EXPECT_EQ(got.output, message);
    // 3 means that both the digest and the sender's code matched.
    EXPECT_EQ(got.auth_result, 3);
    EXPECT_EQ(got.report, AuthReportText(3, A().address));
    EXPECT_NE(got.report.find("(" + A().address + ")"), std::string::npos);
    // rfind with position 0 tests only the start of the text, so the figures after "saved" don't
    // matter.
    EXPECT_EQ(got.compression.rfind(compressed ? "Compression had saved " : "Message was not compressed", 0),
              0u)
        << got.compression;
  }

  const Installation& A() const { return installations[0]; }
  const Installation& B() const { return installations[1]; }
  const Installation& C() const { return installations[2]; }
  const Installation& D() const { return installations[3]; }

  // Must stay ahead of exchange, whose initialiser asks it for the path.
  TempDir folder;
  fs::path exchange = folder.Path() / "exchange";
  Installation installations[4];
};

// Forty nearly equal lines give the compressor something to save; the compressed cases rely on a
// saving being reported.
Bytes Letter(const std::string& from, const std::string& to) {
  std::string text = "From: Alice <" + from + ">\r\nTo: " + to + "\r\nSubject: quarterly figures\r\n\r\n";
  for (int i = 0; i < 40; ++i) text += "Line " + std::to_string(i) + " of the figures, as discussed.\r\n";
  return Bytes(text.begin(), text.end());
}

TEST_F(EndToEnd, MessagesBetweenInstallationsOpenAndAuthenticate) {
  // SetUp doesn't make this folder, and the helpers' writes need it.
  fs::create_directories(exchange);
  // Dave gets no key pair, which the refusal further down depends on.
  for (const Installation* at : {&A(), &B(), &C()}) MakeKeyPair(*at);
  SendKey(A(), B());
  SendKey(B(), A());
  // A needs C's key to encrypt to C. C is never sent A's key, yet its message below must
  // authenticate.
  SendKey(C(), A());
  const std::string a_id = A().KeyId();
  const std::string b_id = B().KeyId();
  ASSERT_EQ(a_id.size(), 8u);
  ASSERT_EQ(b_id.size(), 8u);

  const Bytes letter = Letter(A().address, B().address);

  // "MAIL", compressed: the first contact stores A's code in B's trust file.
  A().SetCompType(0);
  const fs::path mail_compressed = SendMail(A(), B().address, letter, "mail-compressed");
  ExpectAuthenticated(B(), mail_compressed, letter, true);
  {
    // The section is the sender's key ID and the entry the recipient's. One of each shows that B
    // has stored a code for A and nothing else.
    const IniFile trust(B().TrustFile());
    EXPECT_EQ(trust.ReadSections(), std::vector<std::string>{a_id});
    EXPECT_EQ(trust.ReadSection(a_id), std::vector<std::string>{b_id});
    EXPECT_NE(trust.ReadString(a_id, b_id, "NONE"), "NONE");
  }
  // A second message still authenticates.
  ExpectAuthenticated(B(), mail_compressed, letter, true);

  A().SetCompType(1);
  ExpectAuthenticated(B(), SendMail(A(), B().address, letter, "mail-plain"), letter, false);
  A().SetCompType(0);
  ExpectAuthenticated(B(), SendEnvelope(A(), {B().address}, letter, "fmt2-compressed"), letter, true);
  A().SetCompType(1);
  ExpectAuthenticated(B(), SendEnvelope(A(), {B().address}, letter, "fmt2-plain"), letter, false);

  // The message of the viewer or the control: composed by TSMTPFile, ending ".\r\n\r\n".
  TSMTPFile composer;
  composer.SetFromName("Alice");
  composer.SetFromEmail(A().address);
  composer.SetHdrTo(B().address);
  composer.SetHdrSubject("composed");
  // The line with a lone "." looks like the end of an SMTP message; the text must still arrive
  // byte for byte.
  composer.BodyLines = {"Dear Bob,", "", "the figures follow.", ".", "Alice"};
  MemoryStream composed;
  ASSERT_TRUE(composer.ComposeToStream(composed));
  ASSERT_EQ(composed.ToString().substr(composed.ToString().size() - 5), ".\r\n\r\n");
  ExpectAuthenticated(B(), SendMail(A(), B().address, composed.Bytes(), "mail-composed"), composed.Bytes(),
                      false);

  // One envelope for B and C opens for each through its own block; Dave, without a key, gets nothing.
  const fs::path both = SendEnvelope(A(), {B().address, C().address}, letter, "fmt2-two");
  ExpectAuthenticated(B(), both, letter, false);
  // This is C's first message from A, so it too goes through first contact.
  ExpectAuthenticated(C(), both, letter, false);
  const Received dave = Receive(D(), both);
  EXPECT_FALSE(dave.opened);
  EXPECT_EQ(dave.error, "You do not have the required QOR Private Key to decrypt this message.");
  // A message that can't be opened is passed on unchanged.
  EXPECT_EQ(dave.output, ReadBytes(both));

  // After first contact, a stamp with another code, or over another digest, is caught.
  const TSHA1Digest digest = ComputeSHA1(letter);
  TSHA1Digest other_digest = digest;
  // One flipped bit is enough to make the digest differ.
  other_digest[7] ^= 0x40;
  const std::string code = ComputeTrustCode(A().secret, a_id, b_id);
  // The same two IDs with Dave's secret: only the secret sets this code apart from the real one.
  const std::string other_code = ComputeTrustCode(D().secret, a_id, b_id);
  const TestKeyPair to_b{{}, B().PublicKey(), b_id};
  TTesserCrypto random_source;
  random_source.SetSeed(PatternBytes(40, 5));
  const std::string message = ToText(letter);
  // These stamps are built by hand because A's own program would write only matching ones. The
  // numbers are those of CompareTrustStamps: 2 when only the digest matches, 1 when only the code
  // does.
  const std::pair<Bytes, int> stamps[] = {
      {Stamped(message, digest, code, b_id, a_id), 3},
      {Stamped(message, digest, other_code, b_id, a_id), 2},
      {Stamped(message, other_digest, code, b_id, a_id), 1},
  };
  for (const auto& [plain, result] : stamps) {
    SCOPED_TRACE(result);
    const fs::path file = exchange / "crafted";
    WriteBytes(file, SealedMail(plain, to_b, B().address, random_source.RandomGen));
    const Received got = Receive(B(), file);
    // A bad stamp changes the verdict, not the opening: the letter is still delivered whole.
    EXPECT_TRUE(got.opened) << got.error;
    EXPECT_EQ(got.output, letter);
    EXPECT_EQ(got.auth_result, result);
  }

  // On disk: B's trust file holds A's code, sealed with B's secret.
  std::string stored;
  // Read after the stamp with the other code has arrived, so this also shows that a mismatch
  // doesn't replace the stored code. Only the first 14 characters are kept, as in the stamp.
  EXPECT_EQ(ReadEncryptedIniValue(B().TrustFile(), B().secret, stored, a_id, b_id), 0);
  EXPECT_EQ(stored, code.substr(0, 14));
  // The raw entry must not show the code in plain text.
  EXPECT_EQ(IniFile(B().TrustFile()).ReadString(a_id, b_id, "").find(code.substr(0, 14)), std::string::npos);
}

}  // namespace
}  // namespace tesser::testing
