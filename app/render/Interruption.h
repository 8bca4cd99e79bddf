#pragma once
// How `zanifon render` ends on SIGINT, SIGTERM or SIGHUP: at once, at any moment (inside a library's
// blocking read of a stalled FIFO too), with "zanifon: interrupted", status 1 and nothing of the run
// left behind. The handler itself does the cleaning with system calls alone (no allocation, no
// stdio, no lock), so it never waits for the interrupted code: it removes every registered temporary
// file and scratch tree, ends and reaps the registered worker processes, and calls _exit(1).
//
// The handler runs on the thread that called Install (the main thread): a signal that lands on
// another thread is passed on to it. Registrations are made on that thread, with the signals held
// back while an entry changes, so the handler never sees half an entry.
//
// Install also ignores SIGXFSZ (a file-size limit is then the write's EFBIG, an ordinary error) and
// SIGPIPE (a reader of OUT that goes away is the write's EPIPE).

#include <signal.h>
#include <sys/types.h>

namespace interruption {

/// Holds the three signals back on the calling thread for its lifetime: what is made and registered
/// inside one Hold is either both made and registered or neither when the handler runs.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  sigset_t old_;
};

/// Installs the handlers for the calling thread. `quiet`: no message (a batch worker, whose parent
/// reports the interruption once).
void Install(bool quiet);

/// Registers the file `name` in the folder open as `dirFd` (kept open by the caller until it
/// unregisters), to be unlinked on an interruption. A slot number, or -1 when the table is full.
int AddFile(int dirFd, const char* name);
/// Registers a folder tree (an absolute path) to be removed on an interruption.
int AddTree(const char* path);
/// Registers a worker process to be sent SIGTERM and reaped on an interruption.
int AddChild(pid_t pid);
/// Forgets a slot (nothing is removed).
void Remove(int slot);

/// Whether a progress line is on the terminal: the handler erases it before its message.
void SetLineShown(bool shown);

/// The descriptor of the program's own stderr: fd 2, or the saved copy of it while fd 2 is silenced
/// around the sound libraries (app/render/QuietStderr.h). The handler writes its message there.
void SetMessageFd(int fd);
int MessageFd();

/// Removes a folder and everything below it, never following links, with system calls alone (so
/// also from the handler). False when something stayed.
bool RemoveTree(const char* path);

}  // namespace interruption
