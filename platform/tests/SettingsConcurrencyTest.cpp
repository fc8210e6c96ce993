// Several programs write the same settings files at once: no writer may lose another's keys, and a
// reader must never see a half-written file.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

constexpr int kKeysPerWriter = 200;

std::string KeyName(int writer, int i) { return "w" + std::to_string(writer) + "k" + std::to_string(i); }

int WriteIniKeys(const std::string& path, int writer) {
  IniFile ini(path);
  for (int i = 0; i < kKeysPerWriter; ++i) ini.WriteString("Keys", KeyName(writer, i), std::to_string(i));
  return 0;
}

// A pipe whose read end sees end-of-file once the test closes the write end.
class StopSignal {
 public:
  StopSignal() {
    if (::pipe(fds_) != 0) std::abort();
  }
  ~StopSignal() {
    CloseWriteEnd();
    ::close(fds_[0]);
  }
  void CloseWriteEnd() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  // In a child: true once the parent has closed its write end.
  bool Stopped() {
    CloseWriteEnd();
    pollfd p{fds_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(SettingsConcurrency, TwoProcessesWritingOneIniFileLoseNothingAndAReaderNeverFails) {
  testing::TempDir dir;
  const std::string path = dir / "WS.INI";
  StopSignal stop;
  // Parses the file over and over while the writers run: every parse must succeed, and the number of
  // keys can only grow.
  testing::ChildProcess reader([&] {
    std::size_t seen = 0;
    int parses = 0;
    while (!stop.Stopped() || parses == 0) {
      const std::size_t now = IniFile(path).ReadSection("Keys").size();
      if (now < seen) return 1;
      seen = now;
      ++parses;
    }
    return 0;
  });
  testing::ChildProcess first([&] { return WriteIniKeys(path, 1); });
  testing::ChildProcess second([&] { return WriteIniKeys(path, 2); });
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  stop.CloseWriteEnd();
  EXPECT_EQ(reader.Wait(), 0);

  const IniFile ini(path);
  EXPECT_EQ(ini.ReadSection("Keys").size(), 2u * kKeysPerWriter);
  for (int writer : {1, 2})
    for (int i = 0; i < kKeysPerWriter; ++i)
      ASSERT_EQ(ini.ReadString("Keys", KeyName(writer, i), "lost"), std::to_string(i)) << KeyName(writer, i);
}

TEST(SettingsConcurrency, TwoThreadsWritingOneIniFileLoseNothing) {
  testing::TempDir dir;
  const std::string path = dir / "Users.INI";
  std::thread first([&] { WriteIniKeys(path, 1); });
  std::thread second([&] { WriteIniKeys(path, 2); });
  first.join();
  second.join();
  EXPECT_EQ(IniFile(path).ReadSection("Keys").size(), 2u * kKeysPerWriter);
}

TEST(SettingsConcurrency, TwoProcessesWritingRegistryValuesLoseNothing) {
  testing::TempDir dir;
  const char* saved = std::getenv("TESSERMAIL_REGISTRY");
  const std::string old_root = saved ? saved : "";
  ::setenv("TESSERMAIL_REGISTRY", dir.Path().c_str(), 1);
  auto write_values = [](int writer) {
    Registry reg;
    if (!reg.OpenKey("\\Software\\TesserMail\\Current Version", true)) return 1;
    for (int i = 0; i < kKeysPerWriter; ++i) reg.WriteInteger(KeyName(writer, i), i);
    return 0;
  };
  testing::ChildProcess first([&] { return write_values(1); });
  testing::ChildProcess second([&] { return write_values(2); });
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);

  Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\TesserMail\\Current Version"));
  EXPECT_EQ(reg.GetValueNames().size(), 2u * kKeysPerWriter);
  for (int writer : {1, 2})
    for (int i = 0; i < kKeysPerWriter; ++i) ASSERT_EQ(reg.ReadInteger(KeyName(writer, i)), i);
  ::setenv("TESSERMAIL_REGISTRY", old_root.c_str(), 1);
}

}  // namespace
}  // namespace tesser
