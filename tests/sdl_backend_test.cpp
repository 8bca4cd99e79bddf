// The SDL backend with SDL's own headless drivers: the offscreen video driver, whose window surface
// is plain memory that the test reads back, and the disk audio driver reading the "microphone" from a
// file and writing the "loudspeaker" to one. Input is fed as SDL events, which is what a real window
// would receive.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/sdl/SdlHost.h"
#include "support/TempFolder.h"

namespace {

// SetUp saves these variables and TearDown puts them back. DISPLAY and WAYLAND_DISPLAY are in the
// list because one test unsets them, although SetUp leaves them alone. A test that changes another
// variable has to add it here, or the change stays in the environment of the tests run after it in
// the same process.
const char* const kVariables[] = {"SDL_VIDEODRIVER",    "SDL_RENDER_DRIVER",   "SDL_FRAMEBUFFER_ACCELERATION",
                                  "SDL_AUDIODRIVER",    "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIOFILE",
                                  "SDL_DISKAUDIODELAY", "DISPLAY",             "WAYLAND_DISPLAY",
                                  "ZANIFON_EXIT_AFTER_FIRST_FRAME", "ZANIFON_VERBOSE"};

// Takes SDL's count and name functions as arguments, so the same loop serves the video and the
// audio drivers. SDL answers from the list of drivers built into it, which works before any
// subsystem is initialised.
bool HasDriver(int count, const char* (*name)(int), const char* wanted) {
  for (int i = 0; i < count; ++i)
    if (std::string(name(i)) == wanted) return true;
  return false;
}

/// Waits up to 10 s for `done`; the audio threads of the disk driver run as fast as they can.
template <typename F>
bool WaitFor(F done) {
  // A steady clock keeps a change of the system time from shortening or stretching the limit. The
  // condition is tested before the first sleep, so one that already holds returns true at once.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// SetUp only prepares the environment and the folder. Each test calls OpenHost itself, or builds
// its own host, so it can still change variables or write the microphone file first; SDL picks its
// drivers when it is initialised, and later changes would come too late.
class SdlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest runs TearDown even after a skip here. It then finds no host and an empty saved_,
    // so it changes no variable.
    if (!HasDriver(SDL_GetNumVideoDrivers(), SDL_GetVideoDriver, "offscreen"))
      GTEST_SKIP() << "this SDL has no offscreen video driver";
    for (const char* v : kVariables) {
      const char* value = std::getenv(v);
      // An empty optional means the variable was not set, which differs from one set to an empty
      // string: TearDown unsets the first and writes back the second.
      saved_[v] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ASSERT_TRUE(folder_.Make("sdl"));
    tmp_ = folder_.Path();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // How the window's surface reaches the screen is the backend's choice, not the caller's.
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    unsetenv("ZANIFON_EXIT_AFTER_FIRST_FRAME");
    unsetenv("ZANIFON_VERBOSE");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (tmp_ + "/microphone.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (tmp_ + "/loudspeaker.raw").c_str(), 1);
    // The disk driver normally sleeps between buffers to imitate a real device. With a delay of 0
    // it does not, so thousands of samples pass without waiting for their playing time.
    setenv("SDL_DISKAUDIODELAY", "0", 1);
  }
  void TearDown() override {
    // The host goes first, while the variables it was opened with and the folder holding the disk
    // driver's audio files are still there.
    host_.reset();
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    ASSERT_TRUE(folder_.Remove());
  }

  void OpenHost() {
    host_ = std::make_unique<host::SdlHost>();
    ASSERT_TRUE(host_->Open()) << host_->LastError();
    host::InputEvent ignored;
    // Creating a window queues events of its own. They are drained here so that the first Feed of
    // a test returns the answer to its own event and not a leftover.
    while (host_->WaitEvent(ignored, 0)) {
    }
  }
  /// Pushes `e` through SDL's queue as the window's own event, the way real input arrives.
  std::optional<host::InputEvent> Feed(SDL_Event e) {
    // SDL_PushEvent does not fill in a window, so the id is written into the union member that
    // belongs to the event's type. Key and text events pass through the default case with id 0,
    // and window events get their id from the test that builds them.
    const Uint32 window = SDL_GetWindowID(host_->Window());
    switch (e.type) {
      case SDL_MOUSEMOTION: e.motion.windowID = window; break;
      case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: e.button.windowID = window; break;
      case SDL_FINGERDOWN: case SDL_FINGERUP: case SDL_FINGERMOTION: e.tfinger.windowID = window; break;
      default: break;
    }
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on error. The wait of 0 ms then gives the backend's answer, or nothing if it
    // swallowed the event. Only one answer is taken: if an input produced two, the second would
    // turn up in the next Feed and fail that check.
    EXPECT_EQ(SDL_PushEvent(&e), 1);
    host::InputEvent out;
    if (host_->WaitEvent(out, 0)) return out;
    return std::nullopt;
  }
  /// The colour the window shows at a window pixel, as ARGB8888.
  std::uint32_t WindowPixel(int x, int y) {
    // The surface is fetched anew for each pixel because SDL invalidates the old one when the
    // window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(host_->Window());
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    // The value for a missing surface or a point outside it has alpha 0xDE, while the colours the
    // tests expect have alpha 0xFF, so it can't pass for a right pixel.
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0xDEADBEEF;
    // The pitch is the row's length in bytes and may include padding, so the row can't be found
    // from the width alone.
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    std::uint32_t raw = 0;
    // Only the bytes of one pixel are copied, into a zeroed integer, so the last pixel of the
    // surface is not read past its end. SDL_GetRGB then turns the surface's own format into 8-bit
    // channels.
    std::memcpy(&raw, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    std::uint8_t r, g, b;
    SDL_GetRGB(raw, surface->format, &r, &g, &b);
    // Alpha is set to 0xFF because a window surface need not carry any; this makes the result
    // comparable with FramePixel.
    return 0xFF000000u | r << 16 | g << 8 | b;
  }
  // Draining the queue lets the host handle the size events before a test reads pixels or feeds
  // clicks for the new size.
  void Resize(int w, int h) {
    SDL_SetWindowSize(host_->Window(), w, h);
    host::InputEvent ignored;
    while (host_->WaitEvent(ignored, 0)) {
    }
  }

  std::map<std::string, std::optional<std::string>> saved_;
  TempFolder folder_;
  std::string tmp_;
  std::unique_ptr<host::SdlHost> host_;
};

/// A different colour for every screen pixel, never black (the bars' colour).
std::uint32_t FramePixel(int x, int y) {
  // Counting from 1 keeps the top left pixel from being 0, which would be black. On the 240 x 400
  // screen the index runs from 1 to 96000, well below 2^24, so no product is 0 in its low 24 bits.
  const auto index = static_cast<std::uint32_t>(y * host::kScreenWidth + x + 1);
  // For the top left pixel the index is 1, the factor is 0x9E3779B1, and the colour comes out as
  // 0xFF3779B1.
  return 0xFF000000u | ((index * 2654435761u) & 0xFFFFFFu);  // odd factor: one to one modulo 2^24
}

// The opening size is twice the 240 x 400 screen. The two black pixels read at the end are
// opposite corners, so a surface that is too small or only partly cleared shows up.
TEST_F(SdlBackendTest, OpensA2xWindowWithoutARendererOrOpenGl) {
  OpenHost();
  SDL_Window* window = host_->Window();
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Zanifon");
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 800);
  // A surface kept behind a texture would have given the window SDL's default renderer (OpenGL).
  EXPECT_EQ(SDL_GetRenderer(window), nullptr);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
  EXPECT_EQ(WindowPixel(0, 0), 0xFF000000u);  // black until the first frame
  EXPECT_EQ(WindowPixel(479, 799), 0xFF000000u);
}

// Drawing and pointer input are checked against the same row of numbers, so the two calculations
// in the backend can't drift apart by a pixel without a failure.
TEST_F(SdlBackendTest, EveryWindowPixelShowsTheScreenPixelAPointerThereLandsOn) {
  OpenHost();
  std::vector<std::uint32_t> frame(host::kScreenWidth * host::kScreenHeight);
  for (int y = 0; y < host::kScreenHeight; ++y)
    for (int x = 0; x < host::kScreenWidth; ++x) frame[y * host::kScreenWidth + x] = FramePixel(x, y);
  host_->Present(frame.data());
  // Assigning the same number of elements rewrites the same memory, so a backend that had kept the
  // pointer would draw zeros after the next resize and fail the pixel comparison.
  frame.assign(frame.size(), 0);  // the backend keeps its own copy: a resize draws it again

  struct Layout {
    int windowW, windowH, scale, left, top;  // left, top: the bars' widths
  };
  // The scale is the smaller of width / 240 and height / 400, rounded down but at least 1, and the
  // left and top bars are half of what remains, also rounded down. For 719 x 1199 both quotients
  // give 2, then (719 - 480) / 2 = 119 and (1199 - 800) / 2 = 199; the odd pixel falls to the
  // right and the bottom. For 200 x 300 the offsets are negative: (200 - 240) / 2 = -20 cuts 20
  // columns off each side.
  const Layout layouts[] = {
      {480, 800, 2, 0, 0},       // as opened
      {240, 400, 1, 0, 0},       // the smallest window
      {241, 401, 1, 0, 0},       // one-pixel bars on the right and at the bottom
      {300, 470, 1, 30, 35},
      {530, 1000, 2, 25, 100},   // 2.2 across, 2.5 down
      {719, 1199, 2, 119, 199},  // one pixel short of 3x each way
      {720, 1200, 3, 0, 0},
      {1001, 1203, 3, 140, 1},
      {960, 1600, 4, 0, 0},
      {1205, 2001, 5, 2, 0},
      {200, 300, 1, -20, -50},  // below the minimum size (a window manager may ignore it): the middle
  };
  // SDL holds SDL_SetWindowSize to the window's minimum size. Lowering it to 100 x 100 is what
  // lets the 200 x 300 row be reached.
  SDL_SetWindowMinimumSize(host_->Window(), 100, 100);
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::to_string(l.windowW) + "x" + std::to_string(l.windowH));
    Resize(l.windowW, l.windowH);
    SDL_Surface* surface = SDL_GetWindowSurface(host_->Window());
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    // If the size was not taken, stop here; otherwise each pixel after it would be compared with
    // the wrong layout.
    ASSERT_EQ(surface->w, l.windowW);
    ASSERT_EQ(surface->h, l.windowH);

    // Presented pixels: the frame with each pixel a scale x scale square, black around it.
    int wrong = 0;
    for (int y = 0; y < l.windowH; ++y)
      for (int x = 0; x < l.windowW; ++x) {
        // The signs are tested before any division, because C++ rounds towards zero and -1 / 2
        // would look like screen column 0. In the 719 x 1199 window, x = 118 gives sx = -1 and is
        // bar, x = 119 is the first screen column, and x = 599 gives 480 and is bar again.
        const int sx = x - l.left, sy = y - l.top;
        const bool inside = sx >= 0 && sy >= 0 && sx < host::kScreenWidth * l.scale && sy < host::kScreenHeight * l.scale;
        const std::uint32_t want = inside ? FramePixel(sx / l.scale, sy / l.scale) : 0xFF000000u;
        const std::uint32_t got = WindowPixel(x, y);
        // The counter goes up only on a mismatch, and just the first five are reported, so a wrong
        // layout does not print a million lines while the total is still checked.
        if (got != want && wrong++ < 5)
          ADD_FAILURE() << "window pixel " << x << "," << y << ": " << std::hex << got << ", want " << want;
      }
    EXPECT_EQ(wrong, 0) << "window pixels wrong";

    // A click on the first and on the last window pixel of a screen pixel's square lands on that
    // screen pixel; one on a bar (or just off the window) lands off the screen.
    struct Click {
      int x, y;           // window pixel
      int screenX, screenY;
    };
    std::vector<Click> clicks;
    // In the 719 x 1199 window, screen pixel (100, 200) is clicked at (319, 599) and (320, 600),
    // the opposite corners of its 2 x 2 square. At scale 1 both clicks are the same pixel.
    for (auto [sx, sy] : {std::pair{0, 0}, {239, 399}, {100, 200}, {17, 250}})
      for (int k : {0, l.scale - 1})
        clicks.push_back({l.left + sx * l.scale + k, l.top + sy * l.scale + k, sx, sy});
    // One pixel up and left of the picture has to give -1, which needs rounding down: at scale 2,
    // plain integer division would give 0 and hit the screen. The next click, one pixel past the
    // other corner, gives 240, 400, so the position is not clamped to the screen either.
    clicks.push_back({l.left - 1, l.top - 1, -1, -1});
    clicks.push_back({l.left + 240 * l.scale, l.top + 400 * l.scale, 240, 400});
    for (const Click& c : clicks) {
      SCOPED_TRACE("click at window pixel " + std::to_string(c.x) + "," + std::to_string(c.y));
      SDL_Event down = {};
      down.type = SDL_MOUSEBUTTONDOWN;
      down.button.button = SDL_BUTTON_LEFT;
      down.button.x = c.x;
      down.button.y = c.y;
      auto pressed = Feed(down);
      ASSERT_TRUE(pressed);
      EXPECT_EQ(pressed->x, c.screenX);
      EXPECT_EQ(pressed->y, c.screenY);
      // A click can lie outside the window, as in the cropped 200 x 300 layout, and still needs a
      // right position, but there is no pixel to read under it. Checking screenX alone is enough
      // below, since the clicks that miss the screen miss it in both directions.
      const bool onWindow = c.x >= 0 && c.y >= 0 && c.x < l.windowW && c.y < l.windowH;
      if (onWindow && c.screenX >= 0 && c.screenX < host::kScreenWidth) {
        EXPECT_EQ(WindowPixel(c.x, c.y), FramePixel(pressed->x, pressed->y)) << "the pixel drawn under it";
      }
      // The button has to come up again before the next round: while the mouse is down the backend
      // ignores fingers, so the touch below would return nothing.
      SDL_Event up = down;
      up.type = SDL_MOUSEBUTTONUP;
      ASSERT_TRUE(Feed(up));
    }

    // A finger's position is a fraction of the window: the middle of screen pixel (100, 200).
    SDL_Event finger = {};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 1;
    // Aiming at the middle of the pixel keeps float rounding from tipping the result into a
    // neighbour. In the 719-pixel window this is (119 + 201) / 719; scaled back it is 320, and
    // (320 - 119) / 2 = 100.5 falls in column 100.
    finger.tfinger.x = (l.left + 100.5f * l.scale) / l.windowW;
    finger.tfinger.y = (l.top + 200.5f * l.scale) / l.windowH;
    auto touched = Feed(finger);
    ASSERT_TRUE(touched);
    EXPECT_EQ(touched->x, 100);
    EXPECT_EQ(touched->y, 200);
    finger.type = SDL_FINGERUP;
    ASSERT_TRUE(Feed(finger));
  }
}

TEST_F(SdlBackendTest, ExitAfterFirstFrameEndsTheProcessAtTheFirstPresentOnly) {
  // The threadsafe style starts the test program afresh for the child instead of going on from a
  // bare fork, which matters once libraries with threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the variable set there does not reach this one.
  // Status 3 means that Open failed and 4 that Present returned, so neither can be taken for the
  // expected 0. The pattern wants "opened" before the frame message, so an exit inside Open fails
  // the test as well.
  EXPECT_EXIT(
      {
        setenv("ZANIFON_EXIT_AFTER_FIRST_FRAME", "1", 1);
        host::SdlHost sdl;
        if (!sdl.Open()) std::_Exit(3);
        std::fprintf(stderr, "opened\n");  // the black frame of Open does not count
        std::vector<std::uint32_t> frame(host::kScreenWidth * host::kScreenHeight, 0xFFFFFFFFu);
        sdl.Present(frame.data());
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(0), "opened\n.*first frame presented.*threads [0-9]+, peak resident [0-9]+ kB");
}

// One row of a table: the event to feed and the answer expected. The numbers left out are 0 and
// are compared too, so a key event must come with position 0, 0 and a touch with key 0.
struct Fed {
  const char* name;
  SDL_Event event;
  std::optional<host::InputType> type;  // nothing expected when empty
  int x = 0, y = 0, key = 0;
};

// Motion and button events are different members of the SDL_Event union, so the position has to be
// written through the one that fits the type. The button is ignored for motion; SDL_TOUCH_MOUSEID
// as `which` marks the mouse events SDL makes up from touches.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e = {};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.which = which;
  }
  return e;
}
// Positions are fractions of the window from 0 to 1, not pixels: 0.5 across the 480-pixel window
// is window pixel 240, screen column 120 at 2x.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e = {};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}
// The scancode stays 0, so the rows depend on the key's symbol, its modifiers and the repeat flag
// only.
SDL_Event Key(Uint32 type, SDL_Keycode sym, bool repeat = false, Uint16 mod = 0) {
  SDL_Event e = {};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}
SDL_Event Text(const char* utf8) {
  SDL_Event e = {};
  e.type = SDL_TEXTINPUT;
  // One byte less than the array is copied at most, and the event was zeroed, so the text ends in
  // a NUL even when it is cut.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

void Check(const Fed& c, const std::optional<host::InputEvent>& got) {
  SCOPED_TRACE(c.name);
  // A fatal check, since the fields can be compared only when both sides hold an event; after it,
  // an empty `got` means that nothing was expected and nothing came.
  ASSERT_EQ(got.has_value(), c.type.has_value());
  if (!got) return;
  EXPECT_EQ(static_cast<int>(got->type), static_cast<int>(*c.type));
  EXPECT_EQ(got->x, c.x);
  EXPECT_EQ(got->y, c.y);
  EXPECT_EQ(got->key, c.key);
}

TEST_F(SdlBackendTest, MouseAndTouchAreOneFingerWithoutDoubles) {
  OpenHost();
  using T = host::InputType;
  // The order of the rows matters, because each leaves the backend in the state the next one
  // starts from: a press decides whether a later motion is a drag or nothing. The window is 480 x
  // 800 without bars, so window pixel (21, 41) is screen pixel (10, 20).
  const Fed cases[] = {
      {"motion with the button up", Mouse(SDL_MOUSEMOTION, 40, 40), {}},
      {"press", Mouse(SDL_MOUSEBUTTONDOWN, 21, 41), T::TouchPressed, 10, 20},
      {"the touch screen's mouse copy", Mouse(SDL_MOUSEBUTTONDOWN, 21, 41, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), {}},
      {"drag", Mouse(SDL_MOUSEMOTION, 61, 81), T::TouchMoved, 30, 40},
      {"drag within the same screen pixel", Mouse(SDL_MOUSEMOTION, 60, 80), {}},
      {"a finger while the mouse is down", Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), {}},
      // Window pixels -10 and -9 would show screen column -5 at 2x.
      {"release off the screen, not clamped", Mouse(SDL_MOUSEBUTTONUP, -9, 81), T::TouchReleased, -5, 40},
      {"right button", Mouse(SDL_MOUSEBUTTONDOWN, 21, 41, SDL_BUTTON_RIGHT), {}},
      {"finger down", Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), T::TouchPressed, 120, 100},
      {"second finger", Finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f), {}},
      {"second finger moves", Finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f), {}},
      {"mouse during the touch", Mouse(SDL_MOUSEBUTTONDOWN, 21, 41), {}},
      {"finger moves", Finger(SDL_FINGERMOTION, 7, 0.75f, 0.5f), T::TouchMoved, 180, 200},
      {"finger up", Finger(SDL_FINGERUP, 7, 0.75f, 0.5f), T::TouchReleased, 180, 200},
      {"finger moves while up", Finger(SDL_FINGERMOTION, 7, 0.1f, 0.5f), {}},
  };
  for (const Fed& c : cases) Check(c, Feed(c.event));
}

TEST_F(SdlBackendTest, KeysTextAndWindowStates) {
  OpenHost();
  using T = host::InputType;
  // SDL can have text input on from the start on a desktop, so the host has to leave it off until
  // a field asks for it.
  EXPECT_FALSE(SDL_IsTextInputActive());
  // Several keys are pressed here without a release in between and still count, so it is SDL's
  // repeat flag that marks a held key. Held keys are dropped, except Backspace, which goes on
  // deleting.
  const Fed keys[] = {
      {"Up", Key(SDL_KEYDOWN, SDLK_UP), T::KeyPressed, 0, 0, host::kKeySideUp},
      {"Up released", Key(SDL_KEYUP, SDLK_UP), T::KeyReleased, 0, 0, host::kKeySideUp},
      {"Up held", Key(SDL_KEYDOWN, SDLK_UP, true), {}},
      {"keypad +", Key(SDL_KEYDOWN, SDLK_KP_PLUS), T::KeyPressed, 0, 0, host::kKeySideUp},
      {"shift =", Key(SDL_KEYDOWN, SDLK_EQUALS, false, KMOD_LSHIFT), T::KeyPressed, 0, 0, host::kKeySideUp},
      {"= alone", Key(SDL_KEYDOWN, SDLK_EQUALS), {}},
      {"volume up", Key(SDL_KEYDOWN, SDLK_VOLUMEUP), T::KeyPressed, 0, 0, host::kKeySideUp},
      {"-", Key(SDL_KEYDOWN, SDLK_MINUS), T::KeyPressed, 0, 0, host::kKeySideDown},
      {"Down", Key(SDL_KEYDOWN, SDLK_DOWN), T::KeyPressed, 0, 0, host::kKeySideDown},
      {"volume down", Key(SDL_KEYDOWN, SDLK_VOLUMEDOWN), T::KeyPressed, 0, 0, host::kKeySideDown},
      {"a key the framework does not know", Key(SDL_KEYDOWN, SDLK_F2), {}},
      {"Enter", Key(SDL_KEYDOWN, SDLK_RETURN), T::KeyPressed, 0, 0, host::kKeyEnter},
      {"Escape", Key(SDL_KEYDOWN, SDLK_ESCAPE), T::KeyPressed, 0, 0, host::kKeyEscape},
      {"Backspace held", Key(SDL_KEYDOWN, SDLK_BACKSPACE, true), T::KeyPressed, 0, 0, host::kKeyBackspace},
      {"text while no field has the focus", Text("x"), {}},
  };
  for (const Fed& c : keys) Check(c, Feed(c.event));

  host_->SetTextInput(true);
  EXPECT_TRUE(SDL_IsTextInputActive());
  auto text = Feed(Text("é"));
  ASSERT_TRUE(text);
  EXPECT_EQ(static_cast<int>(text->type), static_cast<int>(T::Text));
  EXPECT_STREQ(text->text, "é");
  // A minus key also arrives as text, so passing it on as a side key would make one stroke do two
  // things. Down types nothing and therefore stays a key in the next check.
  Check({"- while typing", Key(SDL_KEYDOWN, SDLK_MINUS), {}}, Feed(Key(SDL_KEYDOWN, SDLK_MINUS)));
  // Check never looks at the event inside the row, so it can be left empty; what is fed is the
  // second argument.
  Check({"Down while typing", {}, T::KeyPressed, 0, 0, host::kKeySideDown}, Feed(Key(SDL_KEYDOWN, SDLK_DOWN)));
  host_->SetTextInput(false);
  EXPECT_FALSE(SDL_IsTextInputActive());

  // SDL 2 turns the screen saver off by default when video starts, so this holds only if the host
  // has allowed it again.
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  host_->SetScreenSaverHeld(true);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  host_->SetScreenSaverHeld(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());

  // The lambda sets the window id itself because Feed does not fill it in for window events.
  auto window = [this](Uint8 what) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(host_->Window());
    return e;
  };
  // The events come in pairs that mean one change: minimised and hidden give one Background,
  // restored and shown one Foreground, close and quit one Quit. The second of each pair must give
  // nothing.
  const Fed states[] = {
      {"minimised", window(SDL_WINDOWEVENT_MINIMIZED), T::Background},
      {"then hidden", window(SDL_WINDOWEVENT_HIDDEN), {}},
      {"restored", window(SDL_WINDOWEVENT_RESTORED), T::Foreground},
      {"then shown", window(SDL_WINDOWEVENT_SHOWN), {}},
      {"closed", window(SDL_WINDOWEVENT_CLOSE), T::Quit},
      {"SDL's quit after the close", [] { SDL_Event e = {}; e.type = SDL_QUIT; return e; }(), {}},
  };
  for (const Fed& c : states) Check(c, Feed(c.event));
}

// The shortcut keys: letters, digits and Space only while no field takes text and with no Ctrl, Alt or
// GUI key; Ctrl+A and Ctrl+S, Tab, Shift+Tab and F1 either way; Ctrl+Q is Quit, sent once.
TEST_F(SdlBackendTest, ShortcutKeysAndCtrlQ) {
  OpenHost();
  using T = host::InputType;
  // Letter keys are numbered in a row from kKeyA, so r is kKeyA + 17 and z is kKeyA + 25.
  const int r = host::kKeyA + ('r' - 'a');
  // The table is fed twice, with text input off and then on. A press of Ctrl+Q can't be a row,
  // because Quit comes only once for a host and the second round would fail. In rows that expect
  // nothing, `typed` makes no difference.
  const struct {
    Fed off;     // with text input off
    bool typed;  // with text input on: the same key comes (true) or nothing (false)
  } cases[] = {
      {{"r", Key(SDL_KEYDOWN, SDLK_r), T::KeyPressed, 0, 0, r}, false},
      {{"r released", Key(SDL_KEYUP, SDLK_r), T::KeyReleased, 0, 0, r}, false},
      {{"r held", Key(SDL_KEYDOWN, SDLK_r, true), {}}, false},
      {{"shift+p", Key(SDL_KEYDOWN, SDLK_p, false, KMOD_LSHIFT), T::KeyPressed, 0, 0, host::kKeyA + ('p' - 'a')}, false},
      {{"z", Key(SDL_KEYDOWN, SDLK_z), T::KeyPressed, 0, 0, host::kKeyA + 25}, false},
      {{"ctrl+r", Key(SDL_KEYDOWN, SDLK_r, false, KMOD_LCTRL), {}}, false},
      {{"alt+r", Key(SDL_KEYDOWN, SDLK_r, false, KMOD_LALT), {}}, false},
      {{"super+r", Key(SDL_KEYDOWN, SDLK_r, false, KMOD_LGUI), {}}, false},
      {{"1", Key(SDL_KEYDOWN, SDLK_1), T::KeyPressed, 0, 0, host::kKey0 + 1}, false},
      {{"keypad 3", Key(SDL_KEYDOWN, SDLK_KP_3), T::KeyPressed, 0, 0, host::kKey0 + 3}, false},
      {{"keypad 0", Key(SDL_KEYDOWN, SDLK_KP_0), T::KeyPressed, 0, 0, host::kKey0}, false},
      {{"0", Key(SDL_KEYDOWN, SDLK_0), T::KeyPressed, 0, 0, host::kKey0}, false},
      {{"ctrl+2", Key(SDL_KEYDOWN, SDLK_2, false, KMOD_RCTRL), {}}, false},
      {{"Space", Key(SDL_KEYDOWN, SDLK_SPACE), T::KeyPressed, 0, 0, host::kKeySpace}, false},
      {{"Tab", Key(SDL_KEYDOWN, SDLK_TAB), T::KeyPressed, 0, 0, host::kKeyTab}, true},
      {{"Shift+Tab", Key(SDL_KEYDOWN, SDLK_TAB, false, KMOD_RSHIFT), T::KeyPressed, 0, 0, host::kKeyBackTab}, true},
      {{"Alt+Tab", Key(SDL_KEYDOWN, SDLK_TAB, false, KMOD_LALT), {}}, false},
      {{"F1", Key(SDL_KEYDOWN, SDLK_F1), T::KeyPressed, 0, 0, host::kKeyF1}, true},
      {{"Ctrl+S", Key(SDL_KEYDOWN, SDLK_s, false, KMOD_LCTRL), T::KeyPressed, 0, 0, host::kKeyCtrlS}, true},
      {{"Ctrl+A", Key(SDL_KEYDOWN, SDLK_a, false, KMOD_RCTRL), T::KeyPressed, 0, 0, host::kKeyCtrlA}, true},
      {{"Ctrl+Shift+A", Key(SDL_KEYDOWN, SDLK_a, false, KMOD_LCTRL | KMOD_LSHIFT), T::KeyPressed, 0, 0, host::kKeyCtrlA},
       true},
      {{"AltGr+S (Ctrl+Alt)", Key(SDL_KEYDOWN, SDLK_s, false, KMOD_LCTRL | KMOD_RALT), {}}, false},
      {{"Ctrl+Q released", Key(SDL_KEYUP, SDLK_q, false, KMOD_LCTRL), {}}, false},
  };
  for (const auto& c : cases) Check(c.off, Feed(c.off.event));
  host_->SetTextInput(true);
  for (const auto& c : cases) {
    Fed typing = c.off;
    // Clearing the type turns the row into one that expects nothing; its key is then not compared.
    if (!c.typed) typing.type.reset();
    Check(typing, Feed(c.off.event));
  }

  Check({"Ctrl+Q while typing", {}, T::Quit}, Feed(Key(SDL_KEYDOWN, SDLK_q, false, KMOD_LCTRL)));
  host_->SetTextInput(false);
  // Quit has been sent, so neither a second Ctrl+Q nor the close below gives another. The last
  // check shows that only Quit is held back: a plain q still arrives as a key.
  Check({"Ctrl+Q again", {}, {}}, Feed(Key(SDL_KEYDOWN, SDLK_q, false, KMOD_LCTRL)));
  SDL_Event close = {};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(host_->Window());
  Check({"closing the window after Ctrl+Q", {}, {}}, Feed(close));
  Check({"q alone", {}, T::KeyPressed, 0, 0, host::kKeyA + ('q' - 'a')}, Feed(Key(SDL_KEYDOWN, SDLK_q)));
}

TEST_F(SdlBackendTest, WakeEndsAWaitFromAnotherThread) {
  OpenHost();
  std::thread waker([this] {
    // The pause gives the main thread time to be inside WaitEvent, so that the wake has a real
    // wait to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host_->Wake();
  });
  host::InputEvent event;
  // A wake is not an input event, so the call returns false just as a timeout does.
  EXPECT_FALSE(host_->WaitEvent(event, -1));  // returns only because of the wake
  waker.join();

  const std::int64_t before = host_->NowMs();
  // This also shows that the wake was used up: one left in the queue would end this wait before
  // its 30 ms.
  EXPECT_FALSE(host_->WaitEvent(event, 30));
  EXPECT_GE(host_->NowMs() - before, 30);
}

// OnCaptured runs on the audio thread while the test reads. The buffer gets its full size in the
// constructor, so it does not move, and the count is stored after the samples: a reader that sees
// a count can read that many samples.
class CollectingSink : public host::AudioCaptureSink {
 public:
  explicit CollectingSink(size_t capacity) : samples(capacity) {}
  void OnCaptured(const std::int16_t* in, int count) override {
    // Only the audio thread writes the count, so a load and a later store are enough. Samples
    // beyond the capacity are dropped, but the call is still counted.
    size_t n = count_.load();
    for (int i = 0; i < count && n < samples.size(); ++i) samples[n++] = in[i];
    count_.store(n);
    calls.fetch_add(1);
  }
  size_t count() const { return count_.load(); }
  std::vector<std::int16_t> samples;
  std::atomic<int> calls{0};

 private:
  std::atomic<size_t> count_{0};
};

class RampSource : public host::AudioPlaybackSource {
 public:
  void OnPull(std::int16_t* out, int count) override {
    long long n = pulled.load();
    // The samples run 2, 3, up to 30000, then 1, and start again at 2. They fit 16 bits and are
    // never 0, so the test can tell them from the driver's silence.
    for (int i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>(++n % 30000 + 1);
    pulled.store(n);
  }
  std::atomic<long long> pulled{0};
};

TEST_F(SdlBackendTest, CapturesTheMicrophoneFileThroughSdl) {
  if (!HasDriver(SDL_GetNumAudioDrivers(), SDL_GetAudioDriver, "disk"))
    GTEST_SKIP() << "this SDL has no disk audio driver";
  std::vector<std::int16_t> spoken(5000);
  for (size_t i = 0; i < spoken.size(); ++i)
    spoken[i] = static_cast<std::int16_t>((i * 2654435761u >> 16) | 1);  // never silence
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before the device is opened. It is raw samples of two bytes, without a header.
  std::ofstream(tmp_ + "/microphone.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(spoken.data()), static_cast<std::streamsize>(spoken.size() * 2));

  OpenHost();
  ASSERT_TRUE(host_->HasAudio());
  // Room for about a million samples, since the driver runs faster than real time and may deliver
  // far more than the 5000 in the file before it is stopped.
  CollectingSink sink(1 << 20);
  ASSERT_TRUE(host_->OpenCapture(sink)) << host_->LastError();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sink.calls.load(), 0);  // opened stopped
  host_->StartCapture();
  // Waiting for 1024 samples more than the file holds makes sure that the stretch after its end is
  // captured as well.
  ASSERT_TRUE(WaitFor([&] { return sink.count() >= spoken.size() + 1024; }));
  host_->StopCapture();
  // The count is taken once StopCapture has returned; the pause after it gives a late callback the
  // time to show itself.
  const size_t atStop = sink.count();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(sink.count(), atStop);  // not called after Stop
  // The sink is local and is destroyed before TearDown resets the host, so the device must let go
  // of it here.
  host_->CloseCapture();

  for (size_t i = 0; i < spoken.size(); ++i) ASSERT_EQ(sink.samples[i], spoken[i]) << "sample " << i;
  for (size_t i = spoken.size(); i < atStop && i < sink.samples.size(); ++i)
    ASSERT_EQ(sink.samples[i], 0) << "after the file's end, sample " << i;
}

TEST_F(SdlBackendTest, PlaysPulledSamplesIntoTheLoudspeakerFile) {
  if (!HasDriver(SDL_GetNumAudioDrivers(), SDL_GetAudioDriver, "disk"))
    GTEST_SKIP() << "this SDL has no disk audio driver";
  OpenHost();
  RampSource source;
  ASSERT_TRUE(host_->OpenPlayback(source)) << host_->LastError();
  host_->StartPlayback();
  ASSERT_TRUE(WaitFor([&] { return source.pulled.load() >= 20000; }));
  host_->StopPlayback();
  const long long atStop = source.pulled.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(source.pulled.load(), atStop);
  host_->ClosePlayback();

  // The file is read only after ClosePlayback, when the driver has finished writing it.
  std::ifstream in(tmp_ + "/loudspeaker.raw", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> played(bytes.size() / 2);
  std::memcpy(played.data(), bytes.data(), played.size() * 2);
  // Silence while stopped, then every pulled sample in order, then silence again.
  size_t i = 0;
  while (i < played.size() && played[i] == 0) ++i;
  // Skipping the leading zeros can't swallow a pulled sample, as the source gives none that is 0.
  // This check also keeps the loop below inside the array.
  ASSERT_GE(played.size() - i, static_cast<size_t>(atStop));
  for (long long n = 1; n <= atStop; ++n, ++i) ASSERT_EQ(played[i], n % 30000 + 1) << "pulled sample " << n;
  for (; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "after Stop, sample " << i;
}

// The process's standard error written into a file while the object lives.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(const std::string& path) : path_(path) {
    // What is still buffered belongs to the real standard error, so it is flushed before the
    // descriptor changes. Replacing descriptor 2 itself also catches what libraries write.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    FILE* file = std::fopen(path.c_str(), "w");
    if (file) {
      // Descriptor 2 now refers to the file on its own, so closing the FILE right after it loses
      // nothing.
      dup2(fileno(file), STDERR_FILENO);
      std::fclose(file);
    }
  }
  ~StandardErrorToFile() { Restore(); }
  /// Puts standard error back and returns what was written.
  std::string Restore() {
    // After the first call saved_ is -1, so the destructor following an explicit Restore does not
    // switch the descriptor again.
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    std::ifstream in(path_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
  int saved_ = -1;
};

// SDL's disk driver writes a note on standard error for every device it opens (what ALSA and the
// sound servers do without a device): kept off it unless ZANIFON_VERBOSE asks, while what anyone else
// writes there after the opens and closes comes through.
TEST_F(SdlBackendTest, LibraryNotesStayOffStandardErrorUnlessVerbose) {
  if (!HasDriver(SDL_GetNumAudioDrivers(), SDL_GetAudioDriver, "disk"))
    GTEST_SKIP() << "this SDL has no disk audio driver";
  // The disk driver opens this file for reading, so the capture device can't be opened without it.
  std::ofstream(tmp_ + "/microphone.raw", std::ios::binary) << std::string(4096, '\0');
  for (const char* verbose : {static_cast<const char*>(nullptr), "0", "1"}) {
    SCOPED_TRACE(verbose ? verbose : "unset");
    if (verbose) setenv("ZANIFON_VERBOSE", verbose, 1);
    else unsetenv("ZANIFON_VERBOSE");
    StandardErrorToFile captured(tmp_ + "/stderr.txt");
    host_ = std::make_unique<host::SdlHost>();
    // The results are kept and asserted only after Restore, so that a failure's message goes to
    // the real standard error and not into the file.
    const bool opened = host_->Open();
    std::fprintf(stderr, "zanifon: after the window\n");
    CollectingSink sink(16);
    RampSource source;
    const bool capture = host_->OpenCapture(sink);
    const bool playback = host_->OpenPlayback(source);
    host_->CloseCapture();
    host_->ClosePlayback();
    std::fprintf(stderr, "zanifon: after the devices\n");
    host_.reset();
    const std::string text = captured.Restore();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(playback);
    const size_t window = text.find("zanifon: after the window\n");
    EXPECT_NE(window, std::string::npos) << text;
    // The search starts at the first note, so the two have to come in this order.
    EXPECT_NE(text.find("zanifon: after the devices\n", window), std::string::npos) << text;
    const bool loud = verbose && std::string(verbose) == "1";
    if (!loud) {
      // Comparing the whole text also catches a note written while the window or the devices
      // close, since the host is destroyed before the text is read.
      EXPECT_EQ(text, "zanifon: after the window\nzanifon: after the devices\n");
    }
    EXPECT_EQ(text.find("disk i/o audio driver") != std::string::npos, loud) << text;
    if (loud) {
      EXPECT_NE(text.find("Reading from"), std::string::npos) << text;
      EXPECT_NE(text.find("Writing to"), std::string::npos) << text;
    }
  }
}

TEST_F(SdlBackendTest, WithNoDisplayTheWindowIsRefusedNotShownNowhere) {
  // SDL falls back to its invisible offscreen driver when no display is named; the app must say so
  // rather than run a window nobody can see.
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  host::SdlHost host;
  if (host.Open()) {
    // A driver that draws straight to the screen can open a window without a display server. That
    // is no failure, so only the two invisible drivers fail the test and others skip it.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") FAIL() << "opened an invisible '" << driver << "' window";
    GTEST_SKIP() << "this machine has a video driver that needs no display: " << driver;
  }
  EXPECT_NE(std::string(host.LastError()).find("no display"), std::string::npos) << host.LastError();
}

TEST_F(SdlBackendTest, WithoutAudioTheWindowStillWorks) {
  // SDL has no driver of this name, so its audio can't start, and OpenHost asserts that the window
  // opens all the same.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  OpenHost();
  EXPECT_FALSE(host_->HasAudio());
  CollectingSink sink(16);
  RampSource source;
  EXPECT_FALSE(host_->OpenCapture(sink));
  EXPECT_NE(std::string(host_->LastError()), "");
  EXPECT_FALSE(host_->OpenPlayback(source));
  host_->StartCapture();  // harmless on a device that is not open
  host_->StopPlayback();
  std::vector<std::uint32_t> frame(host::kScreenWidth * host::kScreenHeight, 0xFFFFFFFFu);
  host_->Present(frame.data());
  // The window is black until a frame is drawn, so white here shows that Present worked after the
  // failed audio calls.
  EXPECT_EQ(WindowPixel(5, 5), 0xFFFFFFFFu);
}

}  // namespace
