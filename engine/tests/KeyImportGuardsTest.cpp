/*
 * Tries to replace or corrupt a stored recipient key through imports and checks that the stored
 * copies stay as they were. The fixture gives Bob one certified key in both his personal and his
 * shared file and remembers the update stamp of each. The tests then import wrong letters,
 * different material under the same key ID and malformed IDs. After each they compare the report
 * text and read the files directly, so that a return value alone never counts as proof.
 */
#include <gtest/gtest.h>

#include "engine/KeyBlock.h"
#include "engine/tests/KeyEngineBed.h"

namespace tesser {
namespace {

using testing::DSAKey;
using testing::OtherDSAKey;
using testing::OtherStrongKey;
using testing::StrongKey;

// Gives one letter from A to P per byte, from the high or the low four bits: 0x5A gives F when
// high is true and K when it is false.
std::string Letters(const std::vector<std::uint8_t>& bytes, bool high) {
  std::string letters;
  for (const std::uint8_t b : bytes) letters += static_cast<char>('A' + (high ? b >> 4 : b & 15));
  return letters;
}

// Builds a block body without its marker lines, which the import accepts as well. Tests rely on
// the order: index 4 is the line with the low letters. Passing another name makes an overwritten
// owner visible.
std::vector<std::string> KeyLines(const std::vector<std::uint8_t>& stream, const std::string& key_id,
                                  const std::string& name = "Joe") {
  return {"KELD-QOR-PKYN:" + name + "/" + key_id,
          "KELD-QOR-PKYA:joe@example.com",
          "KELD-QOR-PKYE:01/02/2030",
          "KELD-QOR-PKYR:" + key_id,
          "KELD-QOR-PKY1:" + Letters(stream, false),
          "KELD-QOR-PKY2:" + Letters(stream, true),
          "KELD-QOR-VERS:QOR Strong 3.1-1"};
}

// Bob holds Joe's key, certified and verified; mail then brings blocks under the same key ID.
class KeyImportGuards : public testing::KeyEngineBed {
 protected:
  void SetUp() override {
    KeyEngineBed::SetUp();
    bob = LogOn("Bob");
    bob->Policy.NewRecipAction = 2;
    ASSERT_TRUE(bob->ImportKeyBlock(KeyLines(StrongKey().public_stream, StrongKey().id), false));
    // The imported key is read back and marked as verified and certified, because those are the
    // fields a later import must not clear or replace.
    TKeyRecord record = Joe();
    record.Verified = true;
    record.Signature = "ABCDEF";
    record.SignatureId = "1A2B3C4D";
    record.SigningName = "Alice";
    record.SignatureType = "DSA";
    // The same record is stored once with each source, and the loop further down requires a copy
    // in both files.
    for (std::uint8_t source : {0, 1}) {
      record.Source = source;
      ASSERT_TRUE(bob->StoreRecipientKey(record));
    }
    before = Joe();
    for (const std::string* file : {&bob->RecipientsFile, &bob->SharedRecipientsFile}) {
      TKeyRecord stored;
      // Each file is read for its own stamp, since the two copies were written separately.
      ASSERT_TRUE(ReadKeyRecord(*file, StrongKey().id, stored));
      stamps.push_back(stored.UpdateStamp);
    }
    // Drops whatever the set-up import reported, so that a test sees only the lines of its own
    // import.
    bob->KeyReport.clear();
  }

  TKeyRecord Joe() {
    TKeyRecord record;
    EXPECT_TRUE(ReadKeyRecord(bob->RecipientsFile, StrongKey().id, record));
    return record;
  }

  // Goes through the personal copy first and the shared one second, the order in which stamps was
  // filled. Owner and addresses are compared with the personal copy in both rounds, which works
  // because one record was stored in both files. The stamp also catches a record that was written
  // again with the same fields.
  void ExpectJoeUnchanged() {
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string& file = i == 0 ? bob->RecipientsFile : bob->SharedRecipientsFile;
      TKeyRecord now;
      ASSERT_TRUE(ReadKeyRecord(file, StrongKey().id, now));
      EXPECT_EQ(Block1(*bob, now), Text(StrongKey().public_stream));
      EXPECT_EQ(now.OwnerName, before.OwnerName);
      EXPECT_EQ(now.Addresses, before.Addresses);
      EXPECT_EQ(now.Signature, "ABCDEF");
      EXPECT_TRUE(now.Verified);
      EXPECT_EQ(now.UpdateStamp, stamps[i]) << file;
    }
  }

  std::unique_ptr<TTesserCrypto> bob;
  TKeyRecord before;
  std::vector<TDateTime> stamps;  // of the personal and the shared copy
};

TEST_F(KeyImportGuards, LettersThatDoNotGiveTheKeyIdAreRefused) {
  std::vector<std::uint8_t> longer = StrongKey().public_stream;
  // Makes 213 bytes of the 212. The key itself is still complete, so only a check for leftover
  // bytes can refuse it.
  longer.push_back(0);
  std::vector<std::string> lower_case = KeyLines(StrongKey().public_stream, StrongKey().id, "Mallory");
  // Adding 32 turns a capital into its small letter, for instance A into a, which is outside the
  // range A to P.
  lower_case[4].back() = static_cast<char>(lower_case[4].back() + 32);
  const struct {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"another key's letters", KeyLines(OtherStrongKey().public_stream, StrongKey().id, "Mallory")},
      {"a byte after the key", KeyLines(longer, StrongKey().id, "Mallory")},
      {"a letter outside A to P", lower_case},
      {"letters that are no key", KeyLines(std::vector<std::uint8_t>(212, 7), StrongKey().id, "Mallory")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bob->KeyReport.clear();
    EXPECT_FALSE(bob->ImportKeyBlock(c.lines, false));
    // The refusal names the owner from the incoming block, Mallory, since nothing has been matched
    // to the stored key at that point.
    EXPECT_EQ(bob->KeyReport, "Key refused: the letters of Mallory/" + StrongKey().id +
                                  " do not hold the key " + StrongKey().id + "\r\n");
    ExpectJoeUnchanged();
  }
}

TEST_F(KeyImportGuards, NewMaterialUnderAStoredKeyIdLeavesTheStoredKey) {
  // Only subkey 1 enters a key ID: a public key with other later subkeys has the same ID.
  std::vector<std::uint8_t> forged = StrongKey().public_stream;
  // Flips four bits of one byte beyond subkey 1 and leaves the length alone.
  forged[140] ^= 0x5A;
  TPublicKey check;
  MemoryStream stream(forged);
  check.LoadFromStream(stream);
  // Proves that the changed stream still loads and has the same ID. Otherwise the import could be
  // refused for its letters and the test would never reach the comparison with stored material.
  ASSERT_EQ(check.GetID(), StrongKey().id);

  std::vector<std::string> lines = KeyLines(forged, StrongKey().id, "Mallory");
  // The block also brings a certification of its own, which must not replace the signature
  // "ABCDEF" on the stored key.
  lines.push_back("KELD-QOR-XID1:00");
  lines.push_back("KELD-QOR-XDSA:1A2B3C4D");
  // True does not mean that the key was taken over: the import also succeeds when it recognises
  // the ID and keeps the stored material. Only the report tells the two apart.
  EXPECT_TRUE(bob->ImportKeyBlock(lines, false));
  EXPECT_EQ(bob->KeyReport, "Detected Existing QOR TesserMail Key Mallory/" + StrongKey().id + "\r\n" +
                                "Key material differs from the stored key Mallory/" + StrongKey().id +
                                "; the stored key is kept\r\n");
  ExpectJoeUnchanged();
}

TEST_F(KeyImportGuards, ADSAKeyKeepsItsStoredText) {
  TDSAKeyImport key;
  key.DisplayName = "Carol/5E6F7A8B";
  key.KeyId = "5E6F7A8B";
  key.KeyText = DSAKey().public_text;
  key.Expiry = "01/02/2030";
  key.Addresses = "carol@example.com";
  ASSERT_TRUE(bob->ImportDSAKey(key));
  TKeyRecord stored;
  // Keeps the record as first stored, so that its stamp can be compared after the second import.
  ASSERT_TRUE(ReadKeyRecord(bob->RecipientsFile, "5E6F7A8B", stored));

  key.DisplayName = "Mallory/5E6F7A8B";
  key.KeyText = OtherDSAKey().public_text;
  bob->KeyReport.clear();
  ASSERT_TRUE(bob->ImportDSAKey(key));
  // Unlike the QOR report, this one uses the stored name, Carol, and not the name that came in
  // with the block.
  EXPECT_EQ(
      bob->KeyReport,
      "Detected existing Digital Signature key Carol/5E6F7A8B:Version 3.0\r\n"
      "Key material differs from the stored key Carol/5E6F7A8B:Version 3.0; the stored key is kept\r\n");
  TKeyRecord now;
  ASSERT_TRUE(ReadKeyRecord(bob->RecipientsFile, "5E6F7A8B", now));
  EXPECT_EQ(now.OwnerName, "Carol");
  EXPECT_EQ(Block1(*bob, now), DSAKey().public_text);
  EXPECT_EQ(now.UpdateStamp, stored.UpdateStamp);
}

TEST_F(KeyImportGuards, MalformedKeyIdsAreRefusedAndNothingIsStored) {
  const std::string bad_line = "Key refused: a key ID must be 1 to 20 letters, digits or \"-\"\r\n";
  // A quote, a space, one letter too many, a semicolon and a byte outside ASCII: each breaks the
  // rule in a different way.
  const std::vector<std::string> bad_ids = {"a'b", "x y", std::string(21, 'a'), "id;DROP", "k\xc3\xa9y"};
  for (const std::string& bad : bad_ids) {
    SCOPED_TRACE(bad);
    // These letters do not belong to the bad ID either, yet the report is about the form of the
    // ID. The form is thus checked before the letters are compared with it.
    std::vector<std::string> as_key_id = KeyLines(OtherStrongKey().public_stream, bad);
    // Here the key and its ID are good and only the certifier's ID is malformed, which must be
    // enough to refuse the whole block.
    std::vector<std::string> as_certifier = KeyLines(OtherStrongKey().public_stream, OtherStrongKey().id);
    as_certifier.push_back("KELD-QOR-XID1:00");
    as_certifier.push_back("KELD-QOR-XDSA:" + bad);
    // A certification update carries no key letters and names its key in the XREF line, so that ID
    // needs the same check.
    std::vector<std::string> as_own_key = {"KELD-QOR-XID1:00", "KELD-QOR-XDSA:1A2B3C4D",
                                           "KELD-QOR-XREF:" + bad};
    for (const auto* lines : {&as_key_id, &as_certifier, &as_own_key}) {
      bob->KeyReport.clear();
      EXPECT_FALSE(bob->ImportKeyBlock(*lines, false));
      EXPECT_EQ(bob->KeyReport, bad_line);
    }

    TDSAKeyImport dsa;
    dsa.DisplayName = "Carol/" + bad;
    dsa.KeyId = bad;
    dsa.KeyText = DSAKey().public_text;
    dsa.Expiry = "01/02/2030";
    // Copied from the DSA key above, with a good key ID and the bad one moved to the certifier.
    TDSAKeyImport certified = dsa;
    certified.KeyId = "5E6F7A8B";
    certified.CertifierId = bad;
    for (const auto* key : {&dsa, &certified}) {
      bob->KeyReport.clear();
      EXPECT_FALSE(bob->ImportDSAKey(*key));
      EXPECT_EQ(bob->KeyReport, bad_line);
    }

    bob->KeyReport.clear();
    // Calls the add step directly, without a block, and expects the same refusal there.
    EXPECT_FALSE(bob->AddPublicKey("Carol/x", "AB", "DSA", "", "1.0", "01/02/2030", bad, "AB"));
    EXPECT_EQ(bob->KeyReport, bad_line);
  }
  // Both files must still list Joe's key alone. This also rules out that a good key was stored
  // before its bad certifier was noticed.
  for (const std::string* file : {&bob->RecipientsFile, &bob->SharedRecipientsFile})
    EXPECT_EQ(ListKeyIdsByType(31, *file), std::vector<std::string>{StrongKey().id});
  ExpectJoeUnchanged();
}

TEST(KeyIds, OnlyLettersDigitsAndDashUpToTwenty) {
  // Covers both ends of the allowed length, 1 and 20.
  for (const std::string& good : {std::string("a"), std::string("d229d079"), std::string("1A2B3C4D"),
                                  std::string("QOR-1234"), std::string(20, 'z')})
    EXPECT_TRUE(IsValidKeyId(good)) << good;
  // The explicit length of 3 keeps the zero byte inside the string. Without it the text would end
  // after "a" and be a valid ID.
  for (const std::string& bad :
       {std::string(), std::string(21, 'z'), std::string("a\0b", 3), std::string("a_b"), std::string("a.b"),
        std::string("a/b"), std::string("a:b")})
    EXPECT_FALSE(IsValidKeyId(bad)) << bad;
}

}  // namespace
}  // namespace tesser
