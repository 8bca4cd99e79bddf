#include "app/render/SoundFileInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/render/QuietStderr.h"
#include "app/render/SoundLibraries.h"

namespace {

constexpr int kRate = 22050;
/// Frames read from the file at a time; fewer for files of more than 8 channels, so that a block
/// stays within 32768 samples whatever the channel count.
constexpr int kBlockFrames = 4096;
constexpr int kBlockSamples = 32768;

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

/// Whether libsndfile's log of the header says the data chunk is shorter than the header gives
/// ("data : 100000 (should be 2000)").
bool LogSaysDataShort(const SoundLibraries* lib, SNDFILE* file) {
  std::vector<char> log(16384, '\0');
  lib->sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  std::string text(log.data());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 7, "data : ") != 0) continue;
    std::size_t should = line.find("(should be ");
    if (should == std::string::npos) continue;
    long long claimed = std::atoll(line.c_str() + 7);
    long long actual = std::atoll(line.c_str() + should + 11);
    if (actual < claimed) return true;
  }
  return false;
}

/// Whether the first bytes are an MPEG audio frame's sync or an ID3 tag (a regular file only).
bool LooksLikeMpeg(int fd) {
  unsigned char head[3] = {0, 0, 0};
  if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
  return (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0) || (head[0] == 'I' && head[1] == 'D' && head[2] == '3');
}

}  // namespace

bool OpenSoundInput(const std::string& path, int& fd, struct stat& st, std::string& error) {
  if (path == "-") {
    fd = STDIN_FILENO;
  } else {
    // libsndfile's own messages for a missing or unreadable file are vague; the system's are not.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
  }
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    if (fd != STDIN_FILENO) close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    if (fd != STDIN_FILENO) close(fd);
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    error = "empty file, not a sound";
    if (fd != STDIN_FILENO) close(fd);
    return false;
  }
  return true;
}

bool ReadSoundFile(int fd, int maxSamples, SoundFileInput& input, std::string& error,
                   const std::function<void(double)>& progress) {
  input = SoundFileInput();
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // libsndfile gets a copy of the descriptor and closes it, also when its open fails (whatever it is
  // told); the descriptor itself is closed here.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd != STDIN_FILENO) close(fd);
    }
  } closer{fd};

  const SoundLibraries* lib = SoundLibraries::Get(error);
  if (!lib) return false;
  // Everything the libraries do with the file, its closing included, happens with their stderr
  // silenced; what they said is looked at once the file is closed.
  QuietStderr quiet;
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  int libraryFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (libraryFd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::unique_ptr<SNDFILE, SndFileCloser> file(lib->sf_open_fd(libraryFd, SFM_READ, &info, SF_TRUE), SndFileCloser{lib});
  if (!file) {
    std::string reason = lib->sf_strerror(nullptr);
    quiet.Stop();
    // libsndfile gives "File does not exist..." for a file its MPEG decoder finds no frame in; the
    // file is open here, so that is never what is wrong.
    if (reason.compare(0, 19, "File does not exist") == 0) {
      reason = regular && LooksLikeMpeg(fd) ? "it starts like MPEG audio, but none of it decodes"
                                            : "none of its data decodes";
    }
    if (!quiet.FirstLine().empty()) reason += "; the decoder said \"" + quiet.FirstLine() + "\"";
    error = "not a sound file libsndfile can read (" + reason + ")";
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    error = "not a sound file libsndfile can read (no channels or no sample rate)";
    return false;
  }
  if (info.samplerate != kRate && (info.samplerate < kMinRate || info.samplerate > kMaxRate)) {
    error = "can't convert its sample rate of " + std::to_string(info.samplerate) + " Hz (" +
            std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz can be converted)";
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
  const bool logSaysShort = LogSaysDataShort(lib, file.get());

  long expected = maxSamples;
  if (lengthKnown) {
    double converted = std::ceil(static_cast<double>(info.frames) * kRate / info.samplerate);
    if (converted < expected) expected = static_cast<long>(converted);
  }
  input.samples.reserve(static_cast<size_t>(expected));
  Collector collector(input, maxSamples, progress);
  bool moreInFile = false;  // the file still had samples when the cap was reached
  bool endOfInput = false;  // the file's data ran out
  long long framesRead = 0;

  if (input.passedThrough) {
    // Mono: a block of kBlockSamples frames, read in few large reads.
    std::vector<short> block(kBlockSamples);
    while (!collector.Full()) {
      sf_count_t want = maxSamples - static_cast<long>(input.samples.size());
      if (want > kBlockSamples) want = kBlockSamples;
      sf_count_t got = lib->sf_read_short(file.get(), block.data(), want);
      if (got <= 0) {
        endOfInput = true;
        break;
      }
      framesRead += got;
      collector.AddPcm(block.data(), got);
    }
    if (collector.Full()) moreInFile = lib->sf_read_short(file.get(), block.data(), 1) > 0;
  } else {
    const int channels = info.channels;
    const int blockFrames = channels * kBlockFrames <= kBlockSamples ? kBlockFrames : kBlockSamples / channels;
    std::vector<double> frames(static_cast<size_t>(blockFrames) * channels);
    std::vector<double> mono(blockFrames);
    const bool resample = info.samplerate != kRate;
    std::unique_ptr<soxr, ResamplerCloser> resampler(nullptr, ResamplerCloser{lib});
    std::vector<double> resampled;
    if (resample) {
      lib = SoundLibraries::WithResampler(error);
      if (!lib) return false;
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
      resampled.resize(static_cast<size_t>(std::ceil(blockFrames * ratio)) + 64);
    }

    while (!collector.Full() && !endOfInput) {
      sf_count_t got = lib->sf_readf_double(file.get(), frames.data(), blockFrames);
      if (got <= 0) endOfInput = true;
      if (got > 0) framesRead += got;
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

  const int readError = lib->sf_error(file.get());
  const std::string readErrorText = readError ? lib->sf_strerror(file.get()) : "";
  file.reset();
  quiet.Stop();
  if (quiet.SawError()) {
    error = "can't be decoded: the decoder said \"" + quiet.FirstLine() + "\"";
    return false;
  }
  if (readError) {
    error = "can't be decoded (" + readErrorText + ")";
    return false;
  }

  if (lengthKnown) {
    // Exact: more frames than maxSamples at 22050 Hz stand for, at the file's rate.
    input.truncated = static_cast<double>(info.frames) * kRate > static_cast<double>(maxSamples) * info.samplerate;
  } else {
    input.truncated = moreInFile;
  }
  // The header's length is an estimate for MPEG audio; elsewhere it is the file's word.
  const bool headerExact = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
  input.secondsRead = static_cast<double>(framesRead) / info.samplerate;
  input.shorterThanHeader =
      logSaysShort || (headerExact && lengthKnown && endOfInput && framesRead < info.frames);
  if (input.samples.empty()) {
    error = "holds no samples";
    return false;
  }
  return true;
}
