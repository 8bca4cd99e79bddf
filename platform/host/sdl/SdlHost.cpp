#include "platform/host/sdl/SdlHost.h"

#include <SDL.h>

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

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// The framework's key for an SDL key, 0 for keys it does not know. '+' and '-' are text while text
/// input is on, so typing a name does not change the volume.
int MapKey(SDL_Keycode sym, Uint16 mod, bool textInput) {
  switch (sym) {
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

bool Repeats(int key) {
  return key == kKeyBackspace || key == kKeyDelete || key == kKeyLeft || key == kKeyRight;
}

}  // namespace

SdlHost::SdlHost() : startNs_(SteadyNs()) {}

SdlHost::~SdlHost() {
  CloseCapture();
  ClosePlayback();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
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
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");  // allowed unless SetScreenSaverHeld(true)
  // Without this, a poll stops at SDL's sentinel and an event pushed after it waits for the next poll.
  SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    lastError_ = SDL_GetError();
    return false;
  }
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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    audioReady_ = true;
  } else {
    audioError_ = SDL_GetError();
  }

  window_ = SDL_CreateWindow("Zanifon", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             kScreenWidth * kWindowScale, kScreenHeight * kWindowScale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ && (SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight) != 0 ||
                    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0))
    SDL_SetError("Couldn't set the window's scaling: %s", SDL_GetError());
  else if (renderer_)
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
  if (!texture_) {
    lastError_ = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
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
  frame_.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u);
  SDL_UpdateTexture(texture_, nullptr, frame_.data(), kFrameBytesPerRow);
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

// The renderer's event watch has already mapped mouse positions into the logical 240 x 400 screen and
// finger positions into fractions of it, so positions arrive here in screen pixels.
bool SdlHost::TouchAt(InputType type, float screenX, float screenY, InputEvent& out) {
  const int sx = static_cast<int>(std::floor(screenX));
  const int sy = static_cast<int>(std::floor(screenY));
  if (type == InputType::TouchMoved && sx == lastX_ && sy == lastY_) return false;
  lastX_ = sx;
  lastY_ = sy;
  out = InputEvent();
  out.type = type;
  out.x = sx;
  out.y = sy;
  return true;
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

    case SDL_RENDER_DEVICE_RESET:
      // The device's textures are gone; the last frame comes back from the kept copy.
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                   kScreenHeight);
      if (texture_) SDL_UpdateTexture(texture_, nullptr, frame_.data(), kFrameBytesPerRow);
      Redraw();
      return false;

    case SDL_MOUSEBUTTONDOWN:
      if (in.button.which == SDL_TOUCH_MOUSEID || in.button.button != SDL_BUTTON_LEFT || pointer_ != Pointer::None)
        return false;
      pointer_ = Pointer::Mouse;
      return TouchAt(InputType::TouchPressed, static_cast<float>(in.button.x), static_cast<float>(in.button.y), out);
    case SDL_MOUSEMOTION:
      if (in.motion.which == SDL_TOUCH_MOUSEID || pointer_ != Pointer::Mouse) return false;
      return TouchAt(InputType::TouchMoved, static_cast<float>(in.motion.x), static_cast<float>(in.motion.y), out);
    case SDL_MOUSEBUTTONUP:
      if (in.button.which == SDL_TOUCH_MOUSEID || in.button.button != SDL_BUTTON_LEFT || pointer_ != Pointer::Mouse)
        return false;
      pointer_ = Pointer::None;
      return TouchAt(InputType::TouchReleased, static_cast<float>(in.button.x), static_cast<float>(in.button.y), out);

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
      // Finger positions are fractions of the logical screen.
      return TouchAt(type, in.tfinger.x * static_cast<float>(kScreenWidth),
                     in.tfinger.y * static_cast<float>(kScreenHeight), out);
    }

    case SDL_KEYDOWN:
    case SDL_KEYUP: {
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
  if (!texture_) return;
  std::memcpy(frame_.data(), pixels, frame_.size() * sizeof(std::uint32_t));
  SDL_UpdateTexture(texture_, nullptr, pixels, kFrameBytesPerRow);
  Redraw();
  if (exitAfterFirstFrame_) ExitAfterFirstFrame();
}

void SdlHost::Redraw() {
  if (!renderer_ || !texture_) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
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
  device.id = SDL_OpenAudioDevice(nullptr, device.capture ? 1 : 0, &want, nullptr, 0);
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
  SDL_CloseAudioDevice(device.id);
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
