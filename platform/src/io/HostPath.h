#pragma once
// Internal to the files and the content database: a system path resolved to its storage place, and the
// POSIX error mapping both share.

#include <string>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/String.h"

namespace Osp { namespace Io { namespace internal {

enum class Place { Resources, Home, Sounds, CardSounds };

struct HostPath {
  Place place = Place::Resources;
  /// The place's host folder, without a trailing separator. It may itself be a link.
  std::string placeDir;
  /// The names below the place folder; empty for the place itself. None is empty, "." or "..".
  std::vector<std::string> components;
  /// placeDir and the components joined with '/'.
  std::string full;
};

/// Maps a system path to its place and checks it: E_ILLEGAL_ACCESS outside every place, for empty,
/// "." or ".." components, NUL, or a link anywhere below the place folder; E_FILE_NOT_FOUND for the
/// card's place without a card. Creates the folders a phone always has (Home, Sounds) on first use.
Base::result Resolve(const Base::String& systemPath, HostPath& out);

/// Opens (O_DIRECTORY, close-on-exec) the folder holding the last component, walking down from the place
/// folder without following any link, so the final open with openat(..., O_NOFOLLOW) cannot leave the
/// place even if the tree changes after Resolve. `create` makes missing folders on the way. The caller
/// closes `dirFd`. E_ILLEGAL_ACCESS for the place itself (it has no parent inside the place).
Base::result OpenParentDirectory(const HostPath& path, bool create, int& dirFd);

/// The result for a failed system call's errno.
Base::result ResultFromErrno(int error);

}}}  // namespace Osp::Io::internal
