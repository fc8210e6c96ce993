/*
 * Imports a public key from mail header lines and checks what reaches the recipient tables and the
 * engine's report fields. A test takes a good block, changes some of its fields, turns it into
 * lines and passes them to ImportKeyBlock, then reads the record back by key ID. The tables belong
 * to the logged-on user, so loops log on under a new name each round; otherwise a key from an
 * earlier round would count as existing and spoil the expectations.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/KeyBlock.h"
#include "engine/tests/KeyEngineBed.h"

namespace tesser {
namespace {

using testing::StrongKey;

// Turns one half of each byte into a letter from A to P. The byte 0x3A gives "D" for the high half
// (3) and "K" for the low half (10), so both strings of a key have one letter per byte and are
// equally long.
std::string Letters(const std::vector<std::uint8_t>& bytes, bool high) {
  std::string letters;
  for (const std::uint8_t b : bytes) letters += static_cast<char>('A' + (high ? b >> 4 : b & 15));
  return letters;
}

// The key header lines of the Strong fixture key, as the proxy finds them in mail.
struct HeaderLines {
  std::string prefix = "KELD-QOR-";
  std::string name = "Joe/" + StrongKey().id;
  std::string addresses = "joe@example.com";
  std::string extra_address;
  // The day comes first: 01/02/2030 is 1 February, which the tests compare with EncodeDate(2030,
  // 2, 1).
  std::string expiry = "01/02/2030";
  std::string key_id = StrongKey().id;
  std::string low = Letters(StrongKey().public_stream, false);
  std::string high = Letters(StrongKey().public_stream, true);
  // The number after the dash is the class and is not kept in the stored version: "QOR Strong
  // 3.1-1" is stored as "QOR Strong 3.1" with the group "Personal".
  std::string version = "QOR Strong 3.1-1";

  // An empty address field leaves its line out altogether, but an empty expiry still gives a PKYE
  // line without a value. The "no expiry" case therefore checks a blank value, not an absent line.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = {prefix + "PKYN:" + name};
    if (!addresses.empty()) lines.push_back(prefix + "PKYA:" + addresses);
    if (!extra_address.empty()) lines.push_back(prefix + "PKYI:" + extra_address);
    // The explicit std::string on the last item gives the braced list a single element type; a
    // bare literal there would stop it from being deduced.
    for (const std::string& line : {"PKYE:" + expiry, "PKYR:" + key_id, "PKY1:" + low, "PKY2:" + high,
                                    "VERS:" + version, std::string("IDL2:ignored")})
      lines.push_back(prefix + line);
    return lines;
  }
};

class KeyImport : public testing::KeyEngineBed {
 protected:
  void SetUp() override {
    KeyEngineBed::SetUp();
    bob = LogOn("Bob");
  }

  // The key as stored in the personal recipient table, if it is.
  std::optional<TKeyRecord> Stored(const std::string& file) {
    TKeyRecord record;
    if (!ReadKeyRecord(file, StrongKey().id, record)) return std::nullopt;
    return record;
  }

  std::unique_ptr<TTesserCrypto> bob;
};

TEST_F(KeyImport, HeaderLineVariants) {
  const std::string id = StrongKey().id;
  struct Case {
    const char* what;
    HeaderLines lines;
    bool stored;
    std::string owner;
    std::string addresses;  // as the alias table gives them back: sorted
    std::string title;
    std::string version;
    std::string group;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh good block, so its change is the only difference. The two
  // defaults fit the version of that block and are given only by cases that alter it.
  const auto add = [&](const char* what, auto change, bool stored, std::string owner, std::string addresses,
                       std::string title, std::string version = "QOR Strong 3.1",
                       std::string group = "Personal") {
    HeaderLines lines;
    change(lines);
    cases.push_back({what, lines, stored, owner, addresses, title, version, group});
  };
  const std::string joe = "Joe/" + id;
  add(
      "as the proxy adds them", [](HeaderLines&) {}, true, "Joe", "joe@example.com",
      joe + " (joe@example.com)");
  add(
      "without the KELD-QOR- prefix", [](HeaderLines& l) { l.prefix = ""; }, true, "Joe", "joe@example.com",
      joe + " (joe@example.com)");
  // The tag is matched without regard to case, and the blanks and the carriage return around the
  // value must not reach the owner name or the title.
  add(
      "tags in other case, blanks around values",
      [](HeaderLines& l) {
        l.prefix = "keld-Qor-";
        l.name = "  " + l.name + " \r";
      },
      true, "Joe", "joe@example.com", joe + " (joe@example.com)");
  // With no ID after the name, the title is completed with "QOR-" and the ID, while the record is
  // still found under the plain ID of the PKYR line.
  add(
      "a name without \"/\"", [](HeaderLines& l) { l.name = "Joe"; }, true, "Joe", "joe@example.com",
      "Joe/QOR-" + id + " (joe@example.com)");
  // The name holds the text "VERS:", which must not turn the line into a version line. The owner
  // is everything before the "/", including the blank at its end.
  add(
      "the leftmost tag of a line wins", [&](HeaderLines& l) { l.name = "Joe VERS:9 /" + id; }, true,
      "Joe VERS:9 ", "joe@example.com", "Joe VERS:9 /" + id + " (joe@example.com)");
  // The title shows the joined list in its order of joining, zed first, whereas the alias table
  // returns the same addresses sorted, joe first.
  add(
      "PKYI goes in front of PKYA", [](HeaderLines& l) { l.extra_address = "zed@example.com"; }, true, "Joe",
      "joe@example.com,zed@example.com", joe + " (zed@example.com,joe@example.com)");
  add(
      "PKYI alone",
      [](HeaderLines& l) {
        l.addresses = "";
        l.extra_address = "zed@example.com";
      },
      true, "Joe", "zed@example.com", joe + " (zed@example.com)");
  // One letter fewer in PKY2 leaves a low half without its high half, so no byte can be made of it
  // and the whole key is refused.
  add(
      "PKY1 and PKY2 of different lengths", [](HeaderLines& l) { l.high.pop_back(); }, false, "", "", "");
  add(
      "no expiry", [](HeaderLines& l) { l.expiry = ""; }, false, "", "", "");
  // Class 7 falls back to the group "Version 3.0" but does not stop the import, and the "-7" is
  // still cut from the version.
  add(
      "a class above 4", [](HeaderLines& l) { l.version = "QOR Strong 3.1-7"; }, true, "Joe",
      "joe@example.com", joe + " (joe@example.com)", "QOR Strong 3.1", "Version 3.0");
  add(
      "a bare version", [](HeaderLines& l) { l.version = "2.5"; }, true, "Joe", "joe@example.com",
      joe + " (joe@example.com)", "2.5", "Group");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The distance of c from the start of the vector numbers the users from Bob0 to Bob10. This
    // works only because c is a reference into the vector; the address of a copy would give a
    // meaningless number.
    bob = LogOn("Bob" + std::to_string(&c - cases.data()));
    // The result is true for refused blocks as well, so it does not say that a key was stored.
    // Only the tables, KeyReport and NewKeyFlag show that.
    EXPECT_TRUE(bob->ImportKeyBlock(c.lines.Lines(), false));
    const auto stored = Stored(bob->RecipientsFile);
    // This must be an ASSERT, since the checks below dereference the optional.
    ASSERT_EQ(stored.has_value(), c.stored);
    EXPECT_FALSE(Stored(bob->SharedRecipientsFile));
    if (!c.stored) {
      EXPECT_EQ(bob->KeyReport, "");
      EXPECT_EQ(bob->NewKeyFlag, 0);
      continue;
    }
    EXPECT_EQ(stored->OwnerName, c.owner);
    EXPECT_EQ(stored->Addresses, c.addresses);
    EXPECT_EQ(stored->Version, c.version);
    EXPECT_EQ(stored->GroupName, c.group);
    EXPECT_EQ(stored->Expires, EncodeDate(2030, 2, 1));
    // Putting the PKY1 and PKY2 letters together again must give back exactly the bytes that
    // Letters split.
    EXPECT_EQ(Block1(*bob, *stored), Text(StrongKey().public_stream));
    EXPECT_EQ(bob->NewKeyTitle, c.title);
    // The report names the key without its addresses, so the title is cut at the first " (".
    EXPECT_EQ(bob->KeyReport,
              "Detected New QOR TesserMail Key " + c.title.substr(0, c.title.find(" (")) + "\r\n");
  }
}

// NewRecipAction selects the tables: 0 personal, 1 shared, 2 both, 3 neither. Even with 3 the
// import returns true.
TEST_F(KeyImport, ThePolicyChoosesTheRecipientTables) {
  const struct {
    int action;
    bool personal;
    bool shared;
  } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    bob = LogOn("Bob" + std::to_string(c.action));
    bob->Policy.NewRecipAction = c.action;
    EXPECT_TRUE(bob->ImportKeyBlock(HeaderLines().Lines(), false));
    EXPECT_EQ(Stored(bob->RecipientsFile).has_value(), c.personal);
    EXPECT_EQ(Stored(bob->SharedRecipientsFile).has_value(), c.shared);
  }
}

TEST_F(KeyImport, TheSameBlockTwiceIsNewThenExisting) {
  const HeaderLines header;
  ASSERT_TRUE(bob->ImportKeyBlock(header.Lines(), false));
  const std::string name = "Joe/" + StrongKey().id;
  EXPECT_EQ(bob->KeyReport, "Detected New QOR TesserMail Key " + name + "\r\n");
  EXPECT_EQ(bob->NewKeyFlag, 1);
  EXPECT_EQ(bob->NewKeyTitle, name + " (joe@example.com)");
  // The header is put together again from the key's own lines in a fixed order; the VERS and IDL2
  // lines of the block are not part of it.
  EXPECT_EQ(bob->NewKeyHeader, "KELD-QOR-PKYN:" + name + "\r\nKELD-QOR-PKYA:joe@example.com\r\n" +
                                   "KELD-QOR-PKYE:01/02/2030\r\nKELD-QOR-PKYR:" + StrongKey().id + "\r\n" +
                                   "KELD-QOR-PKY1:" + header.low + "\r\nKELD-QOR-PKY2:" + header.high +
                                   "\r\n");

  ASSERT_TRUE(bob->ImportKeyBlock(header.Lines(), false));
  // KeyReport grows with each import on the same engine, while the flag, title and header describe
  // the latest import only and are cleared when the key was already there.
  EXPECT_EQ(bob->KeyReport, "Detected New QOR TesserMail Key " + name + "\r\n" +
                                "Detected Existing QOR TesserMail Key " + name + "\r\n");
  EXPECT_EQ(bob->NewKeyFlag, 0);
  EXPECT_EQ(bob->NewKeyTitle, "");
  EXPECT_EQ(bob->NewKeyHeader, "");
  EXPECT_EQ(ListKeyIdsByType(31, bob->RecipientsFile), std::vector<std::string>{StrongKey().id});
}

// Mail from a known sender brings the same block every time: the tables the policy names are written
// only when the key in one of them would change (or is missing there).
TEST_F(KeyImport, AKeyAlreadyStoredJustSoIsNotWrittenAgain) {
  // A file put in place of the old one shows in the inode, and a write into the same file shows in
  // the modification time, so both are compared.
  struct FileTimes {
    ino_t inode;
    std::int64_t modified;
    bool operator==(const FileTimes&) const = default;
  };
  const auto times = [](const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return FileTimes{st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  };
  // Captures this rather than the paths, because bob is replaced in every round and the paths must
  // be those of the current user.
  const auto files = [this] {
    return std::vector<std::string>{bob->RecipientsFile, AliasTablePath(bob->RecipientsFile),
                                    bob->SharedRecipientsFile, AliasTablePath(bob->SharedRecipientsFile)};
  };
  for (const int action : {0, 1, 2}) {
    SCOPED_TRACE(action);
    bob = LogOn("Again" + std::to_string(action));
    bob->Policy.NewRecipAction = action;
    HeaderLines header;
    // The list is unsorted and names joe twice in different case, so it differs from the form the
    // alias table returns. Comparing the two as plain text would see a change and write on every
    // import.
    header.addresses = "joe@example.com, Joe@Example.com,jo@example.com";
    ASSERT_TRUE(bob->ImportKeyBlock(header.Lines(), false));
    const std::string stored = action == 1 ? bob->SharedRecipientsFile : bob->RecipientsFile;
    const TDateTime stamp = Stored(stored)->UpdateStamp;
    std::vector<FileTimes> before;
    for (const std::string& file : files()) before.push_back(times(file));

    ASSERT_TRUE(bob->ImportKeyBlock(header.Lines(), false));
    EXPECT_EQ(bob->NewKeyFlag, 0);
    for (std::size_t i = 0; i < files().size(); ++i) EXPECT_EQ(times(files()[i]), before[i]) << files()[i];
    EXPECT_EQ(Stored(stored)->UpdateStamp, stamp);

    // Any change of what the block says is written.
    header.expiry = "01/03/2030";
    ASSERT_TRUE(bob->ImportKeyBlock(header.Lines(), false));
    EXPECT_NE(Stored(stored)->UpdateStamp, stamp);
    EXPECT_EQ(Stored(stored)->Expires, ParseDateDMY("01/03/2030"));
    header.addresses = "joe@example.com";
    ASSERT_TRUE(bob->ImportKeyBlock(header.Lines(), false));
    EXPECT_EQ(Stored(stored)->Addresses, "joe@example.com");
  }
  // With both tables named, a copy missing from one of them is written there.
  bob = LogOn("Half");
  bob->Policy.NewRecipAction = 0;
  ASSERT_TRUE(bob->ImportKeyBlock(HeaderLines().Lines(), false));
  bob->Policy.NewRecipAction = 2;
  // The personal copy is unchanged here, so the decision to write must look at each table and not
  // stop at the first match.
  ASSERT_TRUE(bob->ImportKeyBlock(HeaderLines().Lines(), false));
  EXPECT_TRUE(Stored(bob->SharedRecipientsFile).has_value());
}

TEST_F(KeyImport, AStoredKeyKeepsItsFlagsPolicyAndRequestAddressButNotItsCertification) {
  ASSERT_TRUE(bob->ImportKeyBlock(HeaderLines().Lines(), false));
  TKeyRecord record = *Stored(bob->RecipientsFile);
  record.Encrypt = false;
  record.MultiRecip = true;
  record.Policy = "Strict";
  record.RequestAddress = "keys@example.com";
  record.Verified = true;
  record.Signature = "ABCDEF";
  record.SignatureId = "1A2B3C4D";
  record.SigningName = "Alice";
  ASSERT_TRUE(bob->StoreRecipientKey(record));

  HeaderLines renamed;
  // The key ID stays the same, so the import finds the stored row and updates it instead of adding
  // a second one.
  renamed.name = "Joseph/" + StrongKey().id;
  renamed.addresses = "joseph@example.com";
  ASSERT_TRUE(bob->ImportKeyBlock(renamed.Lines(), false));
  const TKeyRecord stored = *Stored(bob->RecipientsFile);
  EXPECT_EQ(stored.OwnerName, "Joseph");
  EXPECT_EQ(stored.Addresses, "joseph@example.com");
  EXPECT_FALSE(stored.Encrypt);
  EXPECT_TRUE(stored.MultiRecip);
  EXPECT_EQ(stored.Policy, "Strict");
  EXPECT_EQ(stored.RequestAddress, "keys@example.com");
  // The certification was stored with the former name and address, so it must not be carried over
  // to the new ones together with the flags.
  EXPECT_EQ(stored.Signature, "");
  EXPECT_EQ(stored.SignatureId, "");
  EXPECT_EQ(stored.SigningName, "");
  EXPECT_FALSE(stored.Verified);
}

TEST_F(KeyImport, AnAddressListOfAnyLengthIsKeptWhole) {
  std::string addresses;
  // Twenty addresses of 25 characters and 19 commas make 519 characters. Two-digit numbers keep
  // the list in sorted order, so the stored text can be compared with the input directly.
  for (int i = 10; i < 30; ++i)
    addresses += (i > 10 ? "," : "") + ("user" + std::to_string(i) + "@example-domain.com");
  ASSERT_GT(addresses.size(), 400u);
  HeaderLines header;
  header.addresses = addresses;
  ASSERT_TRUE(bob->ImportKeyBlock(header.Lines(), false));
  EXPECT_EQ(Stored(bob->RecipientsFile)->Addresses, addresses);
  // Looking up the last address shows that the end of the list has its own alias too.
  EXPECT_EQ(FindKeyIdByURL(bob->RecipientsFile, "user29@example-domain.com", "QOR"), StrongKey().id);
}

}  // namespace
}  // namespace tesser
