#pragma once
// OUT of `zanifon render`. What OUT names decides how it is written; it is never swapped for something
// else:
// - a regular file, a new name, or a link (a chain of links) to a regular file: written whole or not
//   at all. A temporary file beside the file itself (beside the link's target, so the link stays and
//   the rename cannot cross file systems) is synced and renamed over it by Commit. Until then OUT is
//   untouched; without Commit the temporary file is removed.
// - a FIFO, a character device (/dev/null, a terminal), standard output ("-", /dev/stdout,
//   /dev/fd/N, /proc/self/fd/N): written straight through, no temporary file, no rename. A FIFO is
//   opened when the first bytes are written, so a run waits for its reader only once its sound is
//   ready.
// - anything else (a folder, a socket, a block device, a link to nothing) is refused.
//
// The temporary file is ".<name>.zanifon-<pid>.XXXXXX" (a long name shortened and hashed so that the
// whole stays within 255 bytes), locked (flock) while the run lives and registered with the
// interruption handler. Such files of killed runs in the same folder are removed (app/render/RunMark.h)
// on a thread of their own from Open on; Commit and the destructor wait for it.
//
// The file that Commit's rename replaces is let go on a thread too: the system frees a file's
// storage when its last name and descriptor are gone, which for a few megabytes takes about as long
// as writing them. The destructor waits for that.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "Osp/Base/CoreThread.h"

class AtomicOutput {
 public:
  AtomicOutput() = default;
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  /// Decides how OUT is written and prepares it (the temporary file, or the device). False with a
  /// one-line `error` (without the name) when OUT can't be written.
  bool Open(const std::string& outPath, std::string& error);
  /// The file that OUT names now (what would be replaced or written through); false for a new name.
  bool Identity(dev_t& device, ino_t& inode) const;
  /// Whether OUT is written straight through (no temporary file).
  bool Straight() const { return straight_; }
  /// Appends all `count` bytes; false with `error` at the first failure.
  bool Write(const unsigned char* bytes, std::size_t count, std::string& error);
  /// All of OUT has been written: the system may begin putting the temporary file on its disk, so
  /// that Commit's sync waits for less. Nothing for a stream; a failure shows in Commit.
  void StartWriteback();
  /// Syncs, closes and renames the file over OUT (or closes the stream); false with `error` when
  /// any step fails.
  bool Commit(std::string& error);

  /// The temporary name for a file called `base` made by process `pid` with this tag: at most 255
  /// bytes for every `base` of at most 255 bytes.
  static std::string TemporaryName(const std::string& base, pid_t pid, const std::string& tag);
  /// The pid in a temporary name made by TemporaryName, or 0 for any other name.
  static pid_t PidInTemporaryName(const std::string& name);

 private:
  bool OpenStream(std::string& error);

  bool straight_ = false;
  // Straight through: the path to open on the first write (a FIFO), or the descriptor itself.
  std::string streamPath_;
  bool closeStream_ = false;
  // Replaced: the real folder, the file's name in it, the temporary name.
  int dirFd_ = -1;
  std::string base_;
  std::string tempName_;
  int slot_ = -1;
  int fd_ = -1;
  bool exists_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  Osp::Base::CoreThread sweeper_;   // removes the files of killed runs
  Osp::Base::CoreThread releaser_;  // closes the replaced file
};
