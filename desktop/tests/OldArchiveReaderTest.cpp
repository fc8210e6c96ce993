/*
 * Checks the ARJ and ARC readers and their decoders against archives made at test time by the
 * outside arj and arc tools. The archive tests share one path: write known files below a temp
 * root, run a tool there, read the archive into a string, damage that string where the case needs
 * it, and give it to a reader through a MemoryStream. Extraction goes to a TExtractSink, whose
 * errors are checked along with the files in its folder. The last test needs no archive and feeds
 * hand-made packed bytes straight to the decoders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "desktop/ArcArchiveReader.h"
#include "desktop/ArcDecode.h"
#include "desktop/ArjArchiveReader.h"
#include "desktop/ArjDecode.h"
#include "desktop/tests/OldArchiveFixtures.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::ArcFiles;
using testing::ArcStowage;
using testing::ArjFiles;
using testing::ArjMethods;
using testing::FolderNames;
using testing::Patch;
using testing::RunIn;
using testing::Slurp;
using testing::TempDir;
using testing::WriteFiles;
using testing::WriteText;

using Files = std::vector<std::pair<std::string, std::string>>;

// One archive held in memory: arj picks the reader, and files gives the stored names and contents
// that listing and extraction have to match.
struct Fixture {
  std::string name;
  bool arj;
  std::string bytes;
  Files files;
};

// The stream comes in by reference and stays the caller's: callers declare it before the reader,
// so it outlives the reader.
std::unique_ptr<TArchiveReader> Reader(bool arj, Stream& in) {
  if (arj) return std::make_unique<TArjArchiveReader>(in);
  return std::make_unique<TArcArchiveReader>(in);
}

// The pointer cast gives null for a reader that is not ARJ; the reference cast after it throws
// std::bad_cast if the reader is not ARC either.
std::string ListError(TArchiveReader& reader) {
  if (auto* arj = dynamic_cast<TArjArchiveReader*>(&reader)) return arj->ListError();
  return dynamic_cast<TArcArchiveReader&>(reader).ListError();
}

// For example "sub/deeper/runs.bin" gives "runs.bin", the name that an extraction without folders
// writes.
std::string BaseName(const std::string& name) { return fs::path(name).filename().string(); }

class OldArchiveTest : public ::testing::Test {
 protected:
  // ARJ methods 0 to 4 over the tree with its folders; ARC stored, packed, squeezed, crunched and
  // squashed entries. Each holds the methods it is made for.
  std::vector<Fixture> Fixtures() {
    const std::string arj_tree = (root / "arjtree");
    const std::string arc_tree = (root / "arctree");
    WriteFiles(arj_tree, ArjFiles());
    WriteFiles(arc_tree, ArcFiles());
    // An old time, so that a time taken from the clock instead of the header shows.
    RunIn(root.Path(), "find . -type f -exec touch -d '2001-05-05 10:00:00' {} +");
    std::vector<Fixture> fixtures;
    for (int m = 0; m <= 4; ++m) {
      // The archive goes to root, outside arjtree, so the recursive '*' of the next round cannot
      // take it in as one more file.
      const std::string archive = root / ("m" + std::to_string(m) + ".arj");
      RunIn(arj_tree, "arj a -r -m" + std::to_string(m) + " '" + archive + "' '*'");
      // Only asks that method m occurs: the archive may hold other methods too, for instance for
      // bytes that do not shrink.
      EXPECT_TRUE(ArjMethods(arj_tree, archive).count(m)) << archive;
      fixtures.push_back({"arj -m" + std::to_string(m), true, Slurp(archive), ArjFiles()});
    }
    const std::string all = (root / "all.arc");
    RunIn(arc_tree, "arc a '" + all + "' long.txt pk.bin rand.bin runs.bin short.txt sq.txt");
    EXPECT_EQ(ArcStowage(arc_tree, all), (std::set<std::string>{"--", "Crunched", "Packed", "Squeezed"}));
    fixtures.push_back({"arc", false, Slurp(all), ArcFiles()});
    const std::string squashed = (root / "squashed.arc");
    RunIn(arc_tree, "arc aq '" + squashed + "' long.txt short.txt");
    EXPECT_TRUE(ArcStowage(arc_tree, squashed).count("Squashed"));
    // Indexes 0 and 4 of ArcFiles() are long.txt and short.txt, the names given to arc above; a
    // change in the order of that list has to be followed here.
    fixtures.push_back({"arc squashed", false, Slurp(squashed), {ArcFiles()[0], ArcFiles()[4]}});
    return fixtures;
  }

  TempDir root;
};

TEST_F(OldArchiveTest, EveryMethodListsAndExtractsByteForByteAsTheToolsDo) {
  int case_number = 0;
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    MemoryStream in(f.bytes);
    auto reader = Reader(f.arj, in);
    std::vector<std::pair<std::string, std::string>> listed;
    for (const TArchiveEntry& e : reader->List()) {
      EXPECT_EQ(e.Type, TEntryType::File);
      EXPECT_GT(e.Modified, 0);
      listed.push_back({e.Name, std::to_string(e.Size)});
    }
    // Only listed is sorted. The fixture's files are already written in name order, so a file
    // added out of order would fail the comparison.
    std::sort(listed.begin(), listed.end());
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [name, bytes] : f.files) expected.push_back({name, std::to_string(bytes.size())});
    EXPECT_EQ(listed, expected);

    // Our reader with and without folders, and the tool of the format, give the same bytes.
    const fs::path with = root / ("with" + std::to_string(case_number));
    const fs::path flat = root / ("flat" + std::to_string(case_number));
    // The number steps once per fixture, in the last of its three uses, so the three folders of a
    // fixture share it and no two fixtures share a folder.
    const fs::path tool = root / ("tool" + std::to_string(case_number++));
    for (const fs::path& p : {with, flat, tool}) fs::create_directories(p);
    const fs::path archive = root / (f.arj ? "fixture.arj" : "fixture.arc");
    WriteText(archive.string(), f.bytes);
    RunIn(tool.string(),
          f.arj ? "arj x -y '" + archive.string() + "'" : "nomarch '" + archive.string() + "'");
    // One reader serves List() and both extractions, so each call has to work again after the one
    // before it has moved the stream. With restore, "sub/short.txt" lands in with/sub/short.txt;
    // without it, in flat/short.txt.
    for (const bool restore : {true, false}) {
      TExtractSink sink((restore ? with : flat).string(), restore);
      reader->Extract(nullptr, sink);
      EXPECT_FALSE(sink.Failed()) << sink.FirstError();
      EXPECT_EQ(sink.Written(), f.files.size());
    }
    for (const auto& [name, bytes] : f.files) {
      // EXPECT_TRUE over == keeps a mismatch from printing whole binary files, as EXPECT_EQ would.
      EXPECT_TRUE(Slurp((with / name).string()) == bytes) << name;
      EXPECT_TRUE(Slurp((flat / BaseName(name)).string()) == bytes) << name;
      EXPECT_TRUE(Slurp((tool / name).string()) == bytes) << name;
      struct stat ours {
      }, theirs{};
      ASSERT_EQ(::stat((with / name).c_str(), &ours), 0);
      ASSERT_EQ(::stat((tool / name).c_str(), &theirs), 0);
      EXPECT_EQ(ours.st_mtime, theirs.st_mtime) << name;
      // The files were touched to May 2001, about 989 million seconds. The bound is 1,031,536,000,
      // in September 2002, so a time from today's clock fails even if the tool made the same
      // mistake.
      EXPECT_LT(ours.st_mtime, 1'000'000'000 + 86400 * 365) << name;
    }
  }
}

TEST_F(OldArchiveTest, AFlippedDataByteFailsItsEntryAndLeavesNoPartialFile) {
  WriteFiles(root.Path(),
             {{"long.txt", testing::LongText(20000, 1)}, {"rand.bin", testing::RandomBytes(3000, 4)}});
  RunIn(root.Path(), "arj a -m0 stored.arj long.txt && arj a -m1 packed.arj long.txt");
  RunIn(root.Path(), "arc a stored.arc rand.bin && arc a crunched.arc long.txt");
  struct Case {
    std::string archive;
    std::string error;  // the start of the sink's error
  };
  // For the two packed entries only the start of the error is fixed: the changed bits may stop the
  // decoder or show up only in the CRC.
  const Case cases[] = {
      {"stored.arj", "Cannot extract long.txt: CRC error"},
      {"packed.arj", "Cannot extract long.txt: "},
      {"stored.arc", "Cannot extract rand.bin: CRC error; the entry may be encrypted"},
      {"crunched.arc", "Cannot extract long.txt: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::string bytes = Slurp(root / c.archive);
    // 0x24 has two bits set, so the XOR surely changes the byte. Each archive holds one file with
    // its header in front, so three quarters in lies within the data: in stored.arc around byte
    // 2270 of a little over 3000.
    bytes[bytes.size() * 3 / 4] ^= 0x24;
    MemoryStream in(bytes);
    auto reader = Reader(c.archive.ends_with(".arj"), in);
    const TempDir dest;
    TExtractSink sink(dest.Path().string(), true);
    reader->Extract(nullptr, sink);
    EXPECT_EQ(sink.FirstError().substr(0, c.error.size()), c.error) << sink.FirstError();
    EXPECT_TRUE(FolderNames(dest.Path()).empty());
  }
}

TEST_F(OldArchiveTest, ABrokenArjHeaderEndsTheListingAtTheEntryBeforeIt) {
  WriteFiles(root.Path(), {{"short.txt", "short\n"}, {"long.txt", testing::LongText(2000, 1)}});
  // Two runs fix the order of the entries: short.txt goes in first and long.txt is added behind
  // it.
  RunIn(root.Path(), "arj a two.arj short.txt && arj a two.arj long.txt");
  const std::string good = Slurp(root / "two.arj");

  std::string second = good;
  // The new name has the same length, so nothing moves, and the header keeps its old CRC, which no
  // longer fits.
  ASSERT_TRUE(Patch(second, "long.txt", "lonG.txt", false));
  MemoryStream in(second);
  TArjArchiveReader reader(in);
  const auto entries = reader.List();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "short.txt");
  EXPECT_EQ(reader.ListError(), "Cannot read the ARJ archive: header CRC error");
  const TempDir dest;
  TExtractSink sink(dest.Path().string(), true);
  // Extract() reports the broken header through the sink and does not throw, and the entry before
  // it is still written.
  reader.Extract(nullptr, sink);
  EXPECT_EQ(sink.FirstError(), "Cannot read the ARJ archive: header CRC error");
  EXPECT_EQ(FolderNames(dest.Path()), std::vector<std::string>{"short.txt"});

  std::string first = good;
  ASSERT_TRUE(Patch(first, "short.txt", "shorT.txt", false));
  MemoryStream first_in(first);
  // With the very first entry broken there is nothing to return, so List() throws here instead of
  // giving an empty list.
  EXPECT_THROW(TArjArchiveReader(first_in).List(), EArchiveError);
}

TEST_F(OldArchiveTest, TruncatedArchivesFailOrListFewerWithoutACrash) {
  // The fixed seed gives the same extra lengths on each run, as long as the archives keep their
  // sizes.
  std::mt19937 gen(7);
  for (const Fixture& f : Fixtures()) {
    if (f.name == "arj -m0" || f.name == "arj -m2") continue;  // the same code as -m1 and -m3
    SCOPED_TRACE(f.name);
    std::vector<std::size_t> lengths;
    // The short lengths cut at each byte of the start of the archive, headers included. The 40
    // random ones reach deeper, and the modulo keeps them below the full size, so each is a real
    // cut.
    for (std::size_t n = 0; n < 400 && n < f.bytes.size(); ++n) lengths.push_back(n);
    for (int i = 0; i < 40; ++i) lengths.push_back(gen() % f.bytes.size());
    for (const std::size_t n : lengths) {
      MemoryStream in(f.bytes.substr(0, n));
      auto reader = Reader(f.arj, in);
      try {
        const auto entries = reader->List();
        EXPECT_LE(entries.size(), f.files.size()) << n;
        // A cut archive must not pass as whole: List() either throws or returns what it found with
        // the error set.
        EXPECT_FALSE(ListError(*reader).empty()) << n;
      } catch (const EArchiveError&) {
      }
      const TempDir dest;
      TExtractSink sink(dest.Path().string(), true, 1 << 20);
      // Outside the try block on purpose: an archive error has to reach the sink, and one thrown
      // from here would fail the test.
      reader->Extract(nullptr, sink);
      EXPECT_TRUE(sink.Failed()) << n;
    }
  }
}

TEST_F(OldArchiveTest, HostileNamesAreRefusedAndTheOtherEntriesExtracted) {
  WriteFiles(root.Path(), {{"abcdefg", "evil"}, {"qx", "evil"}, {"short.txt", "short\n"}});
  RunIn(root.Path(), "arj a names.arj abcdefg short.txt && arc a names.arc qx short.txt");
  std::string arj = Slurp(root / "names.arj");
  // Both names are seven characters long. The header CRC is made to fit again, so the header is
  // accepted and it is the name that gets refused.
  ASSERT_TRUE(Patch(arj, "abcdefg", "..\\..\\x", true));
  std::string arc = Slurp(root / "names.arc");
  // The explicit length 3 keeps the closing zero in the pattern, which ties the match to the end
  // of a name. The CRC step is off because it looks for ARJ headers.
  ASSERT_TRUE(Patch(arc, std::string("qx\0", 3), std::string("/x\0", 3), false));
  for (const auto& [bytes, is_arj] : {std::pair{arj, true}, std::pair{arc, false}}) {
    const TempDir parent;
    // dest sits inside a folder of its own, so a file written one level up would show beside it in
    // the last check.
    const fs::path dest = parent / "dest";
    fs::create_directories(dest);
    MemoryStream in(bytes);
    auto reader = Reader(is_arj, in);
    TExtractSink sink(dest.string(), true);
    reader->Extract(nullptr, sink);
    EXPECT_TRUE(sink.Failed()) << is_arj;
    EXPECT_NE(sink.FirstError().find(is_arj ? "..\\..\\x" : "/x"), std::string::npos) << sink.FirstError();
    EXPECT_EQ(FolderNames(dest), std::vector<std::string>{"short.txt"});
    EXPECT_EQ(FolderNames(parent.Path()), std::vector<std::string>{"dest"});
  }
}

TEST_F(OldArchiveTest, GarbledEncryptedAndUnknownEntriesGiveTheirErrors) {
  WriteFiles(root.Path(), {{"rand.bin", testing::RandomBytes(3000, 4)}, {"short.txt", "short text\n"}});
  // The password is given only in the second run, so the archive holds one plain entry, which must
  // still extract, and one garbled entry.
  RunIn(root.Path(), "arj a garbled.arj rand.bin && arj a -gsecret garbled.arj short.txt");
  RunIn(root.Path(), "arc a secret.arc rand.bin && arc agsecret secret.arc short.txt");
  RunIn(root.Path(), "arc a method6.arc short.txt rand.bin");
  std::string method6 = Slurp(root / "method6.arc");
  // Makes sure an entry header starts at byte 0, since only then is byte 1 the method that the
  // next line replaces.
  ASSERT_EQ(method6[0], '\x1A');
  method6[1] = 6;
  struct Case {
    std::string name;
    bool arj;
    std::string bytes;
    std::string error;
    // The one file that must still come out, with its bytes unchanged.
    std::string kept;
  };
  // arc keeps its entries sorted by name: the patched method is rand.bin's.
  const Case cases[] = {
      {"garbled", true, Slurp(root / "garbled.arj"),
       "Cannot extract short.txt: garbled (password) entries are not supported", "rand.bin"},
      {"encrypted", false, Slurp(root / "secret.arc"),
       "Cannot extract short.txt: CRC error; the entry may be encrypted", "rand.bin"},
      {"method 6", false, method6, "Cannot extract rand.bin: compression method 6 is not supported",
       "short.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream in(c.bytes);
    auto reader = Reader(c.arj, in);
    const TempDir dest;
    TExtractSink sink(dest.Path().string(), true);
    reader->Extract(nullptr, sink);
    EXPECT_EQ(sink.FirstError(), c.error);
    EXPECT_EQ(FolderNames(dest.Path()), std::vector<std::string>{c.kept});
    EXPECT_TRUE(Slurp(dest / c.kept) == Slurp(root / c.kept));
  }

  // A volume of a multi-volume archive is refused whole.
  WriteFiles(root.Path(), {{"big.bin", testing::RandomBytes(100000, 5)}});
  // 100000 random bytes stored with -m0 cannot fit in 50k, so arj has to split them, and
  // volume.arj is the first part.
  RunIn(root.Path(), "arj a -y -m0 -v50k volume.arj big.bin");
  MemoryStream volume(Slurp(root / "volume.arj"));
  try {
    TArjArchiveReader(volume).List();
    ADD_FAILURE() << "listed";
  } catch (const EArchiveError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot read the ARJ archive: multi-volume ARJ archives are not supported");
  }

  // Encrypted crunched data may fail before its CRC is known; it is still reported as maybe encrypted.
  WriteFiles(root.Path(), {{"long.txt", testing::LongText(5000, 1)}});
  RunIn(root.Path(), "arc agsecret crunched.arc long.txt");
  MemoryStream in(Slurp(root / "crunched.arc"));
  const TempDir dest;
  TExtractSink sink(dest.Path().string(), true);
  TArcArchiveReader(in).Extract(nullptr, sink);
  // The middle of the message depends on where decoding stops, so only its two ends are checked.
  EXPECT_TRUE(sink.FirstError().starts_with("Cannot extract long.txt: ")) << sink.FirstError();
  EXPECT_TRUE(sink.FirstError().ends_with("; the entry may be encrypted")) << sink.FirstError();
  EXPECT_TRUE(FolderNames(dest.Path()).empty());
}

TEST(OldArchiveDecoders, HostileDataIsAnErrorNotAGuess) {
  struct Case {
    const char* name;
    bool arj;
    int method;
    std::string data;
    std::string error;
  };
  // How the bytes are read: in the first case 00 01 is a block of one symbol, and 09 is 00001 001
  // in bits, one code of length 1. The LZW codes are taken from the low bit: 2C 01 is 0x012C, or
  // 300; 61 04 02 is 0x020461, whose low nine bits are 97 ('a') and the next nine 258. In the
  // squeeze case the tree has one node, and its first child is 5.
  const Case cases[] = {
      // a block of one symbol whose code-length table holds one code of length 1
      {"incomplete table", true, 1, std::string("\x00\x01\x09\x00", 4), "a code table is not complete"},
      // a match of 3 at distance 1 before any output
      {"distance before the start", true, 4, std::string("\x80\x00", 2),
       "a distance points outside the window"},
      {"data ends", true, 1, std::string("\x00", 1), "the packed data ends early"},
      // 9-bit codes from the low bit: 300 first, when only literals exist
      {"first code not a literal", false, 9, std::string("\x2C\x01", 2),
       "an LZW code beyond the next free code"},
      // 'a', then 258 while 257 is the next free code
      {"code past the next free", false, 9, std::string("\x61\x04\x02", 3),
       "an LZW code beyond the next free code"},
      {"squeeze child past the tree", false, 4, std::string("\x01\x00\x05\x00\xFF\xFF", 6),
       "a bad Huffman tree"},
      {"crunch width", false, 8, std::string("\x0D\x61", 2), "crunched with 13 bits, not 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream in(c.data);
    TPackedInput packed(in, c.data.size());
    // The callback drops the bytes and returns true, so no error can come from writing them.
    TEntryOutput out([](const std::uint8_t*, std::size_t) { return true; }, 1000);
    try {
      if (c.arj)
        ArjDecode(c.method, packed, 1000, out);
      else
        ArcDecode(c.method, packed, out);
      // Reached only when the decoder returns normally, which is the failure here; the count shows
      // how much it made up.
      ADD_FAILURE() << "decoded " << out.Count() << " bytes";
    } catch (const EArchiveError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

}  // namespace
}  // namespace tesser
