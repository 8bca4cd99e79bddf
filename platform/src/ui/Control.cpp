/*
 * Holds what controls share: bounds, shown and enabled flags, and the touch and key listeners. The
 * painting and input methods here do nothing and report input as not handled; derived controls
 * replace those they need. The setters for bounds and flags only store, so a caller that wants the
 * change seen has to ask for it, for instance through RequestRedraw.
 */
#include "Osp/Ui/Control.h"

#include "Osp/Graphics/Point.h"
#include "Osp/Graphics/Rectangle.h"
#include "Osp/Ui/Container.h"
#include "Osp/Ui/IKeyEventListener.h"
#include "Osp/Ui/ITouchEventListener.h"
#include "Osp/Ui/Controls/Form.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/ListenerList.h"
#include "platform/src/ui/Screen.h"

namespace Osp { namespace Ui {

Control::Control() = default;

Control::~Control() {
  // The parent must not keep its focus on a dead control. Container clears parent_ before it
  // deletes a child, so this acts only when a control is destroyed some other way.
  if (parent_ && parent_->GetFocusedControl() == this) parent_->SetFocusedControl(nullptr);
}

Graphics::Rectangle Control::GetBounds() const { return Graphics::Rectangle(x_, y_, width_, height_); }

Base::result Control::SetBounds(int x, int y, int width, int height) {
  // Zero sizes are allowed; a negative one is refused before anything changes.
  if (width < 0 || height < 0) return Base::E_INVALID_ARG;
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  return Base::E_SUCCESS;
}

Base::result Control::SetBounds(const Graphics::Rectangle& rect) {
  return SetBounds(rect.x, rect.y, rect.width, rect.height);
}

Base::result Control::SetShowState(bool state) {
  shown_ = state;
  return Base::E_SUCCESS;
}

void Control::SetEnabled(bool enable) { enabled_ = enable; }

Base::result Control::Draw() { return Base::E_SUCCESS; }

Base::result Control::Show() {
  platform::Screen::Instance().PresentNow();
  return Base::E_SUCCESS;
}

void Control::RequestRedraw(bool show) const {
  (void)show;
  platform::EventLoop& loop = platform::EventLoop::Instance();
  // A form has pixels of its own that must be drawn anew; other controls are painted onto the
  // screen when it is composed.
  if (dynamic_cast<const Controls::Form*>(this))
    loop.RequestFormDraw();
  else
    loop.RequestCompose();
}

Base::result Control::AddTouchEventListener(ITouchEventListener& listener) {
  return platform::AddListener(touchListeners_, listener);
}

Base::result Control::RemoveTouchEventListener(ITouchEventListener& listener) {
  return platform::RemoveListener(touchListeners_, listener);
}

Base::result Control::AddKeyEventListener(IKeyEventListener& listener) {
  return platform::AddListener(keyListeners_, listener);
}

Base::result Control::RemoveKeyEventListener(IKeyEventListener& listener) {
  return platform::RemoveListener(keyListeners_, listener);
}

void Control::PaintTo(Graphics::Canvas&, int, int) {}

bool Control::HandleTouch(TouchStatus, int, int) { return false; }

// False lets the container go on to its enter or escape button.
bool Control::HandleKey(KeyCode) { return false; }

bool Control::HandleText(const char*) { return false; }

void Control::NotifyTouch(TouchStatus status, int startX, int startY, int x, int y) {
  // The point is where the finger is now; info also carries where the touch started.
  const Graphics::Point point(x, y);
  const TouchEventInfo info(status, startX, startY, x, y);
  // A copy: a listener may remove itself.
  const std::vector<ITouchEventListener*> listeners = touchListeners_;
  for (ITouchEventListener* l : listeners) {
    switch (status) {
      case TOUCH_PRESSED: l->OnTouchPressed(*this, point, info); break;
      case TOUCH_LONG_PRESSED: l->OnTouchLongPressed(*this, point, info); break;
      case TOUCH_RELEASED: l->OnTouchReleased(*this, point, info); break;
      case TOUCH_MOVED: l->OnTouchMoved(*this, point, info); break;
      case TOUCH_DOUBLE_PRESSED: l->OnTouchDoublePressed(*this, point, info); break;
      case TOUCH_FOCUS_IN: l->OnTouchFocusIn(*this, point, info); break;
      case TOUCH_FOCUS_OUT: l->OnTouchFocusOut(*this, point, info); break;
    }
  }
}

void Control::NotifyKey(KeyCode key, bool pressed) {
  // A copy, as in NotifyTouch: the list may change while the listeners run.
  const std::vector<IKeyEventListener*> listeners = keyListeners_;
  for (IKeyEventListener* l : listeners) {
    if (pressed)
      l->OnKeyPressed(*this, key);
    else
      l->OnKeyReleased(*this, key);
  }
}

}}  // namespace Osp::Ui
