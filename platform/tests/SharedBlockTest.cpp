/*
 * Checks a named shared-memory block from both sides: a child process or a second thread opens or
 * writes it while the test reads it back through its own view. The fixture puts a fresh prefix
 * into the environment before each test, and the object name is built from that, so parent and
 * child arrive at the same object without passing a handle. Pipes fix the order of steps between
 * the processes, so they are made before the child that uses them. Whole-record fills of one byte
 * make a torn read visible.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/SharedBlock.h"
#include "platform/testing/ChildProcess.h"

namespace tesser {
namespace {

constexpr std::size_t kRecordSize = 172;  // the logon record
using Record = std::array<std::uint8_t, kRecordSize>;

Record Filled(std::uint8_t byte) {
  Record r;
  r.fill(byte);
  return r;
}

bool Uniform(const Record& r) {
  return std::all_of(r.begin(), r.end(), [&](std::uint8_t b) { return b == r[0]; });
}

// A pipe for "go on" signals between a parent and a child process.
class Signal {
 public:
  Signal() {
    if (::pipe(fds_) != 0) std::abort();
  }
  ~Signal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void Send() { (void)!::write(fds_[1], "x", 1); }
  // Blocks until a byte arrives, so it holds its caller back until the other process has reached
  // its Send. Each byte is consumed by one Receive.
  bool Receive() {
    char c;
    return ::read(fds_[0], &c, 1) == 1;
  }

 private:
  int fds_[2];
};

// Every test uses its own object names, through a prefix of its own.
class SharedBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the counter keeps tests within one run apart:
    // in process 4321 the first two prefixes are "tmtest-4321-1-" and "tmtest-4321-2-".
    static int counter = 0;
    ::setenv("TESSERMAIL_SHM_PREFIX",
             ("tmtest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-").c_str(), 1);
  }
  // The unlink comes before the unsetenv because ObjectName reads the prefix; the other way round
  // it would name a different object and leave this one behind.
  void TearDown() override {
    ::shm_unlink(SharedBlock::ObjectName("xpslg").c_str());
    ::unsetenv("TESSERMAIL_SHM_PREFIX");
  }
  // Linux shows POSIX shared memory objects as files under /dev/shm. The object name already
  // starts with a slash, so plain joining gives a valid path.
  static std::string DevShmPath() { return "/dev/shm" + SharedBlock::ObjectName("xpslg"); }
  static bool NameExists() {
    struct stat st {};
    return ::stat(DevShmPath().c_str(), &st) == 0;
  }
};

TEST_F(SharedBlockTest, ARecordWrittenByAChildIsReadByTheParent) {
  Record record;
  // 31 is odd, so the 172 positions all get different bytes (1, 32, 63, and so on, modulo 256). A
  // shifted or shortened copy therefore cannot compare equal.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 31 + 1);
  SharedBlock parent("xpslg", kRecordSize);
  EXPECT_TRUE(parent.Created());
  Record zero{};
  Record got{};
  parent.Read(got);
  EXPECT_EQ(got, zero);

  testing::ChildProcess child([&] {
    SharedBlock block("xpslg", kRecordSize);
    // The parent's block exists already, so the child must join it. Exit code 1 carries a failure
    // back to the parent's check of Wait.
    if (block.Created()) return 1;
    block.Write(record);
    return 0;
  });
  ASSERT_EQ(child.Wait(), 0);
  parent.Read(got);
  EXPECT_EQ(got, record);
}

TEST_F(SharedBlockTest, TheObjectIsPrivateToTheUserAndGoneWithItsLastHolder) {
  EXPECT_EQ(SharedBlock::ObjectName("xpslg"),
            "/" + std::string(std::getenv("TESSERMAIL_SHM_PREFIX")) + "xpslg." + std::to_string(::geteuid()));
  Signal opened, release;
  testing::ChildProcess child([&] {
    SharedBlock block("xpslg", kRecordSize);
    opened.Send();
    release.Receive();
    return 0;
  });
  ASSERT_TRUE(opened.Receive());
  {
    // Opened before the child is released, so the object has a holder throughout and Created is
    // false here.
    SharedBlock parent("xpslg", kRecordSize);
    EXPECT_FALSE(parent.Created());
    struct stat st {};
    ASSERT_EQ(::stat(DevShmPath().c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so the check
    // is for exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_GE(st.st_size, static_cast<off_t>(kRecordSize));
    parent.Write(Filled(0x5A));

    release.Send();
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_TRUE(NameExists());  // the parent still holds it
  }
  EXPECT_FALSE(NameExists());
}

TEST_F(SharedBlockTest, ABlockLeftByAKilledHolderReadsZeroed) {
  Signal written;
  testing::ChildProcess child([&] {
    SharedBlock block("xpslg", kRecordSize);
    block.Write(Filled(0xAB));
    written.Send();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(written.Receive());
  // SIGKILL cannot be caught, so the child's block is never destroyed and the name stays with 0xAB
  // still in it. Wait reports the signal as 128 + 9 = 137.
  child.Kill(SIGKILL);
  ASSERT_EQ(child.Wait(), 128 + SIGKILL);
  ASSERT_TRUE(NameExists());  // nobody removed it

  SharedBlock block("xpslg", kRecordSize);
  EXPECT_TRUE(block.Created());
  // Starts out non-zero, so a Read that left the buffer alone would fail the comparison.
  Record got = Filled(1);
  block.Read(got);
  EXPECT_EQ(got, Record{});
}

TEST_F(SharedBlockTest, AnObjectOthersCouldReadOrOwnIsRefused) {
  const std::string name = SharedBlock::ObjectName("xpslg");
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  // The mode given to shm_open is cut by the umask (077 would turn 0644 into 0600); fchmod sets it
  // regardless.
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  try {
    SharedBlock block("xpslg", kRecordSize);
    ADD_FAILURE() << "a world-readable block was opened";
  } catch (const ESharedBlockError& e) {
    EXPECT_EQ(e.FailedStep(), ESharedBlockError::Step::Open);
    EXPECT_EQ(e.ErrorNumber(), EACCES);
  }
  if (::geteuid() == 0) {  // only root can give an object away
    ASSERT_EQ(::fchmod(fd, 0600), 0);
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    // The mode is now 0600, which leaves the foreign owner as the reason for refusal.
    EXPECT_THROW(SharedBlock("xpslg", kRecordSize), ESharedBlockError);
  }
  ::close(fd);
  EXPECT_TRUE(NameExists());  // a refused object is not removed: it is not ours

  try {
    SharedBlock block("a/b", kRecordSize);
    ADD_FAILURE() << "a name with a slash was accepted";
  } catch (const ESharedBlockError& e) {
    EXPECT_EQ(e.ErrorNumber(), EINVAL);
  }
}

TEST_F(SharedBlockTest, AReaderInAnotherProcessNeverSeesAMixedRecord) {
  SharedBlock block("xpslg", kRecordSize);
  // Written before the child starts, so that early reads find 0xAA. The loop below counts any
  // other first byte as 0x55, zero included.
  block.Write(Filled(0xAA));
  Signal started;
  testing::ChildProcess writer([&] {
    SharedBlock mine("xpslg", kRecordSize);
    const Record patterns[] = {Filled(0xAA), Filled(0x55)};
    started.Send();
    for (int i = 0; i < 5'000'000; ++i) mine.Write(patterns[i & 1]);  // until killed, at most a few seconds
    return 0;
  });
  ASSERT_TRUE(started.Receive());
  int mixed = 0, seen_aa = 0, seen_55 = 0;
  Record got{};
  // Makes at least 50,000 reads, then goes on only until both patterns have been seen, with
  // 1,000,000 as the limit. Without both, the writer may not have run alongside the reads and no
  // mixed record would prove little.
  for (int i = 0; i < 1'000'000 && (i < 50'000 || seen_aa == 0 || seen_55 == 0); ++i) {
    block.Read(got);
    if (!Uniform(got)) ++mixed;
    (got[0] == 0xAA ? seen_aa : seen_55)++;
  }
  writer.Kill(SIGKILL);
  writer.Wait();
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(seen_aa, 0);
  EXPECT_GT(seen_55, 0);
}

TEST_F(SharedBlockTest, ThreadsSharingOneBlockNeverSeeAMixedRecord) {
  SharedBlock block("xpslg", kRecordSize);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    const Record patterns[] = {Filled(0xAA), Filled(0x55)};
    for (int i = 0; !done; ++i) block.Write(patterns[i & 1]);
  });
  int mixed = 0;
  Record got{};
  // Reads made before the writer's first pass may find zeros; those are uniform too and do not
  // count as mixed.
  for (int i = 0; i < 50'000; ++i) {
    block.Read(got);
    if (!Uniform(got)) ++mixed;
  }
  done = true;
  writer.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace tesser
