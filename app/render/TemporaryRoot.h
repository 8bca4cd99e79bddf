#pragma once
// The private storage root of one `zanifon render` run: a fresh folder in a scratch place, removed with
// everything in it (links inside are removed, never followed) when the object goes.

#include <string>

class TemporaryRoot {
 public:
  TemporaryRoot() = default;
  ~TemporaryRoot();
  TemporaryRoot(const TemporaryRoot&) = delete;
  TemporaryRoot& operator=(const TemporaryRoot&) = delete;

  /// Makes "zanifon-render-XXXXXX" in ScratchDir(); false with a one-line `error`.
  bool Create(std::string& error);
  /// Empty until Create succeeds.
  const std::string& Path() const { return path_; }

  /// Where scratch folders go: $TMPDIR when it is an absolute path; otherwise a memory file system
  /// when there is one ($XDG_RUNTIME_DIR, /dev/shm), since the save command puts the working file on
  /// storage (fsync) and a disk would make every render wait for it; /tmp last.
  static std::string ScratchDir();

 private:
  std::string path_;
};
