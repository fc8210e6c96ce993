// Writers of settings files, hives, the users file and key databases killed at random points: every
// write a writer saw succeed is still there, nothing reads as damaged, and the next write leaves no
// copy, journal or super-journal of the dead writers behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/KeyTables.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SQLite.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TimeScale.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 40;

// One kind of file under test: a write of item i of a round, and a check that it is there.
struct Target {
  const char* name;
  std::string file;  // the file whose folder must hold nothing else afterwards
  std::function<void(const std::string& item)> write;
  std::function<bool(const std::string& item)> holds;
  std::function<void()> check_whole;  // raises or fails when the file is damaged
  int max_life_us = 40000;            // a writer is killed this long after its first write at most
};

// Waits for the first write a writer reports; false when the pipe closed or nothing came in time.
bool FirstReport(int fd, int& i) {
  pollfd ready{fd, POLLIN, 0};
  const auto bound = testing::Scaled(std::chrono::minutes(2));
  return ::poll(&ready, 1, static_cast<int>(bound.count())) == 1 &&
         ::read(fd, &i, sizeof i) == static_cast<ssize_t>(sizeof i);
}

// Runs writers that report each finished write through a pipe, and kills each at a random moment after
// its first confirmed write, so that every round kills a writer with something to lose.
std::vector<std::string> WriteAndKill(const Target& target, std::mt19937& random) {
  std::vector<std::string> confirmed;
  std::uniform_int_distribution<int> life(0, target.max_life_us);
  for (int round = 0; round < kRounds; ++round) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    testing::ChildProcess writer([&] {
      ::close(report[0]);
      for (int i = 0;; ++i) {
        target.write("r" + std::to_string(round) + "i" + std::to_string(i));
        if (::write(report[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) return 1;
      }
    });
    ::close(report[1]);
    int i = 0;
    if (FirstReport(report[0], i))
      confirmed.push_back("r" + std::to_string(round) + "i" + std::to_string(i));
    else
      ADD_FAILURE() << target.name << ": the writer of round " << round << " confirmed no write";
    std::this_thread::sleep_for(std::chrono::microseconds(life(random)));
    writer.Kill(SIGKILL);
    writer.Wait();
    while (::read(report[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i))
      confirmed.push_back("r" + std::to_string(round) + "i" + std::to_string(i));
    ::close(report[0]);
    target.check_whole();
  }
  return confirmed;
}

void KillWritersOf(const Target& target, const std::set<std::string>& allowed_files) {
  std::mt19937 random(20261212);
  const std::vector<std::string> confirmed = WriteAndKill(target, random);
  EXPECT_FALSE(confirmed.empty()) << target.name << ": no writer finished a write";
  for (const std::string& item : confirmed)
    EXPECT_TRUE(target.holds(item)) << target.name << " lost " << item;
  target.write("last");  // removes what dead writers left
  EXPECT_TRUE(target.holds("last"));
  for (const auto& entry : fs::directory_iterator(fs::path(target.file).parent_path()))
    EXPECT_TRUE(allowed_files.contains(entry.path().filename().string()))
        << target.name << ": " << entry.path().filename() << " was left behind";
}

TEST(KilledWriters, SettingsFilesKeepEveryConfirmedWriteAndNoCopies) {
  testing::TempDir dir;
  for (const char* name : {"WS.INI", "Users.INI"}) {
    const std::string path = dir / name;
    IniFile ini(path);
    KillWritersOf(
        Target{
            name, path, [&](const std::string& item) { ini.WriteString("USERS", item, "verifier-" + item); },
            [&](const std::string& item) { return ini.ReadString("USERS", item, "") == "verifier-" + item; },
            [&] { EXPECT_NO_THROW(ini.ReadSection("USERS")) << name; }},
        {"WS.INI", "Users.INI"});
  }
}

TEST(KilledWriters, HivesKeepEveryConfirmedWriteAndNoCopies) {
  testing::TempDir dir;
  const std::string saved = std::getenv("TESSERMAIL_REGISTRY") ? std::getenv("TESSERMAIL_REGISTRY") : "";
  ::setenv("TESSERMAIL_REGISTRY", dir.Path().c_str(), 1);
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\TesserMail\\Current Version", true));
  KillWritersOf(Target{"HKCU.reg", dir / "HKCU.reg",
                       [&](const std::string& item) { reg.WriteString(item, "v-" + item); },
                       [&](const std::string& item) { return reg.ReadString(item) == "v-" + item; },
                       [&] { EXPECT_NO_THROW(reg.GetValueNames()); }},
                {"HKCU.reg"});
  ::setenv("TESSERMAIL_REGISTRY", saved.c_str(), 1);
}

// A key record spans the key file and its alias table: both change together or neither does.
TEST(KilledWriters, KeyDatabasesKeepEveryConfirmedWriteAndNoJournals) {
  testing::TempDir dir;
  const std::string path = dir / "MYKEYS.DAT";
  CreateKeyTables(path);
  const auto record = [](const std::string& item) {
    TKeyRecord r;
    InitKeyRecord(r);
    r.KeyId = item;
    r.KeyType = "QOR";
    r.OwnerName = "Owner " + item;
    r.Addresses = item + "@example.com";
    r.Block1Len = 100;
    return r;
  };
  KillWritersOf(Target{"MYKEYS.DAT", path,
                       [&](const std::string& item) {
                         if (!WriteKeyRecord(path, record(item), true))
                           throw std::runtime_error("not written");
                       },
                       [&](const std::string& item) {
                         TKeyRecord r;
                         InitKeyRecord(r);
                         return ReadKeyRecord(path, item, r) && r.Addresses == item + "@example.com" &&
                                FindKeyIdByURL(path, item + "@example.com", "QOR") == item;
                       },
                       [&] {
                         for (const std::string& file : {path, AliasTablePath(path)}) {
                           SQLiteDatabase db(file, SQLiteOpenMode::ReadWrite);
                           SQLiteStatement check = db.Prepare("PRAGMA integrity_check");
                           ASSERT_TRUE(check.Step());
                           EXPECT_EQ(check.ColumnText(0), "ok") << file;
                         }
                       },
                       150000},
                {"MYKEYS.DAT", "URLMYKEYS.DAT"});
}

}  // namespace
}  // namespace tesser
