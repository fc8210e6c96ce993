/*
 * Feeds records to the parser of the old key file and checks the fields, the limits on lengths and
 * the naming of the file. The tests take a record from OldRecordBuilder, whole or altered, or pass
 * raw bytes of a chosen size. ParseOldKeyRecord returns no value for a record that is too short,
 * so the result is asserted before its fields are read.
 */
#include <gtest/gtest.h>

#include "engine/OldKeyFile.h"
#include "engine/tests/OldKeyRecords.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::OldRecordBuilder;

Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  // Values wrap after 255: Pattern(300, 1) has 0 at index 255. Different seeds tell the two blocks
  // of a record apart.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i);
  return b;
}

TEST(OldKeyRecord, ParsesEveryField) {
  const Bytes b1 = Pattern(200, 1), b2 = Pattern(404, 2);
  const auto r = ParseOldKeyRecord(OldRecordBuilder::Qor("a1b2c3d4", b1, b2).Bytes());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->OwnerName, "Alice");
  EXPECT_EQ(r->KeyClass, 2);
  EXPECT_EQ(r->DisplayName, "Alice/a1b2c3d4:Version 3.0");
  EXPECT_FALSE(r->IsDSA());
  EXPECT_EQ(r->Block1, b1);
  EXPECT_EQ(r->Block2, b2);
  EXPECT_EQ(r->KeyId, "a1b2c3d4");
  EXPECT_EQ(r->Version, "Version 3.0-2");
  EXPECT_EQ(r->Addresses, "alice@example.com,al@example.com");
  EXPECT_TRUE(r->Encrypt);
  EXPECT_TRUE(r->Deliver);
  EXPECT_FALSE(r->Verified);
  EXPECT_EQ(r->SigningName, "Signer");
  EXPECT_EQ(r->SignatureType, "Corporate");
  EXPECT_EQ(r->Signature, "SIG");
  EXPECT_EQ(r->SignatureId, "0badf00d");
  EXPECT_EQ(r->Source, 0);

  const auto d = ParseOldKeyRecord(OldRecordBuilder::Dsa("ABCD0123", "DSA-PUBLIC-KEY\r\nxyz").Bytes());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->IsDSA());
  EXPECT_EQ(d->DSAKeyText, "DSA-PUBLIC-KEY\r\nxyz");
  EXPECT_EQ(d->Source, 1);
}

TEST(OldKeyRecord, BlockLengthsOutsideTheValidRangeOrTheirRoomMeanNoBlock) {
  struct Case {
    std::int32_t length;
    bool kept;
  };
  // Lengths from 150 to 404 count as a block; 149 and 405 are the first values outside.
  for (const Case& c : {Case{149, false}, Case{150, true}, Case{404, true}, Case{405, false},
                        Case{512, false}, Case{600, false}, Case{0, false}, Case{-1, false}}) {
    OldRecordBuilder b = OldRecordBuilder::Qor("k", Pattern(300, 1), Pattern(300, 2));
    // Offset 616 holds the length of block 1. The kept size follows this number and not the 300
    // bytes put in, so 404 gives 404 bytes.
    b.Int32(616, c.length);
    const auto r = ParseOldKeyRecord(b.Bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Block1.size(), c.kept ? static_cast<std::size_t>(c.length) : 0u) << c.length;
    EXPECT_EQ(r->Block2.size(), 300u);
  }
}

TEST(OldKeyRecord, EveryLengthByte255StaysInsideItsFieldAndTheRecord) {
  // Length bytes then ask for 255 characters and the block lengths read as -1, so texts are capped
  // by their fields and both blocks are dropped.
  const Bytes all(TOldKeyRecord::Size, 0xFF);
  const auto r = ParseOldKeyRecord(all);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->OwnerName.size(), 64u);
  EXPECT_EQ(r->DisplayName.size(), 80u);
  EXPECT_TRUE(r->Block1.empty());
  EXPECT_TRUE(r->Block2.empty());
  EXPECT_EQ(r->DSAKeyText.size(), 1844u - 1028u) << "no zero: the text ends where the key ID begins";
  EXPECT_EQ(r->KeyId.size(), 20u);
  EXPECT_EQ(r->Version.size(), 40u);
  EXPECT_EQ(r->Addresses.size(), 400u);
  EXPECT_EQ(r->SigningName.size(), 100u);
  EXPECT_EQ(r->SignatureType.size(), 40u);
  // The 1 is the length byte in front of the text: 2768 - 2627 - 1 leaves 140 characters.
  EXPECT_EQ(r->Signature.size(), 2768u - 2627u - 1u);
  EXPECT_EQ(r->SignatureId.size(), 2789u - 2768u - 1u);
  EXPECT_EQ(r->Source, 1);
}

TEST(OldKeyRecord, AShortRecordIsSkippedAndALongerOneReadToItsFirst2790Bytes) {
  EXPECT_FALSE(ParseOldKeyRecord(Bytes(2789, 0)));
  EXPECT_FALSE(ParseOldKeyRecord(Bytes{}));
  Bytes longer = OldRecordBuilder::Dsa("k1", "text").Bytes();
  longer.resize(4000, 0xFF);
  const auto r = ParseOldKeyRecord(longer);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->KeyId, "k1");
}

TEST(OldKeyFile, NameStaysInTheKeyFilesFolder) {
  struct Case {
    const char* key_file;
    const char* old_file;
  };
  // The name is cut at the first dot after the last slash, so my.keys.dat becomes my.db. Dots in
  // folder names do not count, and a name without a dot has .db added.
  for (const Case& c : {Case{"/t/.cfg/MYKEYS.DAT", "/t/.cfg/MYKEYS.db"}, Case{"MYKEYS.DAT", "MYKEYS.db"},
                        Case{"/home/u/.local/share/tm/RECIPS.DAT", "/home/u/.local/share/tm/RECIPS.db"},
                        Case{"/x/my.keys.dat", "/x/my.db"}, Case{"/a.b/KEYS", "/a.b/KEYS.db"}}) {
    EXPECT_EQ(OldKeyFileName(c.key_file), c.old_file) << c.key_file;
  }
}

TEST(OldKeyFile, TheDefaultReaderFindsNoRecords) {
  auto reader = DefaultOldKeyFileReader();
  EXPECT_TRUE(reader->ListOldKeyFile("/t/MYKEYS.db").empty());
  Bytes buffer;
  EXPECT_FALSE(reader->ReadOldKeyFileRecord("/t/MYKEYS.db", buffer, "k1"));
}

}  // namespace
}  // namespace tesser
