/*
 * Exports keys from one engine and imports them into a second one with a different secret, then
 * compares both the exported text lines and the record that arrives. A test stores an own key for
 * Alice, turns it into a block of lines, hands these to Bob and reads his recipient copy back. QOR
 * blocks go to the import whole, while a DSA block is first stripped of its marker lines and
 * parsed into fields. Opening block 1 with Bob's secret shows that the key material survived the
 * change of secret.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/KeyBlock.h"
#include "engine/TextForms.h"
#include "engine/tests/KeyEngineBed.h"

namespace tesser {
namespace {

using testing::DSAKey;
using testing::ExtremeKey;
using testing::StrongKey;

// Takes the low four bits of each byte as a letter from A to P, so 0x5A gives 10, which is K.
// There is one letter per byte, and a 212 byte stream therefore gives 212 letters.
std::string Low(const std::vector<std::uint8_t>& bytes) {
  std::string low;
  for (const std::uint8_t b : bytes) low += static_cast<char>('A' + (b & 15));
  return low;
}
// Takes the high four bits in the same way: 0x5A gives 5, which is F. Both letters of a byte sit
// at the same index of the two strings, so the strings must stay equally long.
std::string High(const std::vector<std::uint8_t>& bytes) {
  std::string high;
  for (const std::uint8_t b : bytes) high += static_cast<char>('A' + (b >> 4));
  return high;
}

// The lines of a DSA block between its marker lines.
std::vector<std::string> DSABody(const std::vector<std::string>& block) {
  // The block must not be empty, because front and back need an element. These checks do not stop
  // the test, so a wrong marker is reported and the lines are still returned.
  EXPECT_EQ(block.front(), "DSA-PUBLIC-KEY");
  EXPECT_EQ(block.back(), "KEY-END");
  return {block.begin() + 1, block.end() - 1};
}

// Alice exports her own keys; Bob, another installation with another secret, imports them.
class KeyExportImport : public testing::KeyEngineBed {
 protected:
  void SetUp() override {
    KeyEngineBed::SetUp();
    alice = LogOn("Alice");
    bob = LogOn("Bob", testing::kOtherSecret);
  }

  // A refused export is reported with its key ID but does not end the test, so callers that index
  // into the block check its size or content first.
  std::vector<std::string> Export(TTesserCrypto& engine, const std::string& key_id) {
    std::vector<std::string> block;
    EXPECT_TRUE(engine.ExportPublicKey(block, key_id)) << key_id;
    return block;
  }

  // Looks only among Bob's recipient keys, by a slash and the key ID with no owner name in front.
  // A failed read leaves the record as it was declared, and the field checks then fail too.
  TKeyRecord Received(const std::string& key_id) {
    TKeyRecord record;
    EXPECT_TRUE(bob->ReadRecipientKey("/" + key_id, record)) << key_id;
    return record;
  }

  std::unique_ptr<TTesserCrypto> alice;
  std::unique_ptr<TTesserCrypto> bob;
};

TEST_F(KeyExportImport, AStrongKeyBlockHasItsLinesInOrderAndArrivesWhole) {
  StoreOwnQORKey(*alice, StrongKey(), "Alice", "alice@example.com,ally@example.org");
  const std::vector<std::string> block = Export(*alice, StrongKey().id);
  const auto& stream = StrongKey().public_stream;
  ASSERT_EQ(stream.size(), 212u);  // at most 232 letters a string: one line each
  const std::vector<std::string> expected = {
      "QOR-PUBLIC-KEY",
      "KELD-QOR-PKYN:Alice/" + StrongKey().id,
      "KELD-QOR-PKYA:alice@example.com,ally@example.org",
      "KELD-QOR-PKYE:17/05/2031",
      "KELD-QOR-PKYR:" + StrongKey().id,
      "KELD-QOR-PKY1:" + Low(stream),
      "KELD-QOR-PKY2:" + High(stream),
      "KELD-QOR-VERS:QOR Strong 3.1-1",
      "KELD-QOR-XID1:",
      "KELD-QOR-XID2:",
      "KELD-QOR-XDSA:",
      "KEY-END",
  };
  EXPECT_EQ(block, expected);
  // Exporting also leaves the exported record in the engine's OwnKey.
  EXPECT_EQ(alice->OwnKey.KeyId, StrongKey().id);

  ASSERT_TRUE(bob->ImportKeyBlock(block, true));
  const TKeyRecord key = Received(StrongKey().id);
  EXPECT_EQ(key.OwnerName, "Alice");
  EXPECT_EQ(key.KeyType, "QOR");
  EXPECT_EQ(key.Addresses, "alice@example.com,ally@example.org");
  EXPECT_EQ(key.Expires, EncodeDate(2031, 5, 17));
  // The class digit at the end of the version line is cut off and kept as the group instead: "-1"
  // becomes Personal, and the other tests get Group from "-2", Organisation from "-3" and Secure
  // Channel from "-4".
  EXPECT_EQ(key.Version, "QOR Strong 3.1");
  EXPECT_EQ(key.GroupName, "Personal");
  EXPECT_TRUE(key.Encrypt);
  EXPECT_FALSE(key.Verified);
  EXPECT_EQ(key.Signature, "");
  EXPECT_EQ(key.SigningName, "");
  EXPECT_EQ(key.SignatureId, "");
  EXPECT_EQ(Block1(*bob, key), Text(stream));  // sealed again under Bob's own secret
  EXPECT_EQ(key.Block2Len, 0);

  // Bob passes the key on exactly as he got it.
  std::vector<std::string> again;
  // Bob's stored version no longer ends in "-1", so an equal block proves that export puts the
  // class back.
  ASSERT_TRUE(bob->ExportRecipientKey(again, StrongKey().id));
  EXPECT_EQ(again, block);
  EXPECT_EQ(bob->RecipientKey.KeyId, StrongKey().id);
}

TEST_F(KeyExportImport, AnExtremeKeySpillsIntoTheSecondPairOfLines) {
  StoreOwnQORKey(*alice, ExtremeKey(), "Alice", "alice@example.com", "QOR Extreme 3.1-4", 4);
  const std::vector<std::string> block = Export(*alice, ExtremeKey().id);
  const auto& stream = ExtremeKey().public_stream;
  // At 296 letters a string is over the limit of 232 for one line. It is cut at 200, which leaves
  // 96 letters for the second line.
  ASSERT_EQ(stream.size(), 296u);
  const std::string low = Low(stream), high = High(stream);
  // The two extra lines make 14 of the usual 12. This check must stop the test on failure, since
  // the lines below index up to 9.
  ASSERT_EQ(block.size(), 14u);
  EXPECT_EQ(block[5], "KELD-QOR-PKY1:" + low.substr(0, 200));
  EXPECT_EQ(block[6], "KELD-QOR-PKY2:" + high.substr(0, 200));
  EXPECT_EQ(block[7], "KELD-QOR-PKY3:" + low.substr(200));
  EXPECT_EQ(block[8], "KELD-QOR-PKY4:" + high.substr(200));
  EXPECT_EQ(block[9], "KELD-QOR-VERS:QOR Extreme 3.1-4");

  ASSERT_TRUE(bob->ImportKeyBlock(block, false));
  const TKeyRecord key = Received(ExtremeKey().id);
  EXPECT_EQ(Block1(*bob, key), Text(stream));
  EXPECT_EQ(key.GroupName, "Secure Channel");
  EXPECT_EQ(key.Version, "QOR Extreme 3.1");
}

TEST_F(KeyExportImport, ABareVersionGetsItsClassAndAnyYearKeepsItsDate) {
  TKeyRecord record = StoreOwnQORKey(*alice, StrongKey(), "", "", "3.0", 3);
  // The key is stored a second time under the same ID, now with a date in another century, to show
  // that the year travels with all four digits.
  record.Expires = EncodeDate(1999, 12, 31);
  ASSERT_TRUE(alice->StoreOwnKey(record));
  const std::vector<std::string> block = Export(*alice, StrongKey().id);
  EXPECT_EQ(block[1], "KELD-QOR-PKYN:/" + StrongKey().id + ":Organisation");  // no owner: the display name
  EXPECT_EQ(block[2], "KELD-QOR-PKYE:31/12/1999");                            // no addresses: no PKYA line
  // The version line is at 6 here, not 7, because the address line is absent. The stored "3.0" has
  // no class ending, so export adds "-3" and import takes just that off again.
  EXPECT_EQ(block[6], "KELD-QOR-VERS:3.0-3");

  ASSERT_TRUE(bob->ImportKeyBlock(block, false));
  const TKeyRecord key = Received(StrongKey().id);
  EXPECT_EQ(key.Expires, EncodeDate(1999, 12, 31));
  EXPECT_EQ(key.Version, "3.0");
  EXPECT_EQ(key.GroupName, "Organisation");
  EXPECT_EQ(key.Addresses, "");
}

TEST_F(KeyExportImport, ADSAKeyTravelsAsTenLines) {
  TKeyRecord record = StoreOwnDSAKey(*alice, DSAKey(), "1A2B3C4D", "Alice", "alice@example.com");
  const std::vector<std::string> block = Export(*alice, "1A2B3C4D");
  // DSA lines carry no field names, so their position alone gives their meaning. The four
  // certification lines must therefore be present even when they are empty.
  const std::vector<std::string> expected = {"DSA-PUBLIC-KEY",
                                             "Alice",
                                             "1A2B3C4D",
                                             "17/05/2031",
                                             "DSA Signing Key 3.1-2",
                                             "alice@example.com",
                                             DSAKey().public_text,
                                             "",
                                             "",
                                             "",
                                             "",
                                             "KEY-END"};
  EXPECT_EQ(block, expected);

  const auto fields = DSAKeyImportFromBlock(DSABody(block));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->DisplayName, "Alice/1A2B3C4D");
  ASSERT_TRUE(bob->ImportDSAKey(*fields));
  EXPECT_EQ(bob->KeyReport, "Detected New Digital Signature key Alice/1A2B3C4D\r\n");
  const TKeyRecord key = Received("1A2B3C4D");
  EXPECT_EQ(key.KeyType, "DSA");
  EXPECT_EQ(key.OwnerName, "Alice");
  EXPECT_EQ(key.Addresses, "alice@example.com");
  EXPECT_EQ(key.Expires, EncodeDate(2031, 5, 17));
  EXPECT_EQ(key.Version, "DSA Signing Key 3.1");
  EXPECT_EQ(key.GroupName, "Group");
  EXPECT_EQ(key.SignatureType, "DSA Verified Data");
  EXPECT_FALSE(key.Verified);
  EXPECT_FALSE(key.Encrypt);
  EXPECT_EQ(Block1(*bob, key), DSAKey().public_text);

  const std::vector<std::string> body = DSABody(block);
  // Nine of the ten lines give no fields at all, not a key with its last field blank.
  EXPECT_FALSE(DSAKeyImportFromBlock(std::span(body).first(9)));
}

TEST_F(KeyExportImport, ExportNeedsAStoredQOROrDSAKey) {
  std::vector<std::string> block;
  EXPECT_FALSE(alice->ExportPublicKey(block, "nokey"));
  EXPECT_FALSE(alice->ExportRecipientKey(block, "nokey"));
  TKeyRecord control = NewRecord("ctl-1", "CTL", "Route", "*@example.com", "CTL Routing", 0, 0);
  // Storing must succeed here, so that the refusal below comes from the key type and not from a
  // missing key.
  ASSERT_TRUE(alice->StoreOwnKey(control));
  EXPECT_FALSE(alice->ExportPublicKey(block, "ctl-1"));
  StoreOwnQORKey(*alice, StrongKey(), "Alice", "alice@example.com");
  StoreOwnDSAKey(*alice, DSAKey(), "1A2B3C4D", "Alice", "alice@example.com");
  // Keys of the own tables are not recipient keys.
  EXPECT_FALSE(alice->ExportRecipientKey(block, StrongKey().id));
  // None of the refused exports has put a line into the caller's list.
  EXPECT_TRUE(block.empty());
}

}  // namespace
}  // namespace tesser
