#pragma once
// Keeps what the sound libraries' decoders print (libmpg123 writes its complaints to stderr) off the
// terminal: while an object lives, fd 2 is a pipe drained by a thread of its own, which keeps only
// the first complaint worth telling and whether any said "error". The program's own lines meanwhile
// go to the saved stderr (interruption::MessageFd()).
//
// fd 2 belongs to the whole process, so one object at a time holds it: a second one, on any thread,
// waits until the first is gone.

#include <string>
#include <thread>

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  /// Puts fd 2 back and waits until everything printed so far is read. Safe to call twice.
  void Stop();
  /// After Stop: whether a library reported an error, and its first such line (without the
  /// "[file:function():line] " prefix), else the first line it printed.
  bool SawError() const { return sawError_; }
  const std::string& FirstLine() const { return firstLine_; }

 private:
  void Drain(int fd);

  int saved_ = -1;
  int readEnd_ = -1;
  bool running_ = false;
  bool sawError_ = false;
  std::string firstLine_;
  std::thread thread_;
};
