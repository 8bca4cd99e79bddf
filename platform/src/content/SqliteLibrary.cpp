/*
 * Fills the table of SQLite entry points once through Base::LoadOnce and hands out that shared
 * table.
 */
#include "platform/src/content/SqliteLibrary.h"

#include "Osp/Base/LoadedLibrary.h"

namespace Osp { namespace Content {

namespace {

/// The soname of the ABI <sqlite3.h> describes.
constexpr const char* kSqlite = "libsqlite3.so.0";
static_assert(SQLITE_VERSION_NUMBER >= 3000000 && SQLITE_VERSION_NUMBER < 4000000, "libsqlite3.so.0 is SQLite 3's");

bool Load(SqliteLibrary& lib, std::string& error) {
  void* handle = Base::OpenLibrary(kSqlite, error);
// Each entry adds one && term after the handle test, so a null handle binds nothing and the first
// failed bind skips the rest.
#define ZANIFON_BIND(name) &&Base::BindEntry(handle, kSqlite, #name, lib.name, error)
  return handle != nullptr ZANIFON_SQLITE_ENTRIES(ZANIFON_BIND);
#undef ZANIFON_BIND
}

}  // namespace

const SqliteLibrary* SqliteLibrary::Get(std::string& error) {
  return Base::LoadOnce<SqliteLibrary, Load>(error);
}

const SqliteLibrary& SqliteLibrary::Loaded() {
  std::string unused;
  // Dereferences without a check, so Get must already have succeeded.
  return *Get(unused);
}

}}  // namespace Osp::Content
