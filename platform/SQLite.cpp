/*
 * Opens SQLite files, runs SQL on them and raises ESQLiteError for the failing result codes that
 * go through SQLiteDatabase::Check. Statements and transactions refer back to their database
 * object, so it must stay in place, neither moved nor destroyed, while they work. A statement is
 * bound, stepped until Step returns false, and reset before it is bound again. Transactions that
 * take their locks at BEGIN also clear away leftover super-journals.
 */
#include "platform/SQLite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace tesser {

namespace {

bool IsIdentifier(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string SchemaName(std::string_view schema) {
  // Callers join the name into SQL text, so no quote, space or ";" may get through: "main" passes,
  // while "a;b" and "" raise.
  if (!IsIdentifier(schema)) throw ESQLiteError("Invalid schema name", SQLITE_MISUSE);
  return std::string(schema);
}

// Makes a missing database file empty with the mode, so that SQLite (which would use 0644 less the umask)
// opens ours. An empty file is an empty database.
void CreateWithMode(const std::string& path, unsigned file_mode) {
  // O_EXCL lets the open succeed only when this call makes the file, so the mode of an existing
  // database is left alone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;  // there already, or SQLite reports why it cannot be made
  // fchmod ignores the umask, which open applies to its mode. errno is saved before close can
  // change it.
  const int err = ::fchmod(fd, file_mode) == 0 ? 0 : errno;
  ::close(fd);
  // If the file stayed, the next call would find it existing and accept it with the wrong mode.
  if (err != 0) {
    ::unlink(path.c_str());
    throw ESQLiteError("Cannot create database " + path + ": " + std::strerror(err), SQLITE_CANTOPEN);
  }
}

// The journal names a super-journal lists, NUL-separated; false when it cannot be read whole.
bool ListedJournals(const std::string& super_journal, std::vector<std::string>& journals) {
  constexpr std::size_t kCap = 64 * 1024;
  const int fd = ::open(super_journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  // The text may pass the cap by part of one buffer before the loop stops; the size test below
  // then rejects it.
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kCap)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0 || text.size() > kCap) return false;
  for (std::size_t from = 0; from < text.size();) {
    // With no NUL left, find gives npos and min turns that into the text's end, so an unterminated
    // last name counts too. For "a", NUL, "b": end is 1, then from is 2 and end is 3, giving "a"
    // and "b".
    const std::size_t end = std::min(text.find('\0', from), text.size());
    if (end > from) journals.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return true;
}

}  // namespace

SQLiteDatabase::SQLiteDatabase(const std::string& path, SQLiteOpenMode mode, unsigned file_mode)
    : path_(path), mode_(mode), file_mode_(file_mode) {
  if (path.empty()) throw ESQLiteError("Cannot open database: no file name", SQLITE_CANTOPEN);
  if (mode == SQLiteOpenMode::ReadWriteCreate) CreateWithMode(path, file_mode);
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (mode == SQLiteOpenMode::ReadWriteCreate) flags |= SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = "Cannot open database " + path + ": ";
    // The message belongs to the handle, so it is read before the close. The handle is null when
    // SQLite could not allocate it.
    message += db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw ESQLiteError(message, rc);
  }
  // From here on codes carry detail above the low byte, such as 517 (5 + 2 * 256) for
  // SQLITE_BUSY_SNAPSHOT, so compare Code() & 0xff to test for plain SQLITE_BUSY.
  sqlite3_extended_result_codes(db_, 1);
  // A constructor that throws gets no destructor call, so the handle has to be closed here.
  try {
    Check(sqlite3_busy_timeout(db_, BusyTimeoutMs), "busy_timeout");
    Execute("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

SQLiteDatabase::SQLiteDatabase(SQLiteDatabase&& other) noexcept
    : path_(std::move(other.path_)), db_(other.db_), mode_(other.mode_), file_mode_(other.file_mode_) {
  other.db_ = nullptr;
}

SQLiteDatabase::~SQLiteDatabase() {
  // sqlite3_close_v2 accepts statements that are not yet finalized and frees the connection after
  // the last of them.
  if (db_) sqlite3_close_v2(db_);
}

void SQLiteDatabase::Check(int code, std::string_view what) const {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  std::string message(what);
  message += ": ";
  // sqlite3_errmsg describes the connection's latest call, so Check must directly follow the call
  // whose code it is given.
  message += db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  message += " (" + path_ + ")";
  throw ESQLiteError(message, code);
}

void SQLiteDatabase::Execute(const std::string& sql) {
  // sqlite3_exec runs each statement of the text in turn; the journal_mode pragma returns a row,
  // which needs no callback.
  Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "SQL");
}

SQLiteStatement SQLiteDatabase::Prepare(std::string_view sql) { return SQLiteStatement(*this, sql); }

void SQLiteDatabase::Attach(const std::string& path, std::string_view schema) {
  // Has to come before ATTACH, which would otherwise make the file itself with SQLite's default
  // mode.
  if (mode_ == SQLiteOpenMode::ReadWriteCreate) CreateWithMode(path, file_mode_);
  SQLiteStatement attach(*this, "ATTACH DATABASE ? AS " + SchemaName(schema));
  attach.BindText(1, path);
  attach.Run();
  // The attached file keeps the connection's journal and sync settings.
  const std::string name = SchemaName(schema);
  Execute("PRAGMA " + name + ".journal_mode=DELETE; PRAGMA " + name + ".synchronous=FULL;");
}

int SQLiteDatabase::UserVersion(std::string_view schema) {
  SQLiteStatement query(*this, "PRAGMA " + SchemaName(schema) + ".user_version");
  return query.Step() ? static_cast<int>(query.ColumnInt64(0)) : 0;
}

void SQLiteDatabase::SetUserVersion(int version, std::string_view schema) {
  Execute("PRAGMA " + SchemaName(schema) + ".user_version = " + std::to_string(version));
}

void SQLiteDatabase::RemoveDeadSuperJournals() {
  const std::filesystem::path main(path_);
  // "/a/mail.db" searches "/a" for names that start with "mail.db-mj"; a bare "mail.db" searches
  // the current folder.
  const std::string folder = main.has_parent_path() ? main.parent_path().string() : ".";
  const std::string prefix = main.filename().string() + "-mj";
  std::vector<std::string> found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (std::string_view(entry->d_name).starts_with(prefix)) found.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  if (found.empty()) return;
  // SQLite played back any hot journal of this connection's files when it took their locks; one that is
  // still there is no longer hot. A journal of any other file keeps the super-journal.
  std::vector<std::string> own_journals;
  // Column 2 is the file's path, so "/a/k.db" gives "/a/k.db-journal", the form in which a
  // super-journal lists it.
  for (SQLiteStatement files(*this, "PRAGMA database_list"); files.Step();)
    own_journals.push_back(files.ColumnText(2) + "-journal");
  for (const std::string& name : found) {
    const std::string super_journal = folder + "/" + name;
    std::vector<std::string> journals;
    // A list that cannot be read whole may name a journal still in need of it, so the
    // super-journal stays.
    if (!ListedJournals(super_journal, journals)) continue;
    // With only /a/m.db attached, a list of /a/m.db-journal and /b/k.db-journal keeps the
    // super-journal while the second file exists. The first never keeps it, and an empty list does
    // not either.
    const bool in_use = std::any_of(journals.begin(), journals.end(), [&](const std::string& journal) {
      return std::find(own_journals.begin(), own_journals.end(), journal) == own_journals.end() &&
             ::access(journal.c_str(), F_OK) == 0;
    });
    if (!in_use) ::unlink(super_journal.c_str());
  }
}

std::int64_t SQLiteDatabase::Changes() const { return sqlite3_changes64(db_); }

SQLiteStatement::SQLiteStatement(SQLiteDatabase& db, std::string_view sql) : db_(&db) {
  // The length is passed as an int, and a negative one would tell SQLite to read up to a NUL
  // instead.
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw ESQLiteError("SQL text too long", SQLITE_TOOBIG);
  // Only the first statement of the text is compiled; use Execute for several.
  db.Check(sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr),
           "Prepare");
  // Blank or comment-only text prepares with SQLITE_OK but yields no statement.
  if (!stmt_) throw ESQLiteError("Prepare: empty SQL", SQLITE_MISUSE);
}

// Finalizing null does nothing, which covers a moved-from statement.
SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(stmt_); }

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

SQLiteStatement& SQLiteStatement::CheckBind(int code, int index) {
  // An index the SQL does not have, such as 0, raises here. Returning the statement lets binds be
  // chained.
  db_->Check(code, "Bind parameter " + std::to_string(index));
  return *this;
}

SQLiteStatement& SQLiteStatement::BindInt64(int index, std::int64_t value) {
  return CheckBind(sqlite3_bind_int64(stmt_, index, value), index);
}

SQLiteStatement& SQLiteStatement::BindDouble(int index, double value) {
  return CheckBind(sqlite3_bind_double(stmt_, index, value), index);
}

SQLiteStatement& SQLiteStatement::BindText(int index, std::string_view value) {
  return CheckBind(
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8), index);
}

SQLiteStatement& SQLiteStatement::BindBlob(int index, std::span<const std::uint8_t> value) {
  // A zero-length blob is still a blob, not NULL.
  static const std::uint8_t kEmpty = 0;
  // An empty span may hold a null pointer, which SQLite would bind as NULL.
  const void* data = value.empty() ? &kEmpty : value.data();
  return CheckBind(sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_TRANSIENT), index);
}

SQLiteStatement& SQLiteStatement::BindNull(int index) {
  return CheckBind(sqlite3_bind_null(stmt_, index), index);
}

bool SQLiteStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Errors such as SQLITE_BUSY raise here, so a failure is not mistaken for the end of the rows.
  db_->Check(rc, "Step");
  return false;
}

void SQLiteStatement::Run() {
  while (Step()) {
  }
}

void SQLiteStatement::Reset() {
  // sqlite3_reset keeps the bindings, hence the second call. Its code only repeats the last step's
  // error, which Step has already raised, so it is ignored.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool SQLiteStatement::ColumnIsNull(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

std::int64_t SQLiteStatement::ColumnInt64(int index) const { return sqlite3_column_int64(stmt_, index); }

double SQLiteStatement::ColumnDouble(int index) const { return sqlite3_column_double(stmt_, index); }

std::string SQLiteStatement::ColumnText(int index) const {
  // The order matters: sqlite3_column_text may convert the value to UTF-8, and
  // sqlite3_column_bytes then gives the converted size. Using that size keeps embedded NULs.
  const auto* text = sqlite3_column_text(stmt_, index);
  const int size = sqlite3_column_bytes(stmt_, index);
  if (!text || size <= 0) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> SQLiteStatement::ColumnBlob(int index) const {
  // SQLite owns these bytes and may drop them at the next step or reset, so the caller gets a
  // copy.
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  if (!data || size <= 0) return {};
  return std::vector<std::uint8_t>(data, data + size);
}

// If BEGIN fails, the constructor throws and the destructor does not run, so no ROLLBACK is sent
// for a transaction that never began.
SQLiteTransaction::SQLiteTransaction(SQLiteDatabase& db, SQLiteTransactionKind kind) : db_(db) {
  switch (kind) {
    case SQLiteTransactionKind::Deferred:
      db.Execute("BEGIN DEFERRED");
      break;
    case SQLiteTransactionKind::Immediate:
      db.Execute("BEGIN IMMEDIATE");
      break;
    case SQLiteTransactionKind::Exclusive:
      db.Execute("BEGIN EXCLUSIVE");
      break;
  }
  try {
    // BEGIN DEFERRED takes no locks, so the cleanup's precondition would not hold.
    if (kind != SQLiteTransactionKind::Deferred) db.RemoveDeadSuperJournals();
  } catch (...) {
    // best effort: the next writer tries again
  }
}

SQLiteTransaction::~SQLiteTransaction() {
  // Calls sqlite3_exec directly because Execute may throw, which a destructor must not do. The
  // result is ignored, since SQLite may already have rolled back by itself.
  if (open_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SQLiteTransaction::Commit() {
  // When COMMIT raises, open_ stays true, so the caller can try again or leave the rollback to the
  // destructor.
  db_.Execute("COMMIT");
  open_ = false;
}

}  // namespace tesser
