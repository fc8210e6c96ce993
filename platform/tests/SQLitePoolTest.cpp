// Connections kept between look-ups: they see what others wrote, never a file that is gone or replaced,
// and hold no lock once their lease has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/SQLite.h"
#include "platform/SQLitePool.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

constexpr char kSelect[] = "SELECT A FROM T ORDER BY rowid DESC LIMIT 1";

class SQLitePoolTest : public ::testing::Test {
 protected:
  void Make(const std::string& file, const std::string& value) {
    SQLiteDatabase db(file, SQLiteOpenMode::ReadWriteCreate);
    db.Execute("CREATE TABLE T (A TEXT)");
    Put(file, value);
  }
  void Put(const std::string& file, const std::string& value) {
    SQLiteDatabase db(file, SQLiteOpenMode::ReadWrite);
    SQLiteStatement insert = db.Prepare("INSERT INTO T VALUES (?1)");
    insert.BindText(1, value);
    insert.Run();
  }
  std::string Last(const std::string& file) {
    SQLiteLease lease = LeaseDatabase(file);
    SQLiteStatement& last = lease.Statement(kSelect);
    return last.Step() ? last.ColumnText(0) : "<none>";
  }

  testing::TempDir dir;
  std::string path = dir / "T.DAT";
};

TEST_F(SQLitePoolTest, AKeptConnectionSeesWritesAndReplacementsAndNoRemovedFile) {
  Make(path, "first");
  EXPECT_EQ(Last(path), "first");
  Put(path, "second");  // another connection, as another program would
  EXPECT_EQ(Last(path), "second");

  const std::string other = dir / "NEW.DAT";
  Make(other, "replacement");
  fs::rename(other, path);
  EXPECT_EQ(Last(path), "replacement");

  fs::remove(path);
  EXPECT_THROW(Last(path), ESQLiteError);
  EXPECT_FALSE(fs::exists(path)) << "a lease never creates the file";
}

// A look-up that stopped at its first row must not keep a read transaction open: another program's
// writer would wait for it (and give up after the busy time-out).
TEST_F(SQLitePoolTest, AnEndedLeaseHoldsNoLock) {
  Make(path, "a");
  Put(path, "b");
  EXPECT_EQ(Last(path), "b");  // stepped once of two rows, then the lease ended
  SQLiteDatabase writer(path, SQLiteOpenMode::ReadWrite);
  const auto start = std::chrono::steady_clock::now();
  SQLiteTransaction transaction(writer, SQLiteTransactionKind::Exclusive);
  writer.Execute("INSERT INTO T VALUES ('c')");
  transaction.Commit();
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(SQLiteDatabase::BusyTimeoutMs / 2))
      << "the writer waited for a lock";
  EXPECT_EQ(Last(path), "c");
}

TEST_F(SQLitePoolTest, ThreadsShareKeptConnectionsWhileAWriterWrites) {
  Make(path, "0");
  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= 50; ++i) Put(path, std::to_string(i));
    done = true;
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t)
    readers.emplace_back([&] {
      int seen = 0;
      while (!done.load()) {
        const int now = std::stoi(Last(path));
        if (now < seen) failed = true;  // a kept connection went back in time
        seen = now;
      }
      if (std::stoi(Last(path)) != 50) failed = true;
    });
  writer.join();
  for (std::thread& reader : readers) reader.join();
  EXPECT_FALSE(failed.load());
}

}  // namespace
}  // namespace tesser
