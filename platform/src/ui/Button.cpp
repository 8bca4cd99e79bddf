/*
 * Draws a push button and turns touches into action events. HandleTouch keeps pressed_ in step
 * with the finger, PaintTo shows it, and a release inside calls Activate, which tells the
 * listeners. The container also calls Activate directly for the Enter and Escape keys.
 */
#include "Osp/Ui/Controls/Button.h"

#include "Osp/Graphics/Rectangle.h"
#include "Osp/Ui/IActionEventListener.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/ListenerList.h"
#include "platform/src/ui/Skin.h"

namespace Osp { namespace Ui { namespace Controls {

Button::Button() = default;

Base::result Button::AddActionEventListener(IActionEventListener& listener) {
  return platform::AddListener(listeners_, listener);
}

Base::result Button::RemoveActionEventListener(IActionEventListener& listener) {
  return platform::RemoveListener(listeners_, listener);
}

void Button::SetEnabled(bool enable) {
  Control::SetEnabled(enable);
  // Lets go of a held button, so that a release right after can't fire the action.
  if (!enable) pressed_ = false;
  platform::EventLoop::Instance().RequestCompose();
}

void Button::PaintTo(Graphics::Canvas& screen, int originX, int originY) {
  Skin::ButtonState state = Skin::ButtonState::Normal;
  if (!IsEnabled()) state = Skin::ButtonState::Disabled;
  else if (pressed_) state = Skin::ButtonState::Pressed;
  // The focus (given by Tab in a popup) is marked only on a button that can take it: an enabled one.
  Skin::DrawButton(screen, Graphics::Rectangle(originX, originY, GetWidth(), GetHeight()), text_, state,
                   IsFocused() && IsEnabled());
}

bool Button::Activate() {
  if (!IsEnabled()) return false;
  // A copy, because a listener may add or remove listeners during the call, which would upset a
  // loop over listeners_ itself.
  const std::vector<IActionEventListener*> listeners = listeners_;
  for (IActionEventListener* l : listeners) l->OnActionPerformed(*this, actionId_);
  return true;
}

bool Button::HandleTouch(TouchStatus status, int x, int y) {
  // The right and bottom edges are outside: a width of 100 takes x from 0 to 99.
  const bool inside = x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight();
  const bool was = pressed_;
  switch (status) {
    case TOUCH_PRESSED:
    case TOUCH_MOVED:
      // Sliding off lets the button go; sliding back on holds it again.
      pressed_ = IsEnabled() && inside;
      break;
    case TOUCH_RELEASED: {
      pressed_ = false;
      platform::EventLoop::Instance().RequestCompose();
      // A finger that slid off has already cleared pressed_, so its release does nothing.
      if (was && inside) Activate();
      return true;
    }
    default:
      pressed_ = false;
      break;
  }
  if (pressed_ != was) platform::EventLoop::Instance().RequestCompose();
  return true;
}

}}}  // namespace Osp::Ui::Controls
