#pragma once
// A thin layer over SQLite: one RAII connection, prepared statements with bound parameters only,
// and transactions. Every connection uses a rollback journal (never WAL, so no "-wal" files lie
// beside the tables), full sync, and waits several seconds for another process's lock. A file that a
// connection creates gets the connection's file mode whatever the umask (0600 unless told otherwise);
// SQLite gives its journals the same mode.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Exception.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tesser {

class ESQLiteError : public Exception {
 public:
  ESQLiteError(std::string message, int code) : Exception(std::move(message)), code_(code) {}
  // The SQLite result code (extended), e.g. SQLITE_BUSY = 5 in the low byte.
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

enum class SQLiteOpenMode { ReadWrite, ReadWriteCreate };

class SQLiteStatement;

class SQLiteDatabase {
 public:
  static constexpr int BusyTimeoutMs = 10000;
  static constexpr unsigned PrivateFileMode = 0600;

  // ReadWrite fails on a missing file rather than creating an empty database. An empty path is
  // refused (SQLite would open a private temporary database). file_mode is the mode of a file that a
  // ReadWriteCreate connection creates, the main one or an attached one.
  SQLiteDatabase(const std::string& path, SQLiteOpenMode mode, unsigned file_mode = PrivateFileMode);
  ~SQLiteDatabase();
  SQLiteDatabase(SQLiteDatabase&& other) noexcept;
  SQLiteDatabase& operator=(SQLiteDatabase&&) = delete;
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  // Runs constant SQL (one or several statements, no parameters).
  void Execute(const std::string& sql);
  SQLiteStatement Prepare(std::string_view sql);

  // Attaches another file under a schema name (letters, digits and "_"), with this connection's
  // open mode: a missing file is created only by a ReadWriteCreate connection.
  void Attach(const std::string& path, std::string_view schema);

  // PRAGMA <schema>.user_version.
  int UserVersion(std::string_view schema = "main");
  void SetUserVersion(int version, std::string_view schema = "main");

  // Removes super-journals ("<main file>-mj...") that a writer killed during a commit over several
  // files left behind, unless they list a journal of a file this connection has not attached. Call only
  // while holding the write lock of every file of the connection (an Immediate or Exclusive transaction
  // does so): then no other writer is committing over them and SQLite has played back any journal that
  // was left hot.
  void RemoveDeadSuperJournals();

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t Changes() const;
  const std::string& Path() const { return path_; }
  sqlite3* Handle() const { return db_; }

  // Raises ESQLiteError with the connection's message when code is not SQLITE_OK/ROW/DONE.
  void Check(int code, std::string_view what) const;

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  SQLiteOpenMode mode_;
  unsigned file_mode_;
};

class SQLiteStatement {
 public:
  SQLiteStatement(SQLiteDatabase& db, std::string_view sql);
  ~SQLiteStatement();
  SQLiteStatement(SQLiteStatement&& other) noexcept;
  SQLiteStatement& operator=(SQLiteStatement&&) = delete;
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;

  // Parameters are numbered from 1. Text and blobs are copied into the statement.
  SQLiteStatement& BindInt64(int index, std::int64_t value);
  SQLiteStatement& BindDouble(int index, double value);
  SQLiteStatement& BindText(int index, std::string_view value);
  SQLiteStatement& BindBlob(int index, std::span<const std::uint8_t> value);
  SQLiteStatement& BindNull(int index);

  // True while a row is available.
  bool Step();
  // Steps to the end, for statements that return no rows.
  void Run();
  // Clears the result so the statement can run again with new bindings.
  void Reset();

  // Columns are numbered from 0; NULL reads as 0, "" or no bytes.
  bool ColumnIsNull(int index) const;
  std::int64_t ColumnInt64(int index) const;
  double ColumnDouble(int index) const;
  std::string ColumnText(int index) const;
  std::vector<std::uint8_t> ColumnBlob(int index) const;

 private:
  SQLiteStatement& CheckBind(int code, int index);

  SQLiteDatabase* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

enum class SQLiteTransactionKind { Deferred, Immediate, Exclusive };

// Begins on construction; rolls back on destruction unless committed. Immediate takes the write
// locks of every attached file at once, in attach order, so writers never deadlock on an upgrade;
// Immediate and Exclusive then remove dead super-journals (see RemoveDeadSuperJournals).
class SQLiteTransaction {
 public:
  SQLiteTransaction(SQLiteDatabase& db, SQLiteTransactionKind kind);
  ~SQLiteTransaction();
  SQLiteTransaction(const SQLiteTransaction&) = delete;
  SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;

  void Commit();

 private:
  SQLiteDatabase& db_;
  bool open_ = true;
};

}  // namespace tesser
