#pragma once
// Puts files into the media folders, safely against a full disk, a crash midway and a name already taken.

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/String.h"

namespace Osp { namespace Content {

class ContentManagerUtil {
 public:
  /// Copies the file at `srcContentPath` to `destMediaPath`, a plain file name directly in
  /// "/Media/Sounds/" or "/Storagecard/Media/Sounds/". The bytes go to a temporary file in the
  /// destination folder, which is synced and then moved into place without ever replacing an existing
  /// file, and the folder is synced. E_SUCCESS only when the whole file is in place and on the device.
  /// On failure nothing is left behind: E_FILE_ALREADY_EXIST (the existing file is untouched),
  /// E_FILE_NOT_FOUND (no source, or no card), E_ILLEGAL_ACCESS (a destination outside the media
  /// folders, a link), E_INVALID_ARG (not a plain file name), E_STORAGE_FULL, E_IO.
  /// The temporary file is ".zanifon-copy-<pid>-<16 hex digits>.tmp", locked (flock) by the copy while
  /// it writes. A copy whose process was killed midway leaves its temporary file behind; the next copy
  /// into that folder removes every such file whose writer process is gone and whose lock is free,
  /// and nothing else (other names, other users' files, links, a live copy's file stay).
  /// Blocks for the copy and the syncs; main thread or any other.
  static Base::result CopyToMediaDirectory(const Base::String& srcContentPath,
                                           const Base::String& destMediaPath);
};

}}  // namespace Osp::Content
