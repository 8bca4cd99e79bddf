// The content database's WAV playing time on any file: never negative, never beyond what the bytes
// present could hold at the slowest rate, and always the same for the same file.

#include <cstddef>
#include <cstdint>

#include "platform/src/content/WavDuration.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  file.Set(data, size);
  const long long size64 = static_cast<long long>(size);
  const long long ms = Osp::Content::internal::WavDurationMs(file.Fd(), size64);
  FUZZ_CHECK(ms >= 0, "a negative duration");
  // At least one byte per second: never more milliseconds than 1000 per byte present.
  FUZZ_CHECK(ms <= size64 * 1000, "a duration longer than the bytes present can hold");
  // A size larger than the file (it grew since stat) reads only what is there.
  const long long longer = Osp::Content::internal::WavDurationMs(file.Fd(), size64 + 4096);
  FUZZ_CHECK(longer >= 0, "a negative duration with a stale size");
  FUZZ_CHECK(Osp::Content::internal::WavDurationMs(file.Fd(), size64) == ms, "two readings differ");
  return 0;
}
