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
  /// Blocks for the copy and the syncs; main thread or any other.
  static Base::result CopyToMediaDirectory(const Base::String& srcContentPath,
                                           const Base::String& destMediaPath);
};

}}  // namespace Osp::Content
