#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
