// The thirteen on-screen buttons. Their order in `buttons` is fixed: it is the drawing order, the
// order in which touches are tested, and `pressedButton` refers to a button by its index.
#include "form/ActionIds.h"
#include "form/ButtonCostumEl.h"
#include "graphics/DesignGrid.h"
#include "form/FMainForm.h"
#include "graphics/SpriteSheet.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Graphics/Rectangle.h"

using Osp::Graphics::Rectangle;

namespace {

struct ButtonRow {
  const char* caption;
  int actionId;
  int kind;
  Rectangle drawRect;  // design coordinates
};

const ButtonRow kButtons[] = {
    {"Start recording", ActionId::kRecord, KIND_TRANSPORT, Sprites::kRecordButton.place},
    {"Play sound", ActionId::kPlay, KIND_TRANSPORT, Sprites::kPlayButton.place},
    {"Save sound", ActionId::kSave, KIND_TOOL, Sprites::kSaveButton.place},
    {"About", ActionId::kAbout, KIND_ABOUT, Sprites::kAboutButton.place},
    {"High pitch", ActionId::kHighPitch, KIND_EFFECT, Sprites::kHighPitchButton.place},
    {"Low pitch", ActionId::kLowPitch, KIND_EFFECT, Sprites::kLowPitchButton.place},
    {"Robot voice", ActionId::kRobotVoice, KIND_EFFECT, Sprites::kRobotVoiceButton.place},
    {"Volume", ActionId::kVolumePanel, KIND_TOOL, Sprites::kVolumeButton.place},
    // The volume panel's entries, top to bottom from level 5 to level 1.
    {"", ActionId::VolumeLevel(5), KIND_VOLUME_LEVEL, Sprites::VolumeEntry(5)},
    {"", ActionId::VolumeLevel(4), KIND_VOLUME_LEVEL, Sprites::VolumeEntry(4)},
    {"", ActionId::VolumeLevel(3), KIND_VOLUME_LEVEL, Sprites::VolumeEntry(3)},
    {"", ActionId::VolumeLevel(2), KIND_VOLUME_LEVEL, Sprites::VolumeEntry(2)},
    {"", ActionId::VolumeLevel(1), KIND_VOLUME_LEVEL, Sprites::VolumeEntry(1)},
};

}  // namespace

void FMainForm::CreateButtons() {
  buttons = new Osp::Base::Collection::ArrayList();
  buttons->Construct();
  for (const ButtonRow& row : kButtons) {
    ButtonCostumEl* button = new ButtonCostumEl(row.drawRect, row.actionId, row.kind, row.caption);
    if (row.kind == KIND_EFFECT) {
      // The neighbouring selectors' artworks overlap; a touch area 25 design units inside the
      // artwork on every side keeps a touch between them from choosing either.
      const Rectangle& r = button->drawRect;
      button->touchRect = DesignToPixels(Rectangle(r.x + 25, r.y + 25, r.width - 50, r.height - 50));
    }
    buttons->Add(button);
  }
}
