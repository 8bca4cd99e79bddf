#include "app/render/SoundFileInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/render/SoundLibraries.h"

namespace {

constexpr int kRate = 22050;
/// Frames read from the file at a time.
constexpr int kBlockFrames = 4096;
/// The most samples one conversion call may make: a whole block's output up to an eightfold rise of
/// the rate (files from about 2760 Hz up). A file claiming a lower rate, down to 1 Hz, has its block
/// converted in several calls instead of a buffer of up to 90 million samples.
constexpr size_t kMaxResampledFrames = 32768;

struct SndFileCloser {
  const SoundLibraries* lib;
  void operator()(SNDFILE* file) const { lib->sf_close(file); }
};
struct ResamplerCloser {
  const SoundLibraries* lib;
  void operator()(soxr_t resampler) const { lib->soxr_delete(resampler); }
};

bool IsPassThrough(const SF_INFO& info) {
  return info.samplerate == kRate && info.channels == 1 && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
}

/// Collects converted mono samples until the cap is reached.
class Collector {
 public:
  Collector(SoundFileInput& input, int maxSamples, const std::function<void(double)>& progress)
      : input_(input), maxSamples_(maxSamples), progress_(progress) {}

  bool Full() const { return static_cast<int>(input_.samples.size()) >= maxSamples_; }

  /// Appends what fits; returns how many of `count` were taken. Float or double samples.
  template <typename Sample>
  int Add(const Sample* mono, long count) {
    long room = maxSamples_ - static_cast<long>(input_.samples.size());
    long n = count < room ? count : room;
    for (long i = 0; i < n; ++i) input_.samples.push_back(ToPcm(mono[i]));
    Report();
    return static_cast<int>(n);
  }
  void AddPcm(const short* samples, long count) {
    input_.samples.insert(input_.samples.end(), samples, samples + count);
    Report();
  }

 private:
  std::int16_t ToPcm(double x) {
    double v = std::nearbyint(x * 32768.0);
    if (v > 32767.0) {
      ++input_.clippedSamples;
      return 32767;
    }
    if (v < -32768.0) {
      ++input_.clippedSamples;
      return -32768;
    }
    if (v != v) return 0;
    return static_cast<std::int16_t>(v);
  }
  void Report() {
    if (progress_ && maxSamples_ > 0) progress_(static_cast<double>(input_.samples.size()) / maxSamples_);
  }

  SoundFileInput& input_;
  int maxSamples_;
  const std::function<void(double)>& progress_;
};

}  // namespace

bool ReadSoundFile(const std::string& path, int maxSamples, SoundFileInput& input, std::string& error,
                   const std::function<void(double)>& progress) {
  input = SoundFileInput();

  // libsndfile's own messages for a missing or unreadable file are vague; the system's are not.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    close(fd);
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    error = "empty file, not a sound";
    close(fd);
    return false;
  }

  const SoundLibraries* lib = SoundLibraries::Get(error);
  if (!lib) {
    close(fd);
    return false;
  }
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  std::unique_ptr<SNDFILE, SndFileCloser> file(lib->sf_open_fd(fd, SFM_READ, &info, SF_TRUE), SndFileCloser{lib});
  if (!file) {
    error = std::string("not a sound file libsndfile can read (") + lib->sf_strerror(nullptr) + ")";
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    error = "not a sound file libsndfile can read (no channels or no sample rate)";
    return false;
  }
  input.fileRate = info.samplerate;
  input.fileChannels = info.channels;
  input.passedThrough = IsPassThrough(info);
  bool lengthKnown = info.frames >= 0 && info.frames < SF_COUNT_MAX;
  if (lengthKnown) input.fileSeconds = static_cast<double>(info.frames) / info.samplerate;
  if (lengthKnown && info.frames == 0) {
    error = "holds no samples";
    return false;
  }

  long expected = maxSamples;
  if (lengthKnown) {
    double converted = std::ceil(static_cast<double>(info.frames) * kRate / info.samplerate);
    if (converted < expected) expected = static_cast<long>(converted);
  }
  input.samples.reserve(static_cast<size_t>(expected));
  Collector collector(input, maxSamples, progress);
  bool moreInFile = false;  // the file still had samples when the cap was reached

  if (input.passedThrough) {
    std::vector<short> block(kBlockFrames);
    while (!collector.Full()) {
      sf_count_t want = maxSamples - static_cast<long>(input.samples.size());
      if (want > kBlockFrames) want = kBlockFrames;
      sf_count_t got = lib->sf_read_short(file.get(), block.data(), want);
      if (got <= 0) break;
      collector.AddPcm(block.data(), got);
    }
    if (collector.Full()) moreInFile = lib->sf_read_short(file.get(), block.data(), 1) > 0;
  } else {
    const int channels = info.channels;
    std::vector<double> frames(static_cast<size_t>(kBlockFrames) * channels);
    std::vector<double> mono(kBlockFrames);
    const bool resample = info.samplerate != kRate;
    std::unique_ptr<soxr, ResamplerCloser> resampler(nullptr, ResamplerCloser{lib});
    std::vector<double> resampled;
    if (resample) {
      // Very high quality: 28-bit precision, linear phase, the band kept up to 91.3 % of 11025 Hz and
      // nothing above 11025 Hz folded back. Doubles in and out, on this thread alone.
      const soxr_io_spec_t io = lib->soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
      const soxr_quality_spec_t quality = lib->soxr_quality_spec(SOXR_VHQ, 0);
      const soxr_runtime_spec_t runtime = lib->soxr_runtime_spec(1);
      soxr_error_t soxrError = nullptr;
      resampler.reset(lib->soxr_create(info.samplerate, kRate, 1, &soxrError, &io, &quality, &runtime));
      if (!resampler || soxrError) {
        error = std::string("can't convert its sample rate: ") + soxr_strerror(soxrError);
        return false;
      }
      const double ratio = static_cast<double>(kRate) / info.samplerate;
      resampled.resize(std::min(static_cast<size_t>(std::ceil(kBlockFrames * ratio)) + 64, kMaxResampledFrames));
    }

    bool endOfInput = false;
    while (!collector.Full() && !endOfInput) {
      sf_count_t got = lib->sf_readf_double(file.get(), frames.data(), kBlockFrames);
      if (got <= 0) endOfInput = true;
      for (sf_count_t i = 0; i < got; ++i) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) sum += frames[static_cast<size_t>(i) * channels + c];
        mono[static_cast<size_t>(i)] = channels == 1 ? sum : sum / channels;
      }
      if (!resample) {
        if (got > 0) {
          int taken = collector.Add(mono.data(), got);
          if (taken < got) moreInFile = true;
        }
        continue;
      }
      // This block goes in until the converter has used all of it; at the end (no input) the
      // converter is drained until it gives nothing more.
      const double* in = endOfInput ? nullptr : mono.data();
      size_t left = endOfInput ? 0 : static_cast<size_t>(got);
      while (!collector.Full()) {
        size_t used = 0, made = 0;
        soxr_error_t soxrError =
            lib->soxr_process(resampler.get(), in, left, &used, resampled.data(), resampled.size(), &made);
        if (soxrError) {
          error = std::string("can't convert its sample rate: ") + soxr_strerror(soxrError);
          return false;
        }
        int taken = collector.Add(resampled.data(), static_cast<long>(made));
        if (static_cast<size_t>(taken) < made) moreInFile = true;
        if (!in) {
          if (made == 0) break;
          continue;
        }
        in += used;
        left -= used;
        if (left == 0) break;
      }
    }
    if (collector.Full() && !endOfInput && !moreInFile) moreInFile = lib->sf_readf_double(file.get(), frames.data(), 1) > 0;
  }

  if (lengthKnown) {
    // Exact: more frames than maxSamples at 22050 Hz stand for, at the file's rate.
    input.truncated = static_cast<double>(info.frames) * kRate > static_cast<double>(maxSamples) * info.samplerate;
  } else {
    input.truncated = moreInFile;
  }
  if (input.samples.empty()) {
    error = "holds no samples";
    return false;
  }
  return true;
}
