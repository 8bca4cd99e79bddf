#include "platform/host/sdl/SdlHost.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace host {

namespace {

constexpr int kWindowScale = 2;
constexpr int kDeviceBufferSamples = 1024;
constexpr int kFrameBytesPerRow = kScreenWidth * 4;
constexpr std::uint32_t kBlack = 0xFF000000u;

/// floor(a / b) for b > 0, also for negative a.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/// The largest whole scale at which the screen fits `w` x `h` pixels, at least 1 (a window smaller
/// than the screen shows its middle at 1x).
int FitScale(int w, int h) {
  const int s = std::min(w / kScreenWidth, h / kScreenHeight);
  return s > 0 ? s : 1;
}

/// kScreenWidth pixels of Bytes bytes from `src`, each written Scale times in a row at `to`.
template <int Bytes, int Scale>
void RepeatEach(const std::uint8_t* src, std::uint8_t* to) {
  for (int sx = 0; sx < kScreenWidth; ++sx, src += Bytes)
    for (int k = 0; k < Scale; ++k, to += Bytes) std::memcpy(to, src, Bytes);
}

/// One pixel row of the window: destination pixels [begin, end) of a row showing `src` (kScreenWidth
/// pixels of Bytes bytes each) from column `left` at `scale`. Every destination pixel gets source
/// pixel FloorDiv(x - left, scale); begin and end lie inside the picture.
template <int Bytes>
void ScaleRow(const std::uint8_t* src, std::uint8_t* dst, int begin, int end, int left, int scale) {
  std::uint8_t* to = dst + begin * Bytes;
  if (begin == left && end == left + kScreenWidth * scale) {
    // The whole row (every window but one narrower than the screen): scale copies of each pixel,
    // with the usual scales fixed at compile time so that the copies unroll.
    switch (scale) {
      case 1: std::memcpy(to, src, kScreenWidth * Bytes); return;
      case 2: RepeatEach<Bytes, 2>(src, to); return;
      case 3: RepeatEach<Bytes, 3>(src, to); return;
      case 4: RepeatEach<Bytes, 4>(src, to); return;
      default:
        for (int sx = 0; sx < kScreenWidth; ++sx, src += Bytes)
          for (int k = 0; k < scale; ++k, to += Bytes) std::memcpy(to, src, Bytes);
        return;
    }
  }
  int sx = FloorDiv(begin - left, scale);
  int k = begin - left - sx * scale;
  const std::uint8_t* from = src + sx * Bytes;
  for (int x = begin; x < end; ++x, to += Bytes) {
    std::memcpy(to, from, Bytes);
    if (++k == scale) {
      k = 0;
      from += Bytes;
    }
  }
}

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// Whether `mod` holds Ctrl and neither Alt nor the GUI key (AltGr may come as Ctrl+Alt).
bool CtrlOnly(Uint16 mod) { return (mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_GUI)); }

/// The framework's key for an SDL key, 0 for keys it does not know. '+', '-', Space, digits and letters
/// are text while text input is on, so typing a name neither changes the volume nor records; digits and
/// letters held with Ctrl, Alt or the GUI key are not keys (but Ctrl+A and Ctrl+S, also while typing).
int MapKey(SDL_Keycode sym, Uint16 mod, bool textInput) {
  const bool plain = !(mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
  if (sym >= SDLK_a && sym <= SDLK_z) {
    if (CtrlOnly(mod)) return sym == SDLK_a ? kKeyCtrlA : sym == SDLK_s ? kKeyCtrlS : 0;
    return plain && !textInput ? kKeyA + static_cast<int>(sym - SDLK_a) : 0;
  }
  if (sym >= SDLK_0 && sym <= SDLK_9) return plain && !textInput ? kKey0 + static_cast<int>(sym - SDLK_0) : 0;
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
    return plain && !textInput ? kKey0 + 1 + static_cast<int>(sym - SDLK_KP_1) : 0;
  switch (sym) {
    case SDLK_KP_0:
      return plain && !textInput ? kKey0 : 0;
    case SDLK_SPACE:
      return plain && !textInput ? kKeySpace : 0;
    case SDLK_TAB:
      if (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return 0;  // the window system's switching keys
      return (mod & KMOD_SHIFT) ? kKeyBackTab : kKeyTab;
    case SDLK_F1:
      return kKeyF1;
    case SDLK_UP:
    case SDLK_VOLUMEUP:
      return kKeySideUp;
    case SDLK_DOWN:
    case SDLK_VOLUMEDOWN:
      return kKeySideDown;
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
      return textInput ? 0 : kKeySideUp;
    case SDLK_EQUALS:  // the '+' of layouts that put it on the '=' key with shift
      return textInput || !(mod & KMOD_SHIFT) ? 0 : kKeySideUp;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return textInput ? 0 : kKeySideDown;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kKeyEnter;
    case SDLK_ESCAPE:
      return kKeyEscape;
    case SDLK_BACKSPACE:
      return kKeyBackspace;
    case SDLK_LEFT:
      return kKeyLeft;
    case SDLK_RIGHT:
      return kKeyRight;
    case SDLK_DELETE:
      return kKeyDelete;
    case SDLK_HOME:
      return kKeyHome;
    case SDLK_END:
      return kKeyEnd;
    default:
      return 0;
  }
}

/// For ZANIFON_EXIT_AFTER_FIRST_FRAME: the "Threads:" and "VmHWM:" lines of /proc/self/status on one
/// line on stderr, then the end of the process without running destructors or atexit handlers (the
/// application's state is not touched, so nothing is saved or left half written).
[[noreturn]] void ExitAfterFirstFrame() {
  std::string threads = "?", peak = "?";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    auto value = [&line](const char* key) {
      const size_t at = line.find_first_not_of(" \t", std::strlen(key));
      return at == std::string::npos ? std::string() : line.substr(at);
    };
    if (line.rfind("Threads:", 0) == 0) threads = value("Threads:");
    else if (line.rfind("VmHWM:", 0) == 0) peak = value("VmHWM:");
  }
  std::fprintf(stderr, "zanifon: first frame presented (ZANIFON_EXIT_AFTER_FIRST_FRAME): threads %s, peak resident %s\n",
               threads.c_str(), peak.c_str());
  std::fflush(nullptr);
  std::_Exit(0);
}

/// While held and quiet, the process's standard error (descriptor 2) leads to /dev/null: the C
/// libraries below SDL (ALSA, PulseAudio, Wayland, SDL's own drivers) print their diagnostics there
/// directly, not through SDL's log. Restore (or the end of the object) puts the terminal back. Held
/// only around SDL's start and its device opens and closes, on the main thread; whatever another thread
/// prints meanwhile is lost with them.
class QuietStderr {
 public:
  explicit QuietStderr(bool quiet) {
    if (!quiet) return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && dup2(null, STDERR_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
    close(null);
  }
  ~QuietStderr() { Restore(); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;  ///< the real standard error while it is redirected
};

/// ZANIFON_VERBOSE set to anything but "" or "0" (the program's --verbose sets it to 1).
bool VerboseAsked() {
  const char* value = SDL_getenv("ZANIFON_VERBOSE");
  return value && *value && SDL_strcmp(value, "0") != 0;
}

/// SDL's own log: its informational messages when verbose, only the critical ones otherwise.
void SetSdlLogPriority(bool verbose) {
  SDL_LogSetAllPriority(verbose ? SDL_LOG_PRIORITY_INFO : SDL_LOG_PRIORITY_CRITICAL);
}

bool Repeats(int key) {
  return key == kKeyBackspace || key == kKeyDelete || key == kKeyLeft || key == kKeyRight;
}

}  // namespace

SdlHost::SdlHost() : startNs_(SteadyNs()) {}

SdlHost::~SdlHost() {
  CloseCapture();
  ClosePlayback();
  if (window_) SDL_DestroyWindow(window_);
  if (audioReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (videoReady_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (videoReady_ || audioReady_) SDL_Quit();
}

const char* SdlHost::LastError() const { return lastError_.c_str(); }

bool SdlHost::Open(const SdlIcon& icon) {
  if (videoReady_) {
    SDL_SetError("The SDL host is already open");
    lastError_ = SDL_GetError();
    return false;
  }
  SDL_SetHint(SDL_HINT_APP_NAME, "Zanifon");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // the mouse is not also a finger
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");  // allowed unless SetScreenSaverHeld(true)
  // Without this, a poll stops at SDL's sentinel and an event pushed after it waits for the next poll.
  SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
  verbose_ = VerboseAsked();
  SetSdlLogPriority(verbose_);
  // The libraries' chatter while SDL probes the display and the sound system (no sound card, no sound
  // server, an unusable XDG_RUNTIME_DIR) stays off the terminal unless asked for; SDL_GetError says
  // what matters.
  QuietStderr quiet(!verbose_);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    lastError_ = SDL_GetError();
    return false;
  }
  SetSdlLogPriority(verbose_);
  videoReady_ = true;
  // With no display SDL falls back to a driver that shows nothing; a window nobody can see would look
  // like a hang. Only a driver asked for by name may be one of those.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    lastError_ = "no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                 "'zanifon render' works without one";
    return false;
  }
  // The window's surface in plain memory where the driver has its own (X11 shared memory or XPutImage):
  // SDL would otherwise keep it behind a texture of its default renderer, an OpenGL context that costs
  // more start-up time, memory and threads than the 240 x 400 frame is worth. The environment's
  // SDL_FRAMEBUFFER_ACCELERATION, when set, wins over this hint.
  if (driver && (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "offscreen") == 0 ||
                 SDL_strcmp(driver, "dummy") == 0))
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    audioReady_ = true;
  } else {
    audioError_ = SDL_GetError();
  }
  quiet.Restore();

  window_ = SDL_CreateWindow("Zanifon", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             kScreenWidth * kWindowScale, kScreenHeight * kWindowScale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    lastError_ = SDL_GetError();
    return false;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) {
    lastError_ = std::string("Couldn't get the window's surface: ") + SDL_GetError();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  frame_.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, kBlack);
  converted_.assign(frame_.size() * 4, 0);
  // Every pixel format SDL converts ARGB8888 to, up to 4 bytes a pixel (not a palette).
  const SDL_PixelFormat* format = surface->format;
  if (format->BytesPerPixel < 1 || format->BytesPerPixel > 4 ||
      SDL_ConvertPixels(kScreenWidth, kScreenHeight, SDL_PIXELFORMAT_ARGB8888, frame_.data(), kFrameBytesPerRow,
                        format->format, converted_.data(), kScreenWidth * format->BytesPerPixel) != 0) {
    lastError_ = std::string("The window's pixel format ") + SDL_GetPixelFormatName(format->format) +
                 " is not supported: " + SDL_GetError();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);

  if (icon.argb && icon.width > 0 && icon.height > 0) {
    // SDL only reads the pixels here (it keeps its own copy); the const_cast is for its signature.
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.argb), icon.width,
                                                                  icon.height, 32, icon.width * 4,
                                                                  SDL_PIXELFORMAT_ARGB8888)) {
      SDL_SetWindowIcon(window_, surface);
      SDL_FreeSurface(surface);
    }
  }

  const char* exitAfterFirstFrame = SDL_getenv("ZANIFON_EXIT_AFTER_FIRST_FRAME");
  exitAfterFirstFrame_ = exitAfterFirstFrame && SDL_strcmp(exitAfterFirstFrame, "1") == 0;

  SDL_StopTextInput();  // SDL starts with text input on; here it is on only for a focused edit field
  wakeEventType_ = SDL_RegisterEvents(1);
  Redraw();
  return true;
}

// ---- events and time ----

bool SdlHost::WaitEvent(InputEvent& event, int timeoutMs) {
  const std::int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  while (true) {
    SDL_Event e;
    int got;
    if (timeoutMs < 0) {
      got = SDL_WaitEvent(&e);
      if (!got) return false;  // SDL's queue failed; the caller's loop goes on
    } else {
      const std::int64_t left = deadline - NowMs();
      got = left > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(left)) : SDL_PollEvent(&e);
      if (!got) {
        if (left > 0) continue;  // woke early without an event; wait for the rest
        return false;
      }
    }
    if (wakeEventType_ != 0 && e.type == wakeEventType_) {
      wakePending_.store(false);
      return false;
    }
    if (Translate(e, event)) return true;
  }
}

void SdlHost::Wake() {
  // One wake event in the queue at a time: later wakes before it is taken add nothing.
  if (wakeEventType_ == 0 || wakePending_.exchange(true)) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = wakeEventType_;
  if (SDL_PushEvent(&e) != 1) wakePending_.store(false);
}

std::int64_t SdlHost::NowMs() { return (SteadyNs() - startNs_) / 1000000; }

// The screen pixel drawn at a window pixel, by the layout of the last Redraw (what the user sees).
bool SdlHost::TouchAt(InputType type, float pixelX, float pixelY, InputEvent& out) {
  const int sx = FloorDiv(static_cast<int>(std::floor(pixelX)) - layout_.left, layout_.scale);
  const int sy = FloorDiv(static_cast<int>(std::floor(pixelY)) - layout_.top, layout_.scale);
  if (type == InputType::TouchMoved && sx == lastX_ && sy == lastY_) return false;
  lastX_ = sx;
  lastY_ = sy;
  out = InputEvent();
  out.type = type;
  out.x = sx;
  out.y = sy;
  return true;
}

bool SdlHost::MouseAt(InputType type, int x, int y, InputEvent& out) {
  // Mouse positions are in window coordinates; under HiDPI a coordinate spans several pixels, and the
  // one in its middle decides. Without HiDPI this is the pixel itself.
  const Layout& l = layout_;
  const float px = l.pointW > 0 ? (static_cast<float>(x) + 0.5f) * l.pixelW / l.pointW : static_cast<float>(x);
  const float py = l.pointH > 0 ? (static_cast<float>(y) + 0.5f) * l.pixelH / l.pointH : static_cast<float>(y);
  return TouchAt(type, px, py, out);
}

bool SdlHost::Translate(const SDL_Event& in, InputEvent& out) {
  auto simple = [&out](InputType type) {
    out = InputEvent();
    out.type = type;
    return true;
  };
  switch (in.type) {
    case SDL_QUIT:
      if (quitSent_) return false;
      quitSent_ = true;
      return simple(InputType::Quit);

    case SDL_WINDOWEVENT:
      if (!window_ || in.window.windowID != SDL_GetWindowID(window_)) return false;
      switch (in.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          if (quitSent_) return false;
          quitSent_ = true;
          return simple(InputType::Quit);
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          if (background_) return false;
          background_ = true;
          return simple(InputType::Background);
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (!background_) return false;
          background_ = false;
          return simple(InputType::Foreground);
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Redraw();
          return false;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // A button held while another window takes the focus would stay down for ever.
          if (pointer_ != Pointer::Mouse) return false;
          pointer_ = Pointer::None;
          out = InputEvent();
          out.type = InputType::TouchReleased;
          out.x = lastX_;
          out.y = lastY_;
          return true;
        default:
          return false;
      }

    case SDL_MOUSEBUTTONDOWN:
      if (in.button.which == SDL_TOUCH_MOUSEID || in.button.button != SDL_BUTTON_LEFT || pointer_ != Pointer::None)
        return false;
      pointer_ = Pointer::Mouse;
      return MouseAt(InputType::TouchPressed, in.button.x, in.button.y, out);
    case SDL_MOUSEMOTION:
      if (in.motion.which == SDL_TOUCH_MOUSEID || pointer_ != Pointer::Mouse) return false;
      return MouseAt(InputType::TouchMoved, in.motion.x, in.motion.y, out);
    case SDL_MOUSEBUTTONUP:
      if (in.button.which == SDL_TOUCH_MOUSEID || in.button.button != SDL_BUTTON_LEFT || pointer_ != Pointer::Mouse)
        return false;
      pointer_ = Pointer::None;
      return MouseAt(InputType::TouchReleased, in.button.x, in.button.y, out);

    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (in.type == SDL_FINGERDOWN) {
        if (pointer_ != Pointer::None) return false;
        pointer_ = Pointer::Finger;
        fingerId_ = in.tfinger.fingerId;
      } else if (pointer_ != Pointer::Finger || in.tfinger.fingerId != fingerId_) {
        return false;
      }
      const InputType type = in.type == SDL_FINGERDOWN ? InputType::TouchPressed
                             : in.type == SDL_FINGERUP ? InputType::TouchReleased
                                                       : InputType::TouchMoved;
      if (type == InputType::TouchReleased) pointer_ = Pointer::None;
      // Finger positions are fractions of the window.
      return TouchAt(type, in.tfinger.x * static_cast<float>(layout_.pixelW),
                     in.tfinger.y * static_cast<float>(layout_.pixelH), out);
    }

    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Ctrl+Q closes the application as closing the window does (once, also while typing).
      if (in.key.keysym.sym == SDLK_q && CtrlOnly(in.key.keysym.mod)) {
        if (in.type != SDL_KEYDOWN || quitSent_) return false;
        quitSent_ = true;
        return simple(InputType::Quit);
      }
      const int key = MapKey(in.key.keysym.sym, in.key.keysym.mod, textInput_);
      if (key == 0 || (in.key.repeat && !Repeats(key))) return false;
      out = InputEvent();
      out.type = in.type == SDL_KEYDOWN ? InputType::KeyPressed : InputType::KeyReleased;
      out.key = key;
      return true;
    }

    case SDL_TEXTINPUT:
      if (!textInput_ || in.text.text[0] == '\0') return false;
      out = InputEvent();
      out.type = InputType::Text;
      static_assert(sizeof out.text >= sizeof in.text.text, "SDL's text fits the event");
      std::memcpy(out.text, in.text.text, sizeof in.text.text);
      out.text[sizeof out.text - 1] = '\0';
      return true;

    default:
      return false;
  }
}

// ---- screen ----

void SdlHost::Present(const std::uint32_t* pixels) {
  if (!window_) return;
  std::memcpy(frame_.data(), pixels, frame_.size() * sizeof(std::uint32_t));
  Redraw();
  if (exitAfterFirstFrame_) ExitAfterFirstFrame();
}

void SdlHost::Redraw() {
  if (!window_) return;
  // SDL makes a new surface after a resize; this one is valid until the next.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  layout_.pixelW = surface->w;
  layout_.pixelH = surface->h;
  SDL_GetWindowSize(window_, &layout_.pointW, &layout_.pointH);
  layout_.scale = FitScale(surface->w, surface->h);
  layout_.left = (surface->w - kScreenWidth * layout_.scale) / 2;
  layout_.top = (surface->h - kScreenHeight * layout_.scale) / 2;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  DrawInto(surface);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

void SdlHost::DrawInto(SDL_Surface* surface) {
  const SDL_PixelFormat* format = surface->format;
  const int bytes = format->BytesPerPixel;
  // 32-bit xRGB (X11's usual 24-bit visual, SDL's offscreen surface) takes the frame's pixels as they
  // are: the alpha byte is the padding. Anything else gets them converted once at 240 x 400 (Open has
  // made sure SDL can).
  const bool asIs = format->format == SDL_PIXELFORMAT_RGB888 || format->format == SDL_PIXELFORMAT_ARGB8888;
  const auto* src = reinterpret_cast<const std::uint8_t*>(frame_.data());
  int srcPitch = kFrameBytesPerRow;
  if (!asIs) {
    srcPitch = kScreenWidth * bytes;
    if (SDL_ConvertPixels(kScreenWidth, kScreenHeight, SDL_PIXELFORMAT_ARGB8888, frame_.data(), kFrameBytesPerRow,
                          format->format, converted_.data(), srcPitch) != 0)
      return;
    src = converted_.data();
  }

  const Layout& l = layout_;
  // The picture's visible part, in window pixels; the rest is bar.
  const int x0 = std::max(0, l.left), x1 = std::min(surface->w, l.left + kScreenWidth * l.scale);
  const int y0 = std::max(0, l.top), y1 = std::min(surface->h, l.top + kScreenHeight * l.scale);
  const Uint32 black = SDL_MapRGB(format, 0, 0, 0);
  const SDL_Rect bars[] = {{0, 0, surface->w, y0},
                           {0, y1, surface->w, surface->h - y1},
                           {0, y0, x0, y1 - y0},
                           {x1, y0, surface->w - x1, y1 - y0}};
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);

  auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
  int shown = -1;  // the screen row the previous window row shows
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = pixels + static_cast<size_t>(y) * surface->pitch;
    const int sy = FloorDiv(y - l.top, l.scale);
    if (sy == shown) {  // the same screen row again: copy the window row above
      std::memcpy(row + x0 * bytes, row - surface->pitch + x0 * bytes, static_cast<size_t>(x1 - x0) * bytes);
      continue;
    }
    shown = sy;
    const std::uint8_t* line = src + static_cast<size_t>(sy) * srcPitch;
    switch (bytes) {
      case 4: ScaleRow<4>(line, row, x0, x1, l.left, l.scale); break;
      case 3: ScaleRow<3>(line, row, x0, x1, l.left, l.scale); break;
      case 2: ScaleRow<2>(line, row, x0, x1, l.left, l.scale); break;
      default: ScaleRow<1>(line, row, x0, x1, l.left, l.scale); break;
    }
  }
}

void SdlHost::SetTextInput(bool on) {
  textInput_ = on;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void SdlHost::SetScreenSaverHeld(bool held) {
  if (held) SDL_DisableScreenSaver();
  else SDL_EnableScreenSaver();
}

// ---- audio ----

// The callbacks' userdata is the AudioDevice: its client is the sink or source it was opened with.
void SdlHost::CaptureCallback(void* device, std::uint8_t* stream, int length) {
  auto* d = static_cast<AudioDevice*>(device);
  if (!d->running.load(std::memory_order_acquire)) return;
  static_cast<AudioCaptureSink*>(d->client)->OnCaptured(reinterpret_cast<const std::int16_t*>(stream), length / 2);
}

void SdlHost::PlaybackCallback(void* device, std::uint8_t* stream, int length) {
  auto* d = static_cast<AudioDevice*>(device);
  if (!d->running.load(std::memory_order_acquire)) {
    std::memset(stream, 0, static_cast<size_t>(length));
    return;
  }
  static_cast<AudioPlaybackSource*>(d->client)->OnPull(reinterpret_cast<std::int16_t*>(stream), length / 2);
}

// The default device of one direction in the system's format, paused. SDL converts from or to whatever
// the hardware takes, so the callbacks always see kAudioRate mono 16-bit.
bool SdlHost::OpenAudio(AudioDevice& device, void* client, void (*callback)(void*, std::uint8_t*, int)) {
  if (!audioReady_) SDL_SetError("Couldn't start SDL audio: %s", audioError_.c_str());
  else if (device.id != 0) SDL_SetError("The %s device is already open", device.capture ? "capture" : "playback");
  if (!audioReady_ || device.id != 0) {
    lastError_ = SDL_GetError();
    return false;
  }
  device.client = client;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBufferSamples;
  want.callback = callback;
  want.userdata = &device;
  {
    QuietStderr quiet(!verbose_);
    device.id = SDL_OpenAudioDevice(nullptr, device.capture ? 1 : 0, &want, nullptr, 0);
  }
  if (device.id == 0) {
    device.client = nullptr;
    lastError_ = SDL_GetError();
    return false;
  }
  return true;
}

void SdlHost::StartAudio(AudioDevice& device) {
  if (device.id == 0) return;
  device.running.store(true, std::memory_order_release);
  SDL_PauseAudioDevice(device.id, 0);
}

void SdlHost::StopAudio(AudioDevice& device) {
  if (device.id == 0) return;
  device.running.store(false, std::memory_order_release);
  // Pausing takes the device's lock, which a running callback holds: once it returns, no callback is
  // in progress and none will call the client.
  SDL_PauseAudioDevice(device.id, 1);
}

void SdlHost::CloseAudio(AudioDevice& device) {
  if (device.id == 0) return;
  device.running.store(false);
  {
    QuietStderr quiet(!verbose_);
    SDL_CloseAudioDevice(device.id);
  }
  device.id = 0;
  device.client = nullptr;
}

bool SdlHost::OpenCapture(AudioCaptureSink& sink) { return OpenAudio(capture_, &sink, &SdlHost::CaptureCallback); }
void SdlHost::StartCapture() { StartAudio(capture_); }
void SdlHost::StopCapture() { StopAudio(capture_); }
void SdlHost::CloseCapture() { CloseAudio(capture_); }

bool SdlHost::OpenPlayback(AudioPlaybackSource& source) {
  return OpenAudio(playback_, &source, &SdlHost::PlaybackCallback);
}
void SdlHost::StartPlayback() { StartAudio(playback_); }
void SdlHost::StopPlayback() { StopAudio(playback_); }
void SdlHost::ClosePlayback() { CloseAudio(playback_); }

}  // namespace host
