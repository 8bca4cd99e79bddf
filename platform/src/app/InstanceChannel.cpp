#include "Osp/App/InstanceChannel.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/src/io/HostPath.h"

namespace Osp { namespace App {

using Base::result;

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
/// How long Poll waits for the message of a start that has connected.
constexpr int kMessageWaitMs = 100;

std::int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user's that nobody else may
/// enter (what the desktop's session sets up); empty otherwise.
std::string RuntimeDir() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return std::string();
  struct stat st;
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return std::string();
  std::string path(dir);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

/// FNV-1a, 64 bits: a short, stable name for a path of any length.
std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un();
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  return true;
}

/// Reads up to a newline (at most `max` bytes) from a non-blocking socket until `deadline`.
std::string ReadLine(int fd, size_t max, std::int64_t deadline) {
  std::string line;
  while (line.size() < max && (line.empty() || line.back() != '\n')) {
    char c[16];
    ssize_t n = recv(fd, c, max - line.size() < sizeof c ? max - line.size() : sizeof c, 0);
    if (n > 0) {
      line.append(c, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    std::int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
  }
  return line;
}

bool SendAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, text, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string InstanceListener::SocketPath(const Io::StorageConfig& places) {
  std::string dir = RuntimeDir();
  if (dir.empty()) return std::string();
  // The lock file's folder by its real path, so that every spelling of the same root meets.
  std::string folder = Io::internal::DataLocation(places).Path();
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real)) folder = real;
  char name[48];
  std::snprintf(name, sizeof name, "/zanifon-%016llx.sock",
                static_cast<unsigned long long>(Fnv1a(folder + "/.zanifon.lock")));
  return dir + name;
}

InstanceListener::~InstanceListener() {
  if (fd_ < 0) return;
  struct stat st;
  if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_)
    unlink(path_.c_str());
  close(fd_);
}

result InstanceListener::Listen(const Io::StorageConfig& places, const Io::StorageLock& held) {
  if (!held.IsHeld() || fd_ >= 0) return Base::E_INVALID_STATE;
  const std::string path = SocketPath(places);
  if (path.empty()) return Base::E_FILE_NOT_FOUND;
  sockaddr_un address;
  if (!FillAddress(path, address)) return Base::E_INVALID_ARG;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Io::internal::ResultFromErrno(errno);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (rc != 0 && errno == EADDRINUSE) {
    // The holder of this root's lock is the only listener there may be: a socket file already there
    // was left by a holder that was killed. Anything that is not a socket is not ours to remove.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid() && unlink(path.c_str()) == 0)
      rc = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    else
      errno = EADDRINUSE;
  }
  struct stat st;
  if (rc != 0 || listen(fd, 8) != 0 || lstat(path.c_str(), &st) != 0) {
    int error = errno;
    close(fd);
    return error == EADDRINUSE ? Base::E_ILLEGAL_ACCESS : Io::internal::ResultFromErrno(error);
  }
  fd_ = fd;
  path_ = path;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return Base::E_SUCCESS;
}

int InstanceListener::Poll() {
  if (fd_ < 0) return 0;
  int raises = 0;
  for (;;) {
    int conn = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nobody else waits
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid() &&
        ReadLine(conn, sizeof kRaise - 1, NowMs() + kMessageWaitMs) == kRaise) {
      ++raises;
      SendAll(conn, kRaised, sizeof kRaised - 1);
    }
    close(conn);
  }
  return raises;
}

result RequestRaise(const Io::StorageConfig& places, int timeoutMs) {
  const std::int64_t deadline = NowMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  sockaddr_un address;
  if (!FillAddress(InstanceListener::SocketPath(places), address)) return Base::E_INVALID_ARG;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Io::internal::ResultFromErrno(errno);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    // ECONNREFUSED: a socket file whose listener is gone. EAGAIN: its queue is full, nobody takes it.
    if (error == ENOENT || error == ECONNREFUSED) return Base::E_FILE_NOT_FOUND;
    return error == EAGAIN ? Base::E_IO : Io::internal::ResultFromErrno(error);
  }
  result r = Base::E_IO;
  if (SendAll(fd, kRaise, sizeof kRaise - 1) && ReadLine(fd, sizeof kRaised - 1, deadline) == kRaised)
    r = Base::E_SUCCESS;
  close(fd);
  return r;
}

}}  // namespace Osp::App
