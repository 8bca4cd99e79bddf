#pragma once
// The private storage root of one `zanifon render` run: a fresh folder in a scratch place, removed with
// everything in it (links inside are removed, never followed) when the object goes, or by the
// interruption handler when the run is interrupted.
//
// Its name, "zanifon-render-<pid>-XXXXXX", and an flock held on it for the object's lifetime mark it
// as a live run's (app/render/RunMark.h); Create first removes the roots of runs that were killed
// (kill -9, a power cut) and nothing else.

#include <string>

class TemporaryRoot {
 public:
  TemporaryRoot() = default;
  ~TemporaryRoot();
  TemporaryRoot(const TemporaryRoot&) = delete;
  TemporaryRoot& operator=(const TemporaryRoot&) = delete;

  /// Makes "zanifon-render-<pid>-XXXXXX" in ScratchDir(); false with a one-line `error`.
  bool Create(std::string& error);
  /// Empty until Create succeeds.
  const std::string& Path() const { return path_; }

  /// Where scratch folders go: $TMPDIR when it is an absolute path; otherwise a memory file system
  /// when there is one ($XDG_RUNTIME_DIR, /dev/shm), since the save command puts the working file on
  /// storage (fsync) and a disk would make every render wait for it; /tmp last.
  static std::string ScratchDir();

 private:
  std::string path_;
  int lockFd_ = -1;
  int slot_ = -1;
};
