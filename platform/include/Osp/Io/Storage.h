#pragma once
// Where the system's paths live on this machine. The system names files by its own paths
// ("/Res/...", "/Home/...", "/Media/Sounds/...", "/Storagecard/Media/Sounds/..."); this maps each to a
// host path below its storage place and refuses any path that would leave that place.
// Configure once at start, before any file is opened (main thread).
//
// A place folder lies below a base folder that the user or the desktop names: the root (--root), the
// card (--card), $XDG_DATA_HOME, the music folder. The base may be reached through links; the folders
// Zanifon keeps below it (DIR/Home, DIR/Media/Sounds, DIR/Storagecard/Media/Sounds, the card's
// Media/Sounds, $XDG_DATA_HOME/zanifon/Home, <music>/Zanifon) must be real folders: where one of them
// is a link, every path of that place is refused (E_ILLEGAL_ACCESS), so nothing is read or written
// through it.
//
// One Zanifon at a time uses a storage root: the window and `zanifon render --root DIR` hold its lock
// (Storage::Lock) for as long as they use it.

#include <string>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/String.h"

namespace Osp { namespace Io {

struct StorageConfig {
  /// Folder holding the application's resources ("/Res/..."). Empty: the installed resource folder,
  /// or the source tree's res/ when run from the build.
  std::string resourceDir;
  /// With a root, every writable place lies below it: DIR/Home, DIR/Media/Sounds,
  /// DIR/Storagecard/Media/Sounds, DIR/content.db. Empty: the XDG places of the desktop.
  std::string rootDir;
  /// The memory card's folder (its Media/Sounds is the card's sound folder). Empty without a root:
  /// there is no card.
  std::string cardDir;
};

/// The lock of one storage root, held by this process while the object holds it. The system releases
/// it when the process ends, however it ends (kill -9 included), so a crashed Zanifon never keeps its
/// root locked. Move-only; not shared with child processes (close-on-exec).
class StorageLock {
 public:
  StorageLock() = default;
  ~StorageLock() { Release(); }
  StorageLock(StorageLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  StorageLock& operator=(StorageLock&& other) noexcept;
  StorageLock(const StorageLock&) = delete;
  StorageLock& operator=(const StorageLock&) = delete;

  bool IsHeld() const { return fd_ >= 0; }
  /// Lets the next user in. Nothing when not held.
  void Release();

 private:
  friend class Storage;
  int fd_ = -1;
};

class Storage {
 public:
  /// Also makes the card's Media/Sounds below `cardDir` when that folder exists (never the folder itself).
  static void Configure(const StorageConfig& config);
  /// E_SUCCESS with `hostPath` set; E_ILLEGAL_ACCESS for a path outside every place, with "..", or
  /// through a link (a place folder that is a link included); E_FILE_NOT_FOUND for the card's places
  /// when there is no card.
  static Base::result ToHostPath(const Base::String& systemPath, std::string& hostPath);
  /// The SQLite file of the content database.
  static std::string ContentDatabasePath();
  /// The host folder of "/Res".
  static std::string ResourceDir();

  /// The lock file of `places`: DIR/.zanifon.lock with a root, otherwise in the desktop data folder
  /// ($XDG_DATA_HOME/zanifon/.zanifon.lock). The card has none of its own: a card shared by two roots
  /// only ever gains files (copies never replace one).
  static std::string LockPath(const StorageConfig& places);

  /// Takes the lock of `places` for this process, creating the lock file (and the desktop data folder)
  /// when missing, then checks that none of the place folders is a link. While another process holds
  /// the lock, tries again until `timeoutMs` has passed (0: once; negative: without a time-out); a
  /// signal caught during the wait ends it early. The lock is per process and per open: a second Lock
  /// of the same root in the same process waits for the first like another process would.
  /// E_SUCCESS with `lock` held. Otherwise `lock` is not held and `problem` is one line (no program
  /// name, no newline) naming the folder or file:
  ///   E_OBJECT_LOCKED   another process holds the lock: "DIR: another Zanifon is using this folder"
  ///   E_ILLEGAL_ACCESS  the lock file or a place folder is a link, or the lock file can't be opened
  ///   E_IO and others   the lock file can't be made or locked (with the system's reason)
  /// Main thread or any other; blocks for the wait only.
  static Base::result Lock(const StorageConfig& places, int timeoutMs, StorageLock& lock, std::string& problem);

  // Paths shown to the person (platform/src/io/DisplayPath.cpp).
  /// Where the person finds `systemPath` on this machine, for messages: its host path, with the home
  /// folder written as "~" ("/Media/Sounds/a.wav" is "~/Music/Zanifon/a.wav" by default; a card's
  /// file is below the --card folder's real path). `systemPath` itself when it has no host path
  /// (outside every place, or the card's place without a card). Resolves like ToHostPath, so it may
  /// make the Home and Sounds folders; any thread once configured.
  static Base::String DisplayPath(const Base::String& systemPath);
};

}}  // namespace Osp::Io
