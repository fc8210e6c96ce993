/*
 * Writes through RouterLog and WriteErrorLog and reads the resulting files back. The fixture
 * points the registry at a temporary program folder and fixes the clock, so file names and time
 * stamps are known in advance. The router log is tested for its level filter and its choice of
 * folder, the error log for its header, for whole entries under concurrent writers and for being
 * opened on a display. The clock and the default command runner are set through free functions and
 * would outlast a test, so each is put back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CommandRunner.h"
#include "platform/DateTime.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "platform/testing/TempDir.h"
#include "proxy/server/RouterLog.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program folder named by the registry and a clock fixed at 12 December 2026, 09:05:07 local time.
class RouterLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(kCurrentVersionKey, true));
    registry.WriteString("exePath", folder_.Path().string());
    const auto when = DateTimeToTimePoint(EncodeDate(2026, 12, 12) + EncodeTime(9, 5, 7, 0));
    // Captures the time by value, because the clock function is called long after SetUp has
    // returned.
    SetClock([when] { return when; });
  }
  void TearDown() override { SetClock({}); }

  testing::TempDir folder_;
};

TEST_F(RouterLogTest, WritesLinesUpToTheDebugLevelToTheProtocolsDatedFile) {
  // The folder has to exist first, since the log does not create it.
  fs::create_directory(folder_.Path() / "LOGS");
  // The number appears in each line as eight hexadecimal digits, leading zeros kept: 00AB12CD.
  RouterLog log(0x00AB12CDu, "SMTP", 1);
  EXPECT_EQ(log.Path(), (folder_.Path() / "LOGS" / "SMTP20261212.LOG").string());

  EXPECT_TRUE(log.WriteRouterLog(0, "EXE: ------SESSION STARTED FROM 127.0.2.1:25 TO mail.example.org:25"));
  EXPECT_TRUE(log.WriteRouterLog(1, "> FORWARD CMD:EHLO client"));
  // Level 2 is above the log's level 1, so the call returns false and the line is missing from the
  // file.
  EXPECT_FALSE(log.WriteRouterLog(2, "START Execute"));
  log.SetLevel(3);
  EXPECT_TRUE(log.WriteRouterLog(3, "< HOLD CLIENT:x"));

  EXPECT_EQ(ReadFile(log.Path()),
            "00AB12CD:090507:EXE: ------SESSION STARTED FROM 127.0.2.1:25 TO mail.example.org:25\r\n"
            "00AB12CD:090507:> FORWARD CMD:EHLO client\r\n"
            "00AB12CD:090507:< HOLD CLIENT:x\r\n");
}

TEST_F(RouterLogTest, UsesAnExistingLogsFolderInAnyCaseAndDropsLinesWithoutOne) {
  RouterLog without(1, "POP3");
  EXPECT_FALSE(without.WriteRouterLog(0, "dropped"));
  EXPECT_FALSE(fs::exists(folder_.Path() / "LOGS"));

  // The second log is built after this folder exists and must write into it under its lower-case
  // name, without making a LOGS folder beside it.
  fs::create_directory(folder_.Path() / "logs");
  RouterLog log(0xFFFFFFFFu, "B");
  EXPECT_TRUE(log.WriteRouterLog(0, "End Execute"));
  EXPECT_EQ(ReadFile(folder_.Path() / "logs" / "B20261212.LOG"), "FFFFFFFF:090507:End Execute\r\n");
  EXPECT_FALSE(fs::exists(folder_.Path() / "LOGS"));
}

// The entry of one error as it must appear in the file.
std::string Entry(const std::string& error, const std::string& remedy) {
  // Must match the written entry byte for byte, as the interleaving test also uses its length to
  // step from one entry to the next.
  return "\r\n-----------------09:05:07 12 12 2026---------------\r\nERROR\r\n" + error + "\r\nREMEDY\r\n" +
         remedy + "\r\n---------------------------------------------------\r\n\r\n";
}

const std::string kHeader = "TesserMail Error Log\r\n--------------------\r\n";

TEST_F(RouterLogTest, ErrorLogHasTheHeaderOnlyWhenCreated) {
  const std::string error = "The TesserMail Service 127.0.2.1:25 is already in use. Can not start TesserMail";
  const std::string remedy =
      "This MAY EFFECT your TesserMail SMTP (Sending) service, however TesserMail may operate correctly\r\n"
      "Another application is using the selected IP address and Port";
  EXPECT_TRUE(WriteErrorLog(error, remedy, false));
  EXPECT_TRUE(WriteErrorLog("Un-trapped Exception : boom", "Restart", false));
  const fs::path path = folder_.Path() / "TesError.Log";
  EXPECT_EQ(ErrorLogPath(), path.string());
  EXPECT_EQ(ReadFile(path), kHeader + Entry(error, remedy) + Entry("Un-trapped Exception : boom", "Restart"));

  // A log that already exists, in another case, is appended to without a second header.
  fs::remove(path);
  // The temporary stream is closed at the end of this statement, so the text is on file before the
  // next entry is appended.
  std::ofstream(folder_.Path() / "teserror.log", std::ios::binary) << "older entries\r\n";
  EXPECT_TRUE(WriteErrorLog("E", "R", false));
  EXPECT_EQ(ReadFile(folder_.Path() / "teserror.log"), "older entries\r\n" + Entry("E", "R"));
  EXPECT_FALSE(fs::exists(path));
}

// Ten writers, eight threads and two processes, add 40 entries each to one file, 400 in all.
TEST_F(RouterLogTest, ErrorLogEntriesOfThreadsAndProcessesNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kChildren = 2;
  constexpr int kEach = 40;
  auto error = [](int writer, int i) {
    return "writer " + std::to_string(writer) + " entry " + std::to_string(i);
  };
  auto write_all = [&](int writer) {
    // The remedy's length depends on the writer, 200 characters for writer 0 and 209 for writer 9,
    // so a remedy that ended up under another writer's error is noticed.
    for (int i = 0; i < kEach; ++i) WriteErrorLog(error(writer, i), std::string(200 + writer, 'r'), false);
  };

  // The children are forked before any thread starts.
  std::vector<std::unique_ptr<testing::ChildProcess>> children;
  // A fork copies only the calling thread, so a lock held by another thread at that moment would
  // stay locked in the child for good. The children are writers 8 and 9.
  for (int c = 0; c < kChildren; ++c)
    children.push_back(std::make_unique<testing::ChildProcess>([&, c] {
      write_all(kThreads + c);
      return 0;
    }));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(write_all, t);
  for (std::thread& thread : threads) thread.join();
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);

  // Walks the file entry by entry: each must be one whole entry of one writer, each exactly once.
  const std::string text = ReadFile(folder_.Path() / "TesError.Log");
  // The writers race to create the file, yet the header may stand only here; a second one would
  // break the comparison at its position.
  ASSERT_EQ(text.compare(0, kHeader.size(), kHeader), 0);
  std::set<std::string> seen;
  std::size_t at = kHeader.size();
  while (at < text.size()) {
    const std::size_t start = text.find("ERROR\r\n", at);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = text.find("\r\n", start + 7);
    // The 7 skips "ERROR\r\n", leaving a name such as "writer 9 entry 12".
    const std::string name = text.substr(start + 7, end - start - 7);
    // Skips the 7 characters of "writer "; stoi then stops at the next space and gives 9.
    const int writer = std::stoi(name.substr(7));
    const std::string expected = Entry(name, std::string(200 + writer, 'r'));
    // Compares from the end of the previous entry, not from the ERROR line, so stray bytes between
    // entries fail too.
    ASSERT_EQ(text.compare(at, expected.size(), expected), 0) << "entry at " << at << ": " << name;
    EXPECT_TRUE(seen.insert(name).second) << name;
    at += expected.size();
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>((kThreads + kChildren) * kEach));
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value unsets the variable. The old value is copied because the pointer from getenv may
  // not survive the change.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // A variable that was not set before is removed again, not left empty.
  ~ScopedEnv() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST_F(RouterLogTest, ErrorLogIsOpenedWhenAskedAndADisplayIsThere) {
  testing::RecordingCommandRunner runner;
  // Commands are now recorded instead of run, so no viewer opens during the test.
  SetDefaultCommandRunner(&runner);
  const std::string path = (folder_.Path() / "TesError.Log").string();
  {
    ScopedEnv display("DISPLAY", ":0");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_TRUE(WriteErrorLog("start-up failure", "never asks", false));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_TRUE(WriteErrorLog("engine progress", "asks", true));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0], (std::vector<std::string>{"xdg-open", path}));
  }
  {
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_TRUE(WriteErrorLog("headless", "asks", true));
    // Still the one call from before: with neither display variable set, asking has no effect,
    // though the entry is written.
    EXPECT_EQ(runner.calls.size(), 1u);
  }
  // The runner is a local, so the pointer to it is withdrawn before it goes out of scope.
  SetDefaultCommandRunner(nullptr);
  EXPECT_NE(ReadFile(path).find("headless"), std::string::npos);
}

}  // namespace
}  // namespace tesser
