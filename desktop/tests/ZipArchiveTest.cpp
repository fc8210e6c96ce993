#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "desktop/ZipArchive.h"
#include "desktop/tests/OutsideTools.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ZipWriter, BothMethodsWriteWhatUnzipReadsBackUnderTheGivenNames) {
  testing::TempDir dir;
  const std::string text(200000, 'a');
  WriteFile(dir / "x/a.txt", text);
  WriteFile(dir / "y/a.txt", "second");
  WriteFile(dir / "ü.txt", "");
  for (const TZipMethod method : {TZipMethod::Deflate, TZipMethod::Store}) {
    const std::string zip = dir / (method == TZipMethod::Deflate ? "d.zip" : "s.zip");
    std::vector<std::string> told;
    {
      FileStream out(zip, FileMode::Create);
      TZipWriter writer(out, method);
      writer.OnFile = [&told](const std::string& name) { told.push_back(name); };
      writer.Add(dir / "x/a.txt", "x/a.txt");
      writer.Add(dir / "y/a.txt", "y/a.txt");
      writer.Add(dir / "ü.txt", "ü.txt");
      writer.Close();
    }
    EXPECT_EQ(told, (std::vector<std::string>{"x/a.txt", "y/a.txt", "ü.txt"}));
    FileStream in(zip, FileMode::OpenRead);
    EXPECT_EQ(ListZipEntries(in), (std::vector<std::string>{"x/a.txt", "y/a.txt", "ü.txt"}));
    // Deflate shrinks the repeated letters; store keeps them whole.
    if (method == TZipMethod::Deflate)
      EXPECT_LT(in.Size(), 10000);
    else
      EXPECT_GT(in.Size(), 200000);

    const testing::ToolResult test = testing::RunTool("unzip -t '" + zip + "'");
    EXPECT_EQ(test.status, 0) << test.output;
    const testing::ToolResult list = testing::RunTool("unzip -Z1 '" + zip + "'");
    EXPECT_EQ(list.output, "x/a.txt\ny/a.txt\nü.txt\n");
    const testing::ToolResult second = testing::RunTool("unzip -p '" + zip + "' y/a.txt");
    EXPECT_EQ(second.output, "second");
  }
}

TEST(ZipWriter, DeflateStoresTheFilesThatDoNotShrink) {
  testing::TempDir dir;
  std::mt19937_64 rng(7);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  WriteFile(dir / "noise.bin", noise);
  WriteFile(dir / "text.txt", std::string(300000, 't'));
  WriteFile(dir / "empty.txt", "");
  const std::string zip = dir / "mixed.zip";
  {
    FileStream out(zip, FileMode::Create);
    TZipWriter writer(out, TZipMethod::Deflate);
    for (const char* name : {"noise.bin", "text.txt", "empty.txt"}) writer.Add(dir / name, name);
    writer.Close();
  }
  // Python's reading of each entry's method: 0 stored, 8 deflated.
  const testing::ToolResult methods = testing::RunTool(
      "/usr/bin/python3 -c 'import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.compress_type, i.filename)' '" +
      zip + "'");
  EXPECT_EQ(methods.output, "0 noise.bin\n8 text.txt\n0 empty.txt\n");
  const testing::ToolResult test = testing::RunTool("unzip -t '" + zip + "'");
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_EQ(testing::RunTool("unzip -p '" + zip + "' noise.bin").output, noise);
}

TEST(ZipWriter, RefusesWhatIsNotARegularFileOrIsGone) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteFile(dir / "target", "t");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_directory(dir / "folder");
  for (const std::string& bad : {dir / "fifo", dir / "link", dir / "folder", dir / "missing"}) {
    MemoryStream out;
    TZipWriter writer(out, TZipMethod::Deflate);
    EXPECT_THROW(writer.Add(bad, "entry"), EZipError) << bad;
  }
}

TEST(ZipLister, RefusesWhatIsNotAWholeZipArchive) {
  testing::TempDir dir;
  WriteFile(dir / "a.txt", std::string(5000, 'q'));
  MemoryStream zip;
  {
    TZipWriter writer(zip, TZipMethod::Store);
    writer.Add(dir / "a.txt", "a.txt");
    writer.Close();
  }
  const std::string whole = zip.ToString();
  MemoryStream cut(std::string_view(whole).substr(0, whole.size() - 30));
  MemoryStream garbage(std::string(4000, '\x5a'));
  MemoryStream empty;
  for (Stream* bad : std::initializer_list<Stream*>{&cut, &garbage, &empty})
    EXPECT_THROW(ListZipEntries(*bad), EZipError);
  MemoryStream good(whole);
  EXPECT_EQ(ListZipEntries(good), std::vector<std::string>{"a.txt"});
  EXPECT_THROW(ListZipEntries(good, 0), EZipError);
}

}  // namespace
}  // namespace tesser
