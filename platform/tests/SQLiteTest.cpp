/*
 * Tests the SQLite wrapper on real files in a temporary folder. Each test opens a SQLiteDatabase
 * in one of the open modes, runs SQL directly or through prepared statements, and then checks both
 * the data and the files on disk. Side files matter as much as rows here: journals, super-journals
 * and file modes are inspected while a transaction is still open or just after it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/SQLite.h"
#include "platform/testing/ScopedUmask.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class SQLiteTest : public ::testing::Test {
 protected:
  // Declared before path, whose initializer uses it. The database file itself is not created by
  // the fixture.
  testing::TempDir dir;
  std::string path = dir / "T.DAT";
};

TEST_F(SQLiteTest, ReadWriteOpenNeverCreatesAFileAndEmptyPathsAreRefused) {
  EXPECT_THROW(SQLiteDatabase(path, SQLiteOpenMode::ReadWrite), ESQLiteError);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_THROW(SQLiteDatabase("", SQLiteOpenMode::ReadWriteCreate), ESQLiteError);
  SQLiteDatabase db(path, SQLiteOpenMode::ReadWriteCreate);
  EXPECT_TRUE(fs::exists(path));
}

// Databases hold sealed keys: new files, attached ones and journals too, get the connection's mode and
// not 0644 less the umask.
TEST_F(SQLiteTest, NewFilesAndTheirJournalsGetTheConnectionsMode) {
  // Under this umask a file asked for as 0660 would end up 0640, so the second mode fails if the
  // umask is still applied.
  testing::ScopedUmask loose(022);
  for (const unsigned mode : {0600u, 0660u}) {
    testing::TempDir folder;
    const std::string main = folder / "MAIN.DAT";
    const std::string other = folder / "OTHER.DAT";
    SQLiteDatabase db(main, SQLiteOpenMode::ReadWriteCreate, mode);
    db.Attach(other, "other");
    db.Execute("CREATE TABLE T (A TEXT); CREATE TABLE other.T (A TEXT)");
    SQLiteTransaction transaction(db, SQLiteTransactionKind::Immediate);
    db.Execute("INSERT INTO T VALUES ('a'); INSERT INTO other.T VALUES ('b')");
    // Checked before the commit because the journals exist only while the transaction is open;
    // committing deletes them.
    for (const std::string& file : {main, other, main + "-journal", other + "-journal"})
      EXPECT_EQ(testing::ModeOf(file.c_str()), mode) << file;
    transaction.Commit();
  }
}

// A writer killed in a commit over two files can leave the super-journal that lists both journals; the
// next writer that holds both files' locks removes it, but not one that lists a journal of a file it
// does not hold.
TEST_F(SQLiteTest, AWriterRemovesSuperJournalsThatKilledWritersLeft) {
  const std::string other = dir / "OTHER.DAT";
  SQLiteDatabase db(path, SQLiteOpenMode::ReadWriteCreate);
  db.Attach(other, "other");
  db.Execute("CREATE TABLE T (A TEXT); CREATE TABLE other.T (A TEXT)");
  const std::string dead = path + "-mj1A2B3C4D5";
  const std::string foreign = path + "-mj6E7F8A9B0";
  const std::string foreign_journal = dir / "ELSE.DAT-journal";
  // A super-journal lists journal file names, each ended by a NUL. Both files named here belong to
  // db, whereas the next one names a journal of a file that db never opened.
  std::ofstream(dead, std::ios::binary) << path + "-journal" + '\0' + other + "-journal" + '\0';
  std::ofstream(foreign, std::ios::binary) << foreign_journal + '\0';
  std::ofstream(foreign_journal) << "x";
  // This creates an empty file, which SQLite does not treat as a journal to roll back. The
  // super-journal has to go even though a journal it lists is present.
  std::ofstream(path + "-journal");  // a journal SQLite did not find hot
  {
    SQLiteTransaction reader(db, SQLiteTransactionKind::Deferred);
    EXPECT_TRUE(fs::exists(dead));  // a reader holds no write lock
  }
  // An immediate transaction takes the write lock at once, so the clean-up has already happened
  // when the constructor returns.
  SQLiteTransaction writer(db, SQLiteTransactionKind::Immediate);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(foreign));
  writer.Commit();
}

TEST_F(SQLiteTest, RollbackJournalFullSyncAndABusyTimeout) {
  SQLiteDatabase db(path, SQLiteOpenMode::ReadWriteCreate);
  db.Execute("CREATE TABLE T (A TEXT)");
  // Returns the first column of the first row as text, which is why the expected values below are
  // strings.
  const auto pragma = [&db](const char* sql) {
    SQLiteStatement query = db.Prepare(sql);
    EXPECT_TRUE(query.Step());
    return query.ColumnText(0);
  };
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "delete");
  EXPECT_EQ(pragma("PRAGMA synchronous"), "2");  // FULL
  EXPECT_GE(std::stoi(pragma("PRAGMA busy_timeout")), 5000);
  db.Prepare("INSERT INTO T VALUES ('x')").Run();
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_FALSE(fs::exists(path + "-journal"));
}

TEST_F(SQLiteTest, BoundValuesRoundTripExactly) {
  SQLiteDatabase db(path, SQLiteOpenMode::ReadWriteCreate);
  db.Execute("CREATE TABLE T (S TEXT, I INTEGER, D REAL, B BLOB, N TEXT)");
  // Quotes and SQL in a bound value are stored as plain text and never parsed.
  const std::string text = "O'Brien\"; DROP TABLE T; --";
  const Bytes blob = {0, 1, 0xFF, 0, 'x'};
  SQLiteStatement insert = db.Prepare("INSERT INTO T VALUES (?1, ?2, ?3, ?4, ?5)");
  // 36526.25 has an exact binary form, so it can be compared for equality after the round trip.
  insert.BindText(1, text).BindInt64(2, -7).BindDouble(3, 36526.25).BindBlob(4, blob).BindNull(5);
  insert.Run();
  // SQLite does not accept new bindings on a statement that has been stepped until it is reset.
  insert.Reset();
  insert.BindText(1, "").BindInt64(2, 0).BindDouble(3, 0).BindBlob(4, Bytes{}).BindNull(5);
  insert.Run();
  // Counts the rows of the latest insert only, so it is 1 and not 2.
  EXPECT_EQ(db.Changes(), 1);

  // The last column asks SQLite itself whether B is NULL, since an empty ColumnBlob result would
  // not settle it.
  SQLiteStatement select = db.Prepare("SELECT S, I, D, B, N, B IS NULL FROM T ORDER BY rowid");
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnText(0), text);
  EXPECT_EQ(select.ColumnInt64(1), -7);
  EXPECT_EQ(select.ColumnDouble(2), 36526.25);
  EXPECT_EQ(select.ColumnBlob(3), blob);
  EXPECT_TRUE(select.ColumnIsNull(4));
  EXPECT_EQ(select.ColumnText(4), "");
  ASSERT_TRUE(select.Step());
  EXPECT_TRUE(select.ColumnBlob(3).empty());
  EXPECT_EQ(select.ColumnInt64(5), 0) << "an empty blob is stored as a blob, not NULL";
  EXPECT_FALSE(select.Step());
}

TEST_F(SQLiteTest, ErrorsCarryTheMessageAndCode) {
  SQLiteDatabase db(path, SQLiteOpenMode::ReadWriteCreate);
  try {
    db.Prepare("SELECT * FROM Missing");
    FAIL() << "no error";
  } catch (const ESQLiteError& e) {
    EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
    // Only the low byte is compared: SQLite's extended codes keep the primary code there and add
    // detail above it.
    EXPECT_EQ(e.Code() & 0xFF, 1);  // SQLITE_ERROR
  }
  db.Execute("CREATE TABLE T (K TEXT PRIMARY KEY)");
  db.Prepare("INSERT INTO T VALUES ('a')").Run();
  EXPECT_THROW(db.Prepare("INSERT INTO T VALUES ('a')").Run(), ESQLiteError);
}

TEST_F(SQLiteTest, ATransactionOverAnAttachedFileCommitsOrRollsBackBothFiles) {
  const std::string other = dir / "U.DAT";
  {
    SQLiteDatabase db(path, SQLiteOpenMode::ReadWriteCreate);
    db.Attach(other, "aux1");
    db.Execute("CREATE TABLE main.A (X INTEGER); CREATE TABLE aux1.B (Y INTEGER)");
    db.SetUserVersion(1, "aux1");
    // Each attached file has its own user version, so setting it on aux1 leaves the main file at
    // 0.
    EXPECT_EQ(db.UserVersion("aux1"), 1);
    EXPECT_EQ(db.UserVersion(), 0);
    EXPECT_THROW(db.Attach(other, "x; DROP TABLE A"), ESQLiteError);
    {
      SQLiteTransaction t(db, SQLiteTransactionKind::Immediate);
      db.Prepare("INSERT INTO main.A VALUES (1)").Run();
      db.Prepare("INSERT INTO aux1.B VALUES (1)").Run();
      t.Commit();
    }
    {
      // Leaving this scope without Commit rolls back the inserts in both files.
      SQLiteTransaction t(db, SQLiteTransactionKind::Immediate);
      db.Prepare("INSERT INTO main.A VALUES (2)").Run();
      db.Prepare("INSERT INTO aux1.B VALUES (2)").Run();
    }  // no commit
  }
  // Each file is opened again on its own, so a count of 1 shows that the first transaction reached
  // both files and the second reached neither.
  for (const auto& [file, table] : {std::pair{path, "A"}, std::pair{other, "B"}}) {
    SQLiteDatabase db(file, SQLiteOpenMode::ReadWrite);
    SQLiteStatement count = db.Prepare(std::string("SELECT count(*) FROM ") + table);
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.ColumnInt64(0), 1) << file;
  }
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_FALSE(fs::exists(other + "-wal"));
}

TEST_F(SQLiteTest, AttachingAMissingFileFromAReadWriteConnectionFails) {
  { SQLiteDatabase create(path, SQLiteOpenMode::ReadWriteCreate); }
  // The connection's open mode also governs files attached later: without the create mode, a
  // missing file is an error and is not created.
  SQLiteDatabase db(path, SQLiteOpenMode::ReadWrite);
  EXPECT_THROW(db.Attach(dir / "missing.DAT", "aux1"), ESQLiteError);
  EXPECT_FALSE(fs::exists(dir / "missing.DAT"));
}

}  // namespace
}  // namespace tesser
