#pragma once
// Connections to database files kept open between uses, for callers that look things up often (the
// proxy reads the key tables for every recipient of every message). A lease lends one connection to one
// caller; when the lease ends its statements are reset (no read transaction stays open to block another
// program's writer) and the connection waits for the next lease of the same file, from any thread.
// Before a kept connection is lent, the file's name is looked at: a file removed or replaced since (another
// device or inode) gets a new connection. What other connections or programs wrote is seen as always:
// SQLite checks the file's change counter at the start of every transaction, and keeps its pages while
// that is unchanged.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SQLite.h"

namespace tesser {

struct SQLitePooledConnection;

class SQLiteLease {
 public:
  explicit SQLiteLease(std::unique_ptr<SQLitePooledConnection> connection);
  ~SQLiteLease();
  SQLiteLease(SQLiteLease&&) noexcept;
  SQLiteLease& operator=(SQLiteLease&&) = delete;
  SQLiteLease(const SQLiteLease&) = delete;
  SQLiteLease& operator=(const SQLiteLease&) = delete;

  SQLiteDatabase& Db();
  // The statement for this SQL, prepared the first time this connection runs it, reset with its
  // parameters cleared.
  SQLiteStatement& Statement(std::string_view sql);

 private:
  std::unique_ptr<SQLitePooledConnection> connection_;
  int uncaught_ = 0;
};

// A read-write connection to an existing file (SQLiteOpenMode::ReadWrite), kept or new. Raises
// ESQLiteError as opening one does. A lease ended by an exception gives its connection up.
SQLiteLease LeaseDatabase(const std::string& path);

}  // namespace tesser
