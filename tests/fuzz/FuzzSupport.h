#pragma once
// What the fuzz targets share: a property check that stops the run as a crash (libFuzzer keeps the
// input), and the input bytes as a file, for the readers that take a path or a descriptor.
//
// Each target defines LLVMFuzzerTestOneInput. Built with -DZANIFON_FUZZ=ON (clang) it links
// libFuzzer's main; in the ordinary builds it links ReplayMain.cpp, which runs the committed corpus
// and the regression inputs through it as a test.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

/// Stops with `what` when `condition` fails: a broken property is a finding like a crash.
#define FUZZ_CHECK(condition, what)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "fuzz property broken at %s:%d: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace fuzz {

/// One memory file per process (memfd), rewritten with each input: a regular file with no disk
/// behind it, at `Path()` for the readers that open a path.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("zanifon-fuzz", MFD_CLOEXEC)) {
    FUZZ_CHECK(fd_ >= 0, "memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  /// Makes the file hold exactly `size` bytes of `data`.
  void Set(const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(ftruncate(fd_, 0) == 0, "ftruncate failed");
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      FUZZ_CHECK(n > 0, "pwrite failed");
      done += static_cast<std::size_t>(n);
    }
  }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

/// Whether `text` is one line: no line break in it.
inline bool IsOneLine(const std::string& text) { return text.find_first_of("\n\r") == std::string::npos; }

}  // namespace fuzz
