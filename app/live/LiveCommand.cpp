/*
 * Parses the command line into a Request, then runs one live session from the main thread: it
 * starts the audio driver, opens capture and playback with callbacks into a LivePipeline, and
 * polls both devices until something ends the run. The sound itself flows between the devices'
 * threads and the pipeline's own, while this thread only keeps the order of events and reports.
 * Shutdown follows the stream: capture closes, the pipeline drains, playback closes, the pipeline
 * stops, then the save files are closed. A setup step that fails returns 1, and Session's
 * destructor closes what was open by then.
 */
#include "app/live/LiveCommand.h"

#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli/LongOptions.h"
#include "app/desktop/SdlHostModule.h"
#include "app/live/LiveChain.h"
#include "app/live/LivePipeline.h"
#include "app/live/WavWriter.h"
#include "platform/host/sdl/SdlHostModule.h"

namespace {

const char kWho[] = "zanifon live";
/// Both devices' buffer, in samples (11.6 ms at 22050 Hz).
constexpr int kDeviceBuffer = 256;

// Number of the last signal caught, 0 until one comes. A handler may portably write only a type
// like this one, so keep it if the flag ever has to carry more.
volatile sig_atomic_t gSignal = 0;

// Only stores the number: printing or closing devices is not async-signal-safe, so Run's polling
// loop does the real work.
void OnSignal(int signal) { gSignal = signal; }

void PrintUsage() {
  std::printf(
      "Usage: zanifon live --effect EFFECT [--input NAME] [--output NAME] [--volume LEVEL]\n"
      "                    [--save-input FILE] [--save-output FILE]\n"
      "  or:  zanifon live --list-devices\n"
      "Speak into the microphone and hear the effect on the loudspeaker as you speak, until Ctrl+C,\n"
      "SIGTERM or the end of the input.\n"
      "  --effect EFFECT     none, high (high pitch), low (low pitch) or robot (robot voice)\n"
      "  --input NAME        the capture device of that name (default: the system's)\n"
      "  --output NAME       the playback device of that name (default: the system's)\n"
      "  --volume LEVEL      the app's volume level, 1 to 5 (default 3)\n"
      "  --save-input FILE   keep what was captured, as a WAV file\n"
      "  --save-output FILE  keep what was played, as a WAV file\n"
      "  --list-devices      list the capture and playback devices by name and exit\n"
      "  --help              display this help and exit\n"
      "Sound runs at 22050 Hz mono 16-bit. The capture goes through the app's input band-pass filter\n"
      "and a fixed gain (the level the app gives a recording that reaches full scale), then the\n"
      "effect; high and low add 23 ms of delay. At the end one line on the standard error gives the\n"
      "duration, the underruns and the overruns.\n");
}

// Returns the exit status 1, so that callers can report and leave in one statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry 'zanifon live --help' for more information.\n", kWho, message.c_str());
  return 1;
}

// The options as given. An empty string stands for an option that was not used: the default
// device, or no save file.
struct Request {
  std::string effectName;
  std::string input;
  std::string output;
  std::string saveInput;
  std::string saveOutput;
  int volume = kLiveDefaultVolume;
  bool listDevices = false;
};

// Asks the driver for its names by index. An index whose lookup fails is skipped, so a position in
// the result need not be the driver's device index.
std::vector<std::string> DeviceNames(const ZanifonSdlLiveAudio& audio, bool capture) {
  std::vector<std::string> names;
  const int n = audio.device_count(capture ? 1 : 0);
  for (int i = 0; i < n; ++i) {
    char name[512];
    if (audio.device_name(capture ? 1 : 0, i, name, sizeof name) == 0) names.push_back(name);
  }
  return names;
}

// Joins the names for an error message: Mic and Line come out as 'Mic', 'Line', and an empty list
// as an empty string.
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "'" : ", '") + name + "'";
  return text;
}

// Splits the total because nanosleep refuses a tv_nsec of 1000000000 or more: 1500 ms becomes 1 s
// and 500000000 ns. A signal can cut the wait short and the rest is not slept, so callers that
// wait for a condition must test it again.
void Sleep(long ms, long long extraNs = 0) {
  const long long ns = ms * 1000000LL + extraNs;
  timespec t = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  nanosleep(&t, nullptr);
}

// Monotonic time, so that setting the system clock during a run can't move a deadline.
double SecondsNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Everything opened in a run, closed in the right order whatever way the run ends.
struct Session {
  // A handle of 0 means not open. Whoever closes a device or stops the driver by hand must reset
  // the field here, or the destructor does it a second time.
  const ZanifonSdlLiveAudio* audio = nullptr;
  bool started = false;
  int capture = 0;
  int playback = 0;
  // Devices are closed before the driver they were opened on is stopped.
  ~Session() {
    if (!audio) return;
    if (capture) audio->close(capture);
    if (playback) audio->close(playback);
    if (started) audio->stop();
  }
};

int ListDevices(const ZanifonSdlLiveAudio& audio) {
  for (bool capture : {true, false}) {
    const std::vector<std::string> names = DeviceNames(audio, capture);
    std::printf("%s devices:\n", capture ? "Capture" : "Playback");
    for (const std::string& name : names) std::printf("  %s\n", name.c_str());
    if (names.empty()) std::printf("  (none listed)\n");
  }
  std::printf("Audio driver: %s\n", audio.driver());
  return 0;
}

/// Checks a device name given with --input or --output against the driver's list.
bool KnownDevice(const ZanifonSdlLiveAudio& audio, bool capture, const std::string& name) {
  // No name means the system's default device, which needs no entry in the list.
  if (name.empty()) return true;
  const std::vector<std::string> names = DeviceNames(audio, capture);
  for (const std::string& known : names)
    if (known == name) return true;
  const char* kind = capture ? "capture" : "playback";
  if (names.empty()) {
    std::fprintf(stderr, "%s: no %s device named '%s': the audio driver '%s' lists no %s device\n", kWho, kind,
                 name.c_str(), audio.driver(), kind);
  } else {
    std::fprintf(stderr, "%s: no %s device named '%s'; the %s devices are %s\n", kWho, kind, name.c_str(), kind,
                 Listed(names).c_str());
  }
  return false;
}

// Carries out one run and returns the exit status. Nothing may return between resuming the devices
// and closing both: the pipeline is declared after the session and so is destroyed before it,
// while callbacks would still point at it.
int Run(const Request& request, LiveEffect effect) {
  std::string error;
  const ZanifonSdlLiveAudio* audio = SdlHostModule::LoadLiveAudio(error);
  if (!audio) {
    std::fprintf(stderr, "%s: %s\n", kWho, error.c_str());
    return 1;
  }
  Session session;
  session.audio = audio;
  // Starts out empty, so that the messages below print a valid string even if a call leaves no
  // reason.
  char reason[512] = "";
  if (audio->start(reason, sizeof reason) != 0) {
    std::fprintf(stderr, "%s: no sound system: %s\n", kWho, reason);
    return 1;
  }
  // Set only after a successful start, so that the destructor doesn't stop a driver that never
  // started.
  session.started = true;
  // Listing needs the started driver and nothing more, so it comes before the device names, the
  // carrier and the save files are looked at.
  if (request.listDevices) return ListDevices(*audio);
  if (!KnownDevice(*audio, true, request.input) || !KnownDevice(*audio, false, request.output)) return 1;

  LivePipeline::Options options;
  options.effect = effect;
  options.volume = request.volume;
  options.deviceBuffer = kDeviceBuffer;
  // Only the robot effect gets a carrier; for the others options.carrier stays empty and no file
  // is read.
  if (effect == LiveEffect::Robot) {
    const std::string carrier = LiveCarrierPath();
    if (!LoadLiveCarrier(carrier, options.carrier, error)) {
      std::fprintf(stderr, "%s: the robot voice's carrier sound %s\n", kWho, error.c_str());
      return 1;
    }
  }
  // The pipeline is made before the devices (their callbacks point at it) and gets the save files
  // once both devices are open, so that a missing device leaves every file as it was.
  WavWriter saveInput, saveOutput;
  // The pipeline keeps these pointers, and its thread appends through them once Start has run, so
  // a requested file must be open by then. The writers are declared before the pipeline to outlive
  // it, as its destructor may still append played samples.
  options.saveInput = request.saveInput.empty() ? nullptr : &saveInput;
  options.saveOutput = request.saveOutput.empty() ? nullptr : &saveOutput;
  LivePipeline pipeline(std::move(options));
  ZanifonLiveRequest open = {};
  open.rate = kLiveRate;
  open.bufferSamples = kDeviceBuffer;
  open.user = &pipeline;
  int gotBuffer = 0;

  open.capture = 1;
  // Null asks for the default device, as opposed to a device with an empty name.
  open.name = request.input.empty() ? nullptr : request.input.c_str();
  open.onCapture = &LivePipeline::CaptureCallback;
  session.capture = audio->open(&open, &gotBuffer, reason, sizeof reason);
  if (!session.capture) {
    if (request.input.empty()) {
      std::fprintf(stderr, "%s: no microphone: %s (audio driver '%s')\n", kWho, reason, audio->driver());
    } else {
      std::fprintf(stderr, "%s: can't open the capture device '%s': %s\n", kWho, request.input.c_str(), reason);
    }
    return 1;
  }
  // The playback's callbacks are to come half a buffer after the capture's blocks: then a block is
  // ready half a buffer before the callback that plays it, and plays one callback after it came. A
  // driver that starts a device's clock when it opens it (SDL's disk driver) takes that phase from
  // the time between the two opens; for the others the start rule (LivePipeline.h) does the rest.
  Sleep(0, kDeviceBuffer * 500000000LL / kLiveRate);
  // The same request serves for the second open: rate, buffer size and user stay, and only the
  // direction, the name and the callbacks change.
  open.capture = 0;
  open.name = request.output.empty() ? nullptr : request.output.c_str();
  open.onCapture = nullptr;
  open.onPlayback = &LivePipeline::PlaybackCallback;
  session.playback = audio->open(&open, &gotBuffer, reason, sizeof reason);
  if (!session.playback) {
    if (request.output.empty()) {
      std::fprintf(stderr, "%s: no loudspeaker: %s (audio driver '%s')\n", kWho, reason, audio->driver());
    } else {
      std::fprintf(stderr, "%s: can't open the playback device '%s': %s\n", kWho, request.output.c_str(), reason);
    }
    return 1;
  }

  if (!request.saveInput.empty()) {
    if (!saveInput.Open(request.saveInput, error)) {
      std::fprintf(stderr, "%s: --save-input %s\n", kWho, error.c_str());
      return 1;
    }
  }
  if (!request.saveOutput.empty()) {
    if (!saveOutput.Open(request.saveOutput, error)) {
      std::fprintf(stderr, "%s: --save-output %s\n", kWho, error.c_str());
      return 1;
    }
  }

  // Installed after the driver has started, so these handlers replace whatever was set before.
  // Until this point a signal has its earlier effect and doesn't reach gSignal.
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // The processing thread runs before the devices do, so the first captured blocks find it
  // waiting.
  pipeline.Start();
  audio->resume(session.capture);
  audio->resume(session.playback);

  enum class End { Signal, InputEnded, CaptureLost, PlaybackLost } end = End::Signal;
  for (;;) {
    // Tested ahead of the device states: if a signal and a lost device show up in the same round,
    // the run counts as ended by the signal.
    if (gSignal) {
      end = End::Signal;
      break;
    }
    const int captureState = audio->state(session.capture);
    if (captureState != ZANIFON_LIVE_RUNNING) {
      // An input that ended is a normal finish with status 0; any other state that isn't running
      // counts as a lost device and gives status 1.
      end = captureState == ZANIFON_LIVE_ENDED ? End::InputEnded : End::CaptureLost;
      break;
    }
    if (audio->state(session.playback) != ZANIFON_LIVE_RUNNING) {
      end = End::PlaybackLost;
      break;
    }
    Sleep(5);
  }

  // No more input; what came is run through and played out, unless the playback is what went away
  // (or a second signal asks to stop at once).
  audio->close(session.capture);
  session.capture = 0;
  // Must follow the close of the capture device. Once the end is seen, the processing thread also
  // takes a last block shorter than a whole step and then declares itself done, so samples
  // arriving later would be cut at the wrong place or never played.
  pipeline.EndOfInput();
  if (end != End::PlaybackLost) {
    const sig_atomic_t first = gSignal;
    const LiveCounts counts = pipeline.Counts();
    const double deadline =
        SecondsNow() + 2.0 + static_cast<double>(counts.captured - counts.played) / kLiveRate;
    // Two further callbacks after the finishing one let the device take the last samples before it
    // is closed: if playback finishes in call 100, Drained(2) turns true at call 102.
    while (!pipeline.Drained(2) && SecondsNow() < deadline && gSignal == first) {
      // A playback device that is gone makes no more callbacks, so Drained would not turn true.
      // The loss replaces the earlier reason, and even a run ended by Ctrl+C then returns 1.
      if (audio->state(session.playback) != ZANIFON_LIVE_RUNNING) {
        end = End::PlaybackLost;
        break;
      }
      Sleep(2);
    }
  }
  // Closed before the pipeline stops: Stop joins the processing thread and then empties the played
  // ring from this thread, and a callback still pushing could leave samples behind.
  audio->close(session.playback);
  session.playback = 0;
  pipeline.Stop();
  audio->stop();
  session.started = false;

  int status = 0;
  switch (end) {
    case End::Signal:
      break;
    case End::InputEnded:
      std::fprintf(stderr, "%s: the capture device's input ended\n", kWho);
      break;
    case End::CaptureLost:
      std::fprintf(stderr, "%s: the capture device went away; what it gave until then was played and saved\n",
                   kWho);
      status = 1;
      break;
    case End::PlaybackLost:
      std::fprintf(stderr, "%s: the playback device went away; what was played and captured until then is saved\n",
                   kWho);
      status = 1;
      break;
  }
  // Comes after Stop, which makes the last appends. A file that fails to close sets the status but
  // doesn't end the loop, so the other one is still closed.
  for (WavWriter* file : {&saveInput, &saveOutput}) {
    if (!file->IsOpen()) continue;
    if (!file->Close()) {
      std::fprintf(stderr, "%s: %s\n", kWho, file->Failure().c_str());
      status = 1;
    }
  }
  // Both devices are closed and the processing thread is joined, so these counts are final.
  const LiveCounts c = pipeline.Counts();
  if (c.unsaved > 0) {
    std::fprintf(stderr, "%s: --save-output misses %llu played samples (the saving fell behind)\n", kWho,
                 static_cast<unsigned long long>(c.unsaved));
    status = 1;
  }
  // The duration is that of the captured sound, not of the time that passed: at 22050 Hz, 44100
  // captured samples print as 2.00 s.
  std::fprintf(stderr,
               "%s: %.2f s, %llu samples captured, %llu played; %llu underruns (%llu samples), %llu overruns "
               "(%llu samples)\n",
               kWho, static_cast<double>(c.captured) / kLiveRate, static_cast<unsigned long long>(c.captured),
               static_cast<unsigned long long>(c.played), static_cast<unsigned long long>(c.underruns),
               static_cast<unsigned long long>(c.underrunSamples), static_cast<unsigned long long>(c.overruns),
               static_cast<unsigned long long>(c.overrunSamples));
  return status;
}

}  // namespace

// Reads the options from left to right and stops at the first error or at --help, so a bad option
// ahead of --help is reported instead of the help.
int RunLive(int argc, char** argv) {
  Request request;
  // Kept apart from effectName, so that an option given with an empty value isn't mistaken for one
  // left out.
  bool effectGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string error, value;
    if (arg == "--help") {
      PrintUsage();
      return 0;
    } else if (arg == "--list-devices") {
      request.listDevices = true;
    } else if (IsLongOption(arg, "--effect")) {
      if (!TakeLongOptionValue(arg, "--effect", argc, argv, i, request.effectName, error)) return UsageError(error);
      effectGiven = true;
    } else if (IsLongOption(arg, "--input")) {
      if (!TakeLongOptionValue(arg, "--input", argc, argv, i, request.input, error)) return UsageError(error);
    } else if (IsLongOption(arg, "--output")) {
      if (!TakeLongOptionValue(arg, "--output", argc, argv, i, request.output, error)) return UsageError(error);
    } else if (IsLongOption(arg, "--save-input")) {
      if (!TakeLongOptionValue(arg, "--save-input", argc, argv, i, request.saveInput, error)) return UsageError(error);
    } else if (IsLongOption(arg, "--save-output")) {
      if (!TakeLongOptionValue(arg, "--save-output", argc, argv, i, request.saveOutput, error)) return UsageError(error);
    } else if (IsLongOption(arg, "--volume")) {
      if (!TakeLongOptionValue(arg, "--volume", argc, argv, i, value, error)) return UsageError(error);
      // Exactly one digit is accepted, so 10, 03 and +3 are refused, and the subtraction below
      // gives 1 to 5: '4' becomes 4.
      if (value.size() != 1 || value[0] < '1' || value[0] > '5')
        return UsageError("invalid volume level '" + value + "' (1 to 5)");
      request.volume = value[0] - '0';
    } else if (arg.compare(0, 2, "--") == 0) {
      // A bare -- lands here too; it is not taken as an end of the options.
      return UsageError("unrecognized option '" + arg + "'");
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Names only the first letter: -xyz is reported as x.
      return UsageError("invalid option -- '" + arg.substr(1, 1) + "'");
    } else {
      // A lone - and an empty argument also count as operands, and the command takes none.
      return UsageError("extra operand '" + arg + "'");
    }
  }
  LiveEffect effect = LiveEffect::None;
  // Listing works without an effect; Run returns before it would use the None set above.
  if (!request.listDevices) {
    if (!effectGiven) return UsageError("missing option '--effect' (none, high, low or robot)");
    if (!ParseLiveEffect(request.effectName, effect)) {
      std::fprintf(stderr, "%s: unknown effect '%s' (choose none, high, low or robot)\n", kWho,
                   request.effectName.c_str());
      return 1;
    }
    // The test for an empty name is needed because two options left out would otherwise compare
    // equal and be refused. One shared file would have two writers on it.
    if (!request.saveInput.empty() && request.saveInput == request.saveOutput)
      return UsageError("--save-input and --save-output name the same file");
  }
  return Run(request, effect);
}
