#pragma once
// What File::GetAttributes found at a path when it was asked: a snapshot, not kept up to date.

#include "Osp/Base/Object.h"

namespace Osp { namespace Io {

class FileAttributes : public Base::Object {
 public:
  /// Bytes in the file; 0 for a folder.
  long long GetFileSize() const { return size_; }
  bool IsDirectory() const { return directory_; }
  /// Seconds since 1970-01-01 UTC of the last change of the contents.
  long long GetLastModifiedTime() const { return modified_; }

 private:
  friend class File;
  long long size_ = 0;
  bool directory_ = false;
  long long modified_ = 0;
};

}}  // namespace Osp::Io
