// The lock of a storage root: flock(LOCK_EX) on its lock file. flock belongs to the open file
// description, so it is released when the last descriptor of it closes, which the system does when
// the process ends for any reason; a lock file left behind by a killed process is therefore never
// "stale", and is kept.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "Osp/Io/Storage.h"
#include "platform/src/io/HostPath.h"

namespace Osp { namespace Io {

using Base::result;

namespace {

constexpr char kLockName[] = ".zanifon.lock";

std::int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// Sleeps `ms`; false when a caught signal ended the sleep early.
bool Sleep(int ms) {
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  return nanosleep(&t, nullptr) == 0;
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

StorageLock& StorageLock::operator=(StorageLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void StorageLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // drops the flock with the open file description (nobody else shares it)
  fd_ = -1;
}

std::string Storage::LockPath(const StorageConfig& places) {
  return internal::DataLocation(places).Path() + "/" + kLockName;
}

result Storage::Lock(const StorageConfig& places, int timeoutMs, StorageLock& lock, std::string& problem) {
  lock.Release();
  const internal::FolderLocation folder = internal::DataLocation(places);
  int dirFd = -1;
  std::string link;
  result r = internal::OpenFolder(folder, true, dirFd, &link);
  if (r == Base::E_ILLEGAL_ACCESS && !link.empty()) {
    problem = link + ": is a link; Zanifon keeps its places only in real folders";
    return r;
  }
  if (r != Base::E_SUCCESS) {
    problem = folder.Path() + ": the folder can't be opened";
    return r;
  }
  const std::string path = folder.Path() + "/" + kLockName;
  int fd = openat(dirFd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  int error = errno;
  close(dirFd);
  if (fd < 0) {
    problem = error == ELOOP ? path + ": is a link; Zanifon's lock file must be a plain file"
                             : path + ": " + Reason(error);
    return internal::ResultFromErrno(error);
  }

  // flock has no time-out: a try, then short sleeps growing to 100 ms, until the deadline.
  const std::int64_t deadline = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
  int pause = 5;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      close(fd);
      problem = path + ": can't be locked: " + Reason(error);
      return internal::ResultFromErrno(error);
    }
    std::int64_t left = timeoutMs < 0 ? pause : deadline - NowMs();
    if (left <= 0 || !Sleep(static_cast<int>(left < pause ? left : pause))) {
      close(fd);
      problem = folder.Path() + ": another Zanifon is using this folder";
      return Base::E_OBJECT_LOCKED;
    }
    if (pause < 100) pause *= 2;
  }
  lock.fd_ = fd;

  // Held: nobody else changes the places now. A link where a place folder should be is refused here
  // once, in one line, rather than as every later file operation failing.
  for (internal::Place place : {internal::Place::Home, internal::Place::Sounds, internal::Place::CardSounds}) {
    internal::FolderLocation location;
    if (!internal::LocatePlace(place, places, location)) continue;
    int placeFd = -1;
    link.clear();
    if (internal::OpenFolder(location, false, placeFd, &link) == Base::E_SUCCESS) close(placeFd);
    if (!link.empty()) {
      lock.Release();
      problem = link + ": is a link; Zanifon keeps its places only in real folders";
      return Base::E_ILLEGAL_ACCESS;
    }
  }
  return Base::E_SUCCESS;
}

}}  // namespace Osp::Io
