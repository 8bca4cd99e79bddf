// `zanifon live`:
//  - BM_LiveProcessing: the chain's cost per device buffer (256 samples) of speech, for each effect, as
//    how many times real time one core keeps up with (x_realtime; 100 is 1 % of a core); /after_min:N first runs N minutes of stream through
//    the chain, since the pitch shifter's phase sums grow with the stream's length;
//  - BM_LiveClickDelay: the built program on SDL's disk driver, fed a click after 1 s of silence: where
//    the click is in the loudspeaker's file (total_delay, samples), how much of that is the effect's
//    own (effect_delay: the same click through the offline chain) and how much the pipeline's
//    (pipeline_delay = total - effect), with the device buffer used;
//  - BM_LiveSoak: the program fed ZANIFON_LIVE_SOAK_SECONDS (default 20) seconds of speech through the
//    disk driver, alone (/load:0) or while every core but one runs a busy loop (/load:1); the
//    underruns and overruns it reports. The disk driver's two devices are free-running clocks (each a
//    thread that sleeps a buffer's time after its work), so what holds up one thread shifts its clock
//    against the other's for good: under load that is what the glitches count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/live/LiveChain.h"
#include "support/SpeechSignal.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

using Samples = std::vector<std::int16_t>;
const char kZanifon[] = ZANIFON_BINARY_DIR "/app/zanifon";
constexpr int kBuffer = 256;
const LiveEffect kEffects[] = {LiveEffect::None, LiveEffect::High, LiveEffect::Low, LiveEffect::Robot};

Samples SpeechPcm(double seconds) {
  const std::vector<double> speech = speech::MakeSpeechSignal();
  Samples s(static_cast<size_t>(seconds * 22050));
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(speech[i % speech.size()] * 32767.0 * 0.9);
  return s;
}

std::vector<double> Carrier() {
  std::vector<double> carrier;
  std::string error;
  LoadLiveCarrier(ZANIFON_SOURCE_DIR "/res/carrier.raw", carrier, error);
  return carrier;
}

void BM_LiveProcessing(benchmark::State& state) {
  const LiveEffect effect = kEffects[state.range(0)];
  const Samples speech = SpeechPcm(30.0);
  LiveChain chain(effect, 3, Carrier());
  Samples out(kBuffer);
  size_t at = 0;
  for (std::int64_t n = state.range(1) * 60 * 22050 / kBuffer; n > 0; --n) {
    chain.Process(speech.data() + at, out.data(), kBuffer);
    at = at + 2 * kBuffer > speech.size() ? 0 : at + kBuffer;
  }
  for (auto _ : state) {
    chain.Process(speech.data() + at, out.data(), kBuffer);
    benchmark::DoNotOptimize(out.data());
    at = at + 2 * kBuffer > speech.size() ? 0 : at + kBuffer;
  }
  state.SetLabel(LiveEffectName(effect));
  // Seconds of sound processed per second of one core: 100 means 1 % of real time.
  state.counters["x_realtime"] =
      benchmark::Counter(kBuffer / 22050.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LiveProcessing)->ArgsProduct({{0, 1, 2, 3}, {0}})->ArgNames({"effect", "after_min"});
BENCHMARK(BM_LiveProcessing)->ArgsProduct({{1, 2}, {30}})->ArgNames({"effect", "after_min"});

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs zanifon live on the disk driver with `in` as the microphone; the loudspeaker's samples, the
/// last stderr line in `summary`.
Samples RunLive(const TempFolder& dir, const Samples& in, const std::vector<std::string>& args, std::string& summary) {
  const std::string inPath = dir.Path() + "/in.raw", outPath = dir.Path() + "/out.raw", errPath = dir.Path() + "/err";
  std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(in.data()),
                                                static_cast<std::streamsize>(2 * in.size()));
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "SDL_", 4) != 0) vars.push_back(*e);
  vars.push_back("SDL_AUDIODRIVER=disk");
  vars.push_back("SDL_DISKAUDIOFILEIN=" + inPath);
  vars.push_back("SDL_DISKAUDIOFILE=" + outPath);
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(kZanifon), const_cast<char*>("live")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawn(&pid, kZanifon, &actions, nullptr, argv.data(), envp.data()) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  const std::string err = ReadFile(errPath);
  const size_t last = err.find_last_of('\n', err.size() >= 2 ? err.size() - 2 : 0);
  summary = err.substr(last == std::string::npos ? 0 : last + 1);
  const std::string bytes = ReadFile(outPath);
  Samples out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), 2 * out.size());
  return out;
}

/// The first sample at or after `from` whose magnitude reaches `level`; -1 when none does.
long Onset(const Samples& s, size_t from, int level) {
  for (size_t i = from; i < s.size(); ++i)
    if (std::abs(static_cast<int>(s[i])) >= level) return static_cast<long>(i);
  return -1;
}

void BM_LiveClickDelay(benchmark::State& state) {
  const LiveEffect effect = kEffects[state.range(0)];
  constexpr size_t kClick = 22050;
  // A short loud burst (2 ms of a 2 kHz tone) after a second of silence, then half a second more.
  Samples in(kClick + 11025, 0);
  for (size_t i = 0; i < 44; ++i)
    in[kClick + i] = static_cast<std::int16_t>(30000.0 * std::sin(2.0 * 3.141592653589793 * 2000.0 * i / 22050.0));
  const Samples offline = RenderLiveOffline(effect, 5, Carrier(), in);
  int level = 0;
  for (std::int16_t s : offline) level = std::max(level, std::abs(static_cast<int>(s)));
  level = level / 4;
  const long effectDelay = Onset(offline, 0, level) - static_cast<long>(kClick);
  TempFolder dir;
  dir.Make("live-bench");
  long total = -1;
  std::string summary;
  for (auto _ : state) {
    const Samples out = RunLive(dir, in, {"--effect", LiveEffectName(effect), "--volume", "5"}, summary);
    // The largest of the runs: the figure is a bound.
    total = std::max(total, Onset(out, 0, level) - static_cast<long>(kClick));
  }
  state.SetLabel(std::string(LiveEffectName(effect)) + ": " + summary);
  state.counters["total_delay"] = static_cast<double>(total);
  state.counters["effect_delay"] = static_cast<double>(effectDelay);
  state.counters["pipeline_delay"] = static_cast<double>(total - effectDelay);
  state.counters["pipeline_ms"] = static_cast<double>(total - effectDelay) * 1000.0 / 22050.0;
  state.counters["device_buffer"] = kBuffer;
}
BENCHMARK(BM_LiveClickDelay)->DenseRange(0, 3)->ArgName("effect")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveSoak(benchmark::State& state) {
  const char* env = std::getenv("ZANIFON_LIVE_SOAK_SECONDS");
  const double seconds = env && *env ? std::atof(env) : 20.0;
  const LiveEffect effect = kEffects[state.range(0)];
  const Samples in = SpeechPcm(seconds);
  TempFolder dir;
  dir.Make("live-soak");
  std::string summary;
  const unsigned cores = std::thread::hardware_concurrency();
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (unsigned i = 0; state.range(1) && i + 1 < cores; ++i)
      load.emplace_back([&stop] {
        volatile std::uint64_t x = 0;
        while (!stop.load(std::memory_order_relaxed)) x = x + 1;
      });
    RunLive(dir, in, {"--effect", LiveEffectName(effect)}, summary);
    stop = true;
    for (std::thread& t : load) t.join();
  }
  std::smatch m;
  if (std::regex_search(summary, m, std::regex("([0-9]+) underruns \\(([0-9]+) samples\\), ([0-9]+) overruns \\(([0-9]+)"))) {
    state.counters["underruns"] = std::stod(m[1]);
    state.counters["underrun_samples"] = std::stod(m[2]);
    state.counters["overruns"] = std::stod(m[3]);
    state.counters["overrun_samples"] = std::stod(m[4]);
  }
  state.counters["busy_threads"] = state.range(1) ? cores - 1 : 0;
  state.SetLabel(std::string(LiveEffectName(effect)) + ": " + summary);
}
BENCHMARK(BM_LiveSoak)->ArgsProduct({{1, 3}, {0, 1}})->ArgNames({"effect", "load"})->Iterations(1)
    ->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
