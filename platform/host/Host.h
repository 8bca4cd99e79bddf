#pragma once
// The one seam between the framework layer and the machine. A backend moves pixels, input events and
// samples; it holds no behaviour of the system. Exactly one Host is chosen at start (Host::Set) and
// lives until the application has ended. Backends: host/sdl (the window) and host/headless (tests and
// `zanifon render`).
//
// Threads: every operation is called on the main thread unless its comment says otherwise. Audio
// sinks and sources are called back on any thread (SDL's audio thread, or the main thread headless).
//
// Contract changes are additive; a change to something a backend implements is noted here:
//  - Present takes the frame's pixel scale (Present(pixels, scale)); a backend says at which scale it
//    wants frames (ScreenScale) and sends ScaleChanged when that changes. Present(pixels) is a frame
//    at scale 1.

#include <cstdint>

namespace host {

/// The phone screen the system draws: 240 x 400 screen pixels (units at a pixel scale above 1),
/// ARGB8888, row-major, no padding.
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 400;

/// The one audio format of every device: signed 16-bit native-endian PCM, mono, 22050 Hz.
constexpr int kAudioRate = 22050;

enum class InputType {
  TouchPressed,   ///< the finger goes down (mouse button 1 or a touch screen finger)
  TouchMoved,     ///< the finger moves while down; never sent while up
  TouchReleased,  ///< the finger is lifted
  KeyPressed,
  KeyReleased,
  Text,           ///< committed UTF-8 text, only while text input is on
  Background,     ///< the window was minimised / hidden
  Foreground,     ///< the window was restored
  Quit,           ///< the window was closed: the application ends
  ScaleChanged,   ///< ScreenScale() changed (the window was resized): the screen is to be drawn anew
};

/// Key codes as the framework numbers them (Osp::Ui::KeyCode carries the same values).
enum HostKey : int {
  kKeySideUp = 1,     ///< Up, '+', volume-up
  kKeySideDown = 2,   ///< Down, '-', volume-down
  kKeyEnter = 10,
  kKeyEscape = 11,
  kKeyBackspace = 12,
  kKeyLeft = 13,
  kKeyRight = 14,
  kKeyDelete = 15,
  kKeyHome = 16,
  kKeyEnd = 17,
  // Added for the desktop keyboard's shortcuts and popup navigation (additive: a backend that does not
  // send them loses only those keys; nothing it implements changes).
  kKeyTab = 18,
  kKeyBackTab = 19,   ///< Shift+Tab
  kKeyF1 = 20,
  kKeyCtrlA = 21,     ///< Ctrl+A, also while text input is on
  kKeyCtrlS = 22,     ///< Ctrl+S, also while text input is on
  kKeySpace = 32,     ///< only while text input is off (it is text then)
  kKey0 = 48,         ///< the digits 0..9 are kKey0 + digit, only while text input is off
  kKeyA = 65,         ///< the letters a..z are kKeyA + (letter - 'a'), only while text input is off
};

struct InputEvent {
  InputType type = InputType::Quit;
  /// Touch events: screen coordinates (0..239, 0..399) at every scale; the backend converts from
  /// window pixels. A finger dragged off the screen gives coordinates outside that range, not clamped.
  int x = 0;
  int y = 0;
  /// Key events: one of HostKey. Keys the framework does not know are not sent.
  int key = 0;
  /// Text events: NUL-terminated UTF-8, whole characters only.
  char text[32] = {};
};

/// Receives captured samples. Called on any thread, never concurrently with itself; must not block or
/// allocate. `count` may be any size.
class AudioCaptureSink {
 public:
  virtual ~AudioCaptureSink() = default;
  virtual void OnCaptured(const std::int16_t* samples, int count) = 0;
  /// The source has ended (a sound fed to the headless microphone is over): the device hands back
  /// the block it was filling as it stands, its limit at the bytes captured. Same threads as above.
  virtual void OnCaptureEnded() {}
};

/// Supplies samples to play. Called on any thread, never concurrently with itself; must not block or
/// allocate. Fills all `count` samples (silence where it has nothing to play).
class AudioPlaybackSource {
 public:
  virtual ~AudioPlaybackSource() = default;
  virtual void OnPull(std::int16_t* samples, int count) = 0;
};

class Host {
 public:
  /// Installs the backend used by the whole framework. Not owned; null uninstalls.
  static void Set(Host* host);
  /// The installed backend; null before Set.
  static Host* Get();

  virtual ~Host() = default;

  // ---- events and time ----

  /// Waits until an input event is available (true, `event` filled), until `timeoutMs` has passed on
  /// NowMs, or until Wake is called (false). `timeoutMs` 0 polls; negative waits without a time-out.
  /// Headless: time passes only through this wait and the caller's own advances of the virtual clock.
  virtual bool WaitEvent(InputEvent& event, int timeoutMs) = 0;
  /// Ends a WaitEvent in progress, or makes the next one return at once. Any thread.
  virtual void Wake() = 0;
  /// A platform thread has ended: its last act, on that thread. A Wake, unless the backend lets a
  /// harness wait for threads' ends alone.
  virtual void ThreadEnded() { Wake(); }
  /// Monotonic milliseconds since an arbitrary start; virtual on the headless backend. Any thread.
  virtual std::int64_t NowMs() = 0;

  // ---- screen ----

  /// The whole-number pixel scale at which the backend wants frames now, 1 or more: the window's
  /// scale, so that each screen pixel is drawn with the window's own scale x scale pixels. When it
  /// changes the backend sends ScaleChanged; the framework reads it before drawing each frame.
  virtual int ScreenScale() { return 1; }
  /// Shows one composed frame: kScreenWidth * scale x kScreenHeight * scale ARGB8888 pixels (scale 1
  /// or more; usually ScreenScale(), another one right after a change). The backend copies them
  /// before returning.
  virtual void Present(const std::uint32_t* pixels, int scale) = 0;
  /// A frame at scale 1.
  void Present(const std::uint32_t* pixels) { Present(pixels, 1); }
  /// Brings the window forward (restored if minimised, above other windows) as far as the window
  /// system lets a program do that; another start of the program on the same places asks for it.
  /// Nothing headless.
  virtual void Raise() {}
  /// Text events are delivered only while on (an edit field has the focus).
  virtual void SetTextInput(bool on) = 0;
  /// Held: the screen saver / display sleep is kept off.
  virtual void SetScreenSaverHeld(bool held) = 0;
  /// A message box was shown with this title and text (UTF-8); lets a backend record it. The box's
  /// answer still comes through ordinary input events or its time-out.
  virtual void NoteMessageBox(const char* /*title*/, const char* /*text*/) {}

  // ---- audio capture (microphone), kAudioRate mono 16-bit ----

  /// Opens the default capture device, stopped. False when it cannot be opened. The sink stays in use
  /// until CloseCapture returns.
  virtual bool OpenCapture(AudioCaptureSink& sink) = 0;
  virtual void StartCapture() = 0;
  /// After it returns, the sink is not called again until the next StartCapture.
  virtual void StopCapture() = 0;
  virtual void CloseCapture() = 0;

  // ---- audio playback (loudspeaker), kAudioRate mono 16-bit ----

  /// Opens the default output device, stopped. False when it cannot be opened. The source stays in use
  /// until ClosePlayback returns.
  virtual bool OpenPlayback(AudioPlaybackSource& source) = 0;
  virtual void StartPlayback() = 0;
  /// After it returns, the source is not pulled again until the next StartPlayback.
  virtual void StopPlayback() = 0;
  virtual void ClosePlayback() = 0;
};

}  // namespace host
