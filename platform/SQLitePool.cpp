#include "platform/SQLitePool.h"

#include <sys/stat.h>

#include <exception>
#include <list>
#include <mutex>

namespace tesser {

struct SQLitePooledConnection {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  std::unique_ptr<SQLiteDatabase> db;
  std::map<std::string, std::unique_ptr<SQLiteStatement>, std::less<>> statements;
};

namespace {

// Idle connections of the whole process, the most recently used first. A few files are looked up
// often; connections to files no longer used fall off the end.
constexpr std::size_t kMaxIdle = 32;

class ConnectionPool {
 public:
  std::unique_ptr<SQLitePooledConnection> Take(const std::string& path, const struct stat& now) {
    std::lock_guard lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      if ((*it)->path != path) {
        ++it;
      } else if ((*it)->device != now.st_dev || (*it)->inode != now.st_ino) {
        it = idle_.erase(it);  // the file was replaced: its connection is of no use
      } else {
        std::unique_ptr<SQLitePooledConnection> taken = std::move(*it);
        idle_.erase(it);
        return taken;
      }
    }
    return nullptr;
  }
  void Give(std::unique_ptr<SQLitePooledConnection> connection) {
    std::lock_guard lock(mutex_);
    idle_.push_front(std::move(connection));
    if (idle_.size() > kMaxIdle) idle_.pop_back();
  }

 private:
  std::mutex mutex_;
  std::list<std::unique_ptr<SQLitePooledConnection>> idle_;
};

ConnectionPool& Pool() {
  static ConnectionPool pool;
  return pool;
}

}  // namespace

SQLiteLease::SQLiteLease(std::unique_ptr<SQLitePooledConnection> connection)
    : connection_(std::move(connection)), uncaught_(std::uncaught_exceptions()) {}

SQLiteLease::SQLiteLease(SQLiteLease&& other) noexcept
    : connection_(std::move(other.connection_)), uncaught_(other.uncaught_) {}

SQLiteLease::~SQLiteLease() {
  if (!connection_) return;
  // A lease ended by an exception may leave the connection in any state: it goes.
  if (std::uncaught_exceptions() > uncaught_) return;
  for (auto& [sql, statement] : connection_->statements) statement->Reset();
  Pool().Give(std::move(connection_));
}

SQLiteDatabase& SQLiteLease::Db() { return *connection_->db; }

SQLiteStatement& SQLiteLease::Statement(std::string_view sql) {
  auto found = connection_->statements.find(sql);
  if (found == connection_->statements.end())
    found = connection_->statements
                .emplace(std::string(sql), std::make_unique<SQLiteStatement>(*connection_->db, sql))
                .first;
  found->second->Reset();
  return *found->second;
}

SQLiteLease LeaseDatabase(const std::string& path) {
  struct stat now {};
  if (::stat(path.c_str(), &now) == 0) {
    if (auto kept = Pool().Take(path, now)) return SQLiteLease(std::move(kept));
  }
  auto connection = std::make_unique<SQLitePooledConnection>();
  connection->path = path;
  // Looked at before the open: a file replaced in between is opened anew at the next lease.
  connection->device = now.st_dev;
  connection->inode = now.st_ino;
  connection->db = std::make_unique<SQLiteDatabase>(path, SQLiteOpenMode::ReadWrite);
  return SQLiteLease(std::move(connection));
}

}  // namespace tesser
