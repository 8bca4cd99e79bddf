#pragma once
// The window backend as a loadable module, zanifon-sdl.so: the program loads it (dlopen) only when it
// opens the window, so that `zanifon render`, --help and --version map neither SDL nor the window
// system. This header is the whole contract between the program and the module and needs no SDL
// header. The module exports exactly the functions below and calls nothing of the program: what
// it needs from the framework (the window icon) comes in ZanifonSdlOptions. Besides the window's host,
// it offers `zanifon live` its sound devices without a window (zanifon_sdl_live_audio).
//
// ZANIFON_SDL_HOST_ABI changes with anything both sides must agree on: these functions, the options'
// layout, the live-audio table and its request, and the virtual functions of host/Host.h (the program
// calls them through the returned pointer). The loader refuses a module built with another number.

#include <cstddef>
#include <cstdint>

#include "platform/host/Host.h"

#define ZANIFON_SDL_HOST_ABI 2

/// The names the loader looks up.
#define ZANIFON_SDL_HOST_ABI_SYMBOL "zanifon_sdl_host_abi"
#define ZANIFON_SDL_HOST_CREATE_SYMBOL "zanifon_sdl_host_create"
#define ZANIFON_SDL_HOST_DESTROY_SYMBOL "zanifon_sdl_host_destroy"
#define ZANIFON_SDL_SHOW_MESSAGE_SYMBOL "zanifon_sdl_show_message"
#define ZANIFON_SDL_LIVE_AUDIO_SYMBOL "zanifon_sdl_live_audio"

extern "C" {

struct ZanifonSdlOptions {
  /// The window's icon: iconWidth x iconHeight ARGB8888 pixels (0xAARRGGBB, straight alpha), row-major,
  /// no padding, read only during zanifon_sdl_host_create. Null (or a size below 1 x 1): no icon.
  const std::uint32_t* iconPixels;
  int iconWidth;
  int iconHeight;
};

/// ZANIFON_SDL_HOST_ABI as the module was built.
int zanifon_sdl_host_abi(void);
// Verbosity comes through the environment, not the options: the module reads ZANIFON_VERBOSE when it
// opens the window (SdlHost.h), and the program's --verbose sets it to 1 before loading the module.

/// Starts SDL and opens the window, as host::SdlHost::Open (see SdlHost.h). Main thread, at most one host
/// at a time. The open host, which the caller installs with host::Host::Set and later hands to
/// zanifon_sdl_host_destroy; or null with SDL's one-line reason in `error` (NUL-terminated, cut to
/// errorSize bytes).
host::Host* zanifon_sdl_host_create(const ZanifonSdlOptions* options, char* error, std::size_t errorSize);
/// Closes the audio devices, the window and SDL, and frees the host. Null does nothing. Main thread.
void zanifon_sdl_host_destroy(host::Host* host);
/// Shows a box with `title` and `text` (UTF-8) and one OK button on the display, without a host
/// (before or instead of the window), and returns when it is closed: 0; -1 when no box can be shown
/// (no display). Main thread.
int zanifon_sdl_show_message(const char* title, const char* text);

// ---- Live audio: a capture and a playback device of signed 16-bit mono samples, with callbacks ----

/// A capture device's callback: `count` samples captured, in order, readable only during the call;
/// once, count 0 (samples null) when a fed input has ended (ZANIFON_LIVE_ENDED): no samples follow.
/// A playback device's callback: fill all `count` samples. Both run on SDL's audio thread of their
/// device, one call at a time per device; they must not allocate, lock or wait (they hold up the
/// device), and no SDL function may be called from them.
typedef void (*ZanifonLiveCaptureFn)(void* user, const std::int16_t* samples, int count);
typedef void (*ZanifonLivePlaybackFn)(void* user, std::int16_t* samples, int count);

struct ZanifonLiveRequest {
  int capture;           ///< 1: a capture device (onCapture), 0: a playback device (onPlayback)
  const char* name;      ///< the device's name as listed; null: the sound system's default device
  int rate;              ///< samples per second
  int bufferSamples;     ///< the device buffer asked for, in samples (a power of two)
  ZanifonLiveCaptureFn onCapture;
  ZanifonLivePlaybackFn onPlayback;
  void* user;            ///< handed to the callback
};

/// What a live device is doing (state()).
enum ZanifonLiveState {
  ZANIFON_LIVE_RUNNING = 0,
  /// A capture device fed from a file has given the file's last sample (SDL's disk driver, its input
  /// file a regular file): nothing more will come.
  ZANIFON_LIVE_ENDED = 1,
  /// The device went away (unplugged, its server gone, its output file no longer writable).
  ZANIFON_LIVE_LOST = 2,
};

/// The live-audio functions. Every one but the callbacks runs on one thread (the program's main
/// thread), between start and stop; none throws. Errors are SDL's reason on one line in `error`
/// (NUL-terminated, cut to errorSize bytes).
struct ZanifonSdlLiveAudio {
  /// Starts SDL's audio (no window, no video). 0, or -1 when no audio driver works.
  int (*start)(char* error, std::size_t errorSize);
  /// The audio driver in use ("pulseaudio", "pipewire", "alsa", "disk", "dummy", ...).
  const char* (*driver)(void);
  /// How many capture (1) or playback (0) devices the driver lists; 0 when it lists none.
  int (*device_count)(int capture);
  /// Copies the name of device `index` (0 .. device_count - 1) into `name`; 0, or -1 for no such device.
  int (*device_name)(int capture, int index, char* name, std::size_t size);
  /// Opens a device for `request`, paused: its callback is not called before resume. A device id
  /// above 0 and the buffer the device got (in samples) in *bufferSamples; or 0 with the reason.
  /// At most four devices are open at a time.
  int (*open)(const ZanifonLiveRequest* request, int* bufferSamples, char* error, std::size_t errorSize);
  /// Lets the device's callback run.
  void (*resume)(int device);
  /// ZanifonLiveState of the device.
  int (*state)(int device);
  /// Closes the device; when it returns, its callback has returned for the last time.
  void (*close)(int device);
  /// Closes every device still open and SDL's audio.
  void (*stop)(void);
};

/// The live-audio functions of this module (static; never null).
const ZanifonSdlLiveAudio* zanifon_sdl_live_audio(void);

}  // extern "C"

using ZanifonSdlHostAbiFn = decltype(&zanifon_sdl_host_abi);
using ZanifonSdlHostCreateFn = decltype(&zanifon_sdl_host_create);
using ZanifonSdlHostDestroyFn = decltype(&zanifon_sdl_host_destroy);
using ZanifonSdlShowMessageFn = decltype(&zanifon_sdl_show_message);
using ZanifonSdlLiveAudioFn = decltype(&zanifon_sdl_live_audio);
