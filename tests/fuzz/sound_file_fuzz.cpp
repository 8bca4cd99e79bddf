// The sound-file reader of `zanifon render` (ReadSoundFile) on any file, with the render's own cap of
// 30 s: it refuses with a one-line reason, or gives between one sample and the cap, with the file's
// rate and channels, and reports its progress forward within 0..1. Its memory stays bounded whatever
// the file claims: the replay never grows past kMaxResidentMb (a few megabytes are the kept samples
// and a block of frames; the rest is the program and, in the sanitizer builds, their shadow), and
// under libFuzzer no single allocation reaches its limit.

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/render/SoundFileInput.h"
#include "fuzz/FuzzSupport.h"

#ifndef ZANIFON_FUZZING
namespace {
constexpr long kMaxResidentMb = 512;
}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  file.Set(data, size);
  constexpr int kMaxSamples = 661500;  // 30 s at 22050 Hz, as the render reads
  SoundFileInput input;
  std::string error;
  int fd = -1;
  struct stat st {};
  if (!OpenSoundInput(file.Path(), fd, st, error)) {
    FUZZ_CHECK(!error.empty() && fuzz::IsOneLine(error), "a refusal without a one-line reason");
    return 0;
  }
  double lastProgress = 0.0;
  bool progressMonotonic = true;
  const bool ok = ReadSoundFile(fd, kMaxSamples, input, error, [&](double fraction) {
    if (fraction < lastProgress || fraction < 0.0 || fraction > 1.0) progressMonotonic = false;
    lastProgress = fraction;
  });
  FUZZ_CHECK(progressMonotonic, "the progress went back or left 0..1");
#ifndef ZANIFON_FUZZING
  // Under libFuzzer its allocation limit (run-fuzzers.sh) stands for this: the fuzzer and the
  // sanitizer's quarantine hold memory of their own.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  FUZZ_CHECK(usage.ru_maxrss / 1024 < kMaxResidentMb, "the reader's memory grew with what the file claims");
#endif
  if (!ok) {
    FUZZ_CHECK(!error.empty() && fuzz::IsOneLine(error), "a refusal without a one-line reason");
    return 0;
  }
  FUZZ_CHECK(!input.samples.empty(), "a file read with no samples");
  FUZZ_CHECK(input.samples.size() <= static_cast<std::size_t>(kMaxSamples), "more samples than the cap");
  FUZZ_CHECK(input.fileRate > 0 && input.fileChannels > 0, "a file read without its rate or channels");
  FUZZ_CHECK(input.clippedSamples >= 0 && input.clippedSamples <= static_cast<long>(input.samples.size()),
             "more clipped samples than samples");
  return 0;
}
