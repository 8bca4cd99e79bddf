#pragma once
// SDL2 backend of the Host seam: the application's window, its input and the default audio devices.
//  - Shows the 240 x 400 screen at 2x in a resizable "Zanifon" window, scaled by whole numbers only
//    (each screen pixel a square of scale x scale window pixels, no filtering) and letterboxed (black
//    bars, the picture centred), HiDPI aware (the scale is chosen in the window's pixels); the last
//    frame is shown again after a resize or expose.
//  - The frame is drawn by this code into the window's own surface (SDL_GetWindowSurface). On X11,
//    offscreen and dummy SDL is told to keep that surface in plain memory and hand it to the window
//    system as it is (SDL_FRAMEBUFFER_ACCELERATION=0, unless the environment sets it): no renderer, no
//    OpenGL context. A driver without a surface of its own (Wayland) lets SDL put it behind a texture
//    of its default renderer. The picture is the same either way.
//  - A pointer position maps to the screen pixel drawn under it: window pixel p shows screen pixel
//    floor((p - bar) / scale), so a bar's pixels and positions off the window give coordinates
//    outside 0..239 / 0..399.
//  - The left mouse button or one touch-screen finger is the finger, never both and never doubled
//    (touch-synthesised mouse events are dropped); moves are sent only while it is down.
//  - Keys: Up, '+', keypad '+' and volume-up are the side up key, Down, '-', keypad '-' and volume-down
//    the side down key; while text input is on '+' and '-' are text only. Enter, Escape, Backspace,
//    Delete, Left, Right, Home and End for edit fields and message boxes; only Backspace, Delete, Left
//    and Right repeat when held. Tab and Shift+Tab, F1, Ctrl+A and Ctrl+S always; Space, the digits
//    (keypad too) and the letters only while text input is off and with neither Ctrl, Alt nor the GUI
//    key held. Ctrl+Q is Quit, like closing the window.
//  - Minimised or hidden is the background, restored or shown the foreground; closing the window is Quit
//    (sent once).
//  - Audio through SDL_OpenAudioDevice, 22050 Hz mono 16-bit, 1024-sample device buffers; SDL converts if
//    the hardware cannot do that format. Callbacks run on SDL's audio threads and allocate nothing.
//  - Not yet: choosing a device other than the default, IME composition text (only committed text is
//    sent), multi-touch, game controllers.
//  - Benchmark aid: with ZANIFON_EXIT_AFTER_FIRST_FRAME=1 in the environment, the process ends (status
//    0, nothing saved, no destructor run) right after the first frame the application presents has
//    been handed to the window system, printing on stderr one line with the process's thread count
//    and peak resident memory at that moment. bench/render_vs_peers.sh times start to first frame so.
// Without an audio subsystem (no sound server, no driver) the window still works and OpenCapture /
// OpenPlayback return false with SDL_GetError() saying why.
// Quiet by default: what the libraries below SDL print on standard error while SDL starts and while an
// audio device is opened or closed (ALSA's "ALSA lib ..." lines without a sound card, Wayland's
// "XDG_RUNTIME_DIR is invalid", SDL's drivers' notes) goes to /dev/null, and SDL's own log shows only
// critical messages. ZANIFON_VERBOSE=1 in the environment (the program's --verbose) lets all of it
// through and SDL's log from its informational messages up. The program's own messages are never
// held back: standard error is the terminal again before Open and those calls return.
// Built into the module zanifon-sdl.so (see SdlHostModule.h), which the program loads only to open the
// window; it uses nothing of the framework, only this seam and SDL.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/Host.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace host {

/// The window's icon: width x height ARGB8888 pixels (0xAARRGGBB), row-major, no padding.
struct SdlIcon {
  const std::uint32_t* argb = nullptr;
  int width = 0;
  int height = 0;
};

class SdlHost : public Host {
 public:
  SdlHost();
  /// Closes the audio devices, the window and SDL.
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  /// Initialises SDL's video (required) and audio (optional) and opens the window, showing black, with
  /// `icon` when it has pixels (read here only). False when SDL or the window cannot be set up:
  /// SDL_GetError() / LastError() tell why. The SDL hints and environment (SDL_VIDEODRIVER,
  /// SDL_AUDIODRIVER...) are read here. Main thread, once.
  bool Open(const SdlIcon& icon = SdlIcon());
  /// SDL's message for the last failure of Open, OpenCapture or OpenPlayback.
  const char* LastError() const;
  /// Whether SDL's audio subsystem started; without it both audio devices fail to open.
  bool HasAudio() const { return audioReady_; }
  /// The window, for callers that need SDL directly (tests, screenshots); null before Open.
  SDL_Window* Window() const { return window_; }

  bool WaitEvent(InputEvent& event, int timeoutMs) override;
  void Wake() override;
  std::int64_t NowMs() override;

  void Present(const std::uint32_t* pixels) override;
  void SetTextInput(bool on) override;
  void SetScreenSaverHeld(bool held) override;

  bool OpenCapture(AudioCaptureSink& sink) override;
  void StartCapture() override;
  void StopCapture() override;
  void CloseCapture() override;

  bool OpenPlayback(AudioPlaybackSource& source) override;
  void StartPlayback() override;
  void StopPlayback() override;
  void ClosePlayback() override;

 private:
  /// Turns one SDL event into at most one InputEvent; true when `out` was filled.
  bool Translate(const SDL_Event& in, InputEvent& out);
  /// `x`, `y`: a mouse position in SDL's window coordinates.
  bool MouseAt(InputType type, int x, int y, InputEvent& out);
  /// `pixelX`, `pixelY`: a position in the window's pixels (fractions allowed).
  bool TouchAt(InputType type, float pixelX, float pixelY, InputEvent& out);
  /// Draws the kept frame into the window's surface, scaled and letterboxed, and shows it. Also sets
  /// layout_ to what it drew.
  void Redraw();
  /// Writes frame_ into `surface` (locked if SDL needs it) as layout_ says.
  void DrawInto(SDL_Surface* surface);
  /// One direction's default device: its SDL id (0 while closed), the sink or source it was opened with,
  /// and whether its callback may call that client (Stop clears it, then waits out a callback).
  struct AudioDevice {
    const bool capture;
    std::uint32_t id = 0;
    void* client = nullptr;
    std::atomic<bool> running{false};
  };
  /// Opens `device` paused for `client`; false with lastError_ set when there is no audio, the device is
  /// already open, or SDL refuses it.
  bool OpenAudio(AudioDevice& device, void* client, void (*callback)(void*, std::uint8_t*, int));
  void StartAudio(AudioDevice& device);
  void StopAudio(AudioDevice& device);
  void CloseAudio(AudioDevice& device);
  /// SDL's audio threads; `device` is the AudioDevice.
  static void CaptureCallback(void* device, std::uint8_t* stream, int length);
  static void PlaybackCallback(void* device, std::uint8_t* stream, int length);

  SDL_Window* window_ = nullptr;
  /// Where the last Redraw put the screen, in the window surface's pixels, and the window's size in
  /// SDL's window coordinates (the units of mouse positions; equal to pixels unless HiDPI).
  struct Layout {
    int scale = 1;
    int left = 0;  ///< first pixel column of the picture (the left bar's width); negative: cut off
    int top = 0;
    int pixelW = 0, pixelH = 0;
    int pointW = 0, pointH = 0;
  } layout_;
  bool videoReady_ = false;
  bool audioReady_ = false;
  std::string audioError_;
  std::string lastError_;
  /// The last presented frame, kept to draw again when the window changes (allocated once).
  std::vector<std::uint32_t> frame_;
  /// frame_ converted to the surface's format when that is not 32-bit xRGB (allocated once, at most
  /// 4 bytes a pixel); unused otherwise.
  std::vector<std::uint8_t> converted_;

  std::uint32_t wakeEventType_ = 0;
  std::atomic<bool> wakePending_{false};
  std::int64_t startNs_ = 0;

  bool textInput_ = false;
  bool background_ = false;
  bool quitSent_ = false;
  /// ZANIFON_VERBOSE asked for the libraries' diagnostics when the window opened.
  bool verbose_ = false;
  /// ZANIFON_EXIT_AFTER_FIRST_FRAME=1 was set when the window opened.
  bool exitAfterFirstFrame_ = false;
  /// Which of mouse or finger is the finger while it is down.
  enum class Pointer { None, Mouse, Finger } pointer_ = Pointer::None;
  std::int64_t fingerId_ = 0;
  int lastX_ = 0;
  int lastY_ = 0;

  AudioDevice capture_{true};   ///< client: AudioCaptureSink
  AudioDevice playback_{false}; ///< client: AudioPlaybackSource
};

}  // namespace host
