/*
 * Makes one private folder per run, locks it, and deletes it at the end. Create clears out dead
 * runs' folders, makes a new one, and registers it with the interruption handler before taking the
 * lock. The destructor works from whatever Create had set by then.
 */
#include "app/render/TemporaryRoot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/render/Interruption.h"
#include "app/render/RunMark.h"

namespace {

constexpr char kPrefix[] = "zanifon-render-";

bool IsWritableDir(const char* dir) {
  struct stat st;
  return dir && dir[0] == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK | X_OK) == 0;
}

}  // namespace

std::string TemporaryRoot::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An absolute TMPDIR is taken as given, so a missing folder there becomes Create's error instead
  // of a quiet move elsewhere.
  if (tmp && tmp[0] == '/') return tmp;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (IsWritableDir(runtimeDir)) return runtimeDir;
  if (IsWritableDir("/dev/shm")) return "/dev/shm";
  return "/tmp";
}

bool TemporaryRoot::Create(std::string& error) {
  const std::string scratch = ScratchDir();
  int scratchFd = open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scratchFd >= 0) {
    runmark::SweepDead(
        scratchFd, scratch, [](const std::string& name) { return runmark::PidIn(name, kPrefix, '-'); }, true);
    close(scratchFd);
  }
  std::string pattern = scratch + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // Held across mkdtemp and AddTree, so that no interruption falls between making the folder and
  // registering it.
  interruption::Hold held;
  if (!mkdtemp(name.data())) {
    error = std::string("can't create a temporary folder in ") + scratch + ": " + std::strerror(errno);
    return false;
  }
  path_ = name.data();
  slot_ = interruption::AddTree(path_.c_str());
  lockFd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    error = std::string("can't lock the temporary folder ") + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

TemporaryRoot::~TemporaryRoot() {
  // Deleted while the lock is still held, so another run's sweep can't take the half-removed
  // folder for a dead one.
  if (!path_.empty()) interruption::RemoveTree(path_.c_str());
  interruption::Remove(slot_);
  if (lockFd_ >= 0) close(lockFd_);
}
