#pragma once
// SQLite, loaded when the first ContentManager opens the content database
// (Osp/Base/LoadedLibrary.h). Every call of the platform into SQLite goes through this table.

#include <sqlite3.h>

#include <string>

namespace Osp { namespace Content {

// The entry points ContentManager calls, each with its prototype from <sqlite3.h>.
#define ZANIFON_SQLITE_ENTRIES(X)                                                                     \
  X(sqlite3_open_v2) X(sqlite3_close_v2) X(sqlite3_extended_result_codes) X(sqlite3_busy_handler)    \
  X(sqlite3_prepare_v2) X(sqlite3_finalize) X(sqlite3_bind_text) X(sqlite3_bind_int64)              \
  X(sqlite3_step) X(sqlite3_column_int64) X(sqlite3_column_text) X(sqlite3_changes)

struct SqliteLibrary {
#define ZANIFON_SQLITE_ENTRY(name) decltype(&::name) name = nullptr;
  ZANIFON_SQLITE_ENTRIES(ZANIFON_SQLITE_ENTRY)
#undef ZANIFON_SQLITE_ENTRY

  /// libsqlite3.so.0 with every entry point, loaded on the first call; null with a one-line reason in
  /// `error` ("can't load libsqlite3.so.0: ..."). Thread-safe.
  static const SqliteLibrary* Get(std::string& error);
  /// The table, for code that runs only once Get has succeeded (on a database that is open).
  static const SqliteLibrary& Loaded();
};

}}  // namespace Osp::Content
