/*
 * Reads and writes plain files through a POSIX descriptor, collecting small writes in memory
 * first. Construct resolves the system path, opens the target relative to its parent folder and
 * sets the descriptor last, so a negative descriptor marks a File that is not open. Read, Flush
 * and Close send the pending bytes out before their own work, which keeps the file's contents in
 * call order. The static calls work on paths alone and do not see bytes still pending in an open
 * File.
 */
#include "Osp/Io/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/src/io/HostPath.h"

namespace Osp { namespace Io {

using Base::result;

namespace {

// The access flags are kept beside the open flags so that Read and Write can refuse a call before
// touching the buffer or the descriptor.
struct OpenMode {
  const char* name;
  int flags;
  bool readable;
  bool writable;
};

// Only the "r" modes lack O_CREAT, so they fail on a missing file. With O_APPEND the kernel puts
// each write at the end, wherever reading has moved the offset.
constexpr OpenMode kModes[] = {
    {"r", O_RDONLY, true, false},
    {"r+", O_RDWR, true, true},
    {"w", O_WRONLY | O_CREAT | O_TRUNC, false, true},
    {"w+", O_RDWR | O_CREAT | O_TRUNC, true, true},
    {"a", O_WRONLY | O_CREAT | O_APPEND, false, true},
    {"a+", O_RDWR | O_CREAT | O_APPEND, true, true},
};

/// Writes all `length` bytes (short writes are continued, EINTR retried).
result WriteAll(int fd, const Base::byte* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return internal::ResultFromErrno(errno);
    }
    // If 6 of 10 bytes were taken, the next round starts at byte 6 with 4 left.
    data += n;
    length -= static_cast<size_t>(n);
  }
  return Base::E_SUCCESS;
}

}  // namespace

File::~File() {
  if (fd_ < 0) return;
  // A destructor cannot report the result, so a caller that must know whether the last bytes
  // arrived calls Close first.
  WritePending();
  close(fd_);
}

result File::WritePending() {
  if (pending_ == 0) return Base::E_SUCCESS;
  const size_t length = static_cast<size_t>(pending_);
  // Cleared before the write: after a failure part of the block may already be in the file, and a
  // second attempt would write that part twice.
  pending_ = 0;
  return WriteAll(fd_, writeBuffer_.get(), length);
}

result File::Construct(const Base::String& path, const Base::String& openMode, bool createParentDirectories) {
  if (fd_ >= 0) return Base::E_INVALID_STATE;
  const OpenMode* mode = nullptr;
  const std::string modeName = openMode.ToUtf8();
  // The whole name must match, so "rb" is refused.
  for (const OpenMode& m : kModes)
    if (modeName == m.name) mode = &m;
  if (!mode) return Base::E_INVALID_ARG;

  internal::HostPath resolved;
  result r = internal::Resolve(path, resolved);
  if (r != Base::E_SUCCESS) return r;
  // Tested before the parent folders are opened, so a refused "w" or "r+" on a resource makes no
  // folder.
  if (mode->writable && resolved.place == internal::Place::Resources) return Base::E_ILLEGAL_ACCESS;

  int dirFd = -1;
  // This also refuses the place folder itself, which has no components, so back() below has a last
  // name to return.
  r = internal::OpenParentDirectory(resolved, createParentDirectories, dirFd);
  if (r != Base::E_SUCCESS) return r;
  // Truncation waits until the target is known to be a plain file, and O_NONBLOCK keeps a FIFO from
  // blocking the open; both are undone below.
  int fd = openat(dirFd, resolved.components.back().c_str(),
                  (mode->flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  // Saved at once because close may change errno.
  int error = errno;
  close(dirFd);
  if (fd < 0) return internal::ResultFromErrno(error);

  struct stat st;
  // The open descriptor is examined, not the path, so the file checked is the file used.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Base::E_ILLEGAL_ACCESS;
  }
  // Only O_NONBLOCK is removed from the current flags; setting a fresh value would lose O_APPEND.
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
      ((mode->flags & O_TRUNC) && ftruncate(fd, 0) != 0)) {
    error = errno;
    close(fd);
    return internal::ResultFromErrno(error);
  }
  fd_ = fd;
  readable_ = mode->readable;
  writable_ = mode->writable;
  return Base::E_SUCCESS;
}

result File::Write(const Base::ByteBuffer& buffer) {
  if (fd_ < 0) return Base::E_INVALID_STATE;
  if (!writable_) return Base::E_ILLEGAL_ACCESS;
  const Base::byte* data = buffer.GetPointer() + buffer.GetPosition();
  const int length = buffer.GetRemaining();
  if (length == 0) return Base::E_SUCCESS;
  // The new bytes must fit behind the pending ones. An exact fit stays in memory; one byte more
  // sends the old block out first.
  if (pending_ + length > kWriteBufferBytes) {
    result r = WritePending();
    if (r != Base::E_SUCCESS) return r;
  }
  if (length < kWriteBufferBytes && !writeBuffer_) writeBuffer_.reset(new (std::nothrow) Base::byte[kWriteBufferBytes]);
  // Large blocks skip the buffer, as do small ones when its allocation failed. Nothing is pending
  // here in either case, so the direct write cannot overtake earlier bytes.
  if (length >= kWriteBufferBytes || !writeBuffer_) return WriteAll(fd_, data, static_cast<size_t>(length));
  std::memcpy(writeBuffer_.get() + pending_, data, static_cast<size_t>(length));
  pending_ += length;
  return Base::E_SUCCESS;
}

result File::Read(Base::ByteBuffer& buffer) {
  if (fd_ < 0) return Base::E_INVALID_STATE;
  if (!readable_) return Base::E_ILLEGAL_ACCESS;
  // Pending bytes go first, so that in "r+" the read starts behind them and sees the file as the
  // caller left it.
  result written = WritePending();
  if (written != Base::E_SUCCESS) return written;
  const int wanted = buffer.GetRemaining();
  int got = 0;
  while (got < wanted) {
    ssize_t n = read(fd_, buffer.GetPointer() + buffer.GetPosition() + got, static_cast<size_t>(wanted - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (got > 0) break;  // the bytes read so far count; the error comes again on the next Read
      return internal::ResultFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<int>(n);
  }
  // Reached with nothing read at the end of the file, and also when the buffer had no room, as the
  // loop then never runs.
  if (got == 0) return Base::E_END_OF_FILE;
  // A short read is a success: with 100 bytes wanted and 30 left the position moves by 30, and the
  // next Read reports the end.
  buffer.SetPosition(buffer.GetPosition() + got);
  return Base::E_SUCCESS;
}

result File::Flush() {
  if (fd_ < 0) return Base::E_INVALID_STATE;
  result written = WritePending();
  if (written != Base::E_SUCCESS) return written;
  if (fsync(fd_) != 0) return internal::ResultFromErrno(errno);
  return Base::E_SUCCESS;
}

result File::Close() {
  if (fd_ < 0) return Base::E_INVALID_STATE;
  result written = WritePending();
  int fd = fd_;
  // The object counts as closed from here on even if the pending write failed, and it may be
  // constructed again. The write's error is returned in preference to that of close.
  fd_ = -1;
  readable_ = writable_ = false;
  // The descriptor is released even when close fails, so it must not be closed again (EINTR included).
  result closed = Base::E_SUCCESS;
  if (close(fd) != 0 && errno != EINTR) closed = internal::ResultFromErrno(errno);
  return written != Base::E_SUCCESS ? written : closed;
}

// True for folders as well as files. Resolving may create the Home or Sounds folder as a side
// effect.
bool File::IsFileExist(const Base::String& path) {
  internal::HostPath resolved;
  struct stat st;
  return internal::Resolve(path, resolved) == Base::E_SUCCESS && stat(resolved.full.c_str(), &st) == 0;
}

result File::GetAttributes(const Base::String& path, FileAttributes& attributes) {
  internal::HostPath resolved;
  result r = internal::Resolve(path, resolved);
  if (r != Base::E_SUCCESS) return r;
  struct stat st;
  if (stat(resolved.full.c_str(), &st) != 0) return internal::ResultFromErrno(errno);
  attributes.directory_ = S_ISDIR(st.st_mode);
  // The size a host reports for a folder depends on its file system, so folders get 0.
  attributes.size_ = attributes.directory_ ? 0 : static_cast<long long>(st.st_size);
  attributes.modified_ = static_cast<long long>(st.st_mtime);
  return Base::E_SUCCESS;
}

result File::Remove(const Base::String& path) {
  internal::HostPath resolved;
  result r = internal::Resolve(path, resolved);
  if (r != Base::E_SUCCESS) return r;
  if (resolved.components.empty()) return Base::E_INVALID_ARG;  // the place's own folder
  int dirFd = -1;
  r = internal::OpenParentDirectory(resolved, false, dirFd);
  if (r != Base::E_SUCCESS) return r;
  // Without AT_REMOVEDIR a folder is not removed; EISDIR is then reported as an invalid argument,
  // not as the access error that the shared mapping gives.
  int rc = unlinkat(dirFd, resolved.components.back().c_str(), 0);
  int error = errno;
  close(dirFd);
  if (rc != 0) return error == EISDIR ? Base::E_INVALID_ARG : internal::ResultFromErrno(error);
  return Base::E_SUCCESS;
}

}}  // namespace Osp::Io
