/*
 * Draws a text inside the label's bounds through Skin, either centred or at the left.
 */
#include "Osp/Ui/Controls/Label.h"

#include "Osp/Graphics/Rectangle.h"
#include "platform/src/ui/Skin.h"

namespace Osp { namespace Ui { namespace Controls {

Label::Label() = default;

void Label::PaintTo(Graphics::Canvas& screen, int originX, int originY) {
  Skin::DrawLabel(screen, Graphics::Rectangle(originX, originY, GetWidth(), GetHeight()), text_,
                  centered_ ? Skin::Align::Center : Skin::Align::Left);
}

}}}  // namespace Osp::Ui::Controls
