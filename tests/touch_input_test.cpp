// Touch and side keys on the real form, through the headless host's finger: which button a press,
// slide and lift picks, which action that raises (read back from the state the command leaves),
// which buttons are held afterwards, and the volume panel's closing rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "form/ActionIds.h"
#include "form/ButtonCostumEl.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Media/AudioOut.h"
#include "Osp/Ui/KeyCode.h"
#include "screen_fixture.h"

using namespace screen;
using Osp::Graphics::Rectangle;

namespace {

enum class From { Ready, PanelOpen, Recording, Playing };

const char* Name(From s) {
  switch (s) {
    case From::Ready: return "ready";
    case From::PanelOpen: return "volume panel open";
    case From::Recording: return "recording";
    case From::Playing: return "playing";
  }
  return "?";
}

enum class Finger { Press, Move, Release };

struct Step {
  Finger finger;
  ScreenPoint at;
};

std::vector<Step> TapAt(ScreenPoint p) { return {{Finger::Press, p}, {Finger::Release, p}}; }

// What the user can see of the form's state; the action a touch raised is read from its change.
struct Observed {
  bool recording, playing, panel, about, save;
  int effect, volume;
  size_t boxes;
};

class TouchInputTest : public ScreenFixture {
 protected:
  // A recording of a second exists and nothing runs; then the setup's own taps.
  void Prepare(From setup) {
    MakeRecording(1.0);
    switch (setup) {
      case From::Ready: break;
      case From::PanelOpen: Tap(kVolume); ASSERT_TRUE(State().volumePanelOpen); break;
      case From::Recording: Tap(kRecord); Speak(0.2); ASSERT_TRUE(State().isRecording); break;
      case From::Playing: Tap(kPlay); ASSERT_TRUE(State().isPlaying); break;
    }
  }

  Observed Observe() {
    return {State().isRecording, State().isPlaying, State().volumePanelOpen, Shown(State().aboutPopup),
            Shown(State().savePopup), State().effect, State().volume, App().MessageBoxes().size()};
  }

  // The command that explains the change from `b` to `a`; 0 for no change, -1 for a change no single
  // command makes (a message box, for instance).
  static int RaisedAction(const Observed& b, const Observed& a) {
    if (a.boxes != b.boxes) return -1;
    if (a.recording != b.recording) return ActionId::kRecord;
    if (a.save && !b.save) return ActionId::kSave;
    if (a.about && !b.about) return ActionId::kAbout;
    if (a.effect != b.effect) {
      return a.effect == 1 ? ActionId::kHighPitch : a.effect == 2 ? ActionId::kLowPitch : ActionId::kRobotVoice;
    }
    if (a.volume != b.volume) return ActionId::VolumeLevel(a.volume);
    if (a.playing != b.playing) return ActionId::kPlay;
    if (a.panel != b.panel) return ActionId::kVolumePanel;
    return 0;
  }

  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      switch (s.finger) {
        case Finger::Press: Press(s.at); break;
        case Finger::Move: Move(s.at); break;
        case Finger::Release: Release(s.at); break;
      }
    }
    ASSERT_TRUE(App().WaitForThreads());  // an effect's render
  }

  ButtonCostumEl& Button(int index) { return *static_cast<ButtonCostumEl*>(State().buttons->GetAt(index)); }

  // Exactly `held` (a list index, or -1) shows pressed and is the tracked button.
  void ExpectHeld(int held, const std::string& what) {
    EXPECT_EQ(State().pressedButton, held) << what;
    for (int i = 0; i < State().buttons->GetCount(); ++i) {
      EXPECT_EQ(Button(i).pressed, i == held) << what << ": button " << i << " (" << Button(i).caption.ToUtf8()
                                              << ")";
    }
  }
};

TEST_F(TouchInputTest, EveryButtonHasItsActionKindAndTouchArea) {
  struct Row {
    int actionId, kind;
    Rectangle touch;
  };
  // The effect selectors react only 25 design units (12 pixels) inside their artwork, which overlaps
  // the neighbours' and, for "High pitch", starts left of the screen.
  const Row rows[] = {
      {ActionId::kRecord, KIND_TRANSPORT, Rectangle(2, 38, 73, 73)},
      {ActionId::kPlay, KIND_TRANSPORT, Rectangle(2, 280, 73, 73)},
      {ActionId::kSave, KIND_TOOL, Rectangle(172, 294, 52, 52)},
      {ActionId::kAbout, KIND_ABOUT, Rectangle(152, 355, 85, 40)},
      {ActionId::kHighPitch, KIND_EFFECT, Rectangle(7, 126, 69, 123)},
      {ActionId::kLowPitch, KIND_EFFECT, Rectangle(85, 126, 69, 123)},
      {ActionId::kRobotVoice, KIND_EFFECT, Rectangle(163, 126, 69, 123)},
      {ActionId::kVolumePanel, KIND_TOOL, Rectangle(98, 294, 52, 52)},
      {ActionId::VolumeLevel(5), KIND_VOLUME_LEVEL, Rectangle(89, 137, 70, 30)},
      {ActionId::VolumeLevel(4), KIND_VOLUME_LEVEL, Rectangle(89, 167, 70, 30)},
      {ActionId::VolumeLevel(3), KIND_VOLUME_LEVEL, Rectangle(89, 197, 70, 30)},
      {ActionId::VolumeLevel(2), KIND_VOLUME_LEVEL, Rectangle(89, 227, 70, 30)},
      {ActionId::VolumeLevel(1), KIND_VOLUME_LEVEL, Rectangle(89, 257, 70, 30)},
  };
  ASSERT_EQ(State().buttons->GetCount(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(Button(i).actionId, rows[i].actionId) << "button " << i;
    EXPECT_EQ(Button(i).kind, rows[i].kind) << "button " << i;
    EXPECT_EQ(Button(i).touchRect, rows[i].touch) << "button " << i << " touch area is (" << Button(i).touchRect.x
                                                  << ", " << Button(i).touchRect.y << ", " << Button(i).touchRect.width
                                                  << ", " << Button(i).touchRect.height << ")";
  }
  ExpectHeld(-1, "right after start-up");
}

TEST_F(TouchInputTest, PressSlideAndLiftRaiseTheActionOfTheButtonLastHeld) {
  struct Case {
    const char* name;
    From setup;
    std::vector<Step> steps;
    int action;      // raised, or 0
    int heldAfter;   // list index, or -1
    bool panelAfter;
  };
  const ScreenPoint onRecordStill{44, 80};
  const ScreenPoint betweenSelectors{80, 200};  // on both artworks, in neither touch area
  const ScreenPoint leftOfHighPitch{4, 187};
  const Case cases[] = {
      {"tap on record", From::Ready, TapAt(kRecord), ActionId::kRecord, -1, false},
      {"press on record, slide off", From::Ready, {{Finger::Press, kRecord}, {Finger::Move, kEmpty}}, 0, -1, false},
      {"press on record, slide off, lift", From::Ready,
       {{Finger::Press, kRecord}, {Finger::Move, kEmpty}, {Finger::Release, kEmpty}}, 0, -1, false},
      {"press on record, move within it", From::Ready,
       {{Finger::Press, kRecord}, {Finger::Move, onRecordStill}}, 0, 0, false},
      {"press on nothing, slide onto save", From::Ready, {{Finger::Press, kEmpty}, {Finger::Move, kSave}}, 0, 2,
       false},
      {"press on nothing, slide onto save, lift", From::Ready,
       {{Finger::Press, kEmpty}, {Finger::Move, kSave}, {Finger::Release, kSave}}, ActionId::kSave, -1, false},
      {"press on record, slide onto play", From::Ready, {{Finger::Press, kRecord}, {Finger::Move, kPlay}}, 0, 1,
       false},
      {"press on record, slide onto play, lift", From::Ready,
       {{Finger::Press, kRecord}, {Finger::Move, kPlay}, {Finger::Release, kPlay}}, ActionId::kPlay, -1, false},
      {"press on save, lift elsewhere without sliding", From::Ready,
       {{Finger::Press, kSave}, {Finger::Release, kEmpty}}, ActionId::kSave, -1, false},
      // A press whose release never came: the next press lets that button go without its action.
      {"press on record, press on save without a release", From::Ready,
       {{Finger::Press, kRecord}, {Finger::Press, kSave}}, 0, 2, false},
      {"press on record, press on save without a release, lift", From::Ready,
       {{Finger::Press, kRecord}, {Finger::Press, kSave}, {Finger::Release, kSave}}, ActionId::kSave, -1, false},
      {"a press lost its release, then a tap on the same button", From::Ready,
       {{Finger::Press, kRecord}, {Finger::Press, kRecord}, {Finger::Release, kRecord}}, ActionId::kRecord, -1, false},
      {"tap between two selectors", From::Ready, TapAt(betweenSelectors), 0, -1, false},
      {"tap on the high pitch artwork left of its touch area", From::Ready, TapAt(leftOfHighPitch), 0, -1, false},
      {"tap on high pitch", From::Ready, TapAt(kHighPitch), ActionId::kHighPitch, -1, false},
      {"tap on robot voice", From::Ready, TapAt(kRobotVoice), ActionId::kRobotVoice, -1, false},
      {"tap on about", From::Ready, TapAt(kAbout), ActionId::kAbout, -1, false},
      {"tap on volume", From::Ready, TapAt(kVolume), ActionId::kVolumePanel, -1, true},
      {"tap where the closed panel's level 3 would be", From::Ready, TapAt(kLevel3), ActionId::kLowPitch, -1, false},

      {"panel open: tap on nothing", From::PanelOpen, TapAt(kEmpty), 0, -1, true},
      {"panel open: tap on high pitch", From::PanelOpen, TapAt(kHighPitch), 0, -1, true},
      {"panel open: tap on low pitch, under the panel", From::PanelOpen, TapAt(kLowPitch), ActionId::VolumeLevel(4),
       -1, false},
      {"panel open: tap on level 4", From::PanelOpen, TapAt(kLevel4), ActionId::VolumeLevel(4), -1, false},
      {"panel open: tap on level 1", From::PanelOpen, TapAt(kLevel1), ActionId::VolumeLevel(1), -1, false},
      {"panel open: tap on volume", From::PanelOpen, TapAt(kVolume), ActionId::kVolumePanel, -1, false},
      {"panel open: tap on play", From::PanelOpen, TapAt(kPlay), ActionId::kPlay, -1, false},
      {"panel open: tap on save", From::PanelOpen, TapAt(kSave), ActionId::kSave, -1, false},
      {"panel open: press on level 4, slide onto level 2", From::PanelOpen,
       {{Finger::Press, kLevel4}, {Finger::Move, kLevel2}}, 0, 11, true},
      {"panel open: press on level 4, slide off, lift", From::PanelOpen,
       {{Finger::Press, kLevel4}, {Finger::Move, kEmpty}, {Finger::Release, kEmpty}}, 0, -1, true},

      {"recording: tap on play", From::Recording, TapAt(kPlay), 0, -1, false},
      {"recording: tap on save", From::Recording, TapAt(kSave), 0, -1, false},
      {"recording: tap on volume", From::Recording, TapAt(kVolume), 0, -1, false},
      {"recording: tap on about", From::Recording, TapAt(kAbout), 0, -1, false},
      {"recording: tap on high pitch", From::Recording, TapAt(kHighPitch), 0, -1, false},
      {"recording: tap on record", From::Recording, TapAt(kRecord), ActionId::kRecord, -1, false},

      {"playing: tap on about", From::Playing, TapAt(kAbout), 0, -1, false},
      {"playing: tap on low pitch", From::Playing, TapAt(kLowPitch), 0, -1, false},
      {"playing: tap on volume", From::Playing, TapAt(kVolume), ActionId::kVolumePanel, -1, true},
      {"playing: tap on play", From::Playing, TapAt(kPlay), ActionId::kPlay, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.setup)) + ", " + c.name);
    StopApp();
    StartApp();
    Prepare(c.setup);
    if (HasFatalFailure()) return;
    const Observed before = Observe();
    Run(c.steps);
    EXPECT_EQ(RaisedAction(before, Observe()), c.action) << c.name;
    ExpectHeld(c.heldAfter, c.name);
    EXPECT_EQ(State().volumePanelOpen, c.panelAfter) << c.name;
  }
}

TEST_F(TouchInputTest, SideKeysStepTheVolumeWithinOneToFiveAndRaiseTheLevelsAction) {
  struct Case {
    const char* name;
    From setup;
    ScreenPoint startLevel;  // tapped on the panel first (level 3 is the start-up level)
    int key;
    int volume, deviceVolume;
  };
  const Case cases[] = {
      {"up at level 5 stays at 5", From::Ready, kLevel5, Osp::Ui::KEY_SIDE_UP, 5, 90},
      {"down at level 1 stays at 1", From::Ready, kLevel1, Osp::Ui::KEY_SIDE_DOWN, 1, 15},
      {"up from level 3", From::Ready, kLevel3, Osp::Ui::KEY_SIDE_UP, 4, 70},
      {"down while recording", From::Recording, kLevel3, Osp::Ui::KEY_SIDE_DOWN, 2, 30},
      {"up while playing", From::Playing, kLevel3, Osp::Ui::KEY_SIDE_UP, 4, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopApp();
    StartApp();
    MakeRecording(1.0);
    Tap(kVolume);
    Tap(c.startLevel);
    if (c.setup == From::Ready) {
      // The level's action runs even when the value is clamped: it closes the panel again.
      Tap(kVolume);
      ASSERT_TRUE(State().volumePanelOpen);
    }
    if (c.setup == From::Recording) Tap(kRecord);
    if (c.setup == From::Playing) Tap(kPlay);
    App().Key(c.key);
    EXPECT_EQ(State().volume, c.volume);
    EXPECT_EQ(State().audioOut->GetVolume(), c.deviceVolume);
    EXPECT_FALSE(State().volumePanelOpen);
    EXPECT_EQ(State().isRecording, c.setup == From::Recording);
    EXPECT_EQ(State().isPlaying, c.setup == From::Playing);
  }
}

// Each shortcut key against a tap on its button, from each state: where the tap would act, the key
// leaves the same state and the same screen (no button held, none drawn pressed); where the button
// takes no tap (Play while recording, the effects under the open volume panel or while busy, About
// while playing), the key changes nothing at all.
TEST_F(TouchInputTest, ShortcutKeysActAsATapOnTheirButtonOnlyWhereATapWould) {
  using namespace Osp::Ui;
  const struct {
    int key;
    const char* name;
    ScreenPoint button;
  } keys[] = {{KEY_SPACE, "Space", kRecord}, {KEY_R, "R", kRecord},         {KEY_P, "P", kPlay},
              {KEY_1, "1", kHighPitch},     {KEY_2, "2", kLowPitch},        {KEY_3, "3", kRobotVoice},
              {KEY_V, "V", kVolume},        {KEY_CTRL_S, "Ctrl+S", kSave},  {KEY_F1, "F1", kAbout}};
  const From setups[] = {From::Ready, From::PanelOpen, From::Recording, From::Playing};
  // The keys that do nothing in a state; every other key acts as the tap on its button.
  auto ignored = [](From setup, int key) {
    const bool effect = key == KEY_1 || key == KEY_2 || key == KEY_3;
    switch (setup) {
      case From::Ready: return false;
      case From::PanelOpen: return effect;
      case From::Recording: return key != KEY_SPACE && key != KEY_R;
      case From::Playing: return effect || key == KEY_F1;
    }
    return false;
  };
  struct Outcome {
    Observed state;
    std::vector<std::uint32_t> screen;
  };
  auto run = [&](From setup, const std::function<void()>& input) {
    StopApp();
    StartApp();
    Prepare(setup);
    const Outcome before{Observe(), App().Screen()};
    input();
    EXPECT_TRUE(App().WaitForThreads());
    return std::make_pair(before, Outcome{Observe(), App().Screen()});
  };
  for (From setup : setups) {
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(Name(setup)) + ", " + k.name);
      const auto [before, byKey] = run(setup, [&] { App().Key(k.key); });
      if (HasFatalFailure()) return;
      ExpectHeld(-1, "after the key");
      if (ignored(setup, k.key)) {
        EXPECT_EQ(RaisedAction(before.state, byKey.state), 0);
        EXPECT_TRUE(byKey.screen == before.screen) << "the screen changed";
        continue;
      }
      const auto [unused, byTap] = run(setup, [&] { Tap(k.button); });
      EXPECT_NE(RaisedAction(before.state, byTap.state), 0) << "the tap itself acted";
      EXPECT_EQ(RaisedAction(before.state, byKey.state), RaisedAction(before.state, byTap.state));
      EXPECT_EQ(byKey.state.panel, byTap.state.panel);
      EXPECT_TRUE(byKey.screen == byTap.screen) << "the key's screen is not the tap's";
    }
  }
}

// While a popup or a message box is up, the keys are theirs: none reaches the form.
TEST_F(TouchInputTest, NoShortcutActsBehindAPopupOrAMessageBox) {
  using namespace Osp::Ui;
  MakeRecording(1.0);
  const int shortcuts[] = {KEY_SPACE, KEY_R, KEY_P, KEY_1, KEY_2, KEY_3, KEY_V, KEY_CTRL_S, KEY_F1};

  App().Key(KEY_F1);
  ASSERT_TRUE(Shown(State().aboutPopup));
  Observed before = Observe();
  for (int key : shortcuts) App().Key(key);
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(RaisedAction(before, Observe()), 0) << "behind the about popup";
  EXPECT_TRUE(Shown(State().aboutPopup));
  App().Key(KEY_ESC);
  EXPECT_FALSE(Shown(State().aboutPopup));

  App().Key(KEY_CTRL_S);
  ASSERT_TRUE(Shown(State().savePopup));
  before = Observe();
  for (int key : shortcuts) App().Key(key);
  App().Type("r1 ");  // into the name field, which has the focus
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(RaisedAction(before, Observe()), 0) << "behind the save popup";
  EXPECT_TRUE(Shown(State().savePopup));
  App().Key(KEY_ESC);
  EXPECT_FALSE(Shown(State().savePopup));

  // A message box closed by the keys given to it: the ones before Enter do nothing.
  StopApp();
  StartApp();
  App().Host().SetBoxHandler([this](const host::HeadlessHost::ShownMessageBox&) {
    for (int key : {KEY_R, KEY_SPACE, KEY_V, KEY_F1, KEY_ENTER}) App().Host().InjectKey(key);
  });
  before = Observe();
  App().Key(KEY_P);  // "No recording"
  ASSERT_EQ(App().MessageBoxes().size(), 1u);
  App().PumpUntilIdle();
  Observed after = Observe();
  EXPECT_EQ(after.boxes, 1u);
  after.boxes = before.boxes;
  EXPECT_EQ(RaisedAction(before, after), 0) << "behind the message box";
  EXPECT_FALSE(State().isRecording);
}

TEST_F(TouchInputTest, OtherKeysChangeNothing) {
  Tap(kVolume);
  App().Key(Osp::Ui::KEY_ENTER);
  App().Key(Osp::Ui::KEY_ESC);
  EXPECT_EQ(State().volume, 3);
  EXPECT_EQ(State().audioOut->GetVolume(), 50);
  EXPECT_TRUE(State().volumePanelOpen);
}

}  // namespace
