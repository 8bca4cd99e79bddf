/*
 * Swaps fd 2 for a pipe and reads it on a second thread, so that a library's output can't fill the
 * pipe and block it. The constructor takes a process-wide lock that Stop releases, so both must
 * run on the same thread. The results are written by the reading thread without a lock and may be
 * read only after Stop has joined it.
 */
#include "app/render/QuietStderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "app/render/Interruption.h"

namespace {

std::mutex gHolder;

/// A line as a message: without the source position libmpg123 puts first, without line ends.
std::string Clean(std::string line) {
  // "[a.c:f():12] error: bad" becomes "error: bad".
  if (!line.empty() && line[0] == '[') {
    std::size_t close = line.find("] ");
    if (close != std::string::npos) line.erase(0, close + 2);
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.size() > 160) line.resize(160);
  return line;
}

}  // namespace

QuietStderr::QuietStderr() {
  gHolder.lock();
  running_ = true;
  // Asks for a descriptor of 3 or above, so the copy can't land on a closed standard stream.
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int ends[2];
  if (saved_ < 0 || pipe2(ends, O_CLOEXEC) != 0) {
    // No pipe: the libraries' lines go nowhere, which still keeps them off the terminal.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && saved_ >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
      interruption::SetMessageFd(saved_);
    } else if (null >= 0) {
      close(null);
    }
    return;
  }
  readEnd_ = ends[0];
  dup2(ends[1], STDERR_FILENO);
  // Leaves fd 2 as this process's only write end; with another open, the drain would never see the
  // end and Stop would hang.
  close(ends[1]);
  interruption::SetMessageFd(saved_);
  int fd = readEnd_;
  thread_ = std::thread([this, fd] { Drain(fd); });
}

void QuietStderr::Drain(int fd) {
  std::string line;
  bool haveFirst = false;
  char block[4096];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = block[i];
      if (c != '\n' && line.size() < 4096) {
        line.push_back(c);
        continue;
      }
      if (c != '\n') continue;
      std::string clean = Clean(line);
      line.clear();
      if (clean.empty()) continue;
      // The first error line replaces an ordinary line kept earlier; later errors change nothing.
      bool error = clean.compare(0, 6, "error:") == 0 || clean.find(" error:") != std::string::npos;
      if (error && !sawError_) {
        sawError_ = true;
        firstLine_ = clean;
        haveFirst = true;
      } else if (!haveFirst) {
        firstLine_ = clean;
        haveFirst = true;
      }
    }
  }
  // Text without a final line end is used only when no whole line was kept.
  if (!line.empty() && !haveFirst) firstLine_ = Clean(line);
}

void QuietStderr::Stop() {
  if (!running_) return;
  running_ = false;
  if (saved_ >= 0) {
    dup2(saved_, STDERR_FILENO);  // closes the pipe's last write end: the drain sees its end
    interruption::SetMessageFd(STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  if (thread_.joinable()) thread_.join();
  if (readEnd_ >= 0) close(readEnd_);
  readEnd_ = -1;
  gHolder.unlock();
}

QuietStderr::~QuietStderr() { Stop(); }
