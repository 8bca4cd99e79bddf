// The thirteen on-screen buttons. Their order in `buttons` is fixed: it is the drawing order, the
// order in which touches are tested, and `pressedButton` refers to a button by its index.
#include "form/ButtonCostumEl.h"
#include "form/FMainForm.h"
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
    {"Start recording", 103, KIND_TRANSPORT, Rectangle(5, 76, 147, 147)},
    {"Play sound", 102, KIND_TRANSPORT, Rectangle(5, 560, 147, 147)},
    {"Save sound", 104, KIND_TOOL, Rectangle(345, 589, 104, 104)},
    {"About", 107, KIND_ABOUT, Rectangle(305, 710, 170, 80)},
    {"High pitch", 111, KIND_EFFECT, Rectangle(-10, 228, 188, 296)},
    {"Low pitch", 112, KIND_EFFECT, Rectangle(146, 228, 188, 296)},
    {"Robot voice", 114, KIND_EFFECT, Rectangle(302, 228, 188, 296)},
    {"Volume", 106, KIND_TOOL, Rectangle(197, 589, 104, 104)},
    // The volume panel's entries, top to bottom from level 5 to level 1.
    {"", 125, KIND_VOLUME_LEVEL, Rectangle(178, 274, 141, 60)},
    {"", 124, KIND_VOLUME_LEVEL, Rectangle(178, 334, 141, 60)},
    {"", 123, KIND_VOLUME_LEVEL, Rectangle(178, 394, 141, 60)},
    {"", 122, KIND_VOLUME_LEVEL, Rectangle(178, 454, 141, 60)},
    {"", 121, KIND_VOLUME_LEVEL, Rectangle(178, 514, 141, 60)},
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
      button->touchRect = Rectangle((r.x + 25) / 2, (r.y + 25) / 2, (r.width - 50) / 2, (r.height - 50) / 2);
    }
    buttons->Add(button);
  }
}
