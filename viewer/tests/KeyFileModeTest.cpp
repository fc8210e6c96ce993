// The viewer's key-file mode: every block of a key file into the logged-on user's store, in file order,
// with the engine's report and what the import says of the file.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/tests/KeyEngineBed.h"
#include "manager/KeyFileImport.h"
#include "viewer/KeyFileMode.h"

namespace tesser {
namespace {

using testing::DSAKey;
using testing::OtherStrongKey;
using testing::StrongKey;

class KeyFileModeTest : public testing::KeyEngineBed {
 protected:
  // Ends each line with CR LF. The stream closes when the function returns, so the caller gets the
  // path of a complete file.
  std::string WriteFile(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = folder / name;
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    return path;
  }
  // The exported blocks of Alice's two QOR keys and her DSA key, in that order.
  std::vector<std::string> AliceBlocks() {
    auto alice = LogOn("Alice");
    StoreOwnQORKey(*alice, StrongKey(), "Alice", "alice@example.com");
    StoreOwnQORKey(*alice, OtherStrongKey(), "Alice Work", "alice@work.example.com");
    StoreOwnDSAKey(*alice, DSAKey(), "1A2B3C4D", "Alice", "alice@example.com");
    std::vector<std::string> lines;
    // Each export adds its block after the lines already there, so the order of these calls
    // becomes the order in the file. These are EXPECT checks because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(alice->ExportPublicKey(lines, StrongKey().id));
    EXPECT_TRUE(alice->ExportPublicKey(lines, OtherStrongKey().id));
    EXPECT_TRUE(alice->ExportPublicKey(lines, "1A2B3C4D"));
    return lines;
  }
};

TEST_F(KeyFileModeTest, TwoQORBlocksAndADSABlockImportThreeKeysInFileOrder) {
  std::vector<std::string> lines = AliceBlocks();
  // The last block ends with the file, without "KEY-END".
  ASSERT_EQ(lines.back(), "KEY-END");
  lines.pop_back();
  const std::string path = WriteFile("keys.twk", lines);
  auto carol = LogOn("Carol");
  TSessionRecord record;
  const std::string report = LoadTWKFile(*carol, record, path);
  for (const std::string& id : {StrongKey().id, OtherStrongKey().id, std::string("1A2B3C4D")}) {
    TKeyRecord key;
    EXPECT_TRUE(carol->ReadRecipientKey("/" + id, key)) << id;
  }
  // The report must name the keys in file order. The checks against npos come before the
  // comparisons because npos is the largest std::size_t: a missing third id would otherwise pass
  // as lying after the second.
  const std::size_t first = report.find(StrongKey().id);
  const std::size_t second = report.find(OtherStrongKey().id);
  const std::size_t third = report.find("1A2B3C4D");
  ASSERT_NE(first, std::string::npos) << report;
  ASSERT_NE(second, std::string::npos) << report;
  ASSERT_NE(third, std::string::npos) << report;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(carol->KeyReport, "");  // taken out of the engine
}

TEST_F(KeyFileModeTest, AShortDSABlockIsSkippedAndTheReportSaysSo) {
  // This DSA block closes after three lines, too few for a key. The export below adds a complete
  // QOR block behind it, so the import has to skip the short block and still go on to the next.
  std::vector<std::string> lines = {"DSA-PUBLIC-KEY", "Eve", "EEEE", "17/05/2031", "KEY-END"};
  auto alice = LogOn("Alice");
  StoreOwnQORKey(*alice, StrongKey(), "Alice", "alice@example.com");
  ASSERT_TRUE(alice->ExportPublicKey(lines, StrongKey().id));
  const std::string path = WriteFile("short.twk", lines);
  auto carol = LogOn("Carol");
  TSessionRecord record;
  const std::string report = LoadTWKFile(*carol, record, path);
  TKeyRecord key;
  EXPECT_TRUE(carol->ReadRecipientKey("/" + StrongKey().id, key));
  EXPECT_FALSE(carol->ReadRecipientKey("/EEEE", key));
  EXPECT_NE(report.find(StrongKey().id), std::string::npos) << report;
  // The text about the short block stands at the very end, after what the engine reported of the
  // imported key.
  EXPECT_EQ(report.substr(report.size() - ShortDSAKeyText(path).size()), ShortDSAKeyText(path));
}

TEST_F(KeyFileModeTest, AFileTooBigMissingOrWithoutKeysImportsNothingAndSaysWhy) {
  auto carol = LogOn("Carol");
  TSessionRecord record;
  const std::string missing = folder / "missing.twk";
  EXPECT_EQ(LoadTWKFile(*carol, record, missing), UnreadableKeyFileText(missing));
  const std::string big = folder / "big.twk";
  {
    std::ofstream out(big, std::ios::binary);
    out << "QOR-PUBLIC-KEY\r\n";
    // Seeking past the end leaves a gap, so the last write brings the file to MaxKeyFileSize + 9
    // bytes. The report must then be the size text alone, although the file starts like a key
    // file.
    out.seekp(static_cast<std::streamoff>(MaxKeyFileSize));
    out << "KEY-END\r\n";
  }
  EXPECT_EQ(LoadTWKFile(*carol, record, big), OversizedKeyFileText(big));
  // This file can be read but holds no key block, so it passes the first two checks and reaches
  // the third answer.
  const std::string empty = WriteFile("empty.twk", {"no key here"});
  EXPECT_EQ(LoadTWKFile(*carol, record, empty), NoKeysInFileText(empty));
}

}  // namespace
}  // namespace tesser
