#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/tests/ArchiveBed.h"
#include "desktop/tests/OutsideTools.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBed;
using testing::FolderNames;
using testing::RunTool;
using testing::Slurp;
using testing::TempDir;
using testing::WriteText;

// The files every fixture archive holds, by stored name.
const std::vector<std::string> kNames = {"sub/c.txt", "sub/deep/b.bin", "top.txt"};

std::string Binary() {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  return bytes;
}

// Runs a fixed command in folder; fails the test when it does not succeed.
void MakeFixture(const std::string& folder, const std::string& command) {
  const auto result = RunTool("cd '" + folder + "' && " + command);
  ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
}

class ArchiveExtractTest : public ArchiveBed {
 protected:
  void SetUp() override {
    ArchiveBed::SetUp();
    WriteText(tree / "top.txt", std::string(5000, 't') + " top\n");
    WriteText(tree / "sub/c.txt", "c");
    WriteText(tree / "sub/deep/b.bin", Binary());
    engine = Desktop("Alice");
    engine->ShowProgress = true;
    engine->OnProgress = [this](TTesserCrypto& e) {
      if (e.Progress.Compressing && !e.Progress.CompressionText.empty() &&
          (texts.empty() || texts.back() != e.Progress.CompressionText))
        texts.push_back(e.Progress.CompressionText);
    };
    set = FileSet(*engine, "");
  }

  struct Kind {
    const char* name;
    TViewerItemKind kind;
    std::string path;
  };
  // Zip deflated and stored, CAB stored and MSZIP.
  std::vector<Kind> Archives() {
    MakeFixture(tree.Path(), "zip -q -r deflate.zip top.txt sub && zip -q -r -0 store.zip top.txt sub");
    MakeFixture(tree.Path(), "gcab -c store.cab top.txt sub/c.txt sub/deep/b.bin");
    MakeFixture(tree.Path(), "gcab -c -z mszip.cab top.txt sub/c.txt sub/deep/b.bin");
    return {{"zip deflate", vkZip, tree / "deflate.zip"},
            {"zip store", vkZip, tree / "store.zip"},
            {"cab store", vkCab, tree / "store.cab"},
            {"cab mszip", vkCab, tree / "mszip.cab"}};
  }

  bool Extract(const Kind& k, const std::vector<std::string>& entries, bool all, bool restore,
               const std::string& dest) {
    texts.clear();
    fs::create_directories(dest);
    const bool ok = k.kind == vkZip   ? set->ExtractZip(entries, k.path, all, restore, dest)
                    : k.kind == vkCab ? set->ExtractCab(entries, k.path, all, restore, dest)
                                      : set->ExtractUue(entries, k.path, all, restore, dest);
    EXPECT_EQ(engine->Progress.State, 0) << k.name;
    EXPECT_EQ(engine->Progress.CloseRequest, 1) << k.name;
    return ok;
  }

  // The stored names of an archive's files, sorted.
  std::vector<std::string> FileNames(const Kind& k) {
    std::vector<TArchiveEntry> entries;
    EXPECT_TRUE(set->ListArchive(k.kind, k.path, entries)) << engine->LastError;
    std::vector<std::string> names;
    for (const TArchiveEntry& e : entries)
      if (e.Type == TEntryType::File) names.push_back(e.Name);
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir tree;
  TempDir dest_root;
  std::unique_ptr<TTesserMGR> engine;
  std::unique_ptr<TDesktopFileSet> set;
  std::vector<std::string> texts;
};

TEST_F(ArchiveExtractTest, ZipAndCabListAndExtractByteForByteWithAndWithoutFolders) {
  for (const Kind& k : Archives()) {
    EXPECT_EQ(FileNames(k), kNames) << k.name;
    const std::string with = dest_root / (std::string(k.name) + " with");
    ASSERT_TRUE(Extract(k, {}, true, true, with)) << k.name << ": " << engine->LastError;
    for (const std::string& name : kNames) EXPECT_EQ(Slurp(with + "/" + name), Slurp(tree / name)) << k.name;
    for (const std::string& name : kNames)
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Decompressing file " + name + " ..."), texts.end())
          << k.name << " " << name;

    const std::string without = dest_root / (std::string(k.name) + " without");
    ASSERT_TRUE(Extract(k, {}, true, false, without)) << k.name << ": " << engine->LastError;
    EXPECT_EQ(FolderNames(without), (std::vector<std::string>{"b.bin", "c.txt", "top.txt"})) << k.name;
    EXPECT_EQ(Slurp(without + "/b.bin"), Binary()) << k.name;

    // Chosen entries match their stored names exactly; "*" is a name, not a pattern.
    const std::string chosen = dest_root / (std::string(k.name) + " chosen");
    ASSERT_TRUE(Extract(k, {"sub/deep/b.bin", "top.txt", "*", "b.bin"}, false, true, chosen)) << k.name;
    EXPECT_EQ(FolderNames(chosen), (std::vector<std::string>{"sub", "top.txt"})) << k.name;
    EXPECT_EQ(FolderNames(chosen + "/sub"), std::vector<std::string>{"deep"}) << k.name;
    EXPECT_EQ(Slurp(chosen + "/sub/deep/b.bin"), Binary()) << k.name;
  }
}

TEST_F(ArchiveExtractTest, UuencodedSectionsWithGraveAccentsOrBlanksListAndExtract) {
  WriteText(tree / "zeros.bin", std::string(100, '\0') + "tail");
  MakeFixture(tree.Path(), "uuencode sub/deep/b.bin one.bin > one.uu && uuencode zeros.bin two.bin > two.uu");
  // The second section as old encoders wrote it: blanks for zero, trailing blanks dropped.
  std::string two = Slurp(tree / "two.uu");
  const std::size_t body = two.find('\n') + 1;
  std::replace(two.begin() + static_cast<std::ptrdiff_t>(body), two.end(), '`', ' ');
  std::string trimmed;
  for (std::size_t start = 0; start < two.size();) {
    std::size_t end = two.find('\n', start);
    std::string line = two.substr(start, end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    trimmed += line + "\n";
    start = end + 1;
  }
  ASSERT_NE(trimmed, Slurp(tree / "two.uu"));
  WriteText(tree / "both.uue", "Some text before\n" + Slurp(tree / "one.uu") + "\nbetween\n" + trimmed);
  const Kind k{"uue", vkUue, tree / "both.uue"};

  std::vector<TArchiveEntry> entries;
  ASSERT_TRUE(set->ListArchive(vkUue, k.path, entries)) << engine->LastError;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "one.bin");
  EXPECT_EQ(entries[0].Size, 70000);
  EXPECT_EQ(entries[1].Name, "two.bin");
  EXPECT_EQ(entries[1].Size, 104);

  const std::string all = dest_root / "all";
  ASSERT_TRUE(Extract(k, {}, true, true, all)) << engine->LastError;
  EXPECT_EQ(Slurp(all + "/one.bin"), Binary());
  EXPECT_EQ(Slurp(all + "/two.bin"), Slurp(tree / "zeros.bin"));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Decompressing file one.bin ...", "Decompressing file two.bin ..."}));

  const std::string chosen = dest_root / "chosen";
  ASSERT_TRUE(Extract(k, {"two.bin"}, false, false, chosen)) << engine->LastError;
  EXPECT_EQ(FolderNames(chosen), std::vector<std::string>{"two.bin"});

  // A section without "end" ends with the file; a name that climbs is refused, the other kept.
  WriteText(tree / "hostile.uue", "begin 644 ../../x\n#86)C\n`\nend\nbegin 600 ok.txt\n#86)C\n");
  const Kind hostile{"hostile", vkUue, tree / "hostile.uue"};
  ASSERT_TRUE(set->ListArchive(vkUue, hostile.path, entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Name, "ok.txt");
  const std::string target = dest_root / "deep/er/target";
  EXPECT_FALSE(Extract(hostile, {}, true, true, target));
  EXPECT_EQ(engine->LastError, "Not extracted, ../../x: the name leaves its folder");
  EXPECT_EQ(FolderNames(target), std::vector<std::string>{"ok.txt"});
  EXPECT_EQ(Slurp(target + "/ok.txt"), "abc");
  EXPECT_EQ(FolderNames(dest_root / "deep"), std::vector<std::string>{"er"});
}

TEST_F(ArchiveExtractTest, PasswordZipAsksForEachEntryAndCancelWritesNothing) {
  MakeFixture(tree.Path(), "zip -q -P 'se cret' locked.zip top.txt sub/c.txt");
  const Kind k{"locked", vkZip, tree / "locked.zip"};
  AnswerPasswords(*engine, "se cret");
  const std::string open = dest_root / "open";
  ASSERT_TRUE(Extract(k, {}, true, true, open)) << engine->LastError;
  EXPECT_EQ(Slurp(open + "/top.txt"), Slurp(tree / "top.txt"));
  EXPECT_EQ(Slurp(open + "/sub/c.txt"), "c");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], "top.txt");

  asked.clear();
  AnswerPasswords(*engine, "", true);
  const std::string cancelled = dest_root / "cancelled";
  EXPECT_FALSE(Extract(k, {}, true, true, cancelled));
  EXPECT_EQ(asked, std::vector<std::string>{"top.txt"}) << "a cancel stops the asking";
  EXPECT_EQ(engine->LastError, "No password for top.txt");
  EXPECT_TRUE(FolderNames(cancelled).empty());

  asked.clear();
  AnswerPasswords(*engine, "wrong");
  const std::string wrong = dest_root / "wrong";
  EXPECT_FALSE(Extract(k, {"top.txt"}, false, true, wrong));
  EXPECT_TRUE(FolderNames(wrong).empty());
}

TEST_F(ArchiveExtractTest, CraftedZipNamesNeverLeaveTheTargetAndTheGoodEntriesStay) {
  TempDir victim;
  const std::string script =
      "import zipfile, stat\n"
      "z = zipfile.ZipFile('crafted.zip', 'w')\n"
      "z.writestr('good.txt', 'good')\n"
      "for n in ['../x', '/abs/x', 'a\\\\..\\\\..\\\\y', 'C:x', 'sub/../../z']:\n"
      "    z.writestr(zipfile.ZipInfo(n), 'bad')\n"
      "link = zipfile.ZipInfo('l')\n"
      "link.create_system = 3\n"
      "link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
      "z.writestr(link, '" +
      victim.Path().string() +
      "')\n"
      "z.writestr('l/passwd', 'owned')\n"
      "z.writestr('d/ok.txt', 'ok')\n"
      "z.close()\n";
  WriteText(tree / "make.py", script);
  MakeFixture(tree.Path(), "/usr/bin/python3 make.py");
  const Kind k{"crafted", vkZip, tree / "crafted.zip"};
  std::vector<TArchiveEntry> entries;
  ASSERT_TRUE(set->ListArchive(vkZip, k.path, entries)) << engine->LastError;
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[6].Name, "l");
  EXPECT_EQ(entries[6].Type, TEntryType::Link);

  const auto temp_before = FolderNames(fs::temp_directory_path());
  for (const bool restore : {true, false}) {
    TempDir parent;
    const std::string target = parent / "target";
    EXPECT_FALSE(Extract(k, {}, true, restore, target)) << restore;
    EXPECT_EQ(engine->LastError, "Not extracted, ../x: the name leaves its folder") << restore;
    EXPECT_EQ(engine->ErrorCode, EngineError::Other);
    EXPECT_EQ(FolderNames(parent.Path()), std::vector<std::string>{"target"}) << restore;
    if (restore) {
      EXPECT_EQ(FolderNames(target), (std::vector<std::string>{"d", "good.txt", "l"}));
      EXPECT_EQ(Slurp(target + "/l/passwd"), "owned") << "a folder named l, not the link";
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(target + "/l")));
    } else {
      EXPECT_EQ(FolderNames(target), (std::vector<std::string>{"good.txt", "ok.txt", "passwd"}));
    }
    EXPECT_EQ(Slurp(target + "/good.txt"), "good");
    EXPECT_TRUE(FolderNames(victim.Path()).empty()) << restore;
  }
  EXPECT_EQ(FolderNames(fs::temp_directory_path()), temp_before);
  EXPECT_FALSE(fs::exists("/abs"));
}

TEST_F(ArchiveExtractTest, FifoAndExplodingZipEntriesAreRefusedByNameAndTheRestStay) {
  // Zeros deflate about 1028 to 1 at level 9 and 229 to 1 at level 1. A FIFO is stored by Unix zip
  // programs with or without the bytes read through it; libarchive reads either as a regular file.
  const std::string script =
      "import zipfile, stat\n"
      "z = zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('good.txt', 'good')\n"
      "for name, data in [('pipe', ''), ('pipe2', 'through the pipe')]:\n"
      "    fifo = zipfile.ZipInfo(name)\n"
      "    fifo.create_system = 3\n"
      "    fifo.external_attr = (stat.S_IFIFO | 0o644) << 16\n"
      "    z.writestr(fifo, data)\n"
      "z.writestr('zeros.bin', bytes(4 << 20), compresslevel=9)\n"
      "z.writestr('fast.bin', bytes(4 << 20), compresslevel=1)\n"
      "z.writestr('after.txt', 'after')\n"
      "z.close()\n";
  WriteText(tree / "make.py", script);
  MakeFixture(tree.Path(), "/usr/bin/python3 make.py");
  const Kind k{"bomb", vkZip, tree / "bomb.zip"};
  std::vector<TArchiveEntry> entries;
  ASSERT_TRUE(set->ListArchive(vkZip, k.path, entries)) << engine->LastError;
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[1].Type, TEntryType::Device);
  EXPECT_EQ(entries[2].Type, TEntryType::Device);
  EXPECT_GT(entries[3].Packed, 0);
  EXPECT_LT(entries[3].Packed, entries[3].Size / 1000);

  const std::string all = dest_root / "all";
  EXPECT_FALSE(Extract(k, {}, true, true, all));
  EXPECT_EQ(engine->LastError, "Not extracted, pipe is not a file or folder");
  EXPECT_EQ(FolderNames(all), (std::vector<std::string>{"after.txt", "fast.bin", "good.txt"}));
  EXPECT_EQ(fs::file_size(all + "/fast.bin"), 4u << 20);

  const std::string chosen = dest_root / "chosen";
  EXPECT_FALSE(Extract(k, {"zeros.bin", "pipe2", "after.txt"}, false, true, chosen));
  EXPECT_EQ(engine->LastError, "Not extracted, zeros.bin expands to more than 1000 times its packed size");
  EXPECT_EQ(FolderNames(chosen), std::vector<std::string>{"after.txt"});
}

TEST_F(ArchiveExtractTest, OutputCapsStopTheRunAndLeaveNoPartialFile) {
  MakeFixture(tree.Path(), "head -c 209715200 /dev/zero > zeros && zip -q -1 zeros.zip zeros && rm zeros");
  set->ExtractByteCap = 10 << 20;
  const std::string capped = dest_root / "capped";
  EXPECT_FALSE(Extract({"zeros", vkZip, tree / "zeros.zip"}, {}, true, true, capped));
  EXPECT_EQ(engine->LastError, "Extracting zeros would pass the space allowed");
  EXPECT_TRUE(FolderNames(capped).empty());

  // An entry whose data runs past the size it declares: both size fields of the deflated entry say 10
  // (large enough that the reader hands its data over before it finds the sizes wrong).
  const std::string script =
      "import zipfile, struct\n"
      "zipfile.ZipFile('liar.zip', 'w', zipfile.ZIP_DEFLATED).writestr('liar.txt', 'x' * 3000000)\n"
      "b = bytearray(open('liar.zip', 'rb').read())\n"
      "struct.pack_into('<I', b, 22, 10)\n"
      "c = b.rfind(b'PK\\x01\\x02')\n"
      "struct.pack_into('<I', b, c + 24, 10)\n"
      "open('liar.zip', 'wb').write(b)\n";
  WriteText(tree / "liar.py", script);
  MakeFixture(tree.Path(), "/usr/bin/python3 liar.py");
  set->ExtractByteCap = 0;
  const std::string liar = dest_root / "liar";
  EXPECT_FALSE(Extract({"liar", vkZip, tree / "liar.zip"}, {}, true, true, liar));
  EXPECT_EQ(engine->LastError, "Not extracted, liar.txt holds more than its declared size");
  EXPECT_TRUE(FolderNames(liar).empty());
}

TEST_F(ArchiveExtractTest, ExistingFilesFollowTheEnginesHandler) {
  MakeFixture(tree.Path(), "zip -q -r deflate.zip top.txt");
  const Kind k{"zip", vkZip, tree / "deflate.zip"};
  struct Case {
    const char* what;
    bool handler;
    bool accept;
    std::string content;
  };
  for (const Case& c : {Case{"none", false, false, "old"}, Case{"cancel", true, false, "old"},
                        Case{"ok", true, true, Slurp(tree / "top.txt")}}) {
    const std::string dest = dest_root / c.what;
    WriteText(dest + "/top.txt", "old");
    std::vector<std::string> asked_files;
    engine->OnFileExists = nullptr;
    if (c.handler) {
      engine->OnFileExists = [&](TTesserCrypto&, const std::string& name, TDateTime date, bool& accept) {
        asked_files.push_back(name);
        EXPECT_GT(date, 40000.0);
        accept = c.accept;
      };
    }
    EXPECT_TRUE(Extract(k, {}, true, true, dest)) << c.what << ": " << engine->LastError;
    EXPECT_EQ(Slurp(dest + "/top.txt"), c.content) << c.what;
    EXPECT_EQ(asked_files,
              c.handler ? std::vector<std::string>{dest + "/top.txt"} : std::vector<std::string>{})
        << c.what;
  }
}

TEST_F(ArchiveExtractTest, EncryptedArchiveExtractsFromItsCopyOrOpensItAgain) {
  const std::string archive = out / "p.twf";
  auto maker = FileSet(*engine, archive);
  ASSERT_TRUE(maker->EncryptFiles({Job()}, "pw", true)) << engine->LastError;
  AnswerPasswords(*engine, "pw");
  std::vector<std::string> entries;
  std::string zip_path;
  ASSERT_TRUE(set->DecryptFile(archive, entries, zip_path)) << engine->LastError;
  asked.clear();

  const std::string first = dest_root / "first";
  fs::create_directories(first);
  ASSERT_TRUE(set->ExtractEncryptedArchive(entries, zip_path, true, true, first, archive))
      << engine->LastError;
  EXPECT_TRUE(asked.empty()) << "the decrypted copy is used";
  EXPECT_EQ(Slurp(first + "/x/a.txt"), Slurp(src / "x/a.txt"));
  EXPECT_EQ(Slurp(first + "/y/a.txt"), "second");

  fs::remove(zip_path);
  const std::string second = dest_root / "second";
  fs::create_directories(second);
  ASSERT_TRUE(set->ExtractEncryptedArchive({"y/a.txt"}, zip_path, false, false, second, archive))
      << engine->LastError;
  EXPECT_EQ(asked, std::vector<std::string>{archive});
  EXPECT_EQ(FolderNames(second), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(Slurp(second + "/a.txt"), "second");
  EXPECT_EQ(engine->Progress.State, 0);
  EXPECT_EQ(engine->Progress.CloseRequest, 1);
}

}  // namespace
}  // namespace tesser
