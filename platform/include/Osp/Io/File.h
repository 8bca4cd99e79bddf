#pragma once
// A file named by one of the system's paths (see Storage), read and written through the host's file
// descriptors without a buffer of its own: every Write reaches the kernel before it returns, and Flush
// puts it on the storage device. Every failure is a result; nothing is logged. Not thread-safe: one
// thread uses one File at a time.

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"
#include "Osp/Io/FileAttributes.h"

namespace Osp { namespace Io {

class File : public Base::Object {
 public:
  File() = default;
  /// Closes the file; a failure of that close is lost, so callers that must know call Close first.
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Opens `path` with `openMode`: "r" read; "r+" read and write; "w" create or truncate, then write;
  /// "w+" the same, readable too; "a" create, then write at the end; "a+" the same, readable too.
  /// `createParentDirectories` creates missing folders below the path's storage place first.
  /// E_INVALID_ARG for another mode, E_FILE_NOT_FOUND for a missing file or folder (or no card),
  /// E_ILLEGAL_ACCESS for a path that leaves its place, a write mode on "/Res", a link, a folder or
  /// anything else that is not a plain file, or no permission; E_STORAGE_FULL, E_IO;
  /// E_INVALID_STATE when this File is already open.
  Base::result Construct(const Base::String& path, const Base::String& openMode,
                         bool createParentDirectories = false);

  /// Writes the bytes from the buffer's position to its limit, all of them (short writes are
  /// continued). The buffer itself is not changed: its position stays where it was.
  /// E_STORAGE_FULL when the device (or the process's file size limit) has no room, E_IO otherwise;
  /// some of the bytes may be in the file then. E_ILLEGAL_ACCESS for a file opened "r".
  Base::result Write(const Base::ByteBuffer& buffer);
  /// Reads into the buffer from its position up to its limit and advances the position past the
  /// bytes read; fewer than asked only at the end of the file. E_END_OF_FILE, nothing read, when the
  /// file has no more bytes (or the buffer no room); E_ILLEGAL_ACCESS for a file opened "w" or "a".
  Base::result Read(Base::ByteBuffer& buffer);
  /// Puts everything written so far on the storage device (fsync). E_IO, E_STORAGE_FULL.
  Base::result Flush();
  /// Closes the file, reporting what the destructor cannot: a delayed write error is E_IO or
  /// E_STORAGE_FULL. The File can then be constructed again. E_INVALID_STATE when not open.
  Base::result Close();

  /// Whether a file or folder is at `path`; false too for a path that is refused.
  static bool IsFileExist(const Base::String& path);
  /// E_FILE_NOT_FOUND, E_ILLEGAL_ACCESS as Construct.
  static Base::result GetAttributes(const Base::String& path, FileAttributes& attributes);
  /// Removes a file (not a folder: E_INVALID_ARG).
  static Base::result Remove(const Base::String& path);

 private:
  int fd_ = -1;
  bool readable_ = false;
  bool writable_ = false;
};

}}  // namespace Osp::Io
