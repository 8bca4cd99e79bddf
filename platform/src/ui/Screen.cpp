#include "platform/src/ui/Screen.h"

#include <algorithm>
#include <cstring>

#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/Controls/Frame.h"
#include "Osp/Ui/Controls/Popup.h"
#include "platform/src/runtime/EventLoop.h"

namespace platform {

using namespace Osp;

Screen& Screen::Instance() {
  static Screen screen;
  return screen;
}

Screen::Screen() { canvas_.Construct(Graphics::Rectangle(0, 0, host::kScreenWidth, host::kScreenHeight)); }

void Screen::SetFrame(Ui::Controls::Frame* frame) {
  frame_ = frame;
  if (!frame) {
    popups_.clear();
    boxes_.clear();
    fingerDown_ = false;
  }
}

Ui::Controls::Form* Screen::CurrentForm() const { return frame_ ? frame_->GetCurrentForm() : nullptr; }

void Screen::ShowPopup(Ui::Controls::Popup* popup) {
  popups_.erase(std::remove(popups_.begin(), popups_.end(), popup), popups_.end());
  popups_.push_back(popup);
  if (!popup->GetFocusedControl()) {
    for (int i = 0; i < popup->GetControlCount(); ++i) {
      Ui::Control* c = popup->GetControl(i);
      if (c->GetShowState() && c->IsFocusable()) {
        popup->SetFocusedControl(c);
        break;
      }
    }
  }
}

void Screen::HidePopup(Ui::Controls::Popup* popup) {
  std::vector<Ui::Controls::Popup*>::iterator it = std::find(popups_.begin(), popups_.end(), popup);
  if (it == popups_.end()) return;
  popups_.erase(it);
  popup->SetFocusedControl(nullptr);
  // A finger held on the popup is released with it.
  popup->HandleTouch(Ui::TOUCH_FOCUS_OUT, -1, -1);
}

bool Screen::IsShown(const Ui::Controls::Popup* popup) const {
  return std::find(popups_.begin(), popups_.end(), popup) != popups_.end();
}

void Screen::PushBox(Box* box) { boxes_.push_back(box); }

void Screen::PopBox(Box* box) { boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end()); }

void Screen::DrawFormBeforeOverlay() {
  if (!EventLoop::Instance().FramesWanted()) return;
  if (Ui::Controls::Form* form = CurrentForm()) form->Draw();
}

void Screen::Compose() {
  std::uint32_t* dst = canvas_.GetPixels();
  const int stride = canvas_.GetStride();
  Ui::Controls::Form* form = CurrentForm();
  if (form && form->GetPixels()) {
    const std::uint32_t* src = form->GetPixels();
    for (int y = 0; y < host::kScreenHeight; ++y)
      std::memcpy(dst + y * stride, src + y * host::kScreenWidth, host::kScreenWidth * sizeof(std::uint32_t));
    // A form's own controls, if its layout has any, above its pixels.
    for (int i = 0; i < form->GetControlCount(); ++i) {
      Ui::Control* c = form->GetControl(i);
      if (c->GetShowState()) c->PaintTo(canvas_, form->GetX() + c->GetX(), form->GetY() + c->GetY());
    }
  } else {
    canvas_.FillRectangle(Graphics::Color::COLOR_BLACK, canvas_.GetBounds());
  }
  for (Ui::Controls::Popup* popup : popups_) {
    Ui::Skin::DrawDim(canvas_);
    popup->PaintTo(canvas_, popup->GetX(), popup->GetY());
  }
  for (Box* box : boxes_) {
    Ui::Skin::DrawDim(canvas_);
    Ui::Skin::DrawMessageBox(canvas_, box->layout, box->title, box->okPressed);
  }
}

void Screen::PresentNow() {
  host::Host* h = host::Host::Get();
  if (!h || !EventLoop::Instance().FramesWanted()) return;
  Compose();
  h->Present(canvas_.GetPixels());
}

void Screen::Dispatch(const host::InputEvent& event) {
  switch (event.type) {
    case host::InputType::TouchPressed:
    case host::InputType::TouchMoved:
    case host::InputType::TouchReleased:
      DispatchTouch(event);
      return;
    case host::InputType::KeyPressed:
    case host::InputType::KeyReleased: {
      if (!boxes_.empty()) return;  // the box's own loop reads keys
      const Ui::KeyCode key = static_cast<Ui::KeyCode>(event.key);
      if (Ui::Controls::Popup* popup = TopPopup()) {
        if (event.type == host::InputType::KeyPressed) popup->HandleKey(key);
        return;
      }
      if (Ui::Controls::Form* form = CurrentForm())
        form->NotifyKey(key, event.type == host::InputType::KeyPressed);
      return;
    }
    case host::InputType::Text:
      if (!boxes_.empty()) return;
      if (Ui::Controls::Popup* popup = TopPopup()) popup->HandleText(event.text);
      else if (Ui::Controls::Form* form = CurrentForm()) form->HandleText(event.text);
      return;
    default:
      return;
  }
}

void Screen::DispatchTouch(const host::InputEvent& event) {
  if (!boxes_.empty()) return;
  Ui::TouchStatus status = Ui::TOUCH_MOVED;
  if (event.type == host::InputType::TouchPressed) {
    status = Ui::TOUCH_PRESSED;
    fingerDown_ = true;
    startX_ = event.x;
    startY_ = event.y;
  } else if (event.type == host::InputType::TouchReleased) {
    if (!fingerDown_) return;
    status = Ui::TOUCH_RELEASED;
    fingerDown_ = false;
  } else if (!fingerDown_) {
    return;
  }
  if (Ui::Controls::Popup* popup = TopPopup()) {
    popup->HandleTouch(status, event.x - popup->GetX(), event.y - popup->GetY());
    return;
  }
  Ui::Controls::Form* form = CurrentForm();
  if (!form || !form->IsInitialized()) return;
  const int x = event.x - form->GetX();
  const int y = event.y - form->GetY();
  if (!form->HandleTouch(status, x, y))
    form->NotifyTouch(status, startX_ - form->GetX(), startY_ - form->GetY(), x, y);
}

}  // namespace platform
