/*
 * A modal panel built from a "popup" layout resource and shown above the current form. Construct
 * fills it, SetShowState(true) only allows it to appear, and Show puts it on the Screen's stack;
 * SetShowState(false) or destruction takes it off again.
 */
#include "Osp/Ui/Controls/Popup.h"

#include "Osp/Graphics/Rectangle.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/LayoutParser.h"
#include "platform/src/ui/Screen.h"
#include "platform/src/ui/Skin.h"

namespace Osp { namespace Ui { namespace Controls {

// Hidden until SetShowState(true); the base version only is called, as there is nothing on the
// screen to remove yet.
Popup::Popup() { Control::SetShowState(false); }

Popup::~Popup() {
  // Screen holds a plain pointer, which must go before the popup does. HidePopup calls back into
  // the popup, so this has to happen while its base parts still exist.
  platform::Screen::Instance().HidePopup(this);
  platform::EventLoop::Instance().RequestCompose();
}

Base::result Popup::Construct(const Base::String& resourceId) {
  platform::Layout layout;
  const Base::result r = platform::BuildFromLayout(*this, resourceId, "popup", layout);
  if (r != Base::E_SUCCESS) return r;
  SetBounds(layout.x, layout.y, layout.width, layout.height);
  title_ = Base::String(layout.title);
  return Base::E_SUCCESS;
}

Base::result Popup::SetShowState(bool state) {
  Control::SetShowState(state);
  if (!state) {
    platform::Screen::Instance().HidePopup(this);
    platform::EventLoop::Instance().RequestCompose();
  }
  return Base::E_SUCCESS;
}

Base::result Popup::Show() {
  platform::Screen& screen = platform::Screen::Instance();
  // A popup that comes up goes over the form as it stands now.
  if (GetShowState() && !screen.IsShown(this)) screen.DrawFormBeforeOverlay();
  // Without the show state nothing is added, and Show merely presents the screen.
  if (GetShowState()) screen.ShowPopup(this);
  screen.PresentNow();
  return Base::E_SUCCESS;
}

bool Popup::HandleTouch(TouchStatus status, int x, int y) {
  // Modal: a touch anywhere is the popup's, even where no control lies.
  Container::HandleTouch(status, x, y);
  return true;
}

void Popup::PaintSelf(Graphics::Canvas& screen, int originX, int originY) {
  Skin::DrawPopup(screen, Graphics::Rectangle(originX, originY, GetWidth(), GetHeight()), title_);
}

}}}  // namespace Osp::Ui::Controls
