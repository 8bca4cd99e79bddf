#pragma once
// A file named by one of the system's paths (see Storage), read and written through the host's file
// descriptors. Writes are gathered in a 64 KiB buffer of the File's own (allocated on the first Write,
// kept until the File is destroyed) and handed to the kernel when it is full, at Flush, at Close, before
// a Read, and when the File is destroyed: a 30-second sound saved in 1 KiB blocks makes about twenty
// write calls. Reads are not buffered. Flush puts everything on the storage device.
//
// A write the kernel refuses is reported by the call that handed the bytes over (the Write that found
// the buffer full, Flush, Close or Read) with the result the kernel's refusal gives (E_STORAGE_FULL
// or E_IO). The bytes the kernel took stay in the file; the rest of that buffer is dropped, as the
// refused writes of an unbuffered file would be, so an error is reported once and the File goes on
// from there. Every failure is a result; nothing is logged. Not thread-safe: one thread uses one File
// at a time.

#include <memory>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"
#include "Osp/Io/FileAttributes.h"

namespace Osp { namespace Io {

class File : public Base::Object {
 public:
  File() = default;
  /// Writes what is still buffered and closes the file; a failure of either is lost, so callers that
  /// must know call Close first.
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

  /// Appends the bytes from the buffer's position to its limit to the file, in file order after
  /// everything written before. They are copied into the write buffer; when they do not fit, the
  /// buffer is written out first (all of it: short writes are continued), and bytes that fill a
  /// whole buffer or more go to the kernel directly. The buffer argument is not changed: its position
  /// stays where it was. E_STORAGE_FULL when the device (or the process's file size limit) has no
  /// room, E_IO otherwise: the failure of the buffered bytes written out here, or of these bytes
  /// themselves; some of the bytes may be in the file then, and these bytes are not buffered.
  /// E_ILLEGAL_ACCESS for a file opened "r".
  Base::result Write(const Base::ByteBuffer& buffer);
  /// Reads into the buffer from its position up to its limit and advances the position past the
  /// bytes read; fewer than asked only at the end of the file. Buffered writes are written out first,
  /// so a read sees them; their failure (E_STORAGE_FULL, E_IO) is returned and nothing is read.
  /// E_END_OF_FILE, nothing read, when the file has no more bytes (or the buffer no room);
  /// E_ILLEGAL_ACCESS for a file opened "w" or "a".
  Base::result Read(Base::ByteBuffer& buffer);
  /// Writes out the buffered bytes, then puts everything written so far on the storage device
  /// (fsync). E_STORAGE_FULL, E_IO: of the buffered bytes' write, or of the fsync.
  Base::result Flush();
  /// Writes out the buffered bytes and closes the file, reporting what the destructor cannot: the
  /// buffered bytes' failure first, else a delayed write error of the close, as E_STORAGE_FULL or
  /// E_IO. The descriptor is released either way; the File can then be constructed again.
  /// E_INVALID_STATE when not open.
  Base::result Close();

  /// Whether a file or folder is at `path`; false too for a path that is refused.
  static bool IsFileExist(const Base::String& path);
  /// E_FILE_NOT_FOUND, E_ILLEGAL_ACCESS as Construct.
  static Base::result GetAttributes(const Base::String& path, FileAttributes& attributes);
  /// Removes a file (not a folder: E_INVALID_ARG).
  static Base::result Remove(const Base::String& path);

 private:
  /// Bytes of the write buffer.
  static constexpr int kWriteBufferBytes = 64 * 1024;

  /// Hands the buffered bytes to the kernel; the buffer is empty afterwards, whatever the result.
  Base::result WritePending();

  int fd_ = -1;
  bool readable_ = false;
  bool writable_ = false;
  /// kWriteBufferBytes bytes once a Write needed them (null before, or when they could not be
  /// allocated: the File then writes straight through); the first `pending_` of them are not yet
  /// written.
  std::unique_ptr<Base::byte[]> writeBuffer_;
  int pending_ = 0;
};

}}  // namespace Osp::Io
