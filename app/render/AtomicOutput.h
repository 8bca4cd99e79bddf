#pragma once
// OUT of `zanifon render`, written whole or not at all: a temporary file in OUT's folder (so the rename
// cannot cross file systems), synced and renamed over OUT by Commit. Until then OUT is untouched;
// without Commit the temporary file is removed.

#include <cstddef>
#include <string>

class AtomicOutput {
 public:
  AtomicOutput() = default;
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  /// Creates the temporary file beside `outPath` with the permissions of an ordinary new file. False
  /// with a one-line `error` when OUT is a folder or its folder can't take the file.
  bool Open(const std::string& outPath, std::string& error);
  /// Appends all `count` bytes; false with `error` at the first failure.
  bool Write(const unsigned char* bytes, std::size_t count, std::string& error);
  /// Syncs, closes and renames the file over OUT; false with `error` when any step fails.
  bool Commit(std::string& error);

 private:
  std::string outPath_;
  std::string tempPath_;
  int fd_ = -1;
};
