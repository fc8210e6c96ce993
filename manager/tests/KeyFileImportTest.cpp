/*
 * Exports keys as one user, writes the lines to a file, imports it as another user and compares
 * the recipient records that result. ImportKeyFile reads a file of marked blocks, ImportDSAKeyFile
 * a single bare key of ten lines. Both report through TKeyFileImport, whose Message is empty after
 * a clean import and otherwise quotes the path. The tests look keys up by "/" followed by the key
 * id.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/tests/KeyEngineBed.h"
#include "manager/KeyFileImport.h"

namespace tesser {
namespace {

using testing::DSAKey;
using testing::StrongKey;

class KeyFileImportTest : public testing::KeyEngineBed {
 protected:
  // Binary mode keeps the CR LF endings as written. The stream closes on return, so the importer
  // finds the complete text on disk.
  std::string WriteFile(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = folder / name;
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    return path;
  }
  // The first list is taken by value and extended, so the caller's own block stays as it was.
  static std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(KeyFileImportTest, AFileOfExportedBlocksImportsAsTheSameKeys) {
  auto alice = LogOn("Alice");
  auto bob = LogOn("Bob", testing::kOtherSecret);
  auto carol = LogOn("Carol");
  StoreOwnQORKey(*alice, StrongKey(), "Alice", "alice@example.com");
  StoreOwnDSAKey(*alice, DSAKey(), "1A2B3C4D", "Alice", "alice@example.com");
  // Bob holds Alice's DSA key as a recipient key and writes it out again.
  std::vector<std::string> dsa_block;
  ASSERT_TRUE(alice->ExportPublicKey(dsa_block, "1A2B3C4D"));
  const std::string first = WriteFile("first.twk", dsa_block);
  EXPECT_EQ(ImportKeyFile(*bob, first).Imported, 1u);
  std::vector<std::string> file;
  // This block comes from Bob's recipient copy, so the key has already been through one import and
  // one export before Carol reads it. Both exports append to the same list, which gives the two
  // blocks counted below.
  ASSERT_TRUE(bob->ExportRecipientKey(file, "1A2B3C4D"));
  ASSERT_TRUE(alice->ExportPublicKey(file, StrongKey().id));

  const TKeyFileImport result = ImportKeyFile(*carol, WriteFile("keys.twk", file));
  EXPECT_TRUE(result.Read);
  EXPECT_EQ(result.Blocks, 2u);
  EXPECT_EQ(result.Imported, 2u);
  EXPECT_EQ(result.Message, "");
  TKeyRecord at_bob, at_carol;
  ASSERT_TRUE(bob->ReadRecipientKey("/1A2B3C4D", at_bob));
  ASSERT_TRUE(carol->ReadRecipientKey("/1A2B3C4D", at_carol));
  EXPECT_EQ(at_carol.KeyType, "DSA");
  // Comparing with Bob's record shows whether the second trip through a file lost a field.
  EXPECT_EQ(at_carol.OwnerName, at_bob.OwnerName);
  EXPECT_EQ(at_carol.Addresses, at_bob.Addresses);
  EXPECT_EQ(at_carol.Expires, at_bob.Expires);
  EXPECT_EQ(at_carol.Version, at_bob.Version);
  EXPECT_EQ(at_carol.GroupName, at_bob.GroupName);
  // Two empty group names would also be equal, so the value itself is checked once.
  EXPECT_EQ(at_carol.GroupName, "Group");
  // The descriptive fields could agree while the key material differs, so the public part is
  // compared with the original text.
  EXPECT_EQ(Block1(*carol, at_carol), DSAKey().public_text);
  TKeyRecord qor;
  EXPECT_TRUE(carol->ReadRecipientKey("/" + StrongKey().id, qor));
}

TEST_F(KeyFileImportTest, AShortDSABlockImportsNothingOfItAndNamesTheFile) {
  auto alice = LogOn("Alice");
  auto carol = LogOn("Carol");
  StoreOwnQORKey(*alice, StrongKey(), "Alice", "alice@example.com");
  std::vector<std::string> qor;
  ASSERT_TRUE(alice->ExportPublicKey(qor, StrongKey().id));
  // Only three lines stand between the marks, where a full DSA block has ten.
  const std::vector<std::string> short_dsa = {"DSA-PUBLIC-KEY", "Eve", "EEEE", "17/05/2031", "KEY-END"};
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::size_t imported;
  } cases[] = {
      {"short-then-qor.twk", Cat(short_dsa, qor), 1},
      // Cut by the end of the file.
      {"cut.twk", Cat(qor, {"DSA-PUBLIC-KEY", "Eve", "EEEE"}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile(c.name, c.lines);
    // Both rows import into the same engine, so the second brings in a QOR key that Carol already
    // holds; it still counts as imported.
    const TKeyFileImport result = ImportKeyFile(*carol, path);
    EXPECT_EQ(result.Imported, c.imported);
    // A short block does not stop the import: the QOR block counts whether it stands after the
    // short one or before it.
    EXPECT_EQ(result.ShortDSABlocks, 1u);
    EXPECT_NE(result.Message.find(path), std::string::npos);
    EXPECT_EQ(result.Message, ShortDSAKeyText(path));
    TKeyRecord eve;
    // The owner and id lines were complete, yet nothing may be stored under that id.
    EXPECT_FALSE(carol->ReadRecipientKey("/EEEE", eve));
  }
}

TEST_F(KeyFileImportTest, ADSAKeyFileHoldsTenLinesOrIsRefusedWhole) {
  auto alice = LogOn("Alice");
  auto carol = LogOn("Carol");
  StoreOwnDSAKey(*alice, DSAKey(), "1A2B3C4D", "Alice", "alice@example.com");
  std::vector<std::string> block;
  ASSERT_TRUE(alice->ExportPublicKey(block, "1A2B3C4D"));
  // Leaves out the first and last lines, the marks that a bare key file does not carry.
  const std::vector<std::string> ten(block.begin() + 1, block.end() - 1);

  // Nine of the ten lines: one missing line is enough to refuse the file.
  const std::string short_file =
      WriteFile("short.DSA", std::vector<std::string>(ten.begin(), ten.begin() + 9));
  TKeyFileImport result = ImportDSAKeyFile(*carol, short_file);
  EXPECT_EQ(result.Imported, 0u);
  EXPECT_EQ(result.Message, ShortDSAKeyText(short_file));

  result = ImportDSAKeyFile(*carol, WriteFile("key.DSA", ten));
  EXPECT_EQ(result.Imported, 1u);
  EXPECT_EQ(result.Message, "");
  TKeyRecord key;
  ASSERT_TRUE(carol->ReadRecipientKey("/1A2B3C4D", key));
  EXPECT_EQ(Block1(*carol, key), DSAKey().public_text);

  const std::string missing = folder / "missing.twk";
  result = ImportKeyFile(*carol, missing);
  // Read tells a file that could not be read from one whose content was refused, and the message
  // text differs too.
  EXPECT_FALSE(result.Read);
  EXPECT_EQ(result.Message, UnreadableKeyFileText(missing));
}

}  // namespace
}  // namespace tesser
