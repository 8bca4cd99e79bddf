#pragma once
// Where the system's paths live on this machine. The system names files by its own paths
// ("/Res/...", "/Home/...", "/Media/Sounds/...", "/Storagecard/Media/Sounds/..."); this maps each to a
// host path below its storage place and refuses any path that would leave that place.
// Configure once at start, before any file is opened (main thread).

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

class Storage {
 public:
  /// Also makes the card's Media/Sounds below `cardDir` when that folder exists (never the folder itself).
  static void Configure(const StorageConfig& config);
  /// E_SUCCESS with `hostPath` set; E_ILLEGAL_ACCESS for a path outside every place, with "..", or
  /// through a link; E_FILE_NOT_FOUND for the card's places when there is no card.
  static Base::result ToHostPath(const Base::String& systemPath, std::string& hostPath);
  /// The SQLite file of the content database.
  static std::string ContentDatabasePath();
  /// The host folder of "/Res".
  static std::string ResourceDir();

  // Paths shown to the person (platform/src/io/DisplayPath.cpp).
  /// Where the person finds `systemPath` on this machine, for messages: its host path, with the home
  /// folder written as "~" ("/Media/Sounds/a.wav" is "~/Music/Zanifon/a.wav" by default; a card's
  /// file is below the --card folder's real path). `systemPath` itself when it has no host path
  /// (outside every place, or the card's place without a card). Resolves like ToHostPath, so it may
  /// make the Home and Sounds folders; any thread once configured.
  static Base::String DisplayPath(const Base::String& systemPath);
};

}}  // namespace Osp::Io
