#include "platform/host/sdl/SdlLiveAudio.h"

#include <SDL.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

/// One open device. The slot's fields are written by the main thread before SDL_PauseAudioDevice(0)
/// and after SDL_CloseAudioDevice, and read by SDL's audio thread of the device in between, so the
/// device's own start and stop order them.
struct LiveDevice {
  SDL_AudioDeviceID id = 0;
  bool capture = false;
  ZanifonLiveCaptureFn onCapture = nullptr;
  ZanifonLivePlaybackFn onPlayback = nullptr;
  void* user = nullptr;
  /// Capture from SDL's disk driver: the bytes of its input file not yet handed on; -1 when the
  /// input has no known end (another driver, or a file that is not a regular one).
  std::atomic<long long> fedBytesLeft{-1};
  std::atomic<bool> ended{false};
  bool prioritySet = false;  ///< by the capture thread, on its first call
};

constexpr int kMaxDevices = 4;
LiveDevice gDevices[kMaxDevices];
bool gStarted = false;
SDL_LogOutputFunction gDefaultLog = nullptr;
void* gDefaultLogData = nullptr;

void SetError(char* error, std::size_t size, const char* what, const char* reason) {
  if (!error || size == 0) return;
  std::snprintf(error, size, "%s%s", what, reason ? reason : "");
  for (char* c = error; *c; ++c)
    if (*c == '\n' || *c == '\r') *c = ' ';
}

// The audio drivers' notices (the disk driver announces itself and its files as "critical") are not
// for the user of a command whose standard error carries its own lines; every other category goes on.
void FilterLog(void* data, int category, SDL_LogPriority priority, const char* message) {
  (void)data;
  if (category == SDL_LOG_CATEGORY_AUDIO) return;
  if (gDefaultLog) gDefaultLog(gDefaultLogData, category, priority, message);
}

void SDLCALL CaptureThunk(void* data, Uint8* stream, int len) {
  LiveDevice* d = static_cast<LiveDevice*>(data);
  if (!d->prioritySet) {
    // SDL runs a capture thread one step below a playback thread. Where the devices are free-running
    // clocks (the disk driver), whichever thread a busy machine holds up more falls behind the other
    // for good, so the capture thread asks for the playback's standing once (no error when refused).
    d->prioritySet = true;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -20);
  }
  if (d->ended.load(std::memory_order_relaxed)) return;
  int bytes = len & ~1;
  bool ends = false;
  const long long left = d->fedBytesLeft.load(std::memory_order_relaxed);
  if (left >= 0) {
    // The disk driver pads a finished file with silence; only the file's own samples are captured.
    if (left < bytes) bytes = static_cast<int>(left & ~1LL);
    d->fedBytesLeft.store(left - bytes, std::memory_order_relaxed);
    ends = left - bytes < 2;
  }
  if (bytes > 0) d->onCapture(d->user, reinterpret_cast<const std::int16_t*>(stream), bytes / 2);
  if (ends) {
    d->onCapture(d->user, nullptr, 0);
    d->ended.store(true, std::memory_order_release);
  }
}

void SDLCALL PlaybackThunk(void* data, Uint8* stream, int len) {
  LiveDevice* d = static_cast<LiveDevice*>(data);
  d->onPlayback(d->user, reinterpret_cast<std::int16_t*>(stream), len / 2);
  if (len & 1) stream[len - 1] = 0;
}

LiveDevice* Slot(int device) {
  if (device < 1 || device > kMaxDevices || gDevices[device - 1].id == 0) return nullptr;
  return &gDevices[device - 1];
}

int Start(char* error, std::size_t errorSize) {
  if (gStarted) return 0;
  SDL_LogGetOutputFunction(&gDefaultLog, &gDefaultLogData);
  SDL_LogSetOutputFunction(FilterLog, nullptr);
  // Only the sound devices: no window, no screen saver to hold off.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SetError(error, errorSize, "", SDL_GetError());
    SDL_LogSetOutputFunction(gDefaultLog, gDefaultLogData);
    return -1;
  }
  gStarted = true;
  return 0;
}

const char* Driver() {
  const char* name = SDL_GetCurrentAudioDriver();
  return name ? name : "";
}

int DeviceCount(int capture) {
  const int n = SDL_GetNumAudioDevices(capture ? 1 : 0);
  return n > 0 ? n : 0;
}

int DeviceName(int capture, int index, char* name, std::size_t size) {
  const char* found = SDL_GetAudioDeviceName(index, capture ? 1 : 0);
  if (!found) return -1;
  if (name && size > 0) std::snprintf(name, size, "%s", found);
  return 0;
}

/// The disk driver's input file, as SDL 2.26 names it: SDL_DISKAUDIOFILEIN, else "sdlaudio-in.raw".
long long FedInputBytes() {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver || std::strcmp(driver, "disk") != 0) return -1;
  const char* file = SDL_getenv("SDL_DISKAUDIOFILEIN");
  if (!file || !*file) file = "sdlaudio-in.raw";
  struct stat st;
  if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

int Open(const ZanifonLiveRequest* request, int* bufferSamples, char* error, std::size_t errorSize) {
  if (!gStarted) {
    SetError(error, errorSize, "the sound system is not started", nullptr);
    return 0;
  }
  int index = 0;
  while (index < kMaxDevices && gDevices[index].id != 0) ++index;
  if (index == kMaxDevices) {
    SetError(error, errorSize, "too many sound devices open", nullptr);
    return 0;
  }
  LiveDevice& d = gDevices[index];
  d.capture = request->capture != 0;
  d.onCapture = request->onCapture;
  d.onPlayback = request->onPlayback;
  d.user = request->user;
  d.ended.store(false);
  d.prioritySet = false;
  d.fedBytesLeft.store(d.capture ? FedInputBytes() : -1);
  if (d.capture ? !d.onCapture : !d.onPlayback) {
    SetError(error, errorSize, "no callback for the device", nullptr);
    return 0;
  }

  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = request->rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(request->bufferSamples);
  want.callback = d.capture ? CaptureThunk : PlaybackThunk;
  want.userdata = &d;
  SDL_AudioSpec got;
  // No change allowed: SDL converts whatever the device does into exactly this format and buffer.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(request->name, d.capture ? 1 : 0, &want, &got, 0);
  if (id == 0) {
    SetError(error, errorSize, "", SDL_GetError());
    return 0;
  }
  d.id = id;
  if (bufferSamples) *bufferSamples = got.samples;
  return index + 1;
}

void Resume(int device) {
  if (LiveDevice* d = Slot(device)) SDL_PauseAudioDevice(d->id, 0);
}

int State(int device) {
  LiveDevice* d = Slot(device);
  if (!d) return ZANIFON_LIVE_LOST;
  if (d->ended.load(std::memory_order_acquire)) return ZANIFON_LIVE_ENDED;
  // A device that went away is disabled by SDL, which then reports it stopped (its callback goes on
  // with silence).
  return SDL_GetAudioDeviceStatus(d->id) == SDL_AUDIO_STOPPED ? ZANIFON_LIVE_LOST : ZANIFON_LIVE_RUNNING;
}

void Close(int device) {
  if (LiveDevice* d = Slot(device)) {
    SDL_CloseAudioDevice(d->id);
    d->id = 0;
  }
}

void Stop() {
  if (!gStarted) return;
  for (int i = 1; i <= kMaxDevices; ++i) Close(i);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_Quit();
  SDL_LogSetOutputFunction(gDefaultLog, gDefaultLogData);
  gStarted = false;
}

const ZanifonSdlLiveAudio kTable = {Start, Driver, DeviceCount, DeviceName, Open, Resume, State, Close, Stop};

}  // namespace

const ZanifonSdlLiveAudio* SdlLiveAudioTable() { return &kTable; }

}  // namespace host
