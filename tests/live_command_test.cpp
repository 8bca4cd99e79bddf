// `zanifon live` run as the built program on SDL's disk audio driver: the microphone is a raw file of
// espeak-ng speech (SDL_DISKAUDIOFILEIN), the loudspeaker a raw file the driver writes
// (SDL_DISKAUDIOFILE), both at the driver's real-time pace.
//
// Which played samples correspond: the played stream starts at the first playback callback that
// carried processed samples; before it the device played whole buffers (256 samples) of silence. So
// the loudspeaker's file is D zeros (D a multiple of 256), then --save-output, and --save-output is,
// sample for sample, what RenderLiveOffline gives for --save-input (one call over the whole input),
// which is the fed file itself. A run with underruns (a loaded machine) may only differ from it by
// silence in the slots it reports, every other sample in its own slot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/live/LiveChain.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

const char kZanifon[] = ZANIFON_BINARY_DIR "/app/zanifon";
const std::string kCaptureName = "System audio capture device";
const std::string kPlaybackName = "System audio output device";
constexpr int kBuffer = 256;

using Samples = std::vector<std::int16_t>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Samples ReadRaw(const std::string& path) {
  const std::string bytes = ReadFile(path);
  Samples s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), 2 * s.size());
  return s;
}

void WriteRaw(const std::string& path, const Samples& s) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(2 * s.size()));
}

/// A 22050 Hz mono 16-bit WAV file through libsndfile; also checks that its header agrees with its
/// length, or, after a kill (`killed`), is behind it by at most the one block being written then.
Samples ReadWav(const std::string& path, bool killed = false) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!f) return {};
  EXPECT_EQ(info.samplerate, 22050) << path;
  EXPECT_EQ(info.channels, 1) << path;
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16) << path;
  Samples s(static_cast<size_t>(info.frames));
  EXPECT_EQ(sf_read_short(f, s.data(), info.frames), info.frames) << path;
  sf_close(f);
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  if (killed) {
    EXPECT_GE(static_cast<long long>(st.st_size), 44 + 2 * info.frames) << path;
    EXPECT_LE(static_cast<long long>(st.st_size), 44 + 2 * (info.frames + 4096)) << path << ": the header fell behind";
  } else {
    EXPECT_EQ(static_cast<long long>(st.st_size), 44 + 2 * info.frames) << path << ": header and data disagree";
  }
  return s;
}

/// Speech from espeak-ng at its own 22050 Hz, repeated to at least `seconds`, then cut to a length that
/// is no whole number of shifter steps (so the stream ends with a partial step).
Samples Speech(double seconds) {
  static Samples once;
  if (once.empty()) {
    TempFolder tmp;
    if (!tmp.Make("live-speech")) return {};
    const std::string wav = tmp.Path() + "/speech.wav";
    const std::string command = "espeak-ng -w '" + wav +
                                "' 'Hello there. This is the live voice changer speaking, one two three.' "
                                ">/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    SF_INFO info = {};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    if (!f || info.samplerate != 22050 || info.channels != 1) return {};
    once.resize(static_cast<size_t>(info.frames));
    sf_read_short(f, once.data(), info.frames);
    sf_close(f);
  }
  Samples s;
  while (s.size() < static_cast<size_t>(seconds * 22050)) s.insert(s.end(), once.begin(), once.end());
  s.resize(s.size() / kBuffer * kBuffer + 77);
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

struct Summary {
  bool found = false;
  unsigned long long captured = 0, played = 0, underruns = 0, underrunSamples = 0, overruns = 0,
                     overrunSamples = 0;
};

/// The summary line: the last line on stderr.
Summary ParseSummary(const std::vector<std::string>& lines) {
  Summary s;
  if (lines.empty()) return s;
  std::smatch m;
  static const std::regex re(
      "zanifon live: [0-9]+\\.[0-9]{2} s, ([0-9]+) samples captured, ([0-9]+) played; ([0-9]+) underruns "
      "\\(([0-9]+) samples\\), ([0-9]+) overruns \\(([0-9]+) samples\\)");
  if (!std::regex_match(lines.back(), m, re)) return s;
  s.found = true;
  s.captured = std::stoull(m[1]);
  s.played = std::stoull(m[2]);
  s.underruns = std::stoull(m[3]);
  s.underrunSamples = std::stoull(m[4]);
  s.overruns = std::stoull(m[5]);
  s.overrunSamples = std::stoull(m[6]);
  return s;
}

struct Finished {
  int status = -1;       ///< exit status, or -signal
  std::vector<std::string> err;
  std::string out;
  Summary summary;
};

class LiveCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Make("live-test")); }

  std::string Path(const std::string& name) const { return folder_.Path() + "/" + name; }

  /// Starts zanifon live with the disk driver reading `Path("in.raw")` and writing `Path("out.raw")`
  /// (each overridable in env; an empty value removes the variable).
  pid_t Spawn(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env.emplace("SDL_AUDIODRIVER", "disk");
    env.emplace("SDL_DISKAUDIOFILEIN", Path("in.raw"));
    env.emplace("SDL_DISKAUDIOFILE", Path("out.raw"));
    const std::string tag = std::to_string(++runs_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, Path(".out" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, Path(".err" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      if (!env.count(var.substr(0, var.find('=')))) vars.push_back(var);
    }
    for (const auto& [name, value] : env)
      if (!value.empty()) vars.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(kZanifon), const_cast<char*>("live")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, kZanifon, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    tags_[pid] = tag;
    return pid;
  }

  Finished Wait(pid_t pid) {
    Finished f;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return f;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    f.err = Lines(ReadFile(Path(".err" + tags_[pid])));
    f.out = ReadFile(Path(".out" + tags_[pid]));
    f.summary = ParseSummary(f.err);
    return f;
  }

  Finished Live(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    return Wait(Spawn(args, std::move(env)));
  }

  /// Waits until `path` holds at least `samples` samples after its 44-byte header (at most 20 s).
  bool WaitForSamples(const std::string& path, size_t samples) {
    for (int i = 0; i < 2000; ++i) {
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) >= 44 + 2 * samples) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempFolder folder_;
  int runs_ = 0;
  std::map<pid_t, std::string> tags_;
};

std::vector<double> Carrier() {
  std::vector<double> carrier;
  std::string error;
  EXPECT_TRUE(LoadLiveCarrier(ZANIFON_SOURCE_DIR "/res/carrier.raw", carrier, error)) << error;
  return carrier;
}

std::string FirstDifference(const Samples& a, const Samples& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return "first difference at sample " + std::to_string(i) + ": " + std::to_string(a[i]) +
                             " against " + std::to_string(b[i]);
  return a.size() == b.size() ? "" : "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

/// The played stream against the chain's output of the saved input: equal when the run had no
/// glitch. A run on a loaded machine may have had some (its summary says so); the rules it then
/// followed are the pipeline's own test's (live_pipeline_test), and only the lengths are held here.
void ExpectPlayedIsOffline(const Samples& played, const Samples& offline, const Summary& summary) {
  if (summary.underruns == 0 && summary.overruns == 0) {
    EXPECT_TRUE(played == offline) << FirstDifference(played, offline);
  } else {
    EXPECT_EQ(played.size(), summary.played);
  }
}

/// The loudspeaker's file: D zeros, D a whole number of device buffers, then the played stream. D.
long DeviceOffset(const Samples& device, const Samples& played) {
  for (size_t d = 0; d + played.size() <= device.size() && d <= 32 * kBuffer; d += kBuffer) {
    bool silent = true;
    for (size_t i = 0; i < d && silent; ++i) silent = device[i] == 0;
    if (!silent) break;
    if (std::equal(played.begin(), played.end(), device.begin() + static_cast<long>(d))) return static_cast<long>(d);
  }
  return -1;
}

struct EffectCase {
  const char* effect;
  int volume;
};

class LiveExactnessTest : public LiveCommandTest, public ::testing::WithParamInterface<EffectCase> {};

// The whole fed input is captured, run through and played out; the played samples are the offline
// render's, sample for sample, and the loudspeaker got them after nothing but whole buffers of silence.
TEST_P(LiveExactnessTest, PlaysExactlyTheOfflineRenderOfWhatWasCaptured) {
  const EffectCase c = GetParam();
  const Samples fed = Speech(3.0);
  ASSERT_FALSE(fed.empty()) << "espeak-ng (tools/setup-deps.sh --test) made no speech";
  WriteRaw(Path("in.raw"), fed);
  // A loaded machine can hold up the disk driver's threads and glitch a run: up to three runs for
  // one without a glitch, which the comparison needs.
  Finished run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    run = Live({"--effect", c.effect, "--volume", std::to_string(c.volume), "--save-input", Path("in.wav"),
                "--save-output", Path("played.wav")});
    if (run.status != 0 || (run.summary.underruns == 0 && run.summary.overruns == 0)) break;
  }
  if (run.status == 0 && (run.summary.underruns > 0 || run.summary.overruns > 0))
    GTEST_SKIP() << "the machine is too busy: three runs in a row glitched (the last: " << run.err.back() << ")";
  ASSERT_EQ(run.status, 0) << run.err.back();
  ASSERT_TRUE(run.summary.found) << (run.err.empty() ? "" : run.err.back());
  EXPECT_EQ(run.err.size(), 2u) << "the end of the input, then the summary";
  EXPECT_EQ(run.err.front(), "zanifon live: the capture device's input ended");
  EXPECT_EQ(run.summary.captured, fed.size());
  EXPECT_EQ(run.summary.played, fed.size());

  const Samples saved = ReadWav(Path("in.wav"));
  if (run.summary.overruns == 0) {
    EXPECT_TRUE(saved == fed) << FirstDifference(saved, fed);
  }
  const Samples played = ReadWav(Path("played.wav"));
  LiveEffect effect;
  ASSERT_TRUE(ParseLiveEffect(c.effect, effect));
  const Samples offline = RenderLiveOffline(effect, c.volume, Carrier(), saved);
  ASSERT_EQ(played.size(), offline.size());
  ExpectPlayedIsOffline(played, offline, run.summary);
  size_t nonzero = 0;
  for (std::int16_t s : played) nonzero += s != 0;
  EXPECT_GT(nonzero, played.size() / 2) << "the effect made mostly silence";

  const long offset = DeviceOffset(ReadRaw(Path("out.raw")), played);
  EXPECT_GE(offset, 0) << "the loudspeaker's file is not whole buffers of silence followed by --save-output";
  EXPECT_LE(offset, 4 * kBuffer);
}

INSTANTIATE_TEST_SUITE_P(Effects, LiveExactnessTest,
                         ::testing::Values(EffectCase{"none", 3}, EffectCase{"high", 5}, EffectCase{"low", 1},
                                           EffectCase{"robot", 3}),
                         [](const auto& info) { return std::string(info.param.effect); });

TEST_F(LiveCommandTest, ListsTheDevicesByName) {
  WriteRaw(Path("in.raw"), Samples(256));
  const Finished run = Live({"--list-devices"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Capture devices:\n  " + kCaptureName + "\nPlayback devices:\n  " + kPlaybackName +
                         "\nAudio driver: disk\n");
  EXPECT_TRUE(run.err.empty());
}

// A device named on the command line is opened by that name; an unknown one is refused with the names
// there are, before anything is opened or written.
TEST_F(LiveCommandTest, OpensDevicesByNameAndRefusesUnknownOnes) {
  WriteRaw(Path("in.raw"), Samples(3000, 100));
  Finished run = Live({"--effect", "none", "--input", kCaptureName, "--output", kPlaybackName});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.summary.found);
  EXPECT_EQ(run.summary.captured, 3000u);

  struct Case {
    const char* option;
    std::string line;
  } cases[] = {
      {"--input", "zanifon live: no capture device named 'Studio mic'; the capture devices are '" + kCaptureName + "'"},
      {"--output", "zanifon live: no playback device named 'Studio mic'; the playback devices are '" + kPlaybackName +
                       "'"},
  };
  for (const Case& c : cases) {
    run = Live({"--effect", "none", c.option, "Studio mic", "--save-input", Path("kept.wav")});
    EXPECT_EQ(run.status, 1) << c.option;
    EXPECT_EQ(run.err, std::vector<std::string>{c.line});
    struct stat st;
    EXPECT_NE(stat(Path("kept.wav").c_str(), &st), 0) << "nothing is written for a refused run";
  }
}

// No microphone, no loudspeaker, no sound system: one line, status 1, and a save file named on the
// command line is left as it was.
TEST_F(LiveCommandTest, AMissingDeviceIsOneLineAndTouchesNoFile) {
  WriteRaw(Path("in.raw"), Samples(3000, 100));
  struct Case {
    std::map<std::string, std::string> env;
    std::string prefix;
  } cases[] = {
      {{{"SDL_DISKAUDIOFILEIN", Path("no-such-input.raw")}}, "zanifon live: no microphone: "},
      {{{"SDL_DISKAUDIOFILE", Path("no-such-folder/out.raw")}}, "zanifon live: no loudspeaker: "},
      {{{"SDL_AUDIODRIVER", "no-such-driver"}}, "zanifon live: no sound system: "},
  };
  for (const Case& c : cases) {
    std::ofstream(Path("kept.wav")) << "an earlier file";
    const Finished run = Live({"--effect", "robot", "--save-input", Path("kept.wav")}, c.env);
    EXPECT_EQ(run.status, 1) << c.prefix;
    ASSERT_EQ(run.err.size(), 1u) << c.prefix;
    EXPECT_EQ(run.err[0].compare(0, c.prefix.size(), c.prefix), 0) << run.err[0];
    EXPECT_EQ(ReadFile(Path("kept.wav")), "an earlier file");
  }
}

// The devices come from the window module: without it, or with a file that is no module, one line.
TEST_F(LiveCommandTest, AMissingOrForeignModuleIsOneLine) {
  struct Case {
    std::string module;
    std::string line;
  } cases[] = {
      {Path("no-such-module.so"), "zanifon live: the window module " + Path("no-such-module.so") +
                                      " is missing (No such file or directory); reinstall zanifon or set "
                                      "ZANIFON_SDL_MODULE"},
      {Path("in.raw"), ""},
  };
  WriteRaw(Path("in.raw"), Samples(300));
  for (const Case& c : cases) {
    const Finished run = Live({"--effect", "none"}, {{"ZANIFON_SDL_MODULE", c.module}});
    EXPECT_EQ(run.status, 1) << c.module;
    ASSERT_EQ(run.err.size(), 1u) << c.module;
    if (!c.line.empty()) {
      EXPECT_EQ(run.err[0], c.line);
    } else {
      EXPECT_EQ(run.err[0].rfind("zanifon live: can't load the window module " + c.module + ": ", 0), 0u) << run.err[0];
    }
  }
}

// A loudspeaker that goes away mid-run (its file can no longer be written) ends the run with one line
// and status 1; what was captured and played until then is in the save files, as it was.
TEST_F(LiveCommandTest, APlaybackDeviceLostMidRunEndsTheRunAndKeepsTheFiles) {
  const Samples fed = Speech(6.0);
  ASSERT_FALSE(fed.empty());
  WriteRaw(Path("in.raw"), fed);
  const Finished run = Live({"--effect", "low", "--save-input", Path("in.wav"), "--save-output", Path("played.wav")},
                            {{"SDL_DISKAUDIOFILE", "/dev/full"}});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.err.size(), 2u);
  EXPECT_EQ(run.err[0], "zanifon live: the playback device went away; what was played and captured until then is saved");
  ASSERT_TRUE(run.summary.found) << run.err[1];
  EXPECT_LT(run.summary.captured, fed.size()) << "the run went on after the loss";
  const Samples saved = ReadWav(Path("in.wav"));
  ASSERT_GT(saved.size(), 0u);
  ASSERT_LE(saved.size(), fed.size());
  if (run.summary.overruns == 0) {
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), fed.begin()));
  }
  const Samples played = ReadWav(Path("played.wav"));
  EXPECT_EQ(played.size(), run.summary.played);
  if (run.summary.underruns == 0 && run.summary.overruns == 0) {
    // What was played is the beginning of what the chain makes of what was captured.
    Samples offline = RenderLiveOffline(LiveEffect::Low, kLiveDefaultVolume, {}, saved);
    ASSERT_LE(played.size(), offline.size());
    offline.resize(played.size());
    EXPECT_TRUE(played == offline) << FirstDifference(played, offline);
  }
}

// Ctrl+C and SIGTERM end the run cleanly: status 0, the summary alone on stderr, everything captured
// run through and played, and the files complete.
TEST_F(LiveCommandTest, SigintAndSigtermEndTheRunCleanly) {
  const Samples fed = Speech(20.0);
  ASSERT_FALSE(fed.empty());
  WriteRaw(Path("in.raw"), fed);
  for (int signal : {SIGINT, SIGTERM}) {
    unlink(Path("in.wav").c_str());
    unlink(Path("played.wav").c_str());
    const pid_t pid = Spawn({"--effect", "high", "--save-input", Path("in.wav"), "--save-output", Path("played.wav")});
    ASSERT_TRUE(WaitForSamples(Path("played.wav"), 22050)) << "nothing was played within 20 s";
    kill(pid, signal);
    const Finished run = Wait(pid);
    EXPECT_EQ(run.status, 0) << strsignal(signal);
    ASSERT_EQ(run.err.size(), 1u) << strsignal(signal);
    ASSERT_TRUE(run.summary.found) << run.err[0];
    EXPECT_LT(run.summary.captured, fed.size() / 2) << "the signal did not end the run";
    if (run.summary.underruns == 0 && run.summary.overruns == 0) {
      EXPECT_EQ(run.summary.played, run.summary.captured);
    }
    const Samples saved = ReadWav(Path("in.wav"));
    EXPECT_EQ(saved.size(), run.summary.captured);
    if (run.summary.overruns == 0) {
      EXPECT_TRUE(std::equal(saved.begin(), saved.end(), fed.begin()));
    }
    ExpectPlayedIsOffline(ReadWav(Path("played.wav")), RenderLiveOffline(LiveEffect::High, 3, {}, saved), run.summary);
  }
}

// A kill leaves no chance to finish the files: each is still a whole WAV of what came until then (but
// the block being written at the kill), and the saved input is the fed input's beginning.
TEST_F(LiveCommandTest, AKillLeavesCompleteSaveFiles) {
  const Samples fed = Speech(20.0);
  ASSERT_FALSE(fed.empty());
  WriteRaw(Path("in.raw"), fed);
  const pid_t pid = Spawn({"--effect", "none", "--save-input", Path("in.wav"), "--save-output", Path("played.wav")});
  ASSERT_TRUE(WaitForSamples(Path("played.wav"), 22050));
  kill(pid, SIGKILL);
  EXPECT_EQ(Wait(pid).status, -SIGKILL);
  const Samples saved = ReadWav(Path("in.wav"), true);
  const Samples played = ReadWav(Path("played.wav"), true);
  ASSERT_GE(played.size(), 22050u);
  ASSERT_GT(saved.size(), 0u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), fed.begin()));
}

TEST_F(LiveCommandTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, "zanifon live: missing option '--effect' (none, high, low or robot)"},
      {{"--effect", "loud"}, "zanifon live: unknown effect 'loud' (choose none, high, low or robot)"},
      {{"--effect", "none", "--volume", "6"}, "zanifon live: invalid volume level '6' (1 to 5)"},
      {{"--effect", "none", "--volume"}, "zanifon live: option '--volume' requires an argument"},
      {{"--effect", "none", "--save-input", "a.wav", "--save-output=a.wav"},
       "zanifon live: --save-input and --save-output name the same file"},
      {{"--effect", "none", "extra"}, "zanifon live: extra operand 'extra'"},
  };
  for (const Case& c : cases) {
    const Finished run = Live(c.args);
    EXPECT_EQ(run.status, 1) << c.line;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err[0], c.line);
  }
}

}  // namespace
