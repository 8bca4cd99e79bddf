// Touches and keys. A finger pressing or sliding onto an active button presses it; sliding off
// releases it without an action; lifting the finger from a pressed button raises its action through
// the command dispatch, then closes the volume panel when another button was used. The side keys step
// the volume level, clamped to 1..5.
//
// The desktop's shortcut keys each stand for one on-screen button and act as a tap on it (press and
// lift at once): only while that button accepts a tap, through the same dispatch, with the same
// closing of the volume panel. A key does not show the button pressed: there is no finger holding it,
// and the screen goes straight to what the lift leaves. Keys reach the form only while no popup or
// message box is shown (those take them), so no shortcut acts behind one.
#include "form/ActionIds.h"
#include "form/ButtonCostumEl.h"
#include "form/FMainForm.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Graphics/Point.h"
#include "Osp/Graphics/Rectangle.h"

using Osp::Graphics::Point;
using Osp::Ui::Control;
using Osp::Ui::TouchEventInfo;

namespace {

ButtonCostumEl* ButtonAt(const Osp::Base::Collection::ArrayList* buttons, int index) {
  return static_cast<ButtonCostumEl*>(buttons->GetAt(index));
}

// Which buttons accept touches in the current state. Effects stay away from the volume panel,
// which lies over them.
bool IsActive(const ButtonCostumEl& button, bool isRecording, bool isPlaying, bool volumePanelOpen) {
  switch (button.kind) {
    case KIND_TRANSPORT:
      return button.actionId == ActionId::kRecord || !isRecording;
    case KIND_TOOL:
      return !isRecording;
    case KIND_ABOUT:
      return !isRecording && !isPlaying;
    case KIND_EFFECT:
      return !isRecording && !isPlaying && !volumePanelOpen;
    case KIND_VOLUME_LEVEL:
      return volumePanelOpen;
    default:
      return false;
  }
}

// Whether using `button` closes the open volume panel: Volume toggles the panel itself and the level
// entries' own action closes it.
bool ClosesPanel(const ButtonCostumEl& button) {
  return button.actionId != ActionId::kVolumePanel && button.kind != KIND_VOLUME_LEVEL;
}

/// After a key's action, while a finger is down: the button under it that the action made inactive (a
/// panel entry of a panel that closed, Play or Volume once a recording started) lets go without an
/// action, as if the finger had slid off. Held on, it would raise its action at the lift where no tap
/// could (Play while recording), and stay pressed. The key's action has already redrawn.
void LetGoOfInactiveHold(const Osp::Base::Collection::ArrayList* buttons, int& pressedButton, bool isRecording,
                         bool isPlaying, bool volumePanelOpen) {
  if (pressedButton == -1) return;
  ButtonCostumEl* held = ButtonAt(buttons, pressedButton);
  if (IsActive(*held, isRecording, isPlaying, volumePanelOpen)) return;
  held->pressed = false;
  pressedButton = -1;
}

/// The action id of the on-screen button a shortcut key stands for; 0 for any other key.
int ButtonOfKey(Osp::Ui::KeyCode key) {
  switch (key) {
    case Osp::Ui::KEY_SPACE:
    case Osp::Ui::KEY_R:
      return ActionId::kRecord;
    case Osp::Ui::KEY_P:
      return ActionId::kPlay;
    case Osp::Ui::KEY_1:
      return ActionId::kHighPitch;
    case Osp::Ui::KEY_2:
      return ActionId::kLowPitch;
    case Osp::Ui::KEY_3:
      return ActionId::kRobotVoice;
    case Osp::Ui::KEY_V:
      return ActionId::kVolumePanel;
    case Osp::Ui::KEY_CTRL_S:
      return ActionId::kSave;
    case Osp::Ui::KEY_F1:
      return ActionId::kAbout;
    default:
      return 0;
  }
}

}  // namespace

void FMainForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                               const TouchEventInfo& touchInfo) {
  // A new finger means the last one's release never came (the window lost it, a popup took it):
  // its button lets go without an action, or it would stay pressed and refuse every later touch.
  if (pressedButton != -1) {
    ButtonCostumEl* held = ButtonAt(buttons, pressedButton);
    if (held->pressed) {
      held->pressed = false;
      RequestRedraw(true);
    }
  }
  pressedButton = -1;
  OnTouchMoved(source, currentPosition, touchInfo);
}

void FMainForm::OnTouchMoved(const Control&, const Point& currentPosition, const TouchEventInfo&) {
  bool changed = false;
  if (pressedButton != -1) {
    ButtonCostumEl* held = ButtonAt(buttons, pressedButton);
    if (!held->touchRect.Contains(currentPosition) && held->pressed) {
      // Slid off: back to the normal look, no action.
      held->pressed = false;
      pressedButton = -1;
      changed = true;
    }
  }
  const int count = buttons->GetCount();
  for (int i = 0; i < count; ++i) {
    ButtonCostumEl* button = ButtonAt(buttons, i);
    if (!IsActive(*button, isRecording, isPlaying, volumePanelOpen)) continue;
    if (!button->touchRect.Contains(currentPosition)) continue;
    if (button->pressed) break;  // still on the held button
    button->pressed = true;
    pressedButton = i;
    RequestRedraw(true);
    return;
  }
  if (changed) RequestRedraw(true);
}

void FMainForm::OnTouchReleased(const Control& source, const Point&, const TouchEventInfo&) {
  bool redraw = false;
  if (pressedButton != -1) {
    ButtonCostumEl* button = ButtonAt(buttons, pressedButton);
    if (button->pressed) {
      button->pressed = false;
      OnActionPerformed(source, button->actionId);
      redraw = true;
    }
    // The action runs first: Volume toggles the panel itself and the level entries close it.
    if (volumePanelOpen && ClosesPanel(*button)) {
      volumePanelOpen = false;
      redraw = true;
    }
  }
  pressedButton = -1;
  if (redraw) RequestRedraw(true);
}

void FMainForm::OnKeyPressed(const Control& source, Osp::Ui::KeyCode keyCode) {
  if (keyCode == Osp::Ui::KEY_SIDE_UP) {
    volume += 1;
  } else if (keyCode == Osp::Ui::KEY_SIDE_DOWN) {
    volume -= 1;
  } else {
    if (const int actionId = ButtonOfKey(keyCode)) TapByKey(source, actionId);
    LetGoOfInactiveHold(buttons, pressedButton, isRecording, isPlaying, volumePanelOpen);
    return;
  }
  if (volume > 5) volume = 5;
  if (volume <= 0) volume = 1;
  // The level's own action sets the device volume, closes the panel and redraws.
  OnActionPerformed(source, ActionId::VolumeLevel(volume));
  LetGoOfInactiveHold(buttons, pressedButton, isRecording, isPlaying, volumePanelOpen);
}

void FMainForm::TapByKey(const Control& source, int actionId) {
  const int count = buttons->GetCount();
  for (int i = 0; i < count; ++i) {
    ButtonCostumEl* button = ButtonAt(buttons, i);
    if (button->actionId != actionId) continue;
    if (!IsActive(*button, isRecording, isPlaying, volumePanelOpen)) return;
    OnActionPerformed(source, actionId);
    if (volumePanelOpen && ClosesPanel(*button)) volumePanelOpen = false;
    RequestRedraw(true);
    return;
  }
}

void FMainForm::OnTouchDoublePressed(const Control&, const Point&, const TouchEventInfo&) {}
void FMainForm::OnTouchFocusIn(const Control&, const Point&, const TouchEventInfo&) {}
void FMainForm::OnTouchFocusOut(const Control&, const Point&, const TouchEventInfo&) {}
void FMainForm::OnTouchLongPressed(const Control&, const Point&, const TouchEventInfo&) {}
void FMainForm::OnKeyReleased(const Control&, Osp::Ui::KeyCode) {}
void FMainForm::OnKeyLongPressed(const Control&, Osp::Ui::KeyCode) {}
