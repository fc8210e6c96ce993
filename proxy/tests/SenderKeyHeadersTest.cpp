// The key header lines of outgoing mail: which key and address the policy picks, the lines of a short
// and a long key, with and without a certification, and their import by another installation.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/KeyBlock.h"
#include "engine/KeyDB.h"
#include "engine/TextForms.h"
#include "engine/tests/FixtureKeys.h"
#include "proxy/SenderKeyHeaders.h"
#include "proxy/tests/SecondInstallation.h"

namespace tesser::testing {
namespace {

using Lines = std::vector<std::string>;

// Certifier stores its key under this one id in both installations, so the id that travels in the
// XDSA line names a record the receiver holds too.
constexpr char kCertifierId[] = "CERT0001";

// The lines come back without their CR LF. "A\r\nB\r\n" gives A and B and leaves at on 6, the size
// of the text. "A\r\nB" leaves it on 3 of 4, which fails the expectation, and B is missing from
// the result. An empty text gives no lines and passes.
Lines SplitCrLf(const std::string& text) {
  Lines lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "the last line has no CR LF";
  return lines;
}

// "PKYN" of "KELD-QOR-PKYN: ...", and the value after ": ".
std::string TagOf(const std::string& line) {
  // The prefix is nine characters long, so in "KELD-QOR-PKYN: Bob" the colon is found at 13 and
  // four characters from 9 are the tag. A line without the prefix or without ": " comes back
  // whole, so that a stray line shows up as itself when tags are compared.
  const std::size_t colon = line.find(": ");
  return colon == std::string::npos || !line.starts_with("KELD-QOR-") ? line : line.substr(9, colon - 9);
}
std::string ValueOf(const Lines& lines, const std::string& tag) {
  for (const std::string& line : lines)
    if (TagOf(line) == tag) return line.substr(line.find(": ") + 2);
  return "<none>";
}

// The two letter strings of one public key. low travels in PKY1 and, for a long key, goes on in
// PKY3; high does the same in PKY2 and PKY4.
struct Letters {
  std::string low, high;
};
// The expected letters are made from the fixture's public stream, not from the lines under test.
Letters LettersOf(const FixtureQORKey& key) {
  Letters letters;
  BytesToLetterPairs(key.public_stream, letters.low, letters.high);
  return letters;
}

// Each test works on an engine of its own, so a policy, build or default address set in one test
// does not reach the next. Within a test the engine is shared by the cases, which therefore set
// again whatever they depend on.
class SenderKeyHeadersTest : public EnvelopeTestBed {
 protected:
  void SetUp() override {
    EnvelopeTestBed::SetUp();
    engine = Engine();
  }

  // One of the user's own QOR keys, as key creation stores it, expiring 17 May 2031.
  TKeyRecord StoreOwnKey(const FixtureQORKey& key, const std::string& owner, const std::string& addresses,
                         const std::string& version, int key_class, bool certified = false) {
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = key.id;
    record.KeyType = "QOR";
    record.OwnerName = owner;
    record.Addresses = addresses;
    record.Version = version;
    record.KeyClass = static_cast<std::uint8_t>(key_class);
    record.GroupName = KeyGroupOfClass(key_class);
    record.Expires = EncodeDate(2031, 5, 17);
    record.Encrypt = true;
    Store(*engine, engine->MyKeysFile, engine->SharedKeysFile, record, key.private_stream, key.public_stream);
    // The key is first stored without a signature. Certifier then puts the DSA key into the same
    // installation, CertifyKey signs with it, and the record is stored a second time. The record
    // returned is the certified one, whose Signature the tests compare with the XID lines.
    if (certified) {
      EXPECT_TRUE(engine->CertifyKey(record, Certifier(*engine, true)));
      EXPECT_TRUE(engine->StoreOwnKey(record));
    }
    return record;
  }

  // The DSA key that certifies: the user's own (both blocks) or another installation's recipient key.
  static TKeyRecord Certifier(EnvelopeEngine& at, bool own) {
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = kCertifierId;
    record.KeyType = "DSA";
    record.OwnerName = "Carol Certifier";
    record.Addresses = "carol@certs.example";
    record.Version = "DSA Signing Key 3.1-2";
    record.Verified = true;
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    if (own)
      Store(at, at.MyKeysFile, at.SharedKeysFile, record, bytes(DSAKey().private_text),
            bytes(DSAKey().public_text));
    else
      Store(at, at.RecipientsFile, at.SharedRecipientsFile, record, {}, bytes(DSAKey().public_text));
    return record;
  }

  // The stream is taken by value so that a test can hand over one that already has bytes and a
  // position. The answer of AppendSenderKeyHeaders goes into written, which the next call
  // overwrites, so it has to be checked before that.
  std::string Write(std::string_view sender, MemoryStream stream = MemoryStream()) {
    written = engine->AppendSenderKeyHeaders(stream, sender);
    return stream.ToString();
  }

  std::unique_ptr<EnvelopeEngine> engine;
  bool written = false;
};

TEST_F(SenderKeyHeadersTest, AShortKeyGivesTheLinesInOrderFromTheStreamStart) {
  StoreOwnKey(StrongKey(), "Bob Sender", "bob@site.example", "QOR Strong 3.1-1", 1);
  const Letters letters = LettersOf(StrongKey());
  // Letters beyond 232 are spread over further lines. This keeps the test on the unsplit form
  // should the fixture key ever change.
  ASSERT_LE(letters.low.size(), 232u);

  // The stream holds five bytes and stands at its end. The expected text starts with PKYN and has
  // no "stale" in it, so the lines must be written from position 0 and not from where the stream
  // stands.
  MemoryStream stream(std::string_view("stale"));
  stream.Seek(0, SeekOrigin::End);
  EXPECT_EQ(Write("bob@site.example", std::move(stream)),
            "KELD-QOR-PKYN: Bob Sender/" + StrongKey().id + "\r\n" +
                "KELD-QOR-PKYA: bob@site.example\r\n"
                "KELD-QOR-PKYE: 17/05/2031\r\n"
                "KELD-QOR-PKYR: " +
                StrongKey().id + "\r\n" + "KELD-QOR-PKY1: " + letters.low + "\r\n" +
                "KELD-QOR-PKY2: " + letters.high + "\r\n" + "KELD-QOR-VERS: QOR Strong 3.1-1\r\n");
  EXPECT_TRUE(written);
  // The key that was picked stays behind in OwnKey of the engine.
  EXPECT_EQ(engine->OwnKey.KeyId, StrongKey().id);
}

// Each case writes the lines of one key in the first installation and imports them in the second.
TEST_F(SenderKeyHeadersTest, KeysOfEveryShapeTravelToAnotherInstallation) {
  // Declared before the engine, the installation with its folder is destroyed after it.
  const SecondInstallation other;
  const auto receiver = other.Engine();
  // The receiver must know the certifier before the certified case is imported, since its report
  // is expected to name the signer. It gets the public block alone.
  Certifier(*receiver, false);

  struct Case {
    const char* what;
    const FixtureQORKey& key;
    std::string address;
    std::string version;
    int key_class;
    bool aliases;
    bool certified;
    int out_receipts;
    Lines tags;
    std::string vers;
  };
  // The class is appended to a version that lacks it, "QOR Extreme 3.1" of class 3 giving "QOR
  // Extreme 3.1-3", and not added again to "QOR Strong 3.1-1". Of the receipt settings 0, 1 and 2,
  // only 1 brings the DECRYPTNOTIFY line, and a record without addresses has no PKYA line. All
  // cases share both engines, so each needs a key and an address of its own.
  const Case cases[] = {
      {"short key, class already in the version",
       StrongKey(),
       "bob@short.example",
       "QOR Strong 3.1-1",
       1,
       true,
       false,
       0,
       {"PKYN", "PKYA", "PKYE", "PKYR", "PKY1", "PKY2", "VERS"},
       "QOR Strong 3.1-1"},
      {"long key, certified, receipts asked for",
       ExtremeKey(),
       "bob@long.example",
       "QOR Extreme 3.1",
       3,
       true,
       true,
       1,
       {"PKYN", "PKYA", "PKYE", "PKYR", "PKY1", "PKY2", "PKY3", "PKY4", "VERS", "XID1", "XID2", "XDSA",
        "DECRYPTNOTIFY"},
       "QOR Extreme 3.1-3"},
      {"key without aliases of its own",
       OtherStrongKey(),
       "bob@bare.example",
       "QOR Strong 3.1",
       2,
       false,
       false,
       2,
       {"PKYN", "PKYE", "PKYR", "PKY1", "PKY2", "VERS"},
       "QOR Strong 3.1-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TKeyRecord stored =
        StoreOwnKey(c.key, "Bob Sender", c.aliases ? c.address : "", c.version, c.key_class, c.certified);
    // Found through an alias of the shared table while the record in the personal one lists none.
    if (!c.aliases) {
      ASSERT_TRUE(AddKeyURL(engine->SharedKeysFile, c.address, "QOR", c.key.id));
    }
    engine->Policy.OutReceipts = c.out_receipts;

    const Lines lines = SplitCrLf(Write(c.address));
    EXPECT_TRUE(written);
    Lines tags;
    for (const std::string& line : lines) tags.push_back(TagOf(line));
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(ValueOf(lines, "VERS"), c.vers);
    if (c.out_receipts == 1) {
      EXPECT_EQ(lines.back(), "KELD-QOR-DECRYPTNOTIFY: ");
    }
    EXPECT_EQ(ValueOf(lines, "PKYR"), c.key.id);
    const Letters letters = LettersOf(c.key);
    // Up to 232 letters stay on one line, while a longer string is cut into two pieces of at most
    // 200. A string of 220 is therefore not cut, although it is longer than a piece may be. Where
    // the cut falls is left open: the pieces only have to join up to the full string again.
    if (letters.low.size() > 232) {
      for (const char* tag : {"PKY1", "PKY2", "PKY3", "PKY4"})
        EXPECT_LE(ValueOf(lines, tag).size(), 200u) << tag;
      EXPECT_EQ(ValueOf(lines, "PKY1") + ValueOf(lines, "PKY3"), letters.low);
      EXPECT_EQ(ValueOf(lines, "PKY2") + ValueOf(lines, "PKY4"), letters.high);
    } else {
      EXPECT_EQ(ValueOf(lines, "PKY1"), letters.low);
      EXPECT_EQ(ValueOf(lines, "PKY2"), letters.high);
    }
    if (c.certified) {
      // The signature is cut after 70 characters. It has to be longer than that, or XID2 would
      // have nothing to carry and the comparison would prove little.
      ASSERT_GT(stored.Signature.size(), 70u);
      EXPECT_EQ(ValueOf(lines, "XID1"), stored.Signature.substr(0, 70));
      EXPECT_EQ(ValueOf(lines, "XID2"), stored.Signature.substr(70));
      EXPECT_EQ(ValueOf(lines, "XDSA"), kCertifierId);
    }

    // The receiver serves all cases, so without this the searches below could match the report of
    // an earlier key.
    receiver->KeyReport.clear();
    ASSERT_TRUE(receiver->ImportKeyBlock(lines, false)) << receiver->LastError;
    EXPECT_NE(receiver->KeyReport.find("Detected New QOR TesserMail Key Bob Sender/" + c.key.id),
              std::string::npos)
        << receiver->KeyReport;
    // The key is read back from the receiver's own tables, which covers the decoding of the
    // letters and the storing as well as the report.
    TKeysDB db;
    receiver->OpenKeysDB(db, receiver->RecipientsFile, receiver->SharedRecipientsFile);
    TKeyRecord imported;
    ASSERT_TRUE(db.FindKey(c.key.id, imported));
    MemoryStream material;
    ASSERT_TRUE(db.DecryptBlock1(imported, material));
    EXPECT_EQ(material.Bytes(), c.key.public_stream);
    // An alias that only the sender's shared table knows does not travel with the key.
    EXPECT_EQ(imported.Addresses, c.aliases ? c.address : "");
    EXPECT_EQ(KeyExpiryText(imported.Expires), "17/05/2031");
    EXPECT_EQ(KeyVersionText(imported), c.vers);
    if (c.certified) {
      EXPECT_EQ(imported.SignatureId, kCertifierId);
      EXPECT_TRUE(imported.Verified);
      EXPECT_NE(receiver->KeyReport.find("Key is signed using DSA by Carol Certifier"), std::string::npos)
          << receiver->KeyReport;
    }
  }
}

TEST_F(SenderKeyHeadersTest, ThePolicyPicksTheAddressOrWritesNothing) {
  StoreOwnKey(StrongKey(), "Bob Sender", "bob@site.example,*@corp.example", "QOR Strong 3.1-1", 1);
  const std::string key_lines = "KELD-QOR-PKYN: Bob Sender/" + StrongKey().id + "\r\n";
  struct Case {
    const char* what;
    int when_key;
    int which_key;
    std::string defined_key;
    std::string default_email;
    std::string sender;
    bool written;
    std::string begins;  // "" for nothing written at all
  };
  const Case cases[] = {
      {"the sender's key", 0, 0, "", "", "bob@site.example", true, key_lines},
      {"the domain's key", 0, 0, "", "", "anyone@corp.example", true, key_lines},
      {"WhenKey 1 sends no key", 1, 0, "", "", "bob@site.example", false, ""},
      {"WhichKey 1 sends the defined key", 0, 1, "bob@site.example", "", "nokey@none.example", true,
       key_lines},
      {"an empty defined key falls back to DefaultEmail", 0, 1, "", "bob@site.example", "nokey@none.example",
       true, key_lines},
      {"no sender: DefaultEmail", 0, 0, "", "bob@site.example", "", true, key_lines},
      {"no sender and no DefaultEmail", 0, 0, "", "", "", false, ""},
      {"a sender without an own key", 0, 0, "", "bob@site.example", "nokey@none.example", false,
       "X-TESSERMAIL: No Private Key for nokey@none.example\r\n"},
      {"a line break in the address", 0, 0, "", "", "bob@site.example\r\nBcc: x@y", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine->Policy.WhenKey = c.when_key;
    engine->Policy.WhichKey = c.which_key;
    engine->Policy.DefinedKey = c.defined_key;
    engine->DefaultEmail = c.default_email;
    const std::string text = Write(c.sender);
    // The result tells whether key lines were written, not whether the stream has text: the "No
    // Private Key" line comes with false.
    EXPECT_EQ(written, c.written);
    // The missing key line and nothing stand alone; key lines go on after the first.
    if (c.written)
      EXPECT_EQ(text.substr(0, c.begins.size()), c.begins);
    else
      EXPECT_EQ(text, c.begins);
  }
}

// The control's build beside the standard one: the lines of a long key, the lines of a sender without an
// own key, and what an engine of each build imports of the lines as written and lower-cased.
TEST_F(SenderKeyHeadersTest, TheControlsBuildBesideTheStandardOne) {
  StoreOwnKey(ExtremeKey(), "Bob Sender", "bob@long.example", "QOR Extreme 3.1", 3);
  const Letters letters = LettersOf(ExtremeKey());
  // Without a long key there would be no PKY3 and PKY4 lines, where the two builds differ.
  ASSERT_GT(letters.low.size(), 232u);
  struct Case {
    TEngineBuild build;
    std::string pky3;  // how the PKY3 and PKY4 lines begin, before the letters
    std::string no_key_lines;
    bool lower_case_imported;
  };
  const Case cases[] = {
      {TEngineBuild::Standard, ": ", "X-TESSERMAIL: No Private Key for nokey@none.example\r\n", true},
      {TEngineBuild::Control, ":", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build == TEngineBuild::Control ? "control" : "standard");
    engine->Build = c.build;
    const Lines lines = SplitCrLf(Write("bob@long.example"));
    EXPECT_TRUE(written);
    for (const std::string& line : lines) {
      // Index 13 is the colon, after nine characters of prefix and four of tag. The character
      // behind the separator is taken from the line on both sides, so only the separator is
      // compared here. A space after the control's bare colon would show up in the joined letters
      // further down.
      if (line.starts_with("KELD-QOR-PKY3") || line.starts_with("KELD-QOR-PKY4"))
        EXPECT_EQ(line.substr(13, c.pky3.size() + 1), c.pky3 + line.substr(13 + c.pky3.size(), 1)) << line;
      else
        EXPECT_NE(line.find(": "), std::string::npos) << line;
    }
    Lines joined_low;
    for (const std::string& line : lines)
      if (line.starts_with("KELD-QOR-PKY3")) joined_low.push_back(line.substr(13 + c.pky3.size()));
    ASSERT_EQ(joined_low.size(), 1u);
    EXPECT_EQ(ValueOf(lines, "PKY1") + joined_low[0], letters.low);

    EXPECT_EQ(Write("nokey@none.example"), c.no_key_lines);
    EXPECT_FALSE(written);

    // A receiver of the same build: the lines as written import; lower-cased tags only in the standard one.
    const SecondInstallation other;
    const auto receiver = other.Engine();
    receiver->Build = c.build;
    Lines lowered;
    for (const std::string& line : lines) {
      // Only the prefix and the tag are lowered: "KELD-QOR-PKYN: Bob" becomes "keld-qor-pkyn:
      // Bob". The letters and names after the tag must stay as they are for the key to be the
      // same.
      std::string tag = line.substr(9, 4);
      for (char& letter : tag) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
      lowered.push_back("keld-qor-" + tag + line.substr(13));
    }
    // The result is not looked at here; whether the key was taken is read from the tables. This
    // round has to come before the lines as written, which would put the key there in either
    // build.
    receiver->ImportKeyBlock(lowered, true);
    TKeyRecord imported;
    {
      TKeysDB db;
      receiver->OpenKeysDB(db, receiver->RecipientsFile, receiver->SharedRecipientsFile);
      EXPECT_EQ(db.FindKey(ExtremeKey().id, imported), c.lower_case_imported);
    }
    // In the standard build the key is already there from the lowered lines, and importing it
    // again must still succeed. In the control build this is its first import.
    ASSERT_TRUE(receiver->ImportKeyBlock(lines, true)) << receiver->LastError;
    TKeysDB db;
    receiver->OpenKeysDB(db, receiver->RecipientsFile, receiver->SharedRecipientsFile);
    ASSERT_TRUE(db.FindKey(ExtremeKey().id, imported));
    MemoryStream material;
    ASSERT_TRUE(db.DecryptBlock1(imported, material));
    EXPECT_EQ(material.Bytes(), ExtremeKey().public_stream);
  }
}

}  // namespace
}  // namespace tesser::testing
