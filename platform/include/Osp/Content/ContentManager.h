#pragma once
// The content database: one SQLite file (Osp::Io::Storage::ContentDatabasePath) listing the media files
// the application registered, with their metadata. WAL journal, so readers in other processes do not
// block a registration. Locks that other processes hold are waited for at most 1 s in total over a
// manager's life, counted from Construct, so a save on the main thread (one manager per save) never
// freezes the window longer; once that is spent, a call that needs a lock held elsewhere fails at once
// with E_IO. Every statement is prepared with bound parameters. One thread uses one ContentManager at
// a time; several managers may be open at once.

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Content/ContentInfo.h"
#include "Osp/Content/ContentTypes.h"

struct sqlite3;

namespace Osp { namespace Content {

class ContentManager : public Base::Object {
 public:
  ContentManager() = default;
  ~ContentManager() override;
  ContentManager(const ContentManager&) = delete;
  ContentManager& operator=(const ContentManager&) = delete;

  /// Opens the database, creating its file, folder and schema (version 1) when missing. E_IO for a file
  /// that is not a database, E_INVALID_STATE for one written by a newer schema version (left unchanged)
  /// or when already constructed, E_ILLEGAL_ACCESS when the file or its folder below the desktop data
  /// folder is a link, or the file is not writable; E_SYSTEM when SQLite (libsqlite3.so.0, loaded by the
  /// first Construct of the process) cannot be loaded.
  Base::result Construct();

  /// Registers the file of `info` with its author, description and keyword, its size, its duration
  /// (WAV files; 0 for others) and the current UTC time, and returns its id. The row and its metadata
  /// are one transaction: a crash or a lock held elsewhere leaves either all of it or nothing. A row left for the same path, whose file has since been replaced,
  /// is overwritten: a path has one row. On failure returns INVALID_CONTENT_ID with the reason in
  /// `outResult` when given: E_INVALID_STATE (not constructed or `info` not constructed),
  /// E_FILE_NOT_FOUND (the file is gone), E_STORAGE_FULL, E_IO.
  ContentId CreateContent(const ContentInfo& info, Base::result* outResult = nullptr);
  /// Stores the author, description and keyword of `info` in the row of its path, for a file already
  /// registered (a new file gets its metadata with CreateContent). E_FILE_NOT_FOUND when the path is
  /// not registered; E_INVALID_STATE, E_STORAGE_FULL, E_IO.
  Base::result UpdateContent(const ContentInfo& info);

 private:
  sqlite3* db_ = nullptr;
  /// What is left of the wait for other processes' locks, in microseconds (SQLite's busy handler).
  long long lockWaitLeftUs_ = 0;
};

}}  // namespace Osp::Content
