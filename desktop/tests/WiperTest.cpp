#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/Wiper.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// What the wiper does to the file, step by step.
class RecordingWiper : public TWiper {
 public:
  struct Step {
    char kind;  // 'w' write, 'f' flush
    std::size_t size;
    off_t offset;
    int byte;  // -1 when the block is not all one byte
    bool operator==(const Step&) const = default;
  };
  std::vector<Step> steps;

 protected:
  void WriteBlock(int fd, std::span<const std::uint8_t> block, off_t offset) override {
    const bool uniform =
        std::all_of(block.begin(), block.end(), [&](std::uint8_t b) { return b == block[0]; });
    steps.push_back({'w', block.size(), offset, uniform ? block[0] : -1});
    TWiper::WriteBlock(fd, block, offset);
  }
  void Flush(int fd) override {
    steps.push_back({'f', 0, 0, 0});
    TWiper::Flush(fd);
  }
};

std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Wiper, TwoPassesOverAFileOf5000Bytes) {
  testing::TempDir dir;
  const std::string file = dir / "plain.txt";
  Put(file, std::string(5000, 'p'));

  RecordingWiper wiper;
  wiper.WipeFile(file, 2, 0xAA);
  std::vector<RecordingWiper::Step> expected;
  for (int pass = 0; pass < 2; ++pass)
    for (int byte : {0x55, 0xAA}) {
      expected.push_back({'w', 4096, 0, byte});
      expected.push_back({'w', 904, 4096, byte});
      expected.push_back({'f', 0, 0, 0});
    }
  EXPECT_EQ(wiper.steps, expected);
  EXPECT_EQ(Bytes(file), std::string(5000, '\xAA'));  // the size never changes

  RecordingWiper other;
  other.WipeFile(file, 1, 0x0F);
  EXPECT_EQ(other.steps.size(), 6u);
  EXPECT_EQ(other.steps[0].byte, 0xF0);
  EXPECT_EQ(Bytes(file), std::string(5000, '\x0F'));
}

TEST(Wiper, ExecuteDeletesUnlessToldNot) {
  testing::TempDir dir;
  Put(dir / "empty", "");
  Put(dir / "kept", "plaintext");
  Put(dir / "gone", "plaintext");

  RecordingWiper wiper;
  wiper.SetFiles({dir / "empty"});
  wiper.Execute();
  EXPECT_TRUE(wiper.steps.empty());  // an empty file is deleted without a write
  EXPECT_FALSE(fs::exists(dir / "empty"));

  wiper.DeleteAfterWrite = false;
  ASSERT_EQ(::chmod((dir / "kept").c_str(), 0444), 0);
  wiper.SetFiles({dir / "kept"});
  wiper.Execute();
  EXPECT_EQ(Bytes(dir / "kept"), std::string(9, '\xAA'));
  EXPECT_EQ(fs::status(dir / "kept").permissions(), fs::perms(0444));  // writable only while written

  wiper.DeleteAfterWrite = true;
  wiper.Count = 0;  // no pass: deleted unwritten
  wiper.steps.clear();
  wiper.SetFiles({dir / "gone"});
  wiper.Execute();
  EXPECT_TRUE(wiper.steps.empty());
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(Wiper, FileSpecListsRegularFilesAndTheEventCanSpareOne) {
  testing::TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.doc", "x*.txt"}) Put(dir / name, name);
  fs::create_directory(dir / "d.txt");
  fs::create_symlink(dir / "c.doc", dir / "l.txt");

  TWiper wiper;
  wiper.SetFileSpec(dir / "*.txt");
  EXPECT_EQ(wiper.FileSpec(), dir / "*.txt");
  EXPECT_EQ(wiper.Files(), (Strings{dir / "a.txt", dir / "b.txt", dir / "x*.txt"}));
  wiper.SetFileSpec(dir / "c.doc");
  EXPECT_EQ(wiper.Files(), Strings{dir / "c.doc"});
  wiper.SetFileSpec("");
  EXPECT_TRUE(wiper.Files().empty());

  Strings asked;
  wiper.OnBeforeWipeFile = [&](TWiper& sender, const std::string& name, bool& wipe) {
    EXPECT_EQ(&sender, &wiper);
    asked.push_back(name);
    wipe = name != dir / "b.txt";
  };
  wiper.SetFileSpec(dir / "?.txt");
  wiper.Execute();
  EXPECT_EQ(asked, (Strings{dir / "a.txt", dir / "b.txt"}));
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_EQ(Bytes(dir / "b.txt"), "b.txt");
  EXPECT_EQ(Bytes(dir / "x*.txt"), "x*.txt");
  EXPECT_EQ(Bytes(dir / "c.doc"), "c.doc");
}

}  // namespace
}  // namespace tesser
