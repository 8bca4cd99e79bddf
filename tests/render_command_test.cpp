// `zanifon render` and the command line, run as the built program on real sound files written here
// with libsndfile. The plain voice is checked sample by sample against the recording chain computed
// here (16-bit in, scaled, band-passed, normalised, 16-bit out); the effects by where a tone lands;
// every error by its one line on stderr, status 1 and no OUT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "effects/dsp/PcmSample.h"
#include "effects/dsp/SrcBandPassFilter.h"
#include "support/SpeechSignal.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

const char kZanifon[] = ZANIFON_BINARY_DIR "/app/zanifon";
constexpr int kRate = 22050;
constexpr double kPi = 3.141592653589793;
constexpr int kMaxSamples = 661500;  // 30 s

struct Process {
  int status = -1;
  /// The signal that ended it, or 0.
  int signal = 0;
  /// Peak resident memory, kB (wait4).
  long maxRssKb = 0;
  std::string out;
  std::string err;
  /// Lines on stderr.
  int ErrLines() const {
    int n = 0;
    for (char c : err) n += c == '\n';
    return n;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

/// Names in a folder, except . and ..
std::vector<std::string> List(const std::string& dir) {
  std::vector<std::string> names;
  std::string command = "ls -A '" + dir + "'";
  if (FILE* p = popen(command.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
      std::string name(line);
      if (!name.empty() && name.back() == '\n') name.pop_back();
      names.push_back(name);
    }
    pclose(p);
  }
  return names;
}

class RenderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("render-test"));
    dir_ = folder_.Path();
    scratch_ = dir_ + "/scratch";
    ASSERT_EQ(mkdir(scratch_.c_str(), 0700), 0);
  }
  void TearDown() override {
    ASSERT_TRUE(folder_.Remove());
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  /// Runs zanifon with these arguments; its TMPDIR is a folder of the test, so that what a run leaves
  /// behind there can be seen.
  Process Zanifon(const std::vector<std::string>& args) const { return Wait(Spawn(args)); }

  /// `stdinPath` is the run's standard input; `program` runs in place of zanifon (a shell around it).
  pid_t Spawn(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null",
              const char* program = kZanifon) const {
    static int count = 0;
    std::string tag = std::to_string(++count);
    outFiles_.push_back({Path(".stdout" + tag), Path(".stderr" + tag)});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFiles_.back().first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, outFiles_.back().second.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    env.push_back("TMPDIR=" + scratch_);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    int r = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(r, 0) << program;
    pids_.push_back(pid);
    return pid;
  }

  Process Wait(pid_t pid) const {
    Process run;
    int wstatus = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    if (wait4(pid, &wstatus, 0, &usage) == pid) {
      if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
      run.maxRssKb = usage.ru_maxrss;
    }
    for (size_t i = 0; i < pids_.size(); ++i) {
      if (pids_[i] != pid) continue;
      run.out = ReadFile(outFiles_[i].first);
      run.err = ReadFile(outFiles_[i].second);
    }
    return run;
  }

  /// Nothing of a run may stay in TMPDIR: its private storage root is removed.
  void ExpectScratchEmpty() const { EXPECT_TRUE(List(scratch_).empty()) << "left in TMPDIR: " << List(scratch_)[0]; }

  TempFolder folder_;
  std::string dir_;
  std::string scratch_;
  mutable std::vector<std::pair<std::string, std::string>> outFiles_;
  mutable std::vector<pid_t> pids_;
};

/// Writes interleaved frames of doubles (full scale 1.0) as a sound file of the given format.
void WriteSound(const std::string& path, int format, int rate, int channels, const std::vector<double>& frames) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  // The samples go in unscaled by libsndfile's clipping rules: the test's values are in range.
  ASSERT_EQ(sf_writef_double(file, frames.data(), static_cast<sf_count_t>(frames.size() / channels)),
            static_cast<sf_count_t>(frames.size() / channels));
  sf_close(file);
}

void WritePcm16(const std::string& path, int format, const std::vector<std::int16_t>& samples) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = kRate;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  ASSERT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

/// Speech-like 16-bit samples, with both extremes present (-32768 must be clamped to -1.0).
std::vector<std::int16_t> SpeechPcm(int count, std::uint32_t seed) {
  std::vector<double> speech = speech::MakeSpeechSignal(count, seed);
  std::vector<std::int16_t> pcm(speech.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    double v = speech[i] * 45000.0;  // louder than full scale in places: saturates both ways
    pcm[i] = static_cast<std::int16_t>(v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : std::lround(v));
  }
  return pcm;
}

/// The file the app saves for these microphone samples without an effect: every sample is captured
/// (the last capture block partly filled), and at most 30 s are stored; each sample is scaled to
/// 1.0 full scale and clamped, halved, band-passed from a cleared filter; the result is normalised
/// (gain 1 / peak, at least 1, at most 5, times 0.8f) and written as 16-bit WAV.
std::string ExpectedPlainFile(const std::vector<std::int16_t>& microphone) {
  size_t n = microphone.size() < static_cast<size_t>(kMaxSamples) ? microphone.size() : kMaxSamples;
  SrcBandPassFilter filter;
  InitSrcBandPassFilter(filter, 100.0, 5.0, 5000.0, 10.0);
  std::vector<double> recorded(n);
  double peak = 0.0;
  for (size_t i = 0; i < n; ++i) {
    std::int16_t s = i < microphone.size() ? microphone[i] : 0;
    double z = SrcBandPassStep(filter, PcmToSample(s) * 0.5);
    if (std::fabs(z) > peak) peak = std::fabs(z);
    recorded[i] = z;
  }
  double gain = 1.0 / peak;
  if (gain < 1.0) gain = 1.0;
  if (gain > 5.0) gain = 5.0;

  auto u32 = [](std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [](std::string& b, std::uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  std::string file = "RIFF";
  u32(file, static_cast<std::uint32_t>(36 + 2 * n));
  file += "WAVEfmt ";
  u32(file, 16);
  u16(file, 1);
  u16(file, 1);
  u32(file, 22050);
  u32(file, 44100);
  u16(file, 2);
  u16(file, 16);
  file += "data";
  u32(file, static_cast<std::uint32_t>(2 * n));
  for (double v : recorded) u16(file, static_cast<std::uint16_t>(SampleToPcm(v * gain * static_cast<double>(0.8f))));
  return file;
}

/// The first sample where two files differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got.size() != want.size())
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + " bytes";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return i < 44 ? "header byte " + std::to_string(i) : "sample " + std::to_string((i - 44) / 2);
  return "none";
}

/// Mono 22050 Hz samples of a WAV file, with its format checked.
std::vector<double> ReadOut(const std::string& path) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return {};
  EXPECT_EQ(info.samplerate, kRate);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<double> samples(static_cast<size_t>(info.frames));
  sf_read_double(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

/// Power of one frequency over samples [from, to) (Goertzel).
double PowerAt(const std::vector<double>& x, size_t from, size_t to, double hz) {
  const double w = 2.0 * kPi * hz / kRate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < to && i < x.size(); ++i) {
    double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

std::vector<double> Tone(int rate, double seconds, double hz, double amplitude) {
  std::vector<double> x(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < x.size(); ++i) x[i] = amplitude * std::sin(2.0 * kPi * hz * i / rate);
  return x;
}

TEST_F(RenderCommandTest, PlainVoiceIsTheRecordingChainOfTheFileSampleBySample) {
  // 1.3 s: not a whole number of capture blocks, so the last, partly filled block is part of the check;
  // 30 s: every capture block's pieces filtered side by side from the forecast states (with 2 or more
  // threads), or one after another (1 thread), on each vector path.
  struct Setting {
    const char* threads;
    const char* simd;
  } settings[] = {{"1", "avx2"}, {"8", "sse2"}, {"8", "avx2"}, {"3", "avx512"}};
  for (int count : {28700, 661500}) {
    std::vector<std::int16_t> pcm = SpeechPcm(count, 7u);
    ASSERT_NE(std::find(pcm.begin(), pcm.end(), -32768), pcm.end()) << "the input must hold -32768 (clamped to -1.0)";
    ASSERT_NE(std::find(pcm.begin(), pcm.end(), 32767), pcm.end());
    WritePcm16(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);
    const std::string want = ExpectedPlainFile(pcm);
    for (const Setting& setting : settings) {
      SCOPED_TRACE(std::to_string(count) + " samples, " + setting.threads + " threads, " + setting.simd);
      setenv("ZANIFON_THREADS", setting.threads, 1);
      setenv("ZANIFON_SIMD", setting.simd, 1);
      Process run = Zanifon({"render", "--effect", "none", Path("in.wav"), Path("out.wav")});
      unsetenv("ZANIFON_THREADS");
      unsetenv("ZANIFON_SIMD");
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "") << "nothing on stderr when it is not a terminal";
      std::string got = ReadFile(Path("out.wav"));
      EXPECT_TRUE(got == want) << "first difference: " << FirstDifference(got, want);
    }
  }
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, Pcm16At22050PassesThroughInEveryContainer) {
  // The same samples in other containers (big-endian AIFF, lossless FLAC) give the same file.
  std::vector<std::int16_t> pcm = SpeechPcm(20000, 11u);
  std::string want = ExpectedPlainFile(pcm);
  const struct {
    const char* name;
    int format;
  } cases[] = {{"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}};
  for (const auto& c : cases) {
    WritePcm16(Path(c.name), c.format, pcm);
    Process run = Zanifon({"render", "--effect=none", Path(c.name), Path("out.wav")});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    std::string got = ReadFile(Path("out.wav"));
    EXPECT_TRUE(got == want) << c.name << ": first difference: " << FirstDifference(got, want);
  }
}

TEST_F(RenderCommandTest, OtherSampleFormatsRoundToTheNearest16BitValue) {
  // 24-bit samples a quarter, a half and three quarters of a 16-bit step apart: the microphone hears
  // each rounded to the nearest 16-bit value, halves to the even one.
  std::vector<std::int16_t> base = SpeechPcm(12000, 9u);
  const int offsets[] = {0, 64, 128, 192, -64, -128, -192, 384};
  std::vector<int> frames;
  std::vector<std::int16_t> heard;
  for (size_t i = 0; i < base.size(); ++i) {
    int s = base[i] > 32000 ? 32000 : base[i] < -32000 ? -32000 : base[i];
    int v24 = s * 256 + offsets[i % 8];
    frames.push_back(v24 * 256);  // libsndfile takes 24-bit samples in the top bits of an int
    heard.push_back(static_cast<std::int16_t>(std::nearbyint(v24 / 256.0)));
  }
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* file = sf_open(Path("in24.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(sf_write_int(file, frames.data(), static_cast<sf_count_t>(frames.size())),
            static_cast<sf_count_t>(frames.size()));
  sf_close(file);

  Process run = Zanifon({"render", "--effect", "none", Path("in24.wav"), Path("out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string got = ReadFile(Path("out.wav"));
  std::string want = ExpectedPlainFile(heard);
  EXPECT_TRUE(got == want) << "first difference: " << FirstDifference(got, want);

  // Floating-point samples beyond full scale are clipped to the 16-bit range, and the user is told.
  std::vector<double> loud = Tone(kRate, 0.5, 440.0, 1.5);
  WriteSound(Path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, loud);
  std::vector<std::int16_t> clipped;
  for (double v : loud) {
    double s = std::nearbyint(v * 32768.0);
    clipped.push_back(static_cast<std::int16_t>(s > 32767.0 ? 32767 : s < -32768.0 ? -32768 : s));
  }
  run = Zanifon({"render", "--effect", "none", Path("loud.wav"), Path("loud-out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.ErrLines(), 1) << run.err;
  EXPECT_NE(run.err.find("clipped"), std::string::npos) << run.err;
  got = ReadFile(Path("loud-out.wav"));
  want = ExpectedPlainFile(clipped);
  EXPECT_TRUE(got == want) << "first difference: " << FirstDifference(got, want);
}

TEST_F(RenderCommandTest, StereoAt44100IsAveragedAndResampled) {
  // Left = A + B, right = A - B: the average is A (1 kHz) alone; B (3 kHz) must vanish.
  const int rate = 44100;
  std::vector<double> a = Tone(rate, 2.0, 1000.0, 0.4);
  std::vector<double> b = Tone(rate, 2.0, 3000.0, 0.4);
  std::vector<double> frames;
  for (size_t i = 0; i < a.size(); ++i) {
    frames.push_back(a[i] + b[i]);
    frames.push_back(a[i] - b[i]);
  }
  WriteSound(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2, frames);

  Process run = Zanifon({"render", "--effect", "none", Path("in.wav"), Path("out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<double> out = ReadOut(Path("out.wav"));
  // 2 s at 22050 Hz, to the sample.
  EXPECT_EQ(out.size(), 44100u);
  const size_t from = 4410, to = 44100 - 4410;
  double at1k = PowerAt(out, from, to, 1000.0);
  EXPECT_GT(at1k, 1000.0 * PowerAt(out, from, to, 3000.0)) << "the channels were not averaged";
  EXPECT_GT(at1k, 1000.0 * PowerAt(out, from, to, 2000.0)) << "not resampled to 22050 Hz";
  ExpectScratchEmpty();
}

/// Frequency of a tone over samples [from, to), from its rising zero crossings: the span between the
/// first and the last one over the whole periods between them.
double ToneHz(const std::vector<double>& x, size_t from, size_t to) {
  double first = -1.0, last = -1.0;
  int periods = -1;
  for (size_t i = from + 1; i < to && i < x.size(); ++i) {
    if (x[i - 1] < 0.0 && x[i] >= 0.0) {
      double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);  // linear between the two
      if (first < 0.0) first = at;
      last = at;
      ++periods;
    }
  }
  return periods > 0 ? periods * static_cast<double>(kRate) / (last - first) : 0.0;
}

// Every other rate is converted: a 1 kHz tone comes out at 1 kHz, 2 s of it as 2 s at 22050 Hz, and it
// is the only thing there (a rate taken for 22050 Hz would move it to 1000 * 22050 / rate Hz).
TEST_F(RenderCommandTest, AToneLandsAtItsFrequencyFromEveryRate) {
  const struct {
    int rate;
    int channels;
  } cases[] = {{8000, 1}, {11025, 2}, {44100, 2}, {48000, 1}, {96000, 1}};
  for (const auto& c : cases) {
    std::vector<double> tone = Tone(c.rate, 2.0, 1000.0, 0.4);
    std::vector<double> frames;
    for (double v : tone)
      for (int ch = 0; ch < c.channels; ++ch) frames.push_back(v);
    const std::string in = Path("tone-" + std::to_string(c.rate) + ".wav");
    WriteSound(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, c.channels, frames);

    Process run = Zanifon({"render", "--effect", "none", in, Path("out.wav")});
    ASSERT_EQ(run.status, 0) << c.rate << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.rate;
    std::vector<double> out = ReadOut(Path("out.wav"));
    EXPECT_EQ(out.size(), 44100u) << c.rate;
    const size_t from = 4410, to = 44100 - 4410;
    EXPECT_NEAR(ToneHz(out, from, to), 1000.0, 0.5) << c.rate;
    const double at1k = PowerAt(out, from, to, 1000.0);
    const double unconverted = 1000.0 * kRate / c.rate;
    for (double other : {unconverted, 500.0, 2000.0, 3000.0})
      EXPECT_GT(at1k, 1e4 * PowerAt(out, from, to, other)) << c.rate << ": " << other << " Hz";
  }
  ExpectScratchEmpty();
}

// What lies above 11025 Hz cannot be kept at 22050 Hz and must not fold back into the band: a loud tone
// there comes out as (near) silence, however the normalisation raises what is left.
TEST_F(RenderCommandTest, NothingAboveHalfTheRateFoldsBack) {
  const struct {
    int rate;
    double hz;
  } cases[] = {{44100, 15000.0}, {48000, 20000.0}, {96000, 12000.0}};  // would fold to 7050, 2050, 10050 Hz
  for (const auto& c : cases) {
    const std::string in = Path("high-" + std::to_string(c.rate) + ".wav");
    WriteSound(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, 1, Tone(c.rate, 2.0, c.hz, 0.5));
    Process run = Zanifon({"render", "--effect", "none", in, Path("out.wav")});
    ASSERT_EQ(run.status, 0) << c.rate << ": " << run.err;
    std::vector<double> out = ReadOut(Path("out.wav"));
    ASSERT_EQ(out.size(), 44100u) << c.rate;
    double loudest = 0.0;
    for (size_t i = 2205; i < out.size() - 2205; ++i) loudest = std::max(loudest, std::fabs(out[i]));
    EXPECT_LE(loudest * 32768.0, 8.0) << c.rate << " Hz input, a " << c.hz << " Hz tone";
  }
}

// A converted file keeps the warnings of the 22050 Hz path: longer than 30 s (exactly 30 s are kept)
// and samples clipped after the conversion.
TEST_F(RenderCommandTest, AConvertedFileIsCutAt30SecondsAndClippedWithWarnings) {
  const int rate = 44100;
  WriteSound(Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, Tone(rate, 31.0, 440.0, 0.3));
  Process run = Zanifon({"render", "--effect", "none", Path("long.wav"), Path("out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.ErrLines(), 1) << run.err;
  EXPECT_NE(run.err.find("warning: " + Path("long.wav") + ": 31.0 s long; only its first 30 s are used"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadOut(Path("out.wav")).size(), static_cast<size_t>(kMaxSamples));

  WriteSound(Path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, Tone(rate, 1.0, 440.0, 1.5));
  run = Zanifon({"render", "--effect", "none", Path("loud.wav"), Path("loud-out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.ErrLines(), 1) << run.err;
  EXPECT_NE(run.err.find("samples beyond full scale were clipped"), std::string::npos) << run.err;
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, EachEffectIsTheAppsOwn) {
  // A 1 kHz tone: high pitch moves it by 1.7, low pitch by 0.7; the robot voice is neither.
  std::vector<double> tone = Tone(kRate, 1.5, 1000.0, 0.5);
  WriteSound(Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, tone);
  const size_t from = 4096, to = 28000;
  struct Case {
    const char* effect;
    double expectedHz;
  };
  std::vector<std::vector<double>> outputs;
  for (const Case& c : {Case{"none", 1000.0}, Case{"high", 1700.0}, Case{"low", 700.0}, Case{"robot", 0.0}}) {
    std::string out = Path(std::string("tone-") + c.effect + ".wav");
    Process run = Zanifon({"render", "--effect", c.effect, Path("tone.wav"), out});
    ASSERT_EQ(run.status, 0) << c.effect << ": " << run.err;
    outputs.push_back(ReadOut(out));
    const std::vector<double>& x = outputs.back();
    EXPECT_EQ(x.size(), outputs.front().size()) << c.effect << ": an effect keeps the length";
    if (c.expectedHz > 0) {
      double at = PowerAt(x, from, to, c.expectedHz);
      for (double other : {700.0, 1000.0, 1700.0}) {
        if (other == c.expectedHz) continue;
        EXPECT_GT(at, 100.0 * PowerAt(x, from, to, other)) << c.effect << ": " << other << " Hz";
      }
    }
  }
  const std::vector<double>& robot = outputs[3];
  double robotEnergy = 0.0;
  for (double v : robot) robotEnergy += v * v;
  EXPECT_GT(robotEnergy, 1.0) << "the robot voice is silent";
  EXPECT_NE(robot, outputs[0]);
  EXPECT_NE(robot, outputs[1]);
  EXPECT_NE(robot, outputs[2]);
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, LongFileKeepsItsFirst30SecondsWithAWarning) {
  // 40 s: quiet speech for 30 s, then a loud different part that must not be heard.
  std::vector<std::int16_t> pcm = SpeechPcm(40 * kRate, 3u);
  for (size_t i = 0; i < static_cast<size_t>(kMaxSamples); ++i) pcm[i] = static_cast<std::int16_t>(pcm[i] / 8);
  WritePcm16(Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);

  Process run = Zanifon({"render", "--effect", "none", Path("long.wav"), Path("out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.ErrLines(), 1) << run.err;
  EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("long.wav"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("30 s"), std::string::npos) << run.err;
  std::vector<std::int16_t> first30(pcm.begin(), pcm.begin() + kMaxSamples);
  std::string got = ReadFile(Path("out.wav"));
  std::string want = ExpectedPlainFile(first30);
  EXPECT_EQ(got.size(), 44u + 2u * kMaxSamples);
  EXPECT_TRUE(got == want) << "first difference: " << FirstDifference(got, want);
}

// IN and OUT naming one file, by the same name, through a link or a second hard link: refused before
// anything is read, and IN stays as it was.
TEST_F(RenderCommandTest, OutThatIsInIsRefused) {
  std::vector<std::int16_t> pcm = SpeechPcm(9000, 5u);
  WritePcm16(Path("same.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);
  const std::string original = ReadFile(Path("same.wav"));
  ASSERT_EQ(symlink("same.wav", Path("link.wav").c_str()), 0);
  ASSERT_EQ(link(Path("same.wav").c_str(), Path("hard.wav").c_str()), 0);
  for (const std::string& out : {Path("same.wav"), Path("link.wav"), Path("hard.wav")}) {
    Process run = Zanifon({"render", "--effect", "high", Path("same.wav"), out});
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_EQ(run.err, "zanifon: " + out + ": is the same file as IN (" + Path("same.wav") + "); IN is left as it is\n");
    EXPECT_TRUE(ReadFile(Path("same.wav")) == original) << out;
  }
  // And the other way round: IN through the link.
  Process run = Zanifon({"render", "--effect", "high", Path("link.wav"), Path("same.wav")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.ErrLines(), 1) << run.err;
  EXPECT_TRUE(ReadFile(Path("same.wav")) == original);
  EXPECT_EQ(List(dir_).size(), 3u + 1u + 8u) << "the three names, scratch/ and the runs' output captures only";
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, WithARootTheRunKeepsItsPlacesThere) {
  std::vector<std::int16_t> pcm = SpeechPcm(9000, 9u);
  WritePcm16(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);
  ASSERT_EQ(mkdir(Path("root").c_str(), 0700), 0);
  // An IN that is no sound is refused before the application touches the user's root.
  { std::ofstream(Path("text.wav")) << "This is a letter, not a sound.\n"; }
  Process refused = Zanifon({"--root", Path("root"), "render", "--effect", "high", Path("text.wav"), Path("out.wav")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("text.wav"), std::string::npos) << refused.err;
  EXPECT_TRUE(List(Path("root")).empty()) << "made in the root: " << List(Path("root"))[0];

  Process run = Zanifon({"--root", Path("root"), "render", "--effect", "none", Path("in.wav"), Path("out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFile(Path("out.wav")) == ExpectedPlainFile(pcm));
  EXPECT_TRUE(ReadFile(Path("root/Home/sound.wav")) == ReadFile(Path("out.wav")))
      << "the save command's working file stays below the root";
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, TwoRendersAtOnceKeepToThemselves) {
  std::vector<std::int16_t> a = SpeechPcm(30000, 21u);
  std::vector<std::int16_t> b = SpeechPcm(30000, 22u);
  WritePcm16(Path("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, a);
  WritePcm16(Path("b.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, b);
  pid_t first = Spawn({"render", "--effect", "none", Path("a.wav"), Path("a-out.wav")});
  pid_t second = Spawn({"render", "--effect", "none", Path("b.wav"), Path("b-out.wav")});
  Process runA = Wait(first);
  Process runB = Wait(second);
  ASSERT_EQ(runA.status, 0) << runA.err;
  ASSERT_EQ(runB.status, 0) << runB.err;
  EXPECT_TRUE(ReadFile(Path("a-out.wav")) == ExpectedPlainFile(a));
  EXPECT_TRUE(ReadFile(Path("b-out.wav")) == ExpectedPlainFile(b));
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, BadInputOrOutputIsOneLineStatusOneAndNoOut) {
  WritePcm16(Path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, SpeechPcm(5000, 1u));
  { std::ofstream(Path("text.wav")) << "This is a letter, not a sound.\n"; }
  { std::ofstream(Path("empty.wav")); }
  WritePcm16(Path("no-samples.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, {});
  ASSERT_EQ(mkdir(Path("folder.wav").c_str(), 0700), 0);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string named;  // must appear in the message
    std::string out;    // must not exist afterwards
  } cases[] = {
      {"missing IN", {"render", "--effect", "high", Path("missing.wav"), Path("o1.wav")}, "missing.wav", Path("o1.wav")},
      {"IN not a sound", {"render", "--effect", "none", Path("text.wav"), Path("o2.wav")}, "text.wav", Path("o2.wav")},
      {"IN empty", {"render", "--effect", "none", Path("empty.wav"), Path("o3.wav")}, "empty.wav", Path("o3.wav")},
      {"IN without samples", {"render", "--effect", "none", Path("no-samples.wav"), Path("o4.wav")}, "no-samples.wav",
       Path("o4.wav")},
      {"IN a folder", {"render", "--effect", "none", Path("folder.wav"), Path("o5.wav")}, "folder.wav", Path("o5.wav")},
      {"OUT in a missing folder", {"render", "--effect", "none", Path("good.wav"), Path("nowhere/o6.wav")},
       "nowhere/o6.wav", Path("nowhere/o6.wav")},
      {"OUT a folder", {"render", "--effect", "none", Path("good.wav"), Path("folder.wav")}, "folder.wav", ""},
      {"unknown effect", {"render", "--effect", "squeaky", Path("good.wav"), Path("o7.wav")}, "squeaky", Path("o7.wav")},
  };
  for (const auto& c : cases) {
    Process run = Zanifon(c.args);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.ErrLines(), 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.compare(0, 9, "zanifon: "), 0) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    if (!c.out.empty()) {
      EXPECT_FALSE(Exists(c.out)) << c.what;
    }
  }
  // Nothing half-written anywhere: the folder holds the inputs and the runs' captured outputs only.
  for (const std::string& name : List(dir_))
    EXPECT_TRUE(name == "good.wav" || name == "text.wav" || name == "empty.wav" || name == "no-samples.wav" ||
                name == "folder.wav" || name == "scratch" || name.compare(0, 7, ".stdout") == 0 ||
                name.compare(0, 7, ".stderr") == 0)
        << "left behind: " << name;
  EXPECT_TRUE(List(Path("folder.wav")).empty());
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, FailedRenderLeavesAnExistingOutAsItWas) {
  { std::ofstream(Path("out.wav")) << "the previous result"; }
  { std::ofstream(Path("text.wav")) << "not a sound"; }
  Process run = Zanifon({"render", "--effect", "low", Path("text.wav"), Path("out.wav")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(Path("out.wav")), "the previous result");
}

TEST_F(RenderCommandTest, CommandLineFollowsGnuConventions) {
  Process help = Zanifon({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.compare(0, 7, "Usage: "), 0) << help.out;
  EXPECT_NE(help.out.find("render --effect"), std::string::npos);
  EXPECT_NE(help.out.find("--verbose"), std::string::npos);
  EXPECT_EQ(help.err, "");

  Process shortHelp = Zanifon({"render", "-h"});
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);

  Process version = Zanifon({"--version"});
  EXPECT_EQ(version.status, 0);
  Process shortVersion = Zanifon({"-V"});
  EXPECT_EQ(shortVersion.status, 0);
  EXPECT_EQ(shortVersion.out, version.out);
  EXPECT_TRUE(std::regex_match(version.out.substr(0, version.out.find('\n')), std::regex("zanifon [0-9]+\\.[0-9]+\\.[0-9]+")))
      << version.out;
  EXPECT_EQ(version.err, "");

  // --help wins wherever it stands, before any other work.
  Process renderHelp = Zanifon({"render", "--effect", "high", Path("missing.wav"), Path("o.wav"), "--help"});
  EXPECT_EQ(renderHelp.status, 0);
  EXPECT_FALSE(Exists(Path("o.wav")));

  const struct {
    std::vector<std::string> args;
    std::string firstLine;
  } usageErrors[] = {
      {{"--x"}, "zanifon: unrecognized option '--x'"},
      {{"-q"}, "zanifon: invalid option -- 'q'"},
      {{"--root"}, "zanifon: option '--root' requires an argument"},
      {{"--verbose=1"}, "zanifon: option '--verbose' doesn't allow an argument"},
      {{"render", "--effect", "high", "in.wav"}, "zanifon: render: missing OUT"},
      {{"render", "in.wav", "out.wav"}, "zanifon: render: missing option '--effect' (none, high, low or robot)"},
      {{"render", "--effect", "none", "a", "b", "c"}, "zanifon: render: extra operand 'c'"},
      {{"play"}, "zanifon: unknown command 'play'"},
      {{"-o", "dir"}, "zanifon: option '-o' belongs to the render command"},
      {{"render", "--effect", "none", "-o"}, "zanifon: option requires an argument -- 'o'"},
      {{"render", "--effect", "none", "-o", "dir"}, "zanifon: render: missing IN"},
  };
  for (const auto& c : usageErrors) {
    Process run = Zanifon(c.args);
    EXPECT_EQ(run.status, 1) << c.firstLine;
    EXPECT_EQ(run.err, c.firstLine + "\nTry 'zanifon --help' for more information.\n");
  }

  // Empty names are said to be empty.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } emptyNames[] = {
      {{"render", "--effect", "none", "", "out.wav"}, "zanifon: render: IN is an empty name\n"},
      {{"render", "--effect", "none", "in.wav", ""}, "zanifon: render: OUT is an empty name\n"},
      {{"render", "--effect", "none", "-o", dir_, "in.wav", ""}, "zanifon: render: IN is an empty name\n"},
  };
  for (const auto& c : emptyNames) {
    Process run = Zanifon(c.args);
    EXPECT_EQ(run.status, 1) << c.line;
    EXPECT_EQ(run.err, c.line);
  }

  // The window's folders are checked before anything opens (no display is needed to see it).
  Process noRoot = Zanifon({"--root", Path("missing-root")});
  EXPECT_EQ(noRoot.status, 1);
  EXPECT_EQ(noRoot.ErrLines(), 1) << noRoot.err;
  EXPECT_NE(noRoot.err.find("missing-root"), std::string::npos) << noRoot.err;
}

// ---- OUT of every kind, signals, limits, leftovers, hostile input, formats, streams, many inputs ----

/// Waits (without a deadline of its own: the test's timeout is the bound) until `ready` holds.
template <typename Ready>
void WaitFor(Ready ready) {
  while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

/// Whether a folder holds a temporary file of a render (".<name>.zanifon-<pid>.XXXXXX").
bool HasTemporary(const std::string& dir) {
  for (const std::string& name : List(dir))
    if (name.find(".zanifon-") != std::string::npos) return true;
  return false;
}

/// A process id that no process has: a child that has ended and been reaped.
pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// A 16-bit PCM WAV header with these fields as given, true or not.
std::string WavHeader(std::uint32_t rate, std::uint16_t channels, std::uint32_t dataBytes) {
  auto u32 = [](std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [](std::string& b, std::uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  std::string h = "RIFF";
  u32(h, 36 + dataBytes);
  h += "WAVEfmt ";
  u32(h, 16);
  u16(h, 1);
  u16(h, channels);
  u32(h, rate);
  u32(h, rate * channels * 2);
  u16(h, channels * 2);
  u16(h, 16);
  h += "data";
  u32(h, dataBytes);
  return h;
}

std::string PcmBytes(const std::vector<std::int16_t>& samples) {
  std::string b;
  for (std::int16_t v : samples) {
    b.push_back(static_cast<char>(static_cast<std::uint16_t>(v) & 0xFF));
    b.push_back(static_cast<char>(static_cast<std::uint16_t>(v) >> 8));
  }
  return b;
}

TEST_F(RenderCommandTest, EveryKindOfOutIsWrittenInPlaceOrRefused) {
  std::vector<std::int16_t> pcm = SpeechPcm(9000, 31u);
  WritePcm16(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);
  const std::string want = ExpectedPlainFile(pcm);
  ASSERT_EQ(mkdir(Path("real").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  WriteBytes(Path("real/target.wav"), "the old target");
  WriteBytes(Path("old.wav"), "the old file");
  ASSERT_EQ(symlink("real/target.wav", Path("link.wav").c_str()), 0);
  ASSERT_EQ(symlink("link.wav", Path("link2.wav").c_str()), 0);  // a chain of links
  ASSERT_EQ(symlink("real/nothing.wav", Path("dangling.wav").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Path("sock.wav").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string name250 = std::string(246, 'n') + ".wav";
  const std::string name255 = std::string(251, 'm') + ".wav";
  // The system's own /dev/null and /dev/stdout are used only when this test can't replace them (it
  // is not root): a program that swapped OUT for a file would otherwise break the machine. As root,
  // a null device and a link to this process's standard output of the test's own stand in for them.
  const bool root = geteuid() == 0;
  std::string nullDevice = "/dev/null";
  if (root && mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) nullDevice = Path("null");
  ASSERT_EQ(symlink("/proc/self/fd/1", Path("stdout").c_str()), 0);
  std::vector<std::string> stdoutNames = {Path("stdout"), "/proc/self/fd/1", "/dev/fd/1", "-"};
  if (!root) stdoutNames.push_back("/dev/stdout");

  const struct {
    const char* what;
    std::string out;
    bool ok;
    std::string error;  // the whole line, when refused
  } cases[] = {
      {"regular file", Path("old.wav"), true, ""},
      {"new name", Path("new.wav"), true, ""},
      {"link to a regular file", Path("link.wav"), true, ""},
      {"chain of links", Path("link2.wav"), true, ""},
      {"250-byte name", Path(name250), true, ""},
      {"255-byte name", Path(name255), true, ""},
      {"character device", nullDevice, true, ""},
      {"folder", Path("folder"), false, "zanifon: " + Path("folder") + ": Is a directory"},
      {"socket", Path("sock.wav"), false,
       "zanifon: " + Path("sock.wav") + ": a socket: OUT must be a file, a FIFO or a character device"},
      {"link to nothing", Path("dangling.wav"), false,
       "zanifon: " + Path("dangling.wav") + ": a link to nothing (" + dir_ + "/real/nothing.wav); not written through"},
  };
  for (const auto& c : cases) {
    Process run = Zanifon({"render", "--effect", "none", Path("in.wav"), c.out});
    if (c.ok) {
      EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
      EXPECT_EQ(run.err, "") << c.what;
      if (c.out != nullDevice) {
        EXPECT_TRUE(ReadFile(c.out) == want) << c.what;
      }
    } else {
      EXPECT_EQ(run.status, 1) << c.what;
      EXPECT_EQ(run.err, c.error + "\n") << c.what;
    }
  }
  // The links stay links; their target was replaced in its own folder.
  char target[256] = {};
  ASSERT_GT(readlink(Path("link.wav").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real/target.wav");
  struct stat st;
  ASSERT_EQ(lstat(Path("link2.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(ReadFile(Path("real/target.wav")) == want);
  ASSERT_EQ(lstat(nullDevice.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << nullDevice << " was replaced";
  EXPECT_TRUE(List(Path("folder")).empty());
  ASSERT_EQ(lstat(Path("sock.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  close(sock);

  // A FIFO is written straight through to its reader, a child here, and stays a FIFO.
  pid_t reader = Spawn({"-c", "exec cat '" + Path("fifo.wav") + "'"}, "/dev/null", "/bin/sh");
  Process run = Zanifon({"render", "--effect", "none", Path("in.wav"), Path("fifo.wav")});
  Process read = Wait(reader);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(read.out == want) << "the FIFO's reader got " << read.out.size() << " bytes";
  ASSERT_EQ(lstat(Path("fifo.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // Standard output by its names: written as it is open (here a capture file), and a link to it
  // stays a link.
  for (const std::string& name : stdoutNames) {
    Process toStdout = Zanifon({"render", "--effect", "none", Path("in.wav"), name});
    EXPECT_EQ(toStdout.status, 0) << name << ": " << toStdout.err;
    EXPECT_TRUE(toStdout.out == want) << name;
  }
  ASSERT_EQ(lstat(Path("stdout").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link to standard output was replaced";

  EXPECT_FALSE(HasTemporary(dir_));
  EXPECT_FALSE(HasTemporary(Path("real")));
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, SignalsEndARunAtOnceAndLeaveNothing) {
  WritePcm16(Path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, SpeechPcm(9000, 3u));
  ASSERT_EQ(mkfifo(Path("in.fifo").c_str(), 0600), 0);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // IN is a FIFO whose writer never writes: the run is stalled inside libsndfile's read.
    pid_t writer = Spawn({"-c", "exec sleep 30 > '" + Path("in.fifo") + "'"}, "/dev/null", "/bin/sh");
    pid_t pid = Spawn({"render", "--effect", "none", Path("in.fifo"), Path("out.wav")});
    WaitFor([&] { return HasTemporary(dir_); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, sig);
    Process run = Wait(pid);
    kill(writer, SIGKILL);
    Wait(writer);
    EXPECT_EQ(run.status, 1) << strsignal(sig);
    EXPECT_EQ(run.err, "zanifon: interrupted\n") << strsignal(sig);
    EXPECT_FALSE(Exists(Path("out.wav"))) << strsignal(sig);
    EXPECT_FALSE(HasTemporary(dir_)) << strsignal(sig);
    ExpectScratchEmpty();
  }
  // OUT is a FIFO nobody reads: the run has rendered, its storage root is there, and it waits to
  // open OUT.
  ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);
  pid_t pid = Spawn({"render", "--effect", "robot", Path("good.wav"), Path("fifo.wav")});
  WaitFor([&] { return !List(scratch_).empty(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGTERM);
  Process run = Wait(pid);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zanifon: interrupted\n");
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, AFileSizeLimitIsAnOrdinaryError) {
  WritePcm16(Path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, SpeechPcm(9000, 3u));
  for (const char* out : {"big.wav", "big.flac"}) {
    std::string command = std::string("ulimit -f 1; exec '") + kZanifon + "' render --effect none '" +
                          Path("good.wav") + "' '" + Path(out) + "'";
    Process run = Wait(Spawn({"-c", command}, "/dev/null", "/bin/sh"));
    EXPECT_EQ(run.signal, 0) << out << ": killed by " << strsignal(run.signal);
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_EQ(run.ErrLines(), 1) << out << ": " << run.err;
    EXPECT_NE(run.err.find("zanifon: " + Path(out) + ": can't be written: File too large"), std::string::npos)
        << run.err;
    EXPECT_FALSE(Exists(Path(out)));
  }
  EXPECT_FALSE(HasTemporary(dir_));
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, LeftoversOfKilledRunsAreSweptAndNothingElse) {
  WritePcm16(Path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, SpeechPcm(9000, 4u));
  ASSERT_EQ(mkfifo(Path("in.fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);

  // A run killed while reading leaves its temporary file beside OUT; one killed while waiting for
  // OUT's reader leaves its storage root.
  pid_t writer = Spawn({"-c", "exec sleep 30 > '" + Path("in.fifo") + "'"}, "/dev/null", "/bin/sh");
  pid_t reading = Spawn({"render", "--effect", "none", Path("in.fifo"), Path("out.wav")});
  WaitFor([&] { return HasTemporary(dir_); });
  kill(reading, SIGKILL);
  EXPECT_EQ(Wait(reading).signal, SIGKILL);
  kill(writer, SIGKILL);
  Wait(writer);
  pid_t waiting = Spawn({"render", "--effect", "none", Path("good.wav"), Path("fifo.wav")});
  WaitFor([&] { return !List(scratch_).empty(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(waiting, SIGKILL);
  EXPECT_EQ(Wait(waiting).signal, SIGKILL);
  ASSERT_TRUE(HasTemporary(dir_));
  ASSERT_EQ(List(scratch_).size(), 1u);
  const std::string killedTemp = [&] {
    for (const std::string& n : List(dir_))
      if (n.find(".zanifon-") != std::string::npos) return n;
    return std::string();
  }();
  const std::string killedRoot = List(scratch_)[0];
  EXPECT_EQ(killedTemp.find(".out.wav.zanifon-" + std::to_string(reading) + "."), 0u) << killedTemp;
  EXPECT_EQ(killedRoot.find("zanifon-render-" + std::to_string(waiting) + "-"), 0u) << killedRoot;

  // Look-alikes that are not a dead run's: a live process's (pid 1), one whose lock a live process
  // (this test) holds, names of another shape, a file where a run has a folder.
  const pid_t dead = DeadPid();
  const std::string d = std::to_string(dead);
  WriteBytes(Path(".out.wav.zanifon-1.abcdef"), "x");
  WriteBytes(Path(".kept.wav.zanifon-" + d + ".abcdef"), "x");
  WriteBytes(Path(".notes.zanifon-" + d + ".abc"), "x");
  WriteBytes(Path("notes.zanifon-" + d + ".abcdef"), "x");
  ASSERT_EQ(mkdir((scratch_ + "/zanifon-render-1-abcdef").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((scratch_ + "/zanifon-render-" + d + "-locked").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((scratch_ + "/zanifon-render-abcdef").c_str(), 0700), 0);
  WriteBytes(scratch_ + "/zanifon-render-" + d + "-afile0", "x");
  int lockedFile = open(Path(".kept.wav.zanifon-" + d + ".abcdef").c_str(), O_RDONLY);
  int lockedFolder = open((scratch_ + "/zanifon-render-" + d + "-locked").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(lockedFile, LOCK_EX), 0);
  ASSERT_EQ(flock(lockedFolder, LOCK_EX), 0);
  const std::vector<std::string> foreign = {".out.wav.zanifon-1.abcdef", ".kept.wav.zanifon-" + d + ".abcdef",
                                            ".notes.zanifon-" + d + ".abc", "notes.zanifon-" + d + ".abcdef"};
  const std::vector<std::string> foreignScratch = {"zanifon-render-1-abcdef", "zanifon-render-" + d + "-locked",
                                                   "zanifon-render-abcdef", "zanifon-render-" + d + "-afile0"};

  Process next = Zanifon({"render", "--effect", "none", Path("good.wav"), Path("out.wav")});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(Exists(Path(killedTemp))) << "the killed run's temporary file stayed";
  EXPECT_FALSE(Exists(scratch_ + "/" + killedRoot)) << "the killed run's storage root stayed";
  for (const std::string& name : foreign) EXPECT_TRUE(Exists(Path(name))) << name << " was removed";
  for (const std::string& name : foreignScratch) EXPECT_TRUE(Exists(scratch_ + "/" + name)) << name << " was removed";
  close(lockedFile);
  close(lockedFolder);
}

TEST_F(RenderCommandTest, AHeaderThatLiesGetsNoMemoryForItsLie) {
  // The peak memory of an honest render of a short file, in this build (the sanitizers' shadow
  // memory included), is the yardstick; a header's claim may add little to it.
  WritePcm16(Path("honest.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, SpeechPcm(2205, 2u));
  Process honest = Zanifon({"render", "--effect", "none", Path("honest.wav"), Path("o0.wav")});
  ASSERT_EQ(honest.status, 0) << honest.err;
  const long boundKb = honest.maxRssKb + 32 * 1024;

  // 144 bytes claiming 1 Hz: refused before anything is allocated for it.
  WriteBytes(Path("rate1.wav"), WavHeader(1, 1, 100) + std::string(100, '\0'));
  Process run = Zanifon({"render", "--effect", "none", Path("rate1.wav"), Path("o1.wav")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zanifon: " + Path("rate1.wav") +
                         ": can't convert its sample rate of 1 Hz (1000 to 768000 Hz can be converted)\n");
  EXPECT_LT(run.maxRssKb, boundKb) << "peak memory of the refused run";
  EXPECT_FALSE(Exists(Path("o1.wav")));

  // A header that claims 4 GB of 8-channel 384 kHz data, read from a pipe (so libsndfile can't check
  // it against the file's size): memory stays that of the samples kept, and the short data is told.
  std::vector<std::int16_t> frames(8 * 38400);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::int16_t>(((i / 8) % 200) * 100 - 10000);
  WriteBytes(Path("liar.wav"), WavHeader(384000, 8, 0xFFFFFF00u) + PcmBytes(frames));
  Process piped = Wait(Spawn({"render", "--effect", "none", "-", Path("o2.wav")}, Path("liar.wav")));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.err.find("warning: (standard input): its sound data is shorter than its header says; the 0.10 s "
                           "that are there are used"),
            std::string::npos)
      << piped.err;
  EXPECT_LT(piped.maxRssKb, boundKb) << "peak memory of the run";
  EXPECT_EQ(ReadOut(Path("o2.wav")).size(), 2205u);
}

TEST_F(RenderCommandTest, MpegSyncGarbageIsRefusedWithoutTheDecodersNoise) {
  std::mt19937 random(5u);
  std::string frames;  // valid MPEG-1 layer III frame headers, 417 bytes a frame, noise in between
  for (int i = 0; i < 200; ++i) {
    frames += std::string("\xFF\xFB\x90\x64", 4);
    for (int k = 0; k < 413; ++k) frames.push_back(static_cast<char>(random() & 0xFF));
  }
  WriteBytes(Path("noise.mp3"), frames);
  WriteBytes(Path("one-header.mp3"), std::string("\xFF\xFB\x90\x64", 4) + std::string(1000, '\0'));
  const struct {
    const char* name;
    std::string problem;
  } cases[] = {
      {"noise.mp3", ": can't be decoded: the decoder said \"error: "},
      {"one-header.mp3", ": not a sound file libsndfile can read (it starts like MPEG audio, but none of it decodes"},
  };
  for (const auto& c : cases) {
    Process run = Zanifon({"render", "--effect", "none", Path(c.name), Path("out.wav")});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.ErrLines(), 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find("zanifon: " + Path(c.name) + c.problem), 0u) << run.err;
    EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(Path("out.wav"))) << c.name;
  }
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, AShortDataChunkIsUsedWithAWarning) {
  std::vector<std::int16_t> pcm = SpeechPcm(3000, 8u);
  WriteBytes(Path("short.wav"), WavHeader(kRate, 1, 100000) + PcmBytes(pcm));
  Process run = Zanifon({"render", "--effect", "none", Path("short.wav"), Path("out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "zanifon: warning: " + Path("short.wav") +
                         ": its sound data is shorter than its header says; the 0.14 s that are there are used\n");
  EXPECT_TRUE(ReadFile(Path("out.wav")) == ExpectedPlainFile(pcm));
}

/// A file's format, rate, channels and samples (full scale 1.0), read back by libsndfile.
struct SoundBack {
  int format = 0, rate = 0, channels = 0;
  std::vector<double> samples;
};
SoundBack ReadBack(const std::string& path) {
  SoundBack back;
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return back;
  back.format = info.format;
  back.rate = info.samplerate;
  back.channels = info.channels;
  back.samples.resize(static_cast<size_t>(info.frames * info.channels));
  back.samples.resize(static_cast<size_t>(sf_read_double(file, back.samples.data(), info.frames * info.channels)));
  sf_close(file);
  return back;
}

TEST_F(RenderCommandTest, TheExtensionOrFormatChoosesTheEncoding) {
  std::vector<std::int16_t> pcm = SpeechPcm(20000, 13u);
  WritePcm16(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);
  const std::string wav = ExpectedPlainFile(pcm);
  std::vector<double> saved;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    saved.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) | (static_cast<unsigned char>(wav[i + 1]) << 8)) /
                    32768.0);
  const struct {
    const char* out;
    const char* format;  // --format, or null
    int sndfileFormat;
    int rate;
    bool lossless;
  } cases[] = {
      {"out.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, true},
      {"OUT.FLAC", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, true},
      {"out.ogg", nullptr, SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate, false},
      {"out.opus", nullptr, SF_FORMAT_OGG | SF_FORMAT_OPUS, 24000, false},
      {"out.mp3", nullptr, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, false},
      {"named.data", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, true},
      {"named.flac", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", "--effect", "none"};
    if (c.format) args.insert(args.end(), {"--format", c.format});
    args.insert(args.end(), {Path("in.wav"), Path(c.out)});
    Process run = Zanifon(args);
    ASSERT_EQ(run.status, 0) << c.out << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.out;
    SoundBack back = ReadBack(Path(c.out));
    EXPECT_EQ(back.format, c.sndfileFormat) << c.out;
    EXPECT_EQ(back.rate, c.rate) << c.out;
    EXPECT_EQ(back.channels, 1) << c.out;
    // The length of the saved sound, at the encoded rate to the nearest sample.
    EXPECT_EQ(back.samples.size(), static_cast<size_t>(std::llround(static_cast<double>(pcm.size()) * c.rate / kRate)))
        << c.out << ": the length";
    if (c.lossless) {
      EXPECT_TRUE(back.samples == saved) << c.out << ": not the saved samples";
    } else if (c.rate == kRate) {
      // The same sound: it follows the saved samples closely.
      double dot = 0.0, a = 0.0, b = 0.0;
      for (size_t i = 0; i < saved.size() && i < back.samples.size(); ++i) {
        dot += saved[i] * back.samples[i];
        a += saved[i] * saved[i];
        b += back.samples[i] * back.samples[i];
      }
      EXPECT_GT(dot / std::sqrt(a * b), 0.9) << c.out;
    }
  }
  EXPECT_TRUE(ReadFile(Path("named.flac")) == wav) << "--format wav is the app's own file";

  Process unknown = Zanifon({"render", "--effect", "none", Path("in.wav"), Path("out.xyz")});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "zanifon: " + Path("out.xyz") +
                             ": unknown extension '.xyz' (known: .wav, .flac, .ogg, .opus, .mp3; or name the "
                             "format with --format)\n");
  EXPECT_FALSE(Exists(Path("out.xyz")));
  Process badFormat = Zanifon({"render", "--effect", "none", "--format", "aiff", Path("in.wav"), Path("o.wav")});
  EXPECT_EQ(badFormat.status, 1);
  EXPECT_EQ(badFormat.err, "zanifon: render: unknown format 'aiff' (choose wav, flac, ogg, opus or mp3)\n");
  EXPECT_FALSE(HasTemporary(dir_));
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, DashIsStandardInputAndStandardOutput) {
  std::vector<std::int16_t> pcm = SpeechPcm(12000, 17u);
  WritePcm16(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);
  WritePcm16(Path("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, pcm);
  const std::string want = ExpectedPlainFile(pcm);
  for (const char* in : {"in.wav", "in.flac"}) {
    Process both = Wait(Spawn({"render", "--effect", "none", "-", "-"}, Path(in)));
    EXPECT_EQ(both.status, 0) << in << ": " << both.err;
    EXPECT_EQ(both.err, "") << in;
    EXPECT_TRUE(both.out == want) << in << ": stdout holds " << both.out.size() << " bytes";
  }
  Process toFile = Wait(Spawn({"render", "--effect", "none", "-", Path("out.wav")}, Path("in.wav")));
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_TRUE(ReadFile(Path("out.wav")) == want);
  EXPECT_FALSE(Exists(Path("-")));

  Process flac = Zanifon({"render", "--effect", "none", "--format", "flac", Path("in.wav"), "-"});
  EXPECT_EQ(flac.status, 0) << flac.err;
  WriteBytes(Path("stdout.flac"), flac.out);
  EXPECT_EQ(ReadBack(Path("stdout.flac")).samples.size(), pcm.size());
}

TEST_F(RenderCommandTest, ManyInputsRenderAsSeparateCallsWouldAndOneFailureDoesNotStopThem) {
  WritePcm16(Path("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, SpeechPcm(15000, 41u));
  WritePcm16(Path("c.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SpeechPcm(17000, 42u));
  WriteSound(Path("d.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, Tone(44100, 1.0, 500.0, 0.3));
  WriteBytes(Path("bad.wav"), "not a sound");
  ASSERT_EQ(mkdir(Path("out").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("single").c_str(), 0700), 0);

  Process many = Zanifon({"render", "--effect", "high", "-o", Path("out"), Path("a.wav"), Path("bad.wav"),
                          Path("c.flac"), Path("missing.wav"), Path("d.aiff")});
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.err, "zanifon: " + Path("bad.wav") +
                          ": not a sound file libsndfile can read (Format not recognised.)\n"
                          "zanifon: " + Path("missing.wav") + ": No such file or directory\n")
      << "one line for each failing input, in the order of the inputs";
  EXPECT_EQ(many.out, "");
  for (const char* stem : {"a", "c", "d"}) {
    const std::string in = std::string(stem) + (stem[0] == 'a' ? ".wav" : stem[0] == 'c' ? ".flac" : ".aiff");
    Process single = Zanifon({"render", "--effect", "high", Path(in), Path(std::string("single/") + stem + ".wav")});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_TRUE(ReadFile(Path(std::string("out/") + stem + ".wav")) == ReadFile(Path(std::string("single/") + stem + ".wav")))
        << stem << ": not what its own call renders";
  }
  EXPECT_EQ(List(Path("out")).size(), 3u);

  // With --format the names follow it; -oDIR is -o DIR.
  Process flac = Zanifon({"render", "--effect", "none", "--format", "flac", "-o" + Path("out"), Path("a.wav")});
  EXPECT_EQ(flac.status, 0) << flac.err;
  EXPECT_EQ(ReadBack(Path("out/a.flac")).rate, kRate);
  EXPECT_FALSE(HasTemporary(Path("out")));
  ExpectScratchEmpty();
}

TEST_F(RenderCommandTest, InterruptingManyInputsEndsEveryWorkerAndLeavesNothing) {
  WritePcm16(Path("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, SpeechPcm(9000, 43u));
  ASSERT_EQ(mkfifo(Path("stalled.fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("out").c_str(), 0700), 0);
  pid_t writer = Spawn({"-c", "exec sleep 30 > '" + Path("stalled.fifo") + "'"}, "/dev/null", "/bin/sh");
  pid_t pid = Spawn({"render", "--effect", "none", "-o", Path("out"), Path("a.wav"), Path("stalled.fifo")});
  WaitFor([&] { return Exists(Path("out/a.wav")) && HasTemporary(Path("out")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGTERM);
  Process run = Wait(pid);
  kill(writer, SIGKILL);
  Wait(writer);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zanifon: interrupted\n");
  EXPECT_FALSE(HasTemporary(Path("out")));
  ExpectScratchEmpty();
  // No worker outlives the parent: nothing holds the FIFO open for reading any more.
  int probe = open(Path("stalled.fifo").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_LT(probe, 0) << "a worker still reads the FIFO";
  EXPECT_EQ(errno, ENXIO);
  if (probe >= 0) close(probe);
}

}  // namespace

namespace {

// A --root or --card folder that is not there is one line at start, for the window and for render
// alike, before anything is read, opened or made: no display is needed to see it, and the folder is
// not created.
TEST_F(RenderCommandTest, RootAndCardMustBeExistingFolders) {
  WritePcm16(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, SpeechPcm(2205, 7));
  { std::ofstream(Path("a-file")) << "not a folder"; }
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  const std::vector<std::string> render = {"render", "--effect", "none", Path("in.wav"), Path("out.wav")};
  const struct {
    const char* option;
    std::string dir;
    const char* problem;
  } folders[] = {
      {"--root", Path("missing"), "No such file or directory (the folder of --root must exist)"},
      {"--card", Path("missing"), "No such file or directory (the folder of --card must exist)"},
      {"--card", Path("folder/missing/deeper"), "No such file or directory (the folder of --card must exist)"},
      {"--root", Path("a-file"), "not a folder (--root names a folder)"},
      {"--card", Path("a-file"), "not a folder (--card names a folder)"},
  };
  for (const auto& f : folders) {
    for (bool window : {true, false}) {
      std::vector<std::string> args = window ? std::vector<std::string>{} : render;
      args.push_back(f.option);
      args.push_back(f.dir);
      const std::string what = std::string(window ? "window " : "render ") + f.option + " " + f.dir;
      Process run = Zanifon(args);
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_EQ(run.err, "zanifon: " + f.dir + ": " + f.problem + "\n") << what;
      EXPECT_EQ(run.out, "") << what;
    }
  }
  EXPECT_FALSE(Exists(Path("missing")));
  EXPECT_FALSE(Exists(Path("folder/missing")));
  EXPECT_FALSE(Exists(Path("out.wav")));
  EXPECT_EQ(ReadFile(Path("a-file")), "not a folder");
  ExpectScratchEmpty();
}

}  // namespace
