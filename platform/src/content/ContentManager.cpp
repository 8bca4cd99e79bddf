#include "Osp/Content/ContentManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "Osp/Io/Storage.h"
#include "platform/src/content/SqliteLibrary.h"
#include "platform/src/content/WavDuration.h"
#include "platform/src/io/HostPath.h"

namespace Osp { namespace Content {

using Base::result;

namespace {

constexpr int kSchemaVersion = 1;
/// The longest a manager waits, over all its calls together, for locks that other processes hold on
/// the database: a save on the main thread freezes the window for at most this long.
constexpr long long kLockWaitBudgetUs = 1000000;

constexpr const char* kCreateSchema =
    "CREATE TABLE content ("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL UNIQUE,"
    " host_path TEXT NOT NULL,"
    " content_type TEXT NOT NULL CHECK (content_type IN ('audio')),"
    " author TEXT NOT NULL DEFAULT '',"
    " description TEXT NOT NULL DEFAULT '',"
    " keyword TEXT NOT NULL DEFAULT '',"
    " size_bytes INTEGER NOT NULL CHECK (size_bytes >= 0),"
    " duration_ms INTEGER NOT NULL CHECK (duration_ms >= 0),"
    " created_at TEXT NOT NULL"  // UTC, ISO 8601: 2024-05-01T12:00:00Z
    ") STRICT";

result ResultFromSqlite(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return Base::E_SUCCESS;
    case SQLITE_FULL:
      return Base::E_STORAGE_FULL;
    case SQLITE_NOMEM:
      return Base::E_OUT_OF_MEMORY;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return Base::E_ILLEGAL_ACCESS;
    default:
      return Base::E_IO;
  }
}

/// One prepared statement, finalized on every way out. Only on an open database, so SQLite is loaded.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : lib_(SqliteLibrary::Loaded()) {
    code_ = lib_.sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { lib_.sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return code_ == SQLITE_OK || code_ == SQLITE_ROW || code_ == SQLITE_DONE; }
  int code() const { return code_; }
  void Bind(int index, const std::string& text) {
    if (ok()) {
      code_ = lib_.sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  void Bind(int index, long long value) {
    if (ok()) code_ = lib_.sqlite3_bind_int64(stmt_, index, value);
  }
  /// SQLITE_ROW, SQLITE_DONE or the error.
  int Step() {
    if (ok()) code_ = lib_.sqlite3_step(stmt_);
    return code_;
  }
  long long Int(int column) const { return lib_.sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const {
    const unsigned char* text = lib_.sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
  }

 private:
  const SqliteLibrary& lib_;
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

/// Runs a statement of constant text to its end: SQLITE_DONE or the error.
int Execute(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  int code;
  while ((code = s.Step()) == SQLITE_ROW) {
  }
  return code;
}

/// The first column of the first row of a constant query, the statement finished before it returns
/// (an unfinished one would keep the schema locked).
int QueryInt(sqlite3* db, const char* sql, long long& value) {
  Statement s(db, sql);
  int code = s.Step();
  if (code != SQLITE_ROW) return code == SQLITE_DONE ? SQLITE_ERROR : code;
  value = s.Int(0);
  return SQLITE_OK;
}

long long MonotonicUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

/// SQLite's busy handler: sleeps a little longer each time (1 ms growing to 20 ms) while the budget
/// `leftUs` lasts, charging it with the time really slept; 0 (give up: SQLITE_BUSY) when it is spent.
int WaitForLock(void* leftUs, int attempt) {
  long long& left = *static_cast<long long*>(leftUs);
  if (left <= 0) return 0;
  long long stepUs = attempt < 5 ? 1000LL << attempt : 20000;
  if (stepUs > left) stepUs = left;
  const long long start = MonotonicUs();
  timespec t{static_cast<time_t>(stepUs / 1000000), static_cast<long>(stepUs % 1000000) * 1000};
  nanosleep(&t, nullptr);
  const long long slept = MonotonicUs() - start;
  left -= slept > 0 ? slept : stepUs;
  return 1;
}

/// Creates the schema in an empty database, or checks the version of an existing one. An existing
/// database of this version is only read, so opening it never waits for another process's writer;
/// creating takes one write transaction, so two processes opening a new database at once do not both
/// create it.
result PrepareSchema(sqlite3* db) {
  long long found = -1;
  result r = ResultFromSqlite(QueryInt(db, "PRAGMA user_version", found));
  if (r != Base::E_SUCCESS) return r;
  if (found == kSchemaVersion) return Base::E_SUCCESS;
  if (found != 0) return Base::E_INVALID_STATE;

  int code = Execute(db, "BEGIN IMMEDIATE");
  if (code != SQLITE_DONE) return ResultFromSqlite(code);
  r = ResultFromSqlite(QueryInt(db, "PRAGMA user_version", found));
  if (r == Base::E_SUCCESS && found == 0) {
    code = Execute(db, kCreateSchema);
    if (code == SQLITE_DONE) code = Execute(db, "PRAGMA user_version = 1");  // kSchemaVersion
    r = code == SQLITE_DONE ? Base::E_SUCCESS : ResultFromSqlite(code);
  } else if (r == Base::E_SUCCESS && found != kSchemaVersion) {
    r = Base::E_INVALID_STATE;
  }
  code = Execute(db, r == Base::E_SUCCESS ? "COMMIT" : "ROLLBACK");
  if (r == Base::E_SUCCESS && code != SQLITE_DONE) r = ResultFromSqlite(code);
  return r;
}

}  // namespace

ContentManager::~ContentManager() {
  if (db_) SqliteLibrary::Loaded().sqlite3_close_v2(db_);
}

result ContentManager::Construct() {
  if (db_) return Base::E_INVALID_STATE;
  std::string unavailable;
  const SqliteLibrary* lib = SqliteLibrary::Get(unavailable);
  if (lib == nullptr) return Base::E_SYSTEM;
  const std::string path = Io::Storage::ContentDatabasePath();
  // Its folder made when missing, and never reached through a link where Zanifon's folder should be.
  int dirFd = -1;
  result r = Io::internal::OpenFolder(Io::internal::DataLocation(Io::internal::ConfiguredPlaces()), true, dirFd);
  if (r != Base::E_SUCCESS) return r;
  close(dirFd);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Base::E_ILLEGAL_ACCESS;

  sqlite3* db = nullptr;
  int code = lib->sqlite3_open_v2(path.c_str(), &db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                                      SQLITE_OPEN_NOMUTEX,
                                  nullptr);
  if (code != SQLITE_OK) {
    lib->sqlite3_close_v2(db);
    return ResultFromSqlite(code);
  }
  lib->sqlite3_extended_result_codes(db, 1);
  lockWaitLeftUs_ = kLockWaitBudgetUs;
  lib->sqlite3_busy_handler(db, &WaitForLock, &lockWaitLeftUs_);
  r = ResultFromSqlite(Execute(db, "PRAGMA journal_mode = WAL"));
  if (r == Base::E_SUCCESS) r = PrepareSchema(db);
  if (r != Base::E_SUCCESS) {
    lib->sqlite3_close_v2(db);
    return r;
  }
  db_ = db;
  return Base::E_SUCCESS;
}

ContentId ContentManager::CreateContent(const ContentInfo& info, result* outResult) {
  result unused;
  result& r = outResult ? *outResult : unused;
  r = Base::E_INVALID_STATE;
  if (!db_ || info.GetContentPath().IsEmpty()) return INVALID_CONTENT_ID;

  Io::internal::HostPath resolved;
  r = Io::internal::Resolve(info.GetContentPath(), resolved);
  if (r != Base::E_SUCCESS) return INVALID_CONTENT_ID;
  int dirFd = -1;
  r = Io::internal::OpenParentDirectory(resolved, false, dirFd);
  if (r != Base::E_SUCCESS) return INVALID_CONTENT_ID;
  int fd = openat(dirFd, resolved.components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int error = errno;
  close(dirFd);
  if (fd < 0) {
    r = Io::internal::ResultFromErrno(error);
    return INVALID_CONTENT_ID;
  }
  struct stat st;
  long long size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
  long long durationMs = size >= 0 ? internal::WavDurationMs(fd, size) : 0;
  close(fd);
  if (size < 0) {
    r = Base::E_INVALID_ARG;
    return INVALID_CONTENT_ID;
  }

  // One statement, so one transaction: the row and its metadata are stored together or not at all.
  // A row already there for this path belongs to a file that is gone (copies never replace a file),
  // so it is overwritten with the new file's facts.
  Statement insert(db_,
                   "INSERT INTO content (path, host_path, content_type, author, description, keyword,"
                   " size_bytes, duration_ms, created_at)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
                   " ON CONFLICT (path) DO UPDATE SET host_path = excluded.host_path,"
                   " content_type = excluded.content_type, author = excluded.author,"
                   " description = excluded.description, keyword = excluded.keyword,"
                   " size_bytes = excluded.size_bytes, duration_ms = excluded.duration_ms,"
                   " created_at = excluded.created_at"
                   " RETURNING id");
  insert.Bind(1, info.GetContentPath().ToUtf8());
  insert.Bind(2, resolved.full);
  insert.Bind(3, std::string(info.GetContentTypeName()));
  insert.Bind(4, info.GetAuthor().ToUtf8());
  insert.Bind(5, info.GetDescription().ToUtf8());
  insert.Bind(6, info.GetKeyword().ToUtf8());
  insert.Bind(7, size);
  insert.Bind(8, durationMs);
  int code = insert.Step();
  if (code != SQLITE_ROW) {
    r = ResultFromSqlite(code);
    return INVALID_CONTENT_ID;
  }
  ContentId id = insert.Int(0);
  code = insert.Step();  // runs the statement to its end, which commits it
  if (code != SQLITE_DONE) {
    r = ResultFromSqlite(code);
    return INVALID_CONTENT_ID;
  }
  r = Base::E_SUCCESS;
  return id;
}

result ContentManager::UpdateContent(const ContentInfo& info) {
  if (!db_ || info.GetContentPath().IsEmpty()) return Base::E_INVALID_STATE;
  Statement update(db_, "UPDATE content SET author = ?1, description = ?2, keyword = ?3 WHERE path = ?4");
  update.Bind(1, info.GetAuthor().ToUtf8());
  update.Bind(2, info.GetDescription().ToUtf8());
  update.Bind(3, info.GetKeyword().ToUtf8());
  update.Bind(4, info.GetContentPath().ToUtf8());
  int code = update.Step();
  if (code != SQLITE_DONE) return ResultFromSqlite(code);
  return SqliteLibrary::Loaded().sqlite3_changes(db_) == 1 ? Base::E_SUCCESS : Base::E_FILE_NOT_FOUND;
}

}}  // namespace Osp::Content
