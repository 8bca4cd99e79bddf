/*
 * Recognises entries left by runs that have ended and removes them. PidIn parses a name strictly
 * into a pid, and RandomTag makes the six-character ending it expects. SweepDead lists a folder,
 * keeps the names whose process is gone, then examines, opens and locks each before removing it.
 * An entry that fails a check is skipped, and the sweep goes on.
 */
#include "app/render/RunMark.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/render/Interruption.h"

namespace runmark {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsTagChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

pid_t PidIn(const std::string& name, const std::string& prefix, char separator) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::size_t at = prefix.size();
  long long pid = 0;
  std::size_t digits = 0;
  // Ten digits at most keep the value within long long until the range test below; an eleventh
  // digit then fails the separator test. With prefix "r-" and separator '.', "r-120.aB3xY9" gives
  // 120, while "r-0120.aB3xY9" gives 0.
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 10) {
    pid = pid * 10 + (name[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0 || name[prefix.size()] == '0' || pid > 0x7fffffff) return 0;
  if (at >= name.size() || name[at] != separator) return 0;
  ++at;
  if (name.size() - at != 6) return 0;
  for (; at < name.size(); ++at)
    if (!IsTagChar(name[at])) return 0;
  return static_cast<pid_t>(pid);
}

std::string RandomTag() {
  unsigned char bytes[6];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::string tag;
  for (unsigned char b : bytes) tag.push_back(kAlphabet[b % 62]);
  return tag;
}

// Only ESRCH counts as gone: EPERM means the process exists but belongs to someone else.
bool ProcessGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

void SweepDead(int dirFd, const std::string& dirPath, const std::function<pid_t(const std::string&)>& pidIn,
               bool folders) {
  // Opening "." anew gives the listing its own read position, and closedir can close it without
  // closing the caller's dirFd.
  int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  std::vector<std::string> dead;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    pid_t pid = pidIn(name);
    if (pid == 0 || pid == getpid() || !ProcessGone(pid)) continue;
    dead.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : dead) {
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_uid != geteuid()) continue;
    if (folders ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) continue;
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since fstatat.
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (folders ? O_DIRECTORY : 0));
    if (fd < 0) continue;
    struct stat opened;
    // The entry opened is the one examined, and its run holds no lock on it.
    if (fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    // RemoveTree goes by path, so dirPath must name the folder open as dirFd.
    if (folders)
      interruption::RemoveTree((dirPath + "/" + name).c_str());
    else
      unlinkat(dirFd, name.c_str(), 0);
    close(fd);
  }
}

}  // namespace runmark
