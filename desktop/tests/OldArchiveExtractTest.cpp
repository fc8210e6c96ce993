/*
 * Drives listing and extraction of ARJ and ARC archives through the desktop file set instead of
 * the bare readers. The fixture writes the ARJ tree and builds an engine with a file set on it.
 * The test then makes archives with the outside tools, damages copies of them, and compares the
 * results, the engine's LastError and the files left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/tests/ArchiveBed.h"
#include "desktop/tests/OldArchiveFixtures.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBed;
using testing::FolderNames;
using testing::Patch;
using testing::RunIn;
using testing::Slurp;
using testing::TempDir;
using testing::WriteFiles;
using testing::WriteText;

class OldArchiveExtractTest : public ArchiveBed {
 protected:
  void SetUp() override {
    ArchiveBed::SetUp();
    WriteFiles(tree.Path(), testing::ArjFiles());
    engine = Desktop("Alice");
    set = FileSet(*engine, "");
  }

  TempDir tree;
  TempDir dest_root;
  // Declared before set, which is built over *engine: members are destroyed in reverse order, so
  // set goes first.
  std::unique_ptr<TTesserMGR> engine;
  std::unique_ptr<TDesktopFileSet> set;
};

TEST_F(OldArchiveExtractTest, NamedEntriesExtractAloneAndAFailedEntryNamesItselfWithTheGoodOnesKept) {
  RunIn(tree.Path(), "arj a -r -m1 t.arj '*' && arc a t.arc long.txt rand.bin");
  std::vector<TArchiveEntry> entries;
  ASSERT_TRUE(set->ListArchive(vkArj, tree / "t.arj", entries)) << engine->LastError;
  EXPECT_EQ(entries.size(), 4u);
  ASSERT_TRUE(set->ListArchive(vkArc, tree / "t.arc", entries)) << engine->LastError;
  // There was no clear() since the ARJ listing, so a count of 2 and not 6 expects the call to
  // replace what the vector held.
  EXPECT_EQ(entries.size(), 2u);

  const fs::path one = dest_root / "one";
  fs::create_directories(one);
  EXPECT_TRUE(set->ExtractArj({"sub/short.txt"}, tree / "t.arj", false, false, one.string()));
  EXPECT_EQ(FolderNames(one), std::vector<std::string>{"short.txt"});
  EXPECT_EQ(engine->Progress.State, 0);

  // The ARC entries are sorted: long.txt comes first and is the one made unreadable.
  std::string arc = Slurp(tree / "t.arc");
  // Byte 0 of an ARC entry is its marker and byte 1 its method, so only the first entry changes.
  arc[1] = 7;
  WriteText(tree / "bad.arc", arc);
  const fs::path all = dest_root / "all";
  fs::create_directories(all);
  EXPECT_FALSE(set->ExtractArc({}, tree / "bad.arc", true, true, all.string()));
  EXPECT_EQ(engine->LastError, "Cannot extract long.txt: compression method 7 is not supported");
  EXPECT_EQ(FolderNames(all), std::vector<std::string>{"rand.bin"});

  // A broken header: the listing keeps the entries before it and says why it ended.
  std::string arj = Slurp(tree / "t.arj");
  ASSERT_TRUE(Patch(arj, "short.txt", "shorT.txt", false));
  WriteText(tree / "bad.arj", arj);
  entries.clear();
  EXPECT_FALSE(set->ListArchive(vkArj, tree / "bad.arj", entries));
  EXPECT_EQ(engine->LastError, "Cannot read the ARJ archive: header CRC error");
  // Not an exact count: the order in which arj stored the tree decides how many entries come
  // before the broken one.
  EXPECT_LT(entries.size(), 4u);
}

}  // namespace
}  // namespace tesser
