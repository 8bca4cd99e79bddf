#include "app/render/AtomicOutput.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/render/Interruption.h"
#include "app/render/RunMark.h"

namespace {

constexpr char kMark[] = ".zanifon-";
constexpr std::size_t kNameMax = 255;
/// Links followed before OUT counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;

std::string CantWrite(int error) { return std::string("can't be written: ") + std::strerror(error); }

/// 64-bit FNV-1a of the name, as 16 hex digits.
std::string HashHex(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

/// The first `size` bytes of a name, not cutting a UTF-8 sequence in two.
std::string Cut(const std::string& name, std::size_t size) {
  if (name.size() <= size) return name;
  while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
  return name.substr(0, size);
}

/// The descriptor a name of one of this process's own descriptors stands for, or -1:
/// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, /proc/<pid>/fd/N.
int OwnDescriptor(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                  "/proc/" + std::to_string(getpid()) + "/fd/"};
  for (const std::string& prefix : prefixes) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = path.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(digits.c_str());
  }
  return -1;
}

std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Base(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string AtomicOutput::TemporaryName(const std::string& base, pid_t pid, const std::string& tag) {
  const std::string tail = kMark + std::to_string(pid) + "." + tag;
  const std::size_t room = kNameMax - 1 - tail.size();
  std::string part = base;
  if (part.size() > room) part = Cut(base, room - 17) + "~" + HashHex(base);
  return "." + part + tail;
}

pid_t AtomicOutput::PidInTemporaryName(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  // ".<part>.zanifon-<pid>.<tag>": the mark is the last one in the name.
  std::size_t mark = name.rfind(kMark);
  if (mark == std::string::npos || mark < 2) return 0;
  return runmark::PidIn(name.substr(mark), kMark, '.');
}

bool AtomicOutput::Open(const std::string& outPath, std::string& error) {
  if (outPath.empty()) {
    error = "OUT is an empty name";
    return false;
  }
  std::string path = outPath;
  int own = outPath == "-" ? STDOUT_FILENO : -1;
  for (int hops = 0; own < 0; ++hops) {
    own = OwnDescriptor(path);
    if (own >= 0) break;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        error = CantWrite(errno);
        return false;
      }
      if (hops > 0) {
        error = "a link to nothing (" + path + "); not written through";
        return false;
      }
      break;  // a new file
    }
    if (S_ISLNK(st.st_mode)) {
      if (hops == kMaxLinks) {
        error = CantWrite(ELOOP);
        return false;
      }
      std::vector<char> target(PATH_MAX + 1);
      ssize_t n = readlink(path.c_str(), target.data(), PATH_MAX);
      if (n < 0) {
        error = CantWrite(errno);
        return false;
      }
      std::string next(target.data(), static_cast<std::size_t>(n));
      path = next[0] == '/' ? next : Folder(path) + "/" + next;
      continue;
    }
    exists_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    if (S_ISREG(st.st_mode)) break;
    if (S_ISDIR(st.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    if (S_ISFIFO(st.st_mode)) {
      straight_ = true;
      streamPath_ = path;
      return true;
    }
    if (S_ISCHR(st.st_mode)) {
      straight_ = true;
      streamPath_ = path;
      return OpenStream(error);
    }
    error = std::string(S_ISSOCK(st.st_mode) ? "a socket" : S_ISBLK(st.st_mode) ? "a block device" : "a special file") +
            ": OUT must be a file, a FIFO or a character device";
    return false;
  }

  if (own >= 0) {
    // One of this process's own descriptors, standard output above all: written as it is open.
    struct stat st;
    int flags = fcntl(own, F_GETFL);
    if (flags < 0 || fstat(own, &st) != 0) {
      error = CantWrite(EBADF);
      return false;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
      error = CantWrite(EBADF);
      return false;
    }
    if (outPath == "-" && isatty(own)) {
      error = "standard output is a terminal; send it to a file or a program";
      return false;
    }
    exists_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    straight_ = true;
    fd_ = own;
    return true;
  }

  // A regular file or a new name: the temporary file goes into the same real folder.
  base_ = Base(path);
  if (base_.empty() || base_ == "." || base_ == "..") {
    error = std::strerror(EISDIR);
    return false;
  }
  const std::string folder = Folder(path);
  dirFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) {
    error = CantWrite(errno);
    return false;
  }
  // Beside the run: a folder with many names takes a while to look through.
  const int sweepFd = dirFd_;
  auto sweep = [sweepFd, folder] { runmark::SweepDead(sweepFd, folder, &AtomicOutput::PidInTemporaryName, false); };
  if (!sweeper_.Start(sweep)) sweep();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(base_, getpid(), runmark::RandomTag());
    interruption::Hold held;
    // The mode of an ordinary new file (0666 less the umask).
    int fd = openat(dirFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = CantWrite(errno);
      return false;
    }
    fd_ = fd;
    tempName_ = name;
    slot_ = interruption::AddFile(dirFd_, tempName_.c_str());
    flock(fd_, LOCK_EX | LOCK_NB);
    return true;
  }
  error = CantWrite(EEXIST);
  return false;
}

bool AtomicOutput::Identity(dev_t& device, ino_t& inode) const {
  if (!exists_) return false;
  device = device_;
  inode = inode_;
  return true;
}

bool AtomicOutput::OpenStream(std::string& error) {
  int fd = open(streamPath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = CantWrite(errno);
    return false;
  }
  fd_ = fd;
  closeStream_ = true;
  return true;
}

bool AtomicOutput::Write(const unsigned char* bytes, std::size_t count, std::string& error) {
  if (fd_ < 0 && straight_ && !OpenStream(error)) return false;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = CantWrite(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void AtomicOutput::StartWriteback() {
  if (!straight_ && fd_ >= 0) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool AtomicOutput::Commit(std::string& error) {
  sweeper_.Join();
  if (straight_) {
    if (fd_ < 0 && !OpenStream(error)) return false;  // nothing written: a FIFO still sees its end
    if (closeStream_) {
      int fd = fd_;
      fd_ = -1;
      closeStream_ = false;
      if (close(fd) != 0 && errno != EINTR) {
        error = CantWrite(errno);
        return false;
      }
    }
    return true;
  }
  if (fsync(fd_) != 0 && errno != EINVAL) {
    error = CantWrite(errno);
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    error = CantWrite(errno);
    return false;
  }
  // Whatever OUT's name holds now is replaced only when it is still a regular file (or nothing).
  struct stat st;
  const bool replacing = fstatat(dirFd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing && !S_ISREG(st.st_mode)) {
    error = "was replaced by something other than a file while rendering; not written";
    return false;
  }
  // A descriptor of the file being replaced keeps its storage until it is closed on releaser_; one
  // that can't be opened for reading is freed by the rename itself.
  int replaced = -1;
  if (replacing) {
    replaced = openat(dirFd_, base_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (replaced >= 0 && (fstat(replaced, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
                          opened.st_dev != st.st_dev)) {
      close(replaced);
      replaced = -1;
    }
  }
  {
    interruption::Hold held;
    if (renameat(dirFd_, tempName_.c_str(), dirFd_, base_.c_str()) != 0) {
      error = CantWrite(errno);
      if (replaced >= 0) close(replaced);
      return false;
    }
    interruption::Remove(slot_);
    slot_ = -1;
    tempName_.clear();
  }
  if (replaced >= 0 && !releaser_.Start([replaced] { close(replaced); })) close(replaced);
  return true;
}

AtomicOutput::~AtomicOutput() {
  sweeper_.Join();
  releaser_.Join();
  if (fd_ >= 0 && (closeStream_ || !straight_)) close(fd_);
  if (!tempName_.empty()) unlinkat(dirFd_, tempName_.c_str(), 0);
  interruption::Remove(slot_);
  if (dirFd_ >= 0) close(dirFd_);
}
