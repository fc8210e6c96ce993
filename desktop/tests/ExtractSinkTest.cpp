/*
 * Runs the extraction sink against a fresh temporary folder and checks what ends up on disk. The
 * name check splits an entry name into components or refuses it. The sink takes an entry as Begin,
 * then Write for each chunk, then End, and a refusal at one step ends that sequence. The tests
 * tell two outcomes apart: a refused entry, after which the same sink still writes the next one,
 * and a stopped run, which writes nothing more. Looped cases share one destination, so files are
 * removed or rewritten between passes to keep each folder listing exact.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/ExtractSink.h"
#include "desktop/tests/ArchiveBed.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::FolderNames;
using testing::Slurp;
using testing::TempDir;
using testing::WriteText;

TEST(EntryName, HostileNamesAreRefusedAndTheRestKeepOnlyTheirComponents) {
  struct Case {
    std::string name;
    // True keeps the entry's folders, false keeps only its last component: a/b/c.txt gives a, b,
    // c.txt or just c.txt.
    bool restore;
    bool ok;
    std::vector<std::string> components;
    bool folder;
  };
  // Dropping the folders does not relax the check: ../x is refused either way. A drive prefix is
  // judged on the first component kept, so a/C:x passes with its folders but is refused without
  // them, and ./C:x is refused because the dot part falls away. The name with a zero byte is built
  // with its length, since a plain literal would end at that byte.
  const Case cases[] = {
      {"a/b/c.txt", true, true, {"a", "b", "c.txt"}, false},
      {"a/b/c.txt", false, true, {"c.txt"}, false},
      {"a\\b\\c.txt", true, true, {"a", "b", "c.txt"}, false},
      {"./a//./b", true, true, {"a", "b"}, false},
      {"a/b/", true, true, {"a", "b"}, true},
      {"a/b/", false, true, {}, true},
      {"x*?.txt", true, true, {"x*?.txt"}, false},
      {"..", true, false, {}, false},
      {"../x", true, false, {}, false},
      {"../x", false, false, {}, false},
      {"sub/../../z", true, false, {}, false},
      {"a\\..\\..\\y", true, false, {}, false},
      {"/abs/x", true, false, {}, false},
      {"\\abs\\x", false, false, {}, false},
      {"C:x", true, false, {}, false},
      {"c:\\x", false, false, {}, false},
      {"./C:x", true, false, {}, false},
      {"a/C:x", false, false, {}, false},
      {"a/C:x", true, true, {"a", "C:x"}, false},
      {"::x", true, true, {"::x"}, false},
      {std::string("a\0b", 3), true, false, {}, false},
      {"", true, false, {}, false},
      {"./", true, false, {}, false},
  };
  for (const Case& c : cases) {
    // Both outputs are new for each case, so nothing left by an earlier name can make a later
    // check pass.
    TSafeName safe;
    std::string why;
    EXPECT_EQ(CheckEntryName(c.name, c.restore, safe, why), c.ok) << c.name << " " << c.restore;
    if (!c.ok) {
      // A refusal must come with a reason; the components are compared only for accepted names.
      EXPECT_FALSE(why.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(safe.Components, c.components) << c.name;
    EXPECT_EQ(safe.Folder, c.folder) << c.name;
  }
}

// The destination lies one level inside the temporary folder, so a file that escaped upwards would
// show in the parent's listing.
class SinkTest : public ::testing::Test {
 protected:
  // Writes one entry in chunks; the result of End, or False when an earlier step refused.
  static bool Put(TExtractSink& sink, const TArchiveEntry& entry, const std::vector<std::string>& chunks) {
    if (!sink.Begin(entry)) return false;
    for (const std::string& chunk : chunks)
      if (!sink.Write(chunk.data(), chunk.size())) return false;
    return sink.End();
  }

  // Must stay above dest: members are initialized in the order of declaration, and dest is built
  // from parent.
  TempDir parent;
  std::string dest = parent / "dest";
  void SetUp() override { fs::create_directories(dest); }
};

TEST_F(SinkTest, FilesAndFoldersLandBelowTheDestinationAndOnlyThere) {
  TExtractSink sink(dest, true);
  EXPECT_FALSE(sink.Begin({"empty/", -1, TEntryType::Folder, 0}));  // nothing to write, but made
  EXPECT_TRUE(Put(sink, {"a/b.txt", 6, TEntryType::File, 1000000000}, {"abc", "def"}));
  // A declared size of -1 means unknown, so no length is checked at End, and an empty chunk is
  // accepted like any other.
  EXPECT_TRUE(Put(sink, {"c.txt", -1, TEntryType::File, 0}, {"", "x"}));
  // Begin gave false for the folder above, yet that is no failure: a caller tells "nothing to
  // write" from an error by Failed.
  EXPECT_FALSE(sink.Failed()) << sink.FirstError();
  EXPECT_EQ(Slurp(dest + "/a/b.txt"), "abcdef");
  // The entry's time is in Unix seconds, while the file clock may count from another epoch, so the
  // expected time is converted before the two are compared.
  EXPECT_EQ(fs::last_write_time(dest + "/a/b.txt").time_since_epoch(),
            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(1000000000))
                .time_since_epoch());
  EXPECT_EQ(FolderNames(dest), (std::vector<std::string>{"a", "c.txt", "empty"}));
  EXPECT_EQ(FolderNames(parent.Path()), std::vector<std::string>{"dest"});
  // Counts the two files but not the folder.
  EXPECT_EQ(sink.Written(), 2u);
}

TEST_F(SinkTest, RefusedEntriesLeaveNoFileAndTheNextEntryStillWrites) {
  TempDir victim;
  // The link sits inside the destination but points outside it, so l/passwd would land in the
  // other folder if the sink followed links.
  fs::create_directory_symlink(victim.Path(), dest + "/l");
  struct Case {
    const char* what;
    TArchiveEntry entry;
    std::vector<std::string> chunks;
    const char* error;
  };
  // The size cases fail at different steps. big.txt declares 3 bytes and gets 2 + 2 = 4, so the
  // second Write is refused; short.txt has 2 of its 9 bytes, which only End can notice. In both,
  // the part already written must go.
  const Case cases[] = {
      {"more than declared",
       {"big.txt", 3, TEntryType::File, 0},
       {"ab", "cd"},
       "holds more than its declared size"},
      {"less than declared",
       {"short.txt", 9, TEntryType::File, 0},
       {"ab"},
       "is shorter than its declared size"},
      {"symbolic link", {"link", 4, TEntryType::Link, 0}, {"/etc"}, "is not a file or folder"},
      {"device", {"dev", 0, TEntryType::Device, 0}, {}, "is not a file or folder"},
      {"through a link", {"l/passwd", 1, TEntryType::File, 0}, {"x"}, "Cannot open the folder of l/passwd"},
      {"climbing", {"../x", 1, TEntryType::File, 0}, {"x"}, "the name leaves its folder"},
  };
  for (const Case& c : cases) {
    TExtractSink one(dest, true);
    EXPECT_FALSE(Put(one, c.entry, c.chunks)) << c.what;
    EXPECT_NE(one.FirstError().find(c.error), std::string::npos) << c.what << ": " << one.FirstError();
    EXPECT_FALSE(one.Stopped()) << c.what;
    // The same sink goes on after the refusal, so one bad entry does not cost the rest of the
    // archive.
    EXPECT_TRUE(Put(one, {"good.txt", 2, TEntryType::File, 0}, {"ok"})) << c.what;
    EXPECT_EQ(FolderNames(dest), (std::vector<std::string>{"good.txt", "l"})) << c.what;
    fs::remove(dest + "/good.txt");
  }
  EXPECT_TRUE(FolderNames(victim.Path()).empty());
  EXPECT_EQ(FolderNames(parent.Path()), std::vector<std::string>{"dest"});
}

TEST_F(SinkTest, TheByteCapStopsTheRunAndRemovesThePartialFile) {
  // Declared sizes are checked before anything is written; undeclared ones as the bytes come.
  for (const std::int64_t declared : {std::int64_t{-1}, std::int64_t{150}}) {
    // The third argument is the cap in bytes for the whole run, not for one file. The first entry
    // uses 60 of 100. With size 150 declared, 60 + 150 passes the cap at once; undeclared, the
    // first 30 bytes reach 90 and the next 30 would make 120, so a file already begun has to be
    // removed.
    TExtractSink sink(dest, true, 100);
    EXPECT_TRUE(Put(sink, {"first", 60, TEntryType::File, 0}, {std::string(60, 'a')}));
    EXPECT_FALSE(
        Put(sink, {"second", declared, TEntryType::File, 0}, {std::string(30, 'b'), std::string(30, 'b')}));
    EXPECT_TRUE(sink.Stopped());
    EXPECT_NE(sink.FirstError().find("would pass the space allowed"), std::string::npos);
    // This byte would still fit, as 60 + 1 is below 100; it is refused because the run has
    // stopped.
    EXPECT_FALSE(Put(sink, {"third", 1, TEntryType::File, 0}, {"c"})) << "a stopped run writes nothing";
    EXPECT_EQ(FolderNames(dest), std::vector<std::string>{"first"}) << declared;
    fs::remove(dest + "/first");
  }
}

TEST_F(SinkTest, AnEntryExpandingOverAThousandTimesItsPackedSizeIsRefusedByName) {
  // Declared sizes are judged before anything is written; undeclared ones as the bytes come.
  struct Case {
    const char* what;
    TArchiveEntry entry;
    std::size_t bytes;
    bool written;
  };
  // The last number of an entry is its packed size: 3 packed bytes allow 3000 out, and 3001 is one
  // too many. With 0 packed even one byte is over, though an empty file passes, and -1 switches
  // the check off.
  const Case cases[] = {
      {"declared, over", {"a.bin", 3001, TEntryType::File, 0, 3}, 3001, false},
      {"undeclared, over", {"a.bin", -1, TEntryType::File, 0, 3}, 3001, false},
      {"nothing packed, one byte out", {"a.bin", -1, TEntryType::File, 0, 0}, 1, false},
      {"exactly a thousand times", {"a.bin", 3000, TEntryType::File, 0, 3}, 3000, true},
      {"packed size unknown", {"a.bin", -1, TEntryType::File, 0, -1}, 100000, true},
      {"empty", {"a.bin", 0, TEntryType::File, 0, 0}, 0, true},
  };
  for (const Case& c : cases) {
    TExtractSink sink(dest, true);
    const std::string data(c.bytes, '\0');
    // The data comes in two halves, 1500 and 1501 bytes for the 3001 case. Each half alone is
    // within the limit, so only a running total can catch it.
    EXPECT_EQ(Put(sink, c.entry, {data.substr(0, c.bytes / 2), data.substr(c.bytes / 2)}), c.written)
        << c.what;
    if (c.written) {
      EXPECT_EQ(fs::file_size(dest + "/a.bin"), c.bytes) << c.what;
      fs::remove(dest + "/a.bin");
      continue;
    }
    EXPECT_EQ(sink.FirstError(), "Not extracted, a.bin expands to more than 1000 times its packed size")
        << c.what;
    EXPECT_FALSE(sink.Stopped()) << c.what;
    EXPECT_TRUE(Put(sink, {"next.txt", 2, TEntryType::File, 0, 2}, {"ok"})) << c.what;
    EXPECT_EQ(FolderNames(dest), std::vector<std::string>{"next.txt"}) << c.what;
    fs::remove(dest + "/next.txt");
  }
}

TEST(ExtractCap, TheDefaultLeavesATenthOfTheFreeSpaceAndNeverPassesFourGiB) {
  constexpr std::uint64_t kGiB = 1ull << 30;
  EXPECT_EQ(DefaultExtractCap(1'000'000'000), 900'000'000u);
  EXPECT_EQ(DefaultExtractCap(4'500'000'000), 4'050'000'000u);
  // Nine tenths of this would be 4.5 billion bytes, above the 4,294,967,296 of four GiB, so the
  // fixed limit wins; the line before stays just below it.
  EXPECT_EQ(DefaultExtractCap(5'000'000'000), 4 * kGiB);
  EXPECT_EQ(DefaultExtractCap(1000 * kGiB), 4 * kGiB);
  EXPECT_EQ(DefaultExtractCap(0), 1u) << "no space: not even the first byte";
}

TEST_F(SinkTest, AnExistingFileIsReplacedOnlyWhenTheHandlerAccepts) {
  struct Case {
    const char* what;
    bool handler;
    bool accept;
    const char* content;
  };
  for (const Case& c : {Case{"no handler", false, false, "old"}, Case{"cancel", true, false, "old"},
                        Case{"ok", true, true, "new"}}) {
    // Puts the old content back, since the accepting case replaces it.
    WriteText(dest + "/sub/f.txt", "old");
    std::vector<std::string> asked;
    TExtractSink sink(dest, true);
    if (c.handler) {
      sink.OnFileExists = [&](const std::string& path, std::time_t) {
        asked.push_back(path);
        return c.accept;
      };
    }
    // The result is dropped on purpose: a declined file ends the chain early, and the checks below
    // judge the outcome.
    sink.Begin({"sub/f.txt", 3, TEntryType::File, 0}) && sink.Write("new", 3) && sink.End();
    EXPECT_EQ(Slurp(dest + "/sub/f.txt"), c.content) << c.what;
    // Keeping the old file counts as skipped, not as an error, whether the handler declined or
    // none was set.
    EXPECT_FALSE(sink.Failed()) << c.what;
    EXPECT_EQ(sink.Skipped(), c.accept ? 0u : 1u) << c.what;
    if (c.handler) {
      EXPECT_EQ(asked, std::vector<std::string>{dest + "/sub/f.txt"}) << c.what;
    }
    EXPECT_EQ(FolderNames(dest + "/sub"), std::vector<std::string>{"f.txt"}) << c.what;
  }
}

}  // namespace
}  // namespace tesser
