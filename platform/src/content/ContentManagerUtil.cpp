#include "Osp/Content/ContentManagerUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// A copy's temporary file is ".zanifon-copy-<pid>-<16 hex digits>.tmp": the writer's process id, and
// random digits for a name nobody guesses. The writer holds an flock on it from its creation until it
// is closed, just before the rename.
constexpr char kTemporaryPrefix[] = ".zanifon-copy-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kRandomDigits = 16;

/// Creates a new, uniquely named temporary file in `dirFd` (O_EXCL, never an existing one), locked.
int CreateTemporary(int dirFd, std::string& name) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    unsigned char random[kRandomDigits / 2];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    char buffer[80];
    int n = std::snprintf(buffer, sizeof buffer, "%s%ld-", kTemporaryPrefix, static_cast<long>(getpid()));
    for (unsigned char byte : random) n += std::snprintf(buffer + n, sizeof buffer - n, "%02x", byte);
    std::snprintf(buffer + n, sizeof buffer - n, "%s", kTemporarySuffix);
    int fd = openat(dirFd, buffer, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else can hold it
      name = buffer;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

/// The writer's process id of a copy's temporary file name; 0 for any other name.
pid_t TemporaryWriter(const char* name) {
  const size_t prefix = sizeof kTemporaryPrefix - 1, suffix = sizeof kTemporarySuffix - 1;
  const size_t length = std::strlen(name);
  if (length < prefix + 1 + 1 + kRandomDigits + suffix || std::strncmp(name, kTemporaryPrefix, prefix) != 0 ||
      std::strcmp(name + length - suffix, kTemporarySuffix) != 0)
    return 0;
  const char* digits = name + prefix;
  const char* dash = digits;
  while (*dash >= '0' && *dash <= '9') ++dash;
  if (dash == digits || dash - digits > 9 || *digits == '0' || *dash != '-') return 0;
  const char* hex = dash + 1;
  if (static_cast<size_t>(name + length - suffix - hex) != kRandomDigits) return 0;
  for (size_t i = 0; i < kRandomDigits; ++i)
    if (!((hex[i] >= '0' && hex[i] <= '9') || (hex[i] >= 'a' && hex[i] <= 'f'))) return 0;
  return static_cast<pid_t>(std::strtol(digits, nullptr, 10));
}

/// Removes from the folder `dirFd` the temporary files of copies whose writer is gone (killed midway,
/// or the machine went down): only names of this program's pattern, plain files of this user, whose
/// writer process no longer exists and whose writer's flock is free. A live writer's file, another
/// program's file, a link or a folder is never touched. Failures leave the file for a later run.
void RemoveAbandonedTemporaries(int dirFd) {
  int listFd = dup(dirFd);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  std::vector<std::string> abandoned;
  while (dirent* entry = readdir(dir)) {
    const pid_t writer = TemporaryWriter(entry->d_name);
    if (writer <= 0 || writer == getpid()) continue;
    if (kill(writer, 0) == 0 || errno != ESRCH) continue;  // the writer (or a process of its id) lives
    abandoned.push_back(entry->d_name);
  }
  closedir(dir);

  for (const std::string& name : abandoned) {
    Descriptor file(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened, listed;
    if (file.get() < 0 || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != geteuid())
      continue;
    // A writer in another pid namespace is invisible to kill(); its flock is not.
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the file that was opened under that name, not one put there since.
    if (fstatat(dirFd, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) == 0 && listed.st_dev == opened.st_dev &&
        listed.st_ino == opened.st_ino)
      unlinkat(dirFd, name.c_str(), 0);
  }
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

  int dirFd = -1;
  r = Io::internal::OpenPlaceDirectory(dest, dirFd);
  if (r != Base::E_SUCCESS) return r;
  Descriptor dir(dirFd);
  RemoveAbandonedTemporaries(dir.get());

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
