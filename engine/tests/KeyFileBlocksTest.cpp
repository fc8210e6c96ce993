/*
 * Checks how the lines of a key file are cut into blocks and how a file on disk becomes those
 * lines. KeyFileBlocks gathers lines, starts afresh at a marker and closes a block at an end line
 * or the last line. A DSA block also gets its ten lines parsed into named fields, and one with too
 * few lines is counted instead of returned. ReadKeyFileLines supplies lines without their line
 * ends, or no value when the file cannot be used.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/KeyBlock.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Lines = std::vector<std::string>;

// The ten lines of a DSA block for the key ID.
Lines DSALines(const std::string& key_id) {
  return {"Ann", key_id, "17/05/2031", "DSA Signing Key 3.1-2", "ann@example.com", "KEYTEXT",
          "SIG", "Root", "R1",         "root@example.com"};
}

// One line short of the ten a DSA block needs, the closest case that must still be skipped.
Lines NineDSALines() {
  Lines lines = DSALines("D1");
  lines.pop_back();
  return lines;
}

// Joins the parts in the order given, so a case can put marker lines around the ten DSA lines.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One input file with the blocks it must give, in file order. The count of short DSA blocks is 0
// unless a case sets it.
struct WalkCase {
  const char* name;
  Lines file;
  std::vector<std::pair<TKeyBlockKind, Lines>> blocks;
  std::size_t short_dsa = 0;
};

TEST(KeyFileBlocksTest, BlocksByMarkersEndsAndTheLastLine) {
  using K = TKeyBlockKind;
  // Whether stray text survives depends on what comes next. In "x", marker, "a" the marker throws
  // x away, but in "x", KEY-END, marker, "a" the end line has already closed x as a block.
  const WalkCase cases[] = {
      {"no marker: one QOR block to the last line", {"a", "b", "c"}, {{K::QOR, {"a", "b", "c"}}}},
      {"two blocks, each to its end",
       {"QOR-PUBLIC-KEY", "a", "KEY-END", "QOR-PUBLIC-KEY", "b", "KEY-END"},
       {{K::QOR, {"a"}}, {K::QOR, {"b"}}}},
      {"lines before the first marker are a block of their own",
       {"x", "KEY-END", "QOR-PUBLIC-KEY", "a", "KEY-END"},
       {{K::QOR, {"x"}}, {K::QOR, {"a"}}}},
      {"a marker drops what was gathered", {"x", "QOR-PUBLIC-KEY", "a"}, {{K::QOR, {"a"}}}},
      {"text after the end, no marker following: the last marker's kind",
       Join({{"DSA-PUBLIC-KEY"}, DSALines("D1"), {"KEY-END"}, DSALines("D2")}),
       {{K::DSA, DSALines("D1")}, {K::DSA, DSALines("D2")}}},
      {"text after the end that a marker follows is dropped",
       {"QOR-PUBLIC-KEY", "a", "KEY-END", "lost", "QOR-PUBLIC-KEY", "b"},
       {{K::QOR, {"a"}}, {K::QOR, {"b"}}}},
      {"a certification update is a QOR block",
       {"QOR-KEY-SIGN-UPDATE", "KELD-QOR-XREF:K1", "KEY-END"},
       {{K::QOR, {"KELD-QOR-XREF:K1"}}}},
      {"a marker with text after it is no marker",
       {"QOR-PUBLIC-KEY x", "KEY-END!", "a"},
       {{K::QOR, {"QOR-PUBLIC-KEY x", "KEY-END!", "a"}}}},
      {"markers keep their case",
       {"qor-public-key", "a", "key-end"},
       {{K::QOR, {"qor-public-key", "a", "key-end"}}}},
      {"trailing CR and blanks do not hide a marker; a CR leaves the lines",
       {"QOR-PUBLIC-KEY \r", "a\r", "KEY-END\t"},
       {{K::QOR, {"a"}}}},
      {"empty blocks are left out", {"QOR-PUBLIC-KEY", "KEY-END", "KEY-END", "DSA-PUBLIC-KEY"}, {}},
      {"a short DSA block is skipped whole",
       Join({{"DSA-PUBLIC-KEY"}, NineDSALines(), {"KEY-END"}, {"QOR-PUBLIC-KEY", "a", "KEY-END"}}),
       {{K::QOR, {"a"}}},
       1},
      {"a DSA block cut by the end of the file is short",
       {"DSA-PUBLIC-KEY", "Ann", "D1", "17/05/2031"},
       {},
       1},
      {"nothing", {}, {}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TKeyFileWalk walk = KeyFileBlocks(c.file);
    // The counts must match before the loop below indexes both lists by the same i.
    ASSERT_EQ(walk.Blocks.size(), c.blocks.size());
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(walk.Blocks[i].Kind, c.blocks[i].first);
      EXPECT_EQ(walk.Blocks[i].Lines, c.blocks[i].second);
      // The parsed fields are present exactly when the block is a DSA block, so code that reads
      // them has to look at the kind first.
      EXPECT_EQ(walk.Blocks[i].DSA.has_value(), c.blocks[i].first == K::DSA);
    }
    // A skipped block shows up only in this count. Without it, a file with a cut DSA block would
    // look the same as one with no such block.
    EXPECT_EQ(walk.ShortDSABlocks, c.short_dsa);
  }
}

TEST(KeyFileBlocksTest, ADSABlockCarriesItsFieldsByRole) {
  // Every line holds a different value, so two fields swapped by the parser cannot go unnoticed.
  const TKeyFileWalk walk = KeyFileBlocks(Join({{"DSA-PUBLIC-KEY"}, DSALines("D1"), {"KEY-END"}}));
  ASSERT_EQ(walk.Blocks.size(), 1u);
  // This refers to data inside walk, which has to outlive it.
  const TDSAKeyImport& key = *walk.Blocks[0].DSA;
  EXPECT_EQ(key.DisplayName, "Ann/D1");
  EXPECT_EQ(key.KeyId, "D1");
  EXPECT_EQ(key.Expiry, "17/05/2031");
  EXPECT_EQ(key.Version, "DSA Signing Key 3.1-2");
  EXPECT_EQ(key.Addresses, "ann@example.com");
  EXPECT_EQ(key.KeyText, "KEYTEXT");
  EXPECT_EQ(key.Signature, "SIG");
  EXPECT_EQ(key.SigningName, "Root");
  EXPECT_EQ(key.CertifierId, "R1");
  EXPECT_EQ(key.SigningAddress, "root@example.com");
}

TEST(KeyFileBlocksTest, KeyFilesAreReadAsLinesWithinTheirSize) {
  testing::TempDir dir;
  // Binary mode keeps "\r\n" and "\n" as written on every platform. The stream is a temporary that
  // closes at the end of its statement, so the bytes are in the file before the path is returned.
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  // The blank line in the middle stays as an empty string, while the line end after KEY-END adds
  // no further line.
  EXPECT_EQ(ReadKeyFileLines(write("crlf.twk", "QOR-PUBLIC-KEY\r\na\r\n\r\nKEY-END\r\n")),
            (Lines{"QOR-PUBLIC-KEY", "a", "", "KEY-END"}));
  EXPECT_EQ(ReadKeyFileLines(write("open.twk", "a\nb")), (Lines{"a", "b"}));
  // An empty file gives an empty list, which is a result. A missing file gives no value.
  EXPECT_EQ(ReadKeyFileLines(write("empty.twk", "")), Lines{});
  EXPECT_FALSE(ReadKeyFileLines(dir / "missing.twk"));
  // One byte over the limit is enough for the whole file to be refused. It is not cut down to the
  // allowed size.
  EXPECT_FALSE(ReadKeyFileLines(write("big.twk", std::string(MaxKeyFileSize + 1, 'A'))));
}

}  // namespace
}  // namespace tesser
