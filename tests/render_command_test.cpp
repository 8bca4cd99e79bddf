// `zanifon render` and the command line, run as the built program on real sound files written here
// with libsndfile. The plain voice is checked sample by sample against the recording chain computed
// here (16-bit in, scaled, band-passed, normalised, 16-bit out); the effects by where a tone lands;
// every error by its one line on stderr, status 1 and no OUT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

  pid_t Spawn(const std::vector<std::string>& args) const {
    static int count = 0;
    std::string tag = std::to_string(++count);
    outFiles_.push_back({Path(".stdout" + tag), Path(".stderr" + tag)});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFiles_.back().first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, outFiles_.back().second.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    env.push_back("TMPDIR=" + scratch_);
    std::vector<char*> argv{const_cast<char*>(kZanifon)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    int r = posix_spawn(&pid, kZanifon, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(r, 0) << kZanifon;
    pids_.push_back(pid);
    return pid;
  }

  Process Wait(pid_t pid) const {
    Process run;
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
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
  // 1.3 s: not a whole number of capture blocks, so the last, partly filled block is part of the check.
  std::vector<std::int16_t> pcm = SpeechPcm(28700, 7u);
  ASSERT_NE(std::find(pcm.begin(), pcm.end(), -32768), pcm.end()) << "the input must hold -32768 (clamped to -1.0)";
  ASSERT_NE(std::find(pcm.begin(), pcm.end(), 32767), pcm.end());
  WritePcm16(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);

  Process run = Zanifon({"render", "--effect", "none", Path("in.wav"), Path("out.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "nothing on stderr when it is not a terminal";
  std::string got = ReadFile(Path("out.wav"));
  std::string want = ExpectedPlainFile(pcm);
  EXPECT_TRUE(got == want) << "first difference: " << FirstDifference(got, want);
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

TEST_F(RenderCommandTest, OutMayBeIn) {
  std::vector<std::int16_t> pcm = SpeechPcm(9000, 5u);
  WritePcm16(Path("same.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);
  Process run = Zanifon({"render", "--effect", "none", Path("same.wav"), Path("same.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFile(Path("same.wav")) == ExpectedPlainFile(pcm));
  EXPECT_EQ(List(dir_).size(), 1u + 1u + 2u) << "same.wav, scratch/ and the run's two output captures only";
}

TEST_F(RenderCommandTest, WithARootTheRunKeepsItsPlacesThere) {
  std::vector<std::int16_t> pcm = SpeechPcm(9000, 9u);
  WritePcm16(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, pcm);
  ASSERT_EQ(mkdir(Path("root").c_str(), 0700), 0);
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
  EXPECT_EQ(help.err, "");

  Process version = Zanifon({"--version"});
  EXPECT_EQ(version.status, 0);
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
      {{"render", "--effect", "high", "in.wav"}, "zanifon: render: missing OUT"},
      {{"render", "in.wav", "out.wav"}, "zanifon: render: missing option '--effect' (none, high, low or robot)"},
      {{"render", "--effect", "none", "a", "b", "c"}, "zanifon: render: extra operand 'c'"},
      {{"play"}, "zanifon: unknown command 'play'"},
  };
  for (const auto& c : usageErrors) {
    Process run = Zanifon(c.args);
    EXPECT_EQ(run.status, 1) << c.firstLine;
    EXPECT_EQ(run.err, c.firstLine + "\nTry 'zanifon --help' for more information.\n");
  }

  // The window's folders are checked before anything opens (no display is needed to see it).
  Process noRoot = Zanifon({"--root", Path("missing-root")});
  EXPECT_EQ(noRoot.status, 1);
  EXPECT_EQ(noRoot.ErrLines(), 1) << noRoot.err;
  EXPECT_NE(noRoot.err.find("missing-root"), std::string::npos) << noRoot.err;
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
