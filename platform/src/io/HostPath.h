#pragma once
// Internal to the files, the content database and the storage lock: a system path resolved to its
// storage place, where each place folder lies, and the POSIX error mapping they share.
//
// A place folder is reached from a base folder that the user or the desktop names (the --root or
// --card folder, $XDG_DATA_HOME, the music folder, the resource folder), which may be reached through
// links, down through the folders Zanifon keeps below it ("Home", "Media/Sounds", "zanifon/Home"...),
// none of which may be a link: every walk below the base opens one folder at a time with O_NOFOLLOW,
// so a link put where a place folder should be can never lead a write outside the base.

#include <sys/types.h>

#include <string>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/String.h"
#include "Osp/Io/Storage.h"

namespace Osp { namespace Io { namespace internal {

/// The home folder the desktop places lie below: $HOME when it is absolute, else the password
/// database's entry, else "/"; without trailing slashes.
std::string HomeDir();

enum class Place { Resources, Home, Sounds, CardSounds };

/// Where a folder of the storage places lies on the host.
struct FolderLocation {
  /// The base folder, without a trailing separator; links are followed to it.
  std::string base;
  /// The folders below the base, outermost first; each must be a real folder, never a link. Empty for
  /// a place that is the base itself (the resources).
  std::vector<std::string> folders;
  /// Missing folders are made on first use: the base's missing parents with `baseMode`, the folders
  /// below it with `mode` (before the umask).
  bool create = false;
  mode_t baseMode = 0700;
  mode_t mode = 0700;

  /// base and folders joined with '/'.
  std::string Path() const;
};

struct HostPath {
  Place place = Place::Resources;
  FolderLocation location;
  /// The place's host folder (location.Path()), without a trailing separator.
  std::string placeDir;
  /// The names below the place folder; empty for the place itself. None is empty, "." or "..".
  std::vector<std::string> components;
  /// placeDir and the components joined with '/'.
  std::string full;
};

/// The places configured now (Storage::Configure).
StorageConfig ConfiguredPlaces();

/// The location of a place under `config`; false for the card's place when there is no card.
bool LocatePlace(Place place, const StorageConfig& config, FolderLocation& out);

/// The folder of the content database and the storage lock: the root, or the desktop data folder
/// ($XDG_DATA_HOME/zanifon) without one.
FolderLocation DataLocation(const StorageConfig& config);

/// Opens (O_RDONLY | O_DIRECTORY, close-on-exec) the folder at `location`: the base as named, then each
/// folder below it with O_NOFOLLOW. With `create` (and location.create) missing folders are made first.
/// E_ILLEGAL_ACCESS when one of the folders below the base is a link, with its host path in
/// `offending` when given; E_FILE_NOT_FOUND when a folder is missing or not a folder. The caller
/// closes `dirFd`.
Base::result OpenFolder(const FolderLocation& location, bool create, int& dirFd, std::string* offending = nullptr);

/// Maps a system path to its place and checks it: E_ILLEGAL_ACCESS outside every place, for empty,
/// "." or ".." components, NUL, a link where a place folder should be, or a link anywhere below the
/// place folder; E_FILE_NOT_FOUND for the card's place without a card. Creates the folders a phone
/// always has (Home, Sounds) on first use.
Base::result Resolve(const Base::String& systemPath, HostPath& out);

/// Opens the place folder of `path` (see OpenFolder), without creating anything.
Base::result OpenPlaceDirectory(const HostPath& path, int& dirFd);

/// Opens (O_DIRECTORY, close-on-exec) the folder holding the last component, walking down from the place
/// folder's base without following any link, so the final open with openat(..., O_NOFOLLOW) cannot
/// leave the place even if the tree changes after Resolve. `create` makes missing folders below the
/// place folder on the way. The caller closes `dirFd`. E_ILLEGAL_ACCESS for the place itself (it has no
/// parent inside the place).
Base::result OpenParentDirectory(const HostPath& path, bool create, int& dirFd);

/// The result for a failed system call's errno.
Base::result ResultFromErrno(int error);

}}}  // namespace Osp::Io::internal
