#include "Osp/Content/ContentManagerUtil.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/src/io/HostPath.h"

namespace Osp { namespace Content {

using Base::result;
using Io::internal::ResultFromErrno;

namespace {

/// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  /// Closes now, reporting the close's own failure (a delayed write error).
  int release_close() {
    int rc = close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

/// Creates a new, uniquely named temporary file in `dirFd` (O_EXCL, never an existing one).
int CreateTemporary(int dirFd, std::string& name) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    unsigned char random[8];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ".zanifon-copy-%02x%02x%02x%02x%02x%02x%02x%02x.tmp", random[0],
                  random[1], random[2], random[3], random[4], random[5], random[6], random[7]);
    int fd = openat(dirFd, buffer, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      name = buffer;
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

/// Copies the rest of `from` to `to`; the number of bytes copied in `copied`.
result CopyBytes(int from, int to, long long& copied) {
  std::vector<char> buffer(64 * 1024);
  copied = 0;
  while (true) {
    ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ResultFromErrno(errno);
    if (n == 0) return Base::E_SUCCESS;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return ResultFromErrno(errno);
      done += w;
    }
    copied += n;
  }
}

/// Moves `from` to `to` in `dirFd` unless `to` exists. Filesystems without RENAME_NOREPLACE get a hard
/// link and an unlink, which refuses an existing name the same way.
int RenameNoReplace(int dirFd, const char* from, const char* to) {
  if (renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (linkat(dirFd, from, dirFd, to, 0) != 0) return -1;
  unlinkat(dirFd, from, 0);
  return 0;
}

result OpenSource(const Base::String& path, Descriptor& source, long long& size) {
  Io::internal::HostPath resolved;
  result r = Io::internal::Resolve(path, resolved);
  if (r != Base::E_SUCCESS) return r;
  int dirFd = -1;
  r = Io::internal::OpenParentDirectory(resolved, false, dirFd);
  if (r != Base::E_SUCCESS) return r;
  Descriptor dir(dirFd);
  source.reset(openat(dir.get(), resolved.components.back().c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (source.get() < 0) return ResultFromErrno(errno);
  struct stat st;
  if (fstat(source.get(), &st) != 0) return ResultFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return Base::E_INVALID_ARG;
  size = static_cast<long long>(st.st_size);
  return Base::E_SUCCESS;
}

}  // namespace

result ContentManagerUtil::CopyToMediaDirectory(const Base::String& srcContentPath,
                                                const Base::String& destMediaPath) {
  Io::internal::HostPath dest;
  result r = Io::internal::Resolve(destMediaPath, dest);
  if (r != Base::E_SUCCESS) return r;
  if (dest.place != Io::internal::Place::Sounds && dest.place != Io::internal::Place::CardSounds)
    return Base::E_ILLEGAL_ACCESS;
  if (dest.components.size() != 1) return Base::E_INVALID_ARG;
  const std::string& name = dest.components.front();

  Descriptor source;
  long long size = 0;
  r = OpenSource(srcContentPath, source, size);
  if (r != Base::E_SUCCESS) return r;

  Descriptor dir(open(dest.placeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return ResultFromErrno(errno);

  std::string temporary;
  Descriptor out(CreateTemporary(dir.get(), temporary));
  if (out.get() < 0) return ResultFromErrno(errno);

  long long copied = 0;
  r = CopyBytes(source.get(), out.get(), copied);
  if (r == Base::E_SUCCESS && copied != size) r = Base::E_IO;  // the source changed while copied
  if (r == Base::E_SUCCESS && fsync(out.get()) != 0) r = ResultFromErrno(errno);
  if (r == Base::E_SUCCESS && out.release_close() != 0) r = ResultFromErrno(errno);
  if (r == Base::E_SUCCESS && RenameNoReplace(dir.get(), temporary.c_str(), name.c_str()) != 0)
    r = ResultFromErrno(errno);
  if (r != Base::E_SUCCESS) {
    unlinkat(dir.get(), temporary.c_str(), 0);
    return r;
  }
  // The name is ours now (nothing was replaced); without a synced folder it could vanish in a crash,
  // so a failure here takes it back rather than report a file that may not last.
  if (fsync(dir.get()) != 0) {
    r = ResultFromErrno(errno);
    unlinkat(dir.get(), name.c_str(), 0);
    return r;
  }
  return Base::E_SUCCESS;
}

}}  // namespace Osp::Content
