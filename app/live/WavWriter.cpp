/*
 * Streams 16-bit samples into a WAV file whose header is kept current. Open writes a 44-byte
 * header for an empty sound; Append then adds the samples at the descriptor's file position and
 * patches the two header sizes in place. The first failed write or close is kept in failure_,
 * which stops later Appends and decides what Close returns.
 */
#include "app/live/WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Shifting gives little-endian bytes whatever the host's order: 22050 (0x5622) becomes 22 56 00
// 00.
void Le32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Le16(unsigned char* at, std::uint16_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

/// The data chunk's size is kept below 4 GiB: beyond that a WAV cannot say it (27 hours of sound).
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// pwrite leaves the file position alone, so after a header patch the next WriteAll still continues
// at the end of the data.
bool PwriteAll(int fd, const void* data, std::size_t size, off_t at) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path, std::string& error) {
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  failure_.clear();
  samples_ = 0;
  unsigned char header[44];
  std::memcpy(header, "RIFF", 4);
  Le32(header + 4, 36);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Le32(header + 16, 16);
  Le16(header + 20, 1);          // PCM
  Le16(header + 22, 1);          // mono
  Le32(header + 24, 22050);      // samples per second
  Le32(header + 28, 22050 * 2);  // bytes per second
  Le16(header + 32, 2);          // bytes per frame
  Le16(header + 34, 16);         // bits per sample
  std::memcpy(header + 36, "data", 4);
  Le32(header + 40, 0);
  if (!WriteAll(fd_, header, sizeof header)) {
    // A write that returns 0 sets no errno, so EIO is reported when errno is zero.
    error = path + ": " + std::strerror(errno ? errno : EIO);
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void WavWriter::Fail(const char* what) {
  if (failure_.empty()) failure_ = path_ + ": " + what;
}

void WavWriter::Append(const std::int16_t* samples, std::size_t count) {
  if (fd_ < 0 || !failure_.empty() || count == 0) return;
  // Within this limit 36 + dataBytes below still fits the header's 32-bit field. A block that
  // would cross it is refused whole.
  if (2 * (samples_ + count) > kMaxDataBytes) {
    Fail("the WAV file is full (4 GiB)");
    return;
  }
  unsigned char bytes[8192];
  std::size_t done = 0;
  while (done < count) {
    // At most 4096 samples per pass: 10000 go out as 4096, 4096 and 1808.
    const std::size_t run = count - done < sizeof bytes / 2 ? count - done : sizeof bytes / 2;
    for (std::size_t i = 0; i < run; ++i) Le16(bytes + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
    if (!WriteAll(fd_, bytes, 2 * run)) {
      Fail(std::strerror(errno ? errno : EIO));
      return;
    }
    done += run;
  }
  samples_ += count;
  unsigned char size[4];
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(2 * samples_);
  // The RIFF size counts everything after its own first 8 bytes: 3 samples give 6 data bytes and
  // 42 here.
  Le32(size, 36 + dataBytes);
  bool ok = PwriteAll(fd_, size, 4, 4);
  Le32(size, dataBytes);
  ok = ok && PwriteAll(fd_, size, 4, 40);
  if (!ok) Fail(std::strerror(errno ? errno : EIO));
}

// May be called again: with no file open it only repeats the verdict.
bool WavWriter::Close() {
  if (fd_ < 0) return failure_.empty();
  if (close(fd_) != 0) Fail(std::strerror(errno));
  fd_ = -1;
  return failure_.empty();
}
