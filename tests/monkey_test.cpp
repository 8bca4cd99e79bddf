// The monkey: the whole application on the headless backend, driven by a seeded stream of random
// events a user and the phone could produce in any order (a finger pressing, sliding and lifting
// anywhere, on and off the screen; the side keys, Enter and Escape; going to the background and back;
// time passing; microphone blocks of any content; waits for a render; taps on popup buttons; typed
// and pasted names, hostile ones included), with the form's invariants checked after every event.
//
// The stream is a pure function of the seed and the form's state, and an event whose outcome could
// depend on how far a render thread has come is delivered only after the render ended, so a run
// replays exactly from its seed:
//   ZANIFON_MONKEY_SEED=<n>      the seed (default 1; "time" picks one from the clock and prints it)
//   ZANIFON_MONKEY_EVENTS=<m>    how many events (default 1,000,000; ZANIFON_LONG_TESTS=1 makes it 10x)
//   ZANIFON_MONKEY_TRACE=1       prints every event as it is delivered
// A failure prints the seed, the event index, the broken invariant, the last events, and the command
// line that replays it; a crash prints the seed and the event index before the sanitizer's report.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "form/ActionIds.h"
#include "form/ButtonCostumEl.h"
#include "form/PopupControls.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Base/Runtime/Thread.h"
#include "Osp/Ui/Controls/Button.h"
#include "Osp/Ui/Controls/EditField.h"
#include "Osp/Ui/Controls/Popup.h"
#include "Osp/Ui/KeyCode.h"
#include "support/FormFixture.h"

namespace {

using Osp::Graphics::Rectangle;
using Osp::Ui::Controls::EditField;
using Osp::Ui::Controls::Popup;

// ---- a crash names its event ----

// The run's seed and the event being delivered, for the note a crash leaves on stderr.
std::uint64_t gCrashSeed = 0;
volatile long long gCrashEvent = -1;
struct sigaction gPreviousAction[NSIG];

void WriteNumber(unsigned long long n) {
  char digits[24];
  int at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 && at > 0);
  (void)!write(2, digits + at, sizeof digits - at);
}

/// Writes "monkey: crashed at seed S, event I" with async-signal-safe calls, then hands the signal to
/// the handler that was there before (a sanitizer's report, or the default action).
void NoteCrash(int signal, siginfo_t* info, void* context) {
  if (gCrashEvent >= 0) {
    static const char kHead[] = "\nmonkey: crashed at seed ";
    static const char kMiddle[] = ", event ";
    static const char kTail[] = " (ZANIFON_MONKEY_SEED, ZANIFON_MONKEY_EVENTS = event + 1 replay it)\n";
    (void)!write(2, kHead, sizeof kHead - 1);
    WriteNumber(gCrashSeed);
    (void)!write(2, kMiddle, sizeof kMiddle - 1);
    WriteNumber(static_cast<unsigned long long>(gCrashEvent));
    (void)!write(2, kTail, sizeof kTail - 1);
  }
  const struct sigaction& previous = gPreviousAction[signal];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) {
      previous.sa_sigaction(signal, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  sigaction(signal, &previous, nullptr);
  raise(signal);
}

/// Installs NoteCrash for the fatal signals while a run lasts.
class CrashNote {
 public:
  explicit CrashNote(std::uint64_t seed) {
    gCrashSeed = seed;
    struct sigaction action {};
    action.sa_sigaction = NoteCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaction(s, &action, &gPreviousAction[s]);
  }
  ~CrashNote() {
    gCrashEvent = -1;
    for (int s : kSignals) sigaction(s, &gPreviousAction[s], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
};

// ---- the generator ----

/// splitmix64: the same stream on every machine and standard library, for a given seed.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// 0 .. n-1, n > 0.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  /// lo .. hi inclusive.
  int Range(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  std::uint64_t state_;
};

enum class Kind {
  Press, Move, Release,   // the finger, at (x, y)
  Key,                    // pressed and released: `value` is the key code
  Background, Foreground,
  Advance,                // `value` ms of virtual time
  Microphone,             // `value` samples of the content `shape`
  EndMicrophone,          // the spoken sound is over: the partly filled block goes to the app
  WaitForRender,
  Type,                   // `text` through the text input method
  Paste,                  // `text` set into the save popup's name field as it stands (no input filter)
  CardIn, CardOut,        // the memory card's sound folder appears or goes
  ClearSounds,            // the user deletes the saved sounds
};

/// What a microphone block holds.
enum class Shape { Silence, FullScalePlus, FullScaleMinus, Square, Noise, Sine, Dc };

struct Event {
  Kind kind = Kind::Advance;
  int x = 0, y = 0;
  int value = 0;
  Shape shape = Shape::Silence;
  std::uint32_t contentSeed = 0;
  std::string text;
};

const char* ShapeName(Shape s) {
  switch (s) {
    case Shape::Silence: return "silence";
    case Shape::FullScalePlus: return "+32767";
    case Shape::FullScaleMinus: return "-32768";
    case Shape::Square: return "full-scale square";
    case Shape::Noise: return "noise";
    case Shape::Sine: return "sine";
    case Shape::Dc: return "dc";
  }
  return "?";
}

/// `s` with every byte outside printable ASCII as \xNN, cut to 60 bytes.
std::string Printable(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < 60; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (s.size() > 60) out += "... (" + std::to_string(s.size()) + " bytes)";
  return out;
}

std::string Describe(const Event& e) {
  std::ostringstream o;
  switch (e.kind) {
    case Kind::Press: o << "press " << e.x << "," << e.y; break;
    case Kind::Move: o << "move " << e.x << "," << e.y; break;
    case Kind::Release: o << "release " << e.x << "," << e.y; break;
    case Kind::Key: o << "key " << e.value; break;
    case Kind::Background: o << "background"; break;
    case Kind::Foreground: o << "foreground"; break;
    case Kind::Advance: o << "advance " << e.value << " ms"; break;
    case Kind::Microphone: o << "microphone " << e.value << " samples of " << ShapeName(e.shape); break;
    case Kind::EndMicrophone: o << "end of the microphone's sound"; break;
    case Kind::WaitForRender: o << "wait for the render"; break;
    case Kind::Type: o << "type \"" << Printable(e.text) << "\""; break;
    case Kind::Paste: o << "paste \"" << Printable(e.text) << "\""; break;
    case Kind::CardIn: o << "card folder in"; break;
    case Kind::CardOut: o << "card folder out"; break;
    case Kind::ClearSounds: o << "delete the saved sounds"; break;
  }
  return o.str();
}

/// Names a user could type, the hostile ones first: folders, dot names, control characters, C1
/// controls, overlong and invalid UTF-8, lone surrogates, names longer than a folder takes.
std::vector<std::string> HostileNames() {
  std::vector<std::string> names = {
      "../../etc/passwd", "..", ".", "a/b", "/", "\\", "a\\b", "..\\..\\x", "/tmp/x", "~",
      std::string("a\x01" "b"), "\x7f", "tab\there", "new\nline", "\x1b[2J", std::string("nul\0byte", 8),
      "\xc2\x85", "\xc2\x9f" "c1", "\xc0\xaf", "\xe0\x80\xaf", "\xff\xfe", "\xed\xa0\x80", "\xf4\x90\x80\x80",
      "\x80\x80\x80", "\xc3", " ", "", "   ", "  padded  ", ".hidden", "name.wav", "zanifon_1", "CON",
      "\xe2\x80\xae" "evaw.txt", "\xef\xbb\xbf" "bom", "a\xcc\x81\xcc\x81\xcc\x81",
      std::string(300, 'a'), std::string(251, 'b'), std::string(252, 'c'),
  };
  std::string e, smile;
  for (int i = 0; i < 100; ++i) e += "\xc3\xa9";
  for (int i = 0; i < 80; ++i) smile += "\xf0\x9f\x98\x80";
  names.push_back(e);
  names.push_back(smile);
  return names;
}

// A point well inside each on-screen button's touch area, and the volume panel's entries; the
// buttons' own rectangles are read from the form at run time.
struct Target {
  int x, y;
};

// ---- the run ----

class MonkeyTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    names_ = HostileNames();
  }

  ButtonCostumEl& ButtonAt(int index) {
    return *static_cast<ButtonCostumEl*>(State().buttons->GetAt(index));
  }

  /// How the form's drawing (FMainFormDrawing.cpp) shows a button in the current state.
  enum class Look { Hidden, Normal, Held };
  Look DrawnLook(int index) {
    const ButtonCostumEl& b = ButtonAt(index);
    const bool busy = State().isRecording || State().isPlaying;
    const auto held = [](bool h) { return h ? Look::Held : Look::Normal; };
    switch (b.kind) {
      case KIND_TRANSPORT:
        if (b.actionId != ActionId::kRecord && State().isRecording) return Look::Hidden;
        return held(b.pressed);
      case KIND_TOOL:
        if (State().isRecording) return Look::Hidden;
        // The Volume button shows the panel's state, not the finger.
        return b.actionId == ActionId::kVolumePanel ? held(State().volumePanelOpen) : held(b.pressed);
      case KIND_ABOUT:
        return busy ? Look::Hidden : held(b.pressed);
      case KIND_EFFECT: {
        if (busy) return Look::Hidden;
        // A selector shows its effect being chosen, not the finger.
        const int selectedWhen =
            b.actionId == ActionId::kHighPitch ? 1 : b.actionId == ActionId::kLowPitch ? 2 : 3;
        return held(State().effect == selectedWhen);
      }
      case KIND_VOLUME_LEVEL:
        return State().volumePanelOpen ? held(b.pressed) : Look::Hidden;
      default:
        return Look::Hidden;
    }
  }
  /// Whether the button's look follows the finger (the others show a selection).
  bool LookFollowsFinger(int index) {
    const ButtonCostumEl& b = ButtonAt(index);
    return b.kind != KIND_EFFECT && b.actionId != ActionId::kVolumePanel;
  }

  static bool Shown(const Popup* popup) { return popup != nullptr && popup->GetShowState(); }

  /// The first invariant the state breaks, or empty. `settled`: no render can be running (the buffers
  /// belong to the main thread).
  std::string BrokenInvariant(bool settled) {
    FMainFormTestAccess& s = State();
    if (s.isRecording && s.isPlaying) return "recording and playing at once";
    if (s.tickCount < 0) return "countdown below zero: " + std::to_string(s.tickCount);
    if (s.volume < 1 || s.volume > 5) return "volume level out of 1..5: " + std::to_string(s.volume);
    if (s.effect < 0 || s.effect > 3) return "effect out of 0..3: " + std::to_string(s.effect);

    // The finger holds at most one button, the one the form tracks, and that button is on the screen,
    // drawn held where its look follows the finger.
    const int count = s.buttons->GetCount();
    if (s.pressedButton < -1 || s.pressedButton >= count) return "pressedButton out of range: " + std::to_string(s.pressedButton);
    for (int i = 0; i < count; ++i) {
      if (ButtonAt(i).pressed && i != s.pressedButton)
        return "button " + std::to_string(i) + " (" + ButtonAt(i).caption.ToUtf8() + ", action " +
               std::to_string(ButtonAt(i).actionId) + ") is pressed but the form tracks " +
               std::to_string(s.pressedButton);
    }
    if (s.pressedButton != -1) {
      const int i = s.pressedButton;
      const std::string which = "the held button " + std::to_string(i) + " (" + ButtonAt(i).caption.ToUtf8() +
                                ", action " + std::to_string(ButtonAt(i).actionId) + ")";
      if (!ButtonAt(i).pressed) return which + " is not marked pressed";
      const Look look = DrawnLook(i);
      if (look == Look::Hidden) return which + " is not drawn at all";
      if (LookFollowsFinger(i) && look != Look::Held) return which + " is not drawn held";
    }

    // The render thread runs only behind the progress popup, and the popup shows only for a render.
    const bool progress = Shown(s.progressPopup);
    if (s.processThread && !progress) return "a render thread exists without the progress popup";
    if (progress && !s.processThread) return "the progress popup shows without a render";
    if (Osp::Base::Runtime::Thread::GetRunningCount() > 0 && !progress)
      return "a thread runs without the progress popup";
    const int popups = (progress ? 1 : 0) + (Shown(s.aboutPopup) ? 1 : 0) + (Shown(s.savePopup) ? 1 : 0);
    if (popups > 1) return std::to_string(popups) + " popups shown at once";

    if (settled) {
      for (const Osp::Base::Buffer<double>* b : {s.recording, s.processed, s.capture}) {
        const char* name = b == s.recording ? "recording" : b == s.processed ? "processed" : "capture";
        if (b->GetCapacity() != FMainForm::kSoundCapacity) return std::string(name) + ": capacity changed";
        if (b->GetLimit() < 0 || b->GetLimit() > b->GetCapacity())
          return std::string(name) + ": limit " + std::to_string(b->GetLimit()) + " beyond the capacity";
        if (b->GetPosition() < 0 || b->GetPosition() > b->GetLimit())
          return std::string(name) + ": position " + std::to_string(b->GetPosition()) + " beyond the limit " +
                 std::to_string(b->GetLimit());
      }
      if (s.hasRecording && s.recording->GetLimit() != s.processed->GetLimit() && !s.isRecording)
        return "recording and processed differ in length: " + std::to_string(s.recording->GetLimit()) + " and " +
               std::to_string(s.processed->GetLimit());
    }
    return "";
  }

  /// The held button's pixels on the screen differ from those of the same frame drawn without the
  /// finger: "drawn held" seen on the frame itself. Empty when they do (or nothing to compare).
  std::string HeldLookOnScreen() {
    FMainFormTestAccess& s = State();
    const int i = s.pressedButton;
    if (i < 0 || !LookFollowsFinger(i) || Session().TopPopup() != nullptr) return "";
    ButtonCostumEl& b = ButtonAt(i);
    const Rectangle r = b.touchRect;
    const auto area = [&] {
      std::vector<std::uint32_t> px;
      for (int y = std::max(0, r.y); y < std::min(host::kScreenHeight, r.y + r.height); ++y)
        for (int x = std::max(0, r.x); x < std::min(host::kScreenWidth, r.x + r.width); ++x)
          px.push_back(App().PixelAt(x, y));
      return px;
    };
    const std::vector<std::uint32_t> held = area();
    b.pressed = false;
    Form().RequestRedraw(true);
    App().PumpUntilIdle();
    const std::vector<std::uint32_t> normal = area();
    b.pressed = true;
    Form().RequestRedraw(true);
    App().PumpUntilIdle();
    if (area() != held) return "the frame is not the same after drawing the held button again";
    if (held == normal) return "the held button " + std::to_string(i) + " (" + b.caption.ToUtf8() + ") looks the same as when not held";
    return "";
  }

  // ---- generating ----

  Target ButtonPoint(int index) {
    const Rectangle r = ButtonAt(index).touchRect;
    return {r.x + rng_->Below(std::max(1, r.width)), r.y + rng_->Below(std::max(1, r.height))};
  }

  Target AnyPoint() {
    switch (rng_->Below(10)) {
      case 0:  // off the screen, anywhere around it
        return {rng_->Range(-600, host::kScreenWidth + 600), rng_->Range(-600, host::kScreenHeight + 600)};
      case 1:  // on an edge of the screen or one pixel beyond
        return {rng_->OneIn(2) ? rng_->Range(-1, 0) : rng_->Range(host::kScreenWidth - 1, host::kScreenWidth),
                rng_->Range(-1, host::kScreenHeight)};
      case 2: case 3: case 4:  // anywhere on the screen
        return {rng_->Below(host::kScreenWidth), rng_->Below(host::kScreenHeight)};
      default:  // on a button; the save button least (each save writes the whole sound)
        for (;;) {
          const int i = rng_->Below(State().buttons->GetCount());
          if (ButtonAt(i).actionId == ActionId::kSave && !rng_->OneIn(4)) continue;
          return ButtonPoint(i);
        }
    }
  }

  /// A point on a control of the popup on top: its buttons, its name field, or anywhere.
  Target PopupPoint(Popup* popup) {
    const int count = popup->GetControlCount();
    if (count > 0 && !rng_->OneIn(4)) {
      const Osp::Ui::Control* c = popup->GetControl(rng_->Below(count));
      return {popup->GetX() + c->GetX() + rng_->Below(std::max(1, c->GetWidth())),
              popup->GetY() + c->GetY() + rng_->Below(std::max(1, c->GetHeight()))};
    }
    return AnyPoint();
  }

  std::string RandomName() {
    if (!rng_->OneIn(3)) return names_[static_cast<std::size_t>(rng_->Below(static_cast<int>(names_.size())))];
    std::string s(static_cast<std::size_t>(rng_->Range(1, 300)), '\0');
    const bool ascii = rng_->OneIn(2);
    for (char& c : s) c = static_cast<char>(ascii ? rng_->Range(0x20, 0x7E) : rng_->Below(256));
    return s;
  }

  /// A touch event: a press while the finger is up, otherwise mostly slides and the lift.
  Event Touch(const Target& p) {
    Event e;
    e.x = p.x;
    e.y = p.y;
    if (!fingerDown_) {
      e.kind = rng_->OneIn(20) ? Kind::Release : Kind::Press;  // a lift without a press is dropped
    } else {
      const int r = rng_->Below(10);
      e.kind = r < 4 ? Kind::Release : r < 9 ? Kind::Move : Kind::Press;  // a second press: a lost lift
      // Mostly a tap: the lift where the finger went down.
      if (e.kind == Kind::Release && rng_->Below(3) != 0) {
        e.x = downAt_.x;
        e.y = downAt_.y;
      }
    }
    return e;
  }

  Event Generate(bool renderMayRun) {
    Event e;
    // While a render may still run, only events whose outcome does not depend on how far it has come:
    // nothing records or plays then, so these reach no state the render's end changes.
    if (renderMayRun) {
      switch (rng_->Below(8)) {
        case 0: e.kind = Kind::Background; return e;
        case 1: e.kind = Kind::Foreground; return e;
        case 2: e.kind = Kind::Advance; e.value = rng_->Range(1, 400); return e;
        case 3: e.kind = Kind::Microphone; e.value = rng_->Range(1, 2048); e.shape = Shape::Noise; return e;
        default: e.kind = Kind::WaitForRender; return e;
      }
    }
    FMainFormTestAccess& s = State();
    Popup* top = Session().TopPopup();
    const bool saving = top != nullptr && top == s.savePopup;
    const int r = rng_->Below(1000);
    if (s.isRecording && r < 300) {
      e.kind = Kind::Microphone;
      e.value = rng_->OneIn(10) ? rng_->Range(1, 16384) : rng_->Range(1, 1024);
      e.shape = static_cast<Shape>(rng_->Below(7));
      e.contentSeed = static_cast<std::uint32_t>(rng_->Next());
      return e;
    }
    if (saving && r < 150) {
      e.kind = rng_->OneIn(3) ? Kind::Paste : Kind::Type;
      e.text = RandomName();
      return e;
    }
    if (r < 650) return Touch(top ? PopupPoint(top) : AnyPoint());
    if (r < 700) {
      using namespace Osp::Ui;
      // The phone's keys, and the desktop's: editing, focus, shortcuts. Space, digits and letters come
      // as keys only while no field takes text (the host sends them as text then).
      static const int kKeys[] = {KEY_SIDE_UP, KEY_SIDE_DOWN, KEY_ENTER, KEY_ESC, KEY_TAB, KEY_BACKTAB,
                                  KEY_F1, KEY_CTRL_A, KEY_CTRL_S};
      static const int kEditKeys[] = {KEY_BACKSPACE, KEY_LEFT, KEY_RIGHT, KEY_DELETE, KEY_HOME, KEY_END};
      static const int kShortcuts[] = {KEY_SPACE, KEY_R, KEY_P, KEY_1, KEY_2, KEY_3, KEY_V};
      e.kind = Kind::Key;
      const int pick = rng_->Below(10);
      if (pick < 4) {
        e.value = kKeys[rng_->Below(static_cast<int>(std::size(kKeys)))];
      } else if (pick < 6) {
        e.value = kEditKeys[rng_->Below(static_cast<int>(std::size(kEditKeys)))];
      } else if (App().Host().TextInputOn()) {
        e.value = kKeys[rng_->Below(4)];
      } else if (pick < 9) {
        e.value = kShortcuts[rng_->Below(static_cast<int>(std::size(kShortcuts)))];
      } else {
        e.value = rng_->OneIn(2) ? rng_->Range(KEY_0, KEY_9) : rng_->Range(KEY_A, KEY_Z);
      }
      return e;
    }
    if (r < 760) {
      e.kind = Kind::Advance;
      const int t = rng_->Below(20);
      e.value = t == 0 ? rng_->Range(1000, 32000) : t < 6 ? rng_->Range(100, 1500) : rng_->Range(1, 100);
      return e;
    }
    if (r < 800) {
      e.kind = Kind::Microphone;
      e.value = rng_->Range(1, 2048);
      e.shape = static_cast<Shape>(rng_->Below(7));
      e.contentSeed = static_cast<std::uint32_t>(rng_->Next());
      return e;
    }
    if (r < 815) { e.kind = Kind::EndMicrophone; return e; }
    if (r < 830) { e.kind = Kind::Background; return e; }
    if (r < 845) { e.kind = Kind::Foreground; return e; }
    if (r < 900) { e.kind = Kind::WaitForRender; return e; }
    if (r < 903) { e.kind = Kind::CardIn; return e; }
    if (r < 906) { e.kind = Kind::CardOut; return e; }
    if (r < 908) { e.kind = Kind::ClearSounds; return e; }
    if (r < 950) {
      e.kind = rng_->OneIn(2) ? Kind::Type : Kind::Paste;
      e.text = RandomName();
      return e;
    }
    return Touch(top ? PopupPoint(top) : AnyPoint());
  }

  // ---- delivering ----

  void FillMicrophone(const Event& e) {
    mic_.resize(static_cast<std::size_t>(e.value));
    Rng content(e.contentSeed);
    const double hz = 50.0 + content.Below(8000);
    const double amplitude = content.Range(1, 32767);
    const std::int16_t dc = static_cast<std::int16_t>(content.Range(-32768, 32767));
    for (std::size_t i = 0; i < mic_.size(); ++i) {
      std::int16_t v = 0;
      switch (e.shape) {
        case Shape::Silence: v = 0; break;
        case Shape::FullScalePlus: v = 32767; break;
        case Shape::FullScaleMinus: v = -32768; break;
        case Shape::Square: v = (i / 25) % 2 ? 32767 : -32768; break;
        case Shape::Noise: v = static_cast<std::int16_t>(content.Next() & 0xFFFF); break;
        case Shape::Sine: v = static_cast<std::int16_t>(amplitude * std::sin(6.283185307179586 * hz * i / 22050.0)); break;
        case Shape::Dc: v = dc; break;
      }
      mic_[i] = v;
    }
  }

  void SetCard(bool present) {
    const std::string card = HostPath("Storagecard/Media/Sounds");
    std::error_code ignored;
    if (present) std::filesystem::create_directories(card, ignored);
    else std::filesystem::remove_all(HostPath("Storagecard"), ignored);
  }

  void ClearSavedSounds() {
    std::error_code ignored;
    for (const char* folder : {"Media/Sounds", "Storagecard/Media/Sounds"}) {
      const std::string path = HostPath(folder);
      if (!std::filesystem::is_directory(path, ignored)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    }
  }

  /// True when the render (if any) ended in time.
  bool Deliver(const Event& e) {
    harness::HeadlessApp& app = App();
    switch (e.kind) {
      case Kind::Press:
        fingerDown_ = true;
        downAt_ = {e.x, e.y};
        app.Press(e.x, e.y);
        break;
      case Kind::Move: app.Move(e.x, e.y); break;
      case Kind::Release:
        fingerDown_ = false;
        app.Release(e.x, e.y);
        break;
      case Kind::Key: app.Key(e.value); break;
      case Kind::Background: app.Background(); break;
      case Kind::Foreground: app.Foreground(); break;
      case Kind::Advance: app.Advance(e.value); break;
      case Kind::Microphone:
        FillMicrophone(e);
        app.FeedMicrophone(mic_.data(), static_cast<int>(mic_.size()));
        break;
      case Kind::EndMicrophone: app.EndMicrophone(); break;
      case Kind::WaitForRender: return app.WaitForThreads();
      case Kind::Type: app.Type(e.text); break;
      case Kind::Paste:
        if (EditField* field = PopupControl<EditField>(State().savePopup, SavePopup::kName)) {
          field->SetText(Osp::Base::String(e.text));
          app.PumpUntilIdle();
        }
        break;
      case Kind::CardIn: SetCard(true); break;
      case Kind::CardOut: SetCard(false); break;
      case Kind::ClearSounds: ClearSavedSounds(); break;
    }
    return true;
  }

 public:
  struct Outcome {
    long long events = 0;
    long long renders = 0, recordings = 0, boxes = 0, pixelChecks = 0;
    /// Recordings and playbacks that ran to their own end (the countdown, the last sample).
    long long fullRecordings = 0, playbacksToTheEnd = 0;
    /// The message boxes shown, by title.
    std::map<std::string, long long> boxTitles;
    /// The state at the end, for comparing two runs of one seed.
    std::string finalState;
    std::string failure;
  };

  Outcome Run(std::uint64_t seed, long long count, bool trace) {
    Rng rng(seed);
    rng_ = &rng;
    Outcome out;
    std::deque<std::string> recent;
    bool renderMayRun = false;
    CrashNote crashNote(seed);
    for (long long i = 0; i < count; ++i) {
      gCrashEvent = i;
      const Event e = Generate(renderMayRun);
      if (trace) std::printf("monkey %lld: %s\n", i, Describe(e).c_str());
      recent.push_back(std::to_string(i) + ": " + Describe(e));
      if (recent.size() > 40) recent.pop_front();

      const int effectBefore = State().effect;
      const bool recordingBefore = State().isRecording;
      const bool playingBefore = State().isPlaying;
      const std::size_t boxesBefore = Session().MessageBoxes().size();
      if (!Deliver(e)) { out.failure = "a render did not end within two minutes"; out.events = i + 1; break; }
      for (std::size_t b = boxesBefore; trace && b < Session().MessageBoxes().size(); ++b)
        std::printf("monkey %lld: message box \"%s\": \"%s\"\n", i, Session().MessageBoxes()[b].title.c_str(),
                    Printable(Session().MessageBoxes()[b].text).c_str());
      if (e.kind == Kind::WaitForRender) renderMayRun = false;
      // A render starts exactly when an effect is chosen (the form sets `effect`, then starts it).
      if (State().effect != effectBefore && State().effect != 0) {
        renderMayRun = true;
        ++out.renders;
      }
      if (State().isRecording && !recordingBefore) ++out.recordings;
      const bool byTime = e.kind == Kind::Advance || e.kind == Kind::Microphone;
      if (byTime && recordingBefore && !State().isRecording) ++out.fullRecordings;
      if (byTime && playingBefore && !State().isPlaying) ++out.playbacksToTheEnd;

      std::string broken = BrokenInvariant(!renderMayRun);
      if (broken.empty() && !renderMayRun && State().pressedButton != -1 && rng.OneIn(64)) {
        ++out.pixelChecks;
        broken = HeldLookOnScreen();
      }
      out.events = i + 1;
      if (!broken.empty()) {
        std::ostringstream o;
        o << "seed " << seed << ", event " << i << " (" << Describe(e) << "): " << broken << "\nthe last events:\n";
        for (const std::string& line : recent) o << "  " << line << "\n";
        o << "replay: ZANIFON_MONKEY_SEED=" << seed << " ZANIFON_MONKEY_EVENTS=" << (i + 1)
          << " ZANIFON_MONKEY_TRACE=1 " << "./monkey_test --gtest_filter='MonkeyTest.*'";
        out.failure = o.str();
        break;
      }
    }
    if (out.failure.empty() && !App().WaitForThreads()) out.failure = "a render did not end within two minutes";
    out.boxes = static_cast<long long>(Session().MessageBoxes().size());
    for (const auto& box : Session().MessageBoxes()) ++out.boxTitles[box.title];
    std::ostringstream state;
    state << "volume " << State().volume << ", effect " << State().effect << ", recording "
          << State().recording->GetLimit() << " samples, " << out.boxes << " boxes, screen "
          << std::hash<std::string>()(std::string(reinterpret_cast<const char*>(App().Screen().data()),
                                                  App().Screen().size() * sizeof(std::uint32_t)));
    out.finalState = state.str();
    rng_ = nullptr;
    return out;
  }

 private:
  Rng* rng_ = nullptr;
  std::vector<std::string> names_;
  std::vector<std::int16_t> mic_;
  bool fingerDown_ = false;
  Target downAt_{0, 0};
};

long long EnvNumber(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  return end && *end == '\0' && n >= 0 ? n : fallback;
}

TEST_F(MonkeyTest, MillionEventsKeepTheFormConsistent) {
  const bool longRun = std::getenv("ZANIFON_LONG_TESTS") && std::string(std::getenv("ZANIFON_LONG_TESTS")) == "1";
  std::uint64_t seed = 1;
  if (const char* v = std::getenv("ZANIFON_MONKEY_SEED")) {
    if (std::string(v) == "time") {
      seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    } else {
      seed = static_cast<std::uint64_t>(EnvNumber("ZANIFON_MONKEY_SEED", 1));
    }
  }
  const long long count = EnvNumber("ZANIFON_MONKEY_EVENTS", longRun ? 10000000 : 1000000);
  const bool trace = std::getenv("ZANIFON_MONKEY_TRACE") != nullptr;
  std::printf("monkey: seed %llu, %lld events\n", static_cast<unsigned long long>(seed), count);

  const auto start = std::chrono::steady_clock::now();
  const Outcome out = Run(seed, count, trace);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("monkey: %lld events in %.1f s: %lld recordings (%lld to the countdown's end), %lld renders, "
              "%lld playbacks to the end, %lld pixel checks of the held button\n",
              out.events, seconds, out.recordings, out.fullRecordings, out.renders, out.playbacksToTheEnd,
              out.pixelChecks);
  for (const auto& t : out.boxTitles) std::printf("monkey: %lld message boxes \"%s\"\n", t.second, t.first.c_str());
  std::printf("monkey: at the end: %s\n", out.finalState.c_str());
  if (!out.failure.empty()) ADD_FAILURE() << out.failure;
}

// What earlier monkey runs found, replayed as the few events that show it.
class MonkeyFindingsTest : public FormFixture {
 protected:
  ButtonCostumEl& ButtonAt(int index) { return *static_cast<ButtonCostumEl*>(State().buttons->GetAt(index)); }
  int HeldCount() {
    int n = 0;
    for (int i = 0; i < State().buttons->GetCount(); ++i) n += ButtonAt(i).pressed ? 1 : 0;
    return n;
  }
};

// A key's action makes the button under a held finger inactive: that button lets go with it. Before,
// it stayed pressed where it was hidden and raised its action at the lift where no tap could: the
// level of a closed panel, Play during a recording (which then recorded and played at once), the
// volume panel opened over a recording; a slide onto the selector beneath held a second button.
TEST_F(MonkeyFindingsTest, AKeyThatMakesTheHeldButtonInactiveLetsItGo) {
  struct Case {
    const char* what;
    bool panelOpen;  // tapped open before the finger goes down
    int x, y;        // where the finger is held
    int heldAction;  // the button it holds
    int key;
    bool recordingAfter;
    int volumeAfter;
  };
  const Case cases[] = {
      {"a side key closes the panel under a held level", true, 124, 242, ActionId::VolumeLevel(2),
       Osp::Ui::KEY_SIDE_UP, false, 4},
      {"R starts a recording under a held Play", false, 38, 316, ActionId::kPlay, Osp::Ui::KEY_R, true, 3},
      {"Space starts a recording under a held Volume", false, 124, 320, ActionId::kVolumePanel, Osp::Ui::KEY_SPACE,
       true, 3},
  };
  for (const Case& c : cases) {
    StopApp();
    StartApp();
    Record(Tone(2205, 440.0, 8000.0));
    if (c.panelOpen) App().Tap(124, 320);
    ASSERT_EQ(State().volumePanelOpen, c.panelOpen) << c.what;
    App().Press(c.x, c.y);
    ASSERT_NE(State().pressedButton, -1) << c.what;
    ASSERT_EQ(ButtonAt(State().pressedButton).actionId, c.heldAction) << c.what;

    App().Key(c.key);
    EXPECT_EQ(State().pressedButton, -1) << c.what << ": the held button let go";
    EXPECT_EQ(HeldCount(), 0) << c.what;
    App().Move(c.x + 1, c.y);  // "Low pitch" lies under the panel's entries
    EXPECT_LE(HeldCount(), 1) << c.what;
    App().Release(c.x + 1, c.y);
    EXPECT_EQ(State().isRecording, c.recordingAfter) << c.what;
    EXPECT_FALSE(State().isPlaying) << c.what << ": the hidden button raised no action";
    EXPECT_FALSE(State().volumePanelOpen) << c.what;
    EXPECT_EQ(State().volume, c.volumeAfter) << c.what;
    EXPECT_EQ(HeldCount(), 0) << c.what;
  }
  // A level lost that way works again once the panel is back.
  StopApp();
  StartApp();
  App().Tap(124, 320);
  App().Press(124, 242);
  App().Key(Osp::Ui::KEY_SIDE_UP);
  App().Release(124, 242);
  App().Tap(124, 320);
  App().Tap(124, 242);
  EXPECT_EQ(State().volume, 2);
}

}  // namespace
