#include "app/render/Interruption.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace interruption {
namespace {

enum Kind : int { kFree = 0, kFile, kTree, kChild };

struct Slot {
  volatile sig_atomic_t kind;
  int dirFd;
  pid_t pid;
  char path[PATH_MAX];
};

/// A run registers one temporary file and one scratch tree; a batch's parent one worker per core
/// (at most 8) and their replacements.
constexpr int kSlots = 32;
Slot gSlots[kSlots];
volatile sig_atomic_t gQuiet = 0;
volatile sig_atomic_t gLineShown = 0;
volatile sig_atomic_t gMessageFd = STDERR_FILENO;
volatile pid_t gProcess = 0;
volatile pid_t gHandlerThread = 0;

constexpr char kMessage[] = "zanifon: interrupted\n";
constexpr char kEraseLine[] = "\r\033[K";

/// The three signals that end a run.
sigset_t Ending() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

/// getdents64's record.
struct DirEntry64 {
  unsigned long long ino;
  long long off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

constexpr int kMaxDepth = 32;

/// Empties the folder open as `fd`. Entries removed while the folder is read may make the kernel skip
/// others, so it is read again until a pass finds nothing.
bool EmptyFolder(int fd, int depth) {
  if (depth > kMaxDepth) return false;
  alignas(8) char buffer[4096];
  for (int pass = 0; pass < 16; ++pass) {
    if (lseek(fd, 0, SEEK_SET) < 0) return false;
    bool found = false;
    for (;;) {
      long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      for (long at = 0; at < n;) {
        const DirEntry64* entry = reinterpret_cast<const DirEntry64*>(buffer + at);
        at += entry->reclen;
        const char* name = entry->name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        found = true;
        bool folder = entry->type == DT_DIR;
        if (entry->type == DT_UNKNOWN) {
          struct stat st;
          folder = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder) {
          int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (child >= 0) {
            EmptyFolder(child, depth + 1);
            close(child);
          }
          unlinkat(fd, name, AT_REMOVEDIR);
        } else {
          unlinkat(fd, name, 0);
        }
      }
    }
    if (!found) return true;
  }
  return false;
}

void OnSignal(int signal) {
  if (ThreadId() != gHandlerThread) {
    // The cleaning is the handler thread's: it is stopped there, not racing it.
    syscall(SYS_tgkill, gProcess, gHandlerThread, signal);
    return;
  }
  for (Slot& slot : gSlots) {
    if (slot.kind == kFile) unlinkat(slot.dirFd, slot.path, 0);
    else if (slot.kind == kTree) RemoveTree(slot.path);
    else if (slot.kind == kChild) kill(slot.pid, SIGTERM);
  }
  for (Slot& slot : gSlots) {
    if (slot.kind != kChild) continue;
    while (waitpid(slot.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (!gQuiet) {
    if (gLineShown) WriteAll(gMessageFd, kEraseLine, sizeof kEraseLine - 1);
    WriteAll(gMessageFd, kMessage, sizeof kMessage - 1);
  }
  _exit(1);
}

int Add(int kind, int dirFd, pid_t pid, const char* path) {
  if (path && std::strlen(path) >= PATH_MAX) return -1;
  Hold held;
  for (int i = 0; i < kSlots; ++i) {
    if (gSlots[i].kind != kFree) continue;
    gSlots[i].dirFd = dirFd;
    gSlots[i].pid = pid;
    gSlots[i].path[0] = '\0';
    if (path) std::strcpy(gSlots[i].path, path);
    gSlots[i].kind = kind;
    return i;
  }
  return -1;
}

}  // namespace

Hold::Hold() {
  sigset_t set = Ending();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

Hold::~Hold() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void Install(bool quiet) {
  // The table is cleared, and the handler bound to this thread, with the signals held; then they
  // are let through (a process forked while its parent held them back starts with them held).
  sigset_t ending = Ending();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  for (Slot& slot : gSlots) slot.kind = kFree;
  gQuiet = quiet ? 1 : 0;
  gLineShown = 0;
  gProcess = getpid();
  gHandlerThread = ThreadId();

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  action.sa_mask = ending;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  sigaction(SIGPIPE, &ignore, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

int AddFile(int dirFd, const char* name) { return Add(kFile, dirFd, 0, name); }
int AddTree(const char* path) { return Add(kTree, -1, 0, path); }
int AddChild(pid_t pid) { return Add(kChild, -1, pid, nullptr); }

void Remove(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  Hold held;
  gSlots[slot].kind = kFree;
}

void SetLineShown(bool shown) { gLineShown = shown ? 1 : 0; }
void SetMessageFd(int fd) { gMessageFd = fd; }
int MessageFd() { return gMessageFd; }

bool RemoveTree(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  EmptyFolder(fd, 0);
  close(fd);
  return rmdir(path) == 0 || errno == ENOENT;
}

}  // namespace interruption
