/*
 * Finds a WAV file's playing time by walking its chunks from offset 12, remembering the byte rate
 * from "fmt " and dividing when it reaches "data".
 */
#include "platform/src/content/WavDuration.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace Osp { namespace Content { namespace internal {

namespace {

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool ReadAt(int fd, long long offset, unsigned char* out, size_t n) {
  // A short read counts as failure, so callers never parse a partly filled buffer.
  return pread(fd, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

}  // namespace

long long WavDurationMs(int fd, long long fileSize) {
  unsigned char riff[12];
  if (!ReadAt(fd, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return 0;
  long long byteRate = 0;
  long long offset = 12;
  // A well-formed file has a handful of chunks; the bound keeps a hostile one from looping long.
  for (int chunk = 0; chunk < 64 && offset + 8 <= fileSize; ++chunk) {
    unsigned char header[8];
    if (!ReadAt(fd, offset, header, sizeof header)) return 0;
    const long long size = Le32(header + 4);
    const long long body = offset + 8;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      unsigned char format[16];
      if (size < 16 || !ReadAt(fd, body, format, sizeof format)) return 0;
      byteRate = Le32(format + 8);
    } else if (std::memcmp(header, "data", 4) == 0) {
      // Also catches a data chunk that comes before any format chunk.
      if (byteRate <= 0) return 0;
      const long long present = fileSize - body < size ? fileSize - body : size;
      // Multiplying first keeps the milliseconds: 441000 bytes at 176400 bytes per second give
      // 2500.
      return present * 1000 / byteRate;
    }
    // Chunks are padded to an even length that the size field leaves out: size 5 at offset 12 has
    // its body at 20 and the next header at 26.
    offset = body + size + (size & 1);
  }
  return 0;
}

}}}  // namespace Osp::Content::internal
