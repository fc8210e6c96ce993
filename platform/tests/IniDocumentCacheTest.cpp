// Settings read from a kept parse: every change to the file is seen at the next read, however it was made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Both times set well back: a read now counts as settled and is kept.
void SetTimesBack(const std::string& path, const timespec& when) {
  const timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec LongAgo() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec -= 60;
  return now;
}

TEST(IniDocumentCacheTest, EveryChangeIsSeenAtTheNextRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const timespec& old_times)> change;
    const char* expected;  // nullptr: the read raises
  };
  const Case cases[] = {
      {"written by another writer",
       [](const std::string& path, const timespec&) { IniFile(path).WriteString("S", "k", "2"); }, "2"},
      // Only the change time tells this one.
      {"edited in place, same size, times put back",
       [](const std::string& path, const timespec& old_times) {
         Put(path, "[S]\nk=3\n");
         SetTimesBack(path, old_times);
       },
       "3"},
      {"grown in place, times put back",
       [](const std::string& path, const timespec& old_times) {
         Put(path, "[S]\nk=44\n");
         SetTimesBack(path, old_times);
       },
       "44"},
      {"removed", [](const std::string& path, const timespec&) { fs::remove(path); }, "default"},
      {"replaced by a folder",
       [](const std::string& path, const timespec&) {
         fs::remove(path);
         fs::create_directory(path);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir / "WS.INI";
    Put(path, "[S]\nk=1\n");
    const timespec old_times = LongAgo();
    SetTimesBack(path, old_times);
    const IniFile ini(path);
    ASSERT_EQ(ini.ReadString("S", "k", "default"), "1");
    ASSERT_EQ(ini.ReadString("S", "k", "default"), "1");  // from the kept parse
    c.change(path, old_times);
    if (c.expected)
      EXPECT_EQ(ini.ReadString("S", "k", "default"), c.expected);
    else
      EXPECT_THROW(ini.ReadString("S", "k", "default"), EIniFileException);
  }
}

// Two edits in place within one clock tick leave size and times as they were; the first read must not
// have been kept.
TEST(IniDocumentCacheTest, AReadRightAfterAChangeIsNotKept) {
  testing::TempDir dir;
  const std::string path = dir / "WS.INI";
  const IniFile ini(path);
  for (int round = 0; round < 20; ++round) {
    Put(path, "[S]\nk=a\n");
    ASSERT_EQ(ini.ReadString("S", "k", ""), "a");
    Put(path, "[S]\nk=b\n");
    ASSERT_EQ(ini.ReadString("S", "k", ""), "b") << "round " << round;
  }
}

TEST(IniDocumentCacheTest, AWriteOfTheValueAlreadyThereLeavesTheFileAlone) {
  testing::TempDir dir;
  const std::string path = dir / "WS.INI";
  Put(path, "[S]\nk = same\n");
  IniFile ini(path);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ini.WriteString("s", "K", "same");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  ini.WriteString("S", "k", "other");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "other");
}

}  // namespace
}  // namespace tesser
