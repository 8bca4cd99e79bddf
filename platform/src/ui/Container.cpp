#include "Osp/Ui/Container.h"

#include "Osp/Ui/Controls/Button.h"

#include <algorithm>

#include "Osp/Graphics/Rectangle.h"

namespace Osp { namespace Ui {

Container::~Container() {
  SetFocusedControl(nullptr);
  touched_ = nullptr;
  std::vector<Control*> children;
  children.swap(children_);
  for (Control* c : children) {
    c->parent_ = nullptr;
    delete c;
  }
}

Base::result Container::AddControl(const Control& control) {
  Control* c = const_cast<Control*>(&control);
  if (c == this || c->parent_) return Base::E_INVALID_ARG;
  c->parent_ = this;
  children_.push_back(c);
  return Base::E_SUCCESS;
}

Base::result Container::RemoveControl(const Control& control) {
  std::vector<Control*>::iterator it = std::find(children_.begin(), children_.end(), &control);
  if (it == children_.end()) return Base::E_FILE_NOT_FOUND;
  Control* c = *it;
  if (focused_ == c) SetFocusedControl(nullptr);
  if (touched_ == c) touched_ = nullptr;
  if (static_cast<Control*>(enterButton_) == c) enterButton_ = nullptr;
  if (static_cast<Control*>(escapeButton_) == c) escapeButton_ = nullptr;
  children_.erase(it);
  c->parent_ = nullptr;
  delete c;
  return Base::E_SUCCESS;
}

Control* Container::GetControl(const Base::String& name, bool recursive) const {
  for (Control* c : children_)
    if (c->GetName() == name) return c;
  if (recursive) {
    for (Control* c : children_)
      if (Container* inner = dynamic_cast<Container*>(c))
        if (Control* found = inner->GetControl(name, true)) return found;
  }
  return nullptr;
}

Control* Container::GetControl(int index) const {
  if (index < 0 || index >= GetControlCount()) return nullptr;
  return children_[index];
}

void Container::SetFocusedControl(Control* control) {
  if (focused_ == control) return;
  Control* old = focused_;
  focused_ = control;
  if (old) old->SetFocused(false);
  if (control) control->SetFocused(true);
}

void Container::PaintSelf(Graphics::Canvas&, int, int) {}

void Container::PaintTo(Graphics::Canvas& screen, int originX, int originY) {
  PaintSelf(screen, originX, originY);
  for (Control* c : children_)
    if (c->GetShowState()) c->PaintTo(screen, originX + c->GetX(), originY + c->GetY());
}

bool Container::HandleTouch(TouchStatus status, int x, int y) {
  if (status == TOUCH_PRESSED) {
    touched_ = nullptr;
    // The topmost shown child under the finger takes it until the release.
    for (std::vector<Control*>::reverse_iterator it = children_.rbegin(); it != children_.rend(); ++it) {
      Control* c = *it;
      if (c->GetShowState() && c->GetBounds().Contains(Graphics::Point(x, y))) {
        touched_ = c;
        break;
      }
    }
    // Tapping a field gives it the focus; tapping a button or nothing leaves the focus where it is.
    if (touched_ && touched_->IsFocusable()) SetFocusedControl(touched_);
  }
  Control* target = touched_;
  if (status == TOUCH_RELEASED || status == TOUCH_FOCUS_OUT) touched_ = nullptr;
  if (!target) return false;
  target->HandleTouch(status, x - target->GetX(), y - target->GetY());
  return true;
}

bool Container::HandleKey(KeyCode key) {
  if (focused_ && focused_->HandleKey(key)) return true;
  Controls::Button* button = key == KEY_ENTER ? enterButton_ : key == KEY_ESC ? escapeButton_ : nullptr;
  return button ? button->Activate() : false;
}

void Container::SetKeyButton(KeyCode key, Controls::Button* button) {
  if (key == KEY_ENTER) enterButton_ = button;
  if (key == KEY_ESC) escapeButton_ = button;
}

bool Container::HandleText(const char* utf8) { return focused_ ? focused_->HandleText(utf8) : false; }

}}  // namespace Osp::Ui
