/*
 * Keeps what is on the screen, composes it into one canvas and passes input to the topmost layer.
 * PresentNow first takes the host's scale, redraws the form if that changed, then composes and
 * hands over the pixels. Frame, popups and boxes are held as plain pointers, so their owners must
 * take them off before destroying them.
 */
#include "platform/src/ui/Screen.h"

#include <algorithm>
#include <cstring>

#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/Controls/Frame.h"
#include "Osp/Ui/Controls/Popup.h"
#include "platform/src/graphics/PixelLimits.h"
#include "platform/src/runtime/EventLoop.h"

namespace platform {

using namespace Osp;

Screen& Screen::Instance() {
  static Screen screen;
  return screen;
}

Screen::Screen() : canvas_(new Graphics::Canvas()) {
  canvas_->Construct(Graphics::Rectangle(0, 0, host::kScreenWidth, host::kScreenHeight), 1);
}

// A change replaces `canvas_`, so a reference got from Composed() must not be kept across a call.
bool Screen::TakeHostScale() {
  host::Host* h = host::Host::Get();
  const int wanted = std::clamp(h ? h->ScreenScale() : 1, 1, Graphics::kMaxPixelScale);
  // Set even when the canvas already fits: detaching a frame puts the shared scale back to 1 but
  // leaves the canvas, so at host scale 2 the next frame finds a matching canvas and still needs
  // the 2 restored.
  Graphics::SetScreenPixelScale(wanted);
  if (wanted == canvas_->GetPixelScale()) return false;
  // The old canvas goes before the new one is made: the two are never held at once.
  canvas_.reset();
  canvas_.reset(new Graphics::Canvas());
  canvas_->Construct(Graphics::Rectangle(0, 0, host::kScreenWidth, host::kScreenHeight), wanted);
  return true;
}

void Screen::SetFrame(Ui::Controls::Frame* frame) {
  if (frame) TakeHostScale();
  frame_ = frame;
  if (!frame) {
    // The lists are just emptied; the popups get no call, unlike in HidePopup.
    popups_.clear();
    boxes_.clear();
    // Moves and releases of a finger pressed before the detach are then ignored for the next
    // frame.
    fingerDown_ = false;
    // With no application on the screen, what is drawn off-screen is drawn at 1x again; the next
    // frame set takes its host's scale.
    Graphics::SetScreenPixelScale(1);
  }
}

Ui::Controls::Form* Screen::CurrentForm() const { return frame_ ? frame_->GetCurrentForm() : nullptr; }

void Screen::ShowPopup(Ui::Controls::Popup* popup) {
  // Removing it first keeps each popup in the list once and makes the last shown the topmost.
  popups_.erase(std::remove(popups_.begin(), popups_.end(), popup), popups_.end());
  popups_.push_back(popup);
  // A focus set earlier is kept; otherwise the first visible focusable control gets it.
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
  // A popup that is not shown is left alone, so hiding twice is harmless.
  if (it == popups_.end()) return;
  popups_.erase(it);
  popup->SetFocusedControl(nullptr);
  // A finger held on the popup is released with it.
  popup->HandleTouch(Ui::TOUCH_FOCUS_OUT, -1, -1);
}

bool Screen::IsShown(const Ui::Controls::Popup* popup) const {
  return std::find(popups_.begin(), popups_.end(), popup) != popups_.end();
}

// The box stays the caller's and must live until PopBox.
void Screen::PushBox(Box* box) { boxes_.push_back(box); }

void Screen::PopBox(Box* box) { boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end()); }

void Screen::DrawFormBeforeOverlay() {
  if (!EventLoop::Instance().FramesWanted()) return;
  if (Ui::Controls::Form* form = CurrentForm()) form->Draw();
}

void Screen::Compose() {
  // Painted from back to front: form pixels, the form's controls, popups, then boxes.
  Graphics::Canvas& canvas = *canvas_;
  std::uint32_t* dst = canvas.GetPixels();
  const int stride = canvas.GetStride();
  const int scale = canvas.GetPixelScale();
  Ui::Controls::Form* form = CurrentForm();
  if (form && form->GetPixels()) {
    const std::uint32_t* src = form->GetPixels();
    if (form->GetPixelScale() == scale) {
      // The form's rows lie directly one after another, `w` pixels each, while the canvas steps by
      // its own stride, hence the copy row by row.
      const int w = host::kScreenWidth * scale;
      for (int y = 0; y < host::kScreenHeight * scale; ++y)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * stride, src + static_cast<std::ptrdiff_t>(y) * w,
                    w * sizeof(std::uint32_t));
    } else {
      // Pixels of another scale (a form not drawn since the scale changed), scaled to this one.
      const int fs = form->GetPixelScale();
      Graphics::Canvas pixels;
      // Wraps the form's pixels without the const; they serve only as the source of the copy.
      pixels.ConstructOver(const_cast<std::uint32_t*>(src), host::kScreenWidth * fs, host::kScreenHeight * fs,
                           host::kScreenWidth * fs, fs);
      canvas.Copy(Graphics::Point(0, 0), pixels, pixels.GetBounds());
    }
    // A form's own controls, if its layout has any, above its pixels.
    for (int i = 0; i < form->GetControlCount(); ++i) {
      Ui::Control* c = form->GetControl(i);
      if (c->GetShowState()) c->PaintTo(canvas, form->GetX() + c->GetX(), form->GetY() + c->GetY());
    }
  } else {
    canvas.FillRectangle(Graphics::Color::COLOR_BLACK, canvas.GetBounds());
  }
  for (Ui::Controls::Popup* popup : popups_) {
    // Each layer dims all below it, so with two popups the form is dimmed twice.
    Ui::Skin::DrawDim(canvas);
    popup->PaintTo(canvas, popup->GetX(), popup->GetY());
  }
  for (Box* box : boxes_) {
    Ui::Skin::DrawDim(canvas);
    Ui::Skin::DrawMessageBox(canvas, box->layout, box->title, box->okPressed);
  }
}

void Screen::PresentNow() {
  host::Host* h = host::Host::Get();
  if (!h || !EventLoop::Instance().FramesWanted()) return;
  // The scale is taken before `redrawing_` is tested, so a call nested in the form's Draw still
  // gets a canvas of the right scale but does not start another Draw.
  if (TakeHostScale() && !redrawing_) {
    // The form's pixels are of the old scale: drawn again at the new one before they are composed.
    Ui::Controls::Form* form = CurrentForm();
    if (form && form->IsInitialized()) {
      redrawing_ = true;
      form->Draw();
      redrawing_ = false;
    }
  }
  Compose();
  h->Present(canvas_->GetPixels(), canvas_->GetPixelScale());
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
        // A popup gets key presses only; releases stop here and do not reach the form beneath.
        if (event.type == host::InputType::KeyPressed) popup->HandleKey(key);
        return;
      }
      if (Ui::Controls::Form* form = CurrentForm())
        form->NotifyKey(key, event.type == host::InputType::KeyPressed);
      return;
    }
    case host::InputType::ScaleChanged:
      // The next frame at the new scale, the form drawn at it first; the pixels shown meanwhile are
      // the host's own business.
      TakeHostScale();
      if (EventLoop::Instance().FramesWanted()) EventLoop::Instance().RequestFormDraw();
      return;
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
  // A press opens a touch and notes its start; moves and releases without one are dropped below.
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
    // Positions are passed relative to the receiver: with the popup at (20, 60), a touch at (50,
    // 100) arrives as (30, 40).
    popup->HandleTouch(status, event.x - popup->GetX(), event.y - popup->GetY());
    return;
  }
  Ui::Controls::Form* form = CurrentForm();
  if (!form || !form->IsInitialized()) return;
  const int x = event.x - form->GetX();
  const int y = event.y - form->GetY();
  // The form's controls come first; only a touch none of them handled is reported to the form's
  // listeners, along with its starting point.
  if (!form->HandleTouch(status, x, y))
    form->NotifyTouch(status, startX_ - form->GetX(), startY_ - form->GetY(), x, y);
}

}  // namespace platform
