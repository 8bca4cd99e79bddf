#include "Osp/Ui/Container.h"

#include "Osp/Ui/Controls/Button.h"

#include <algorithm>

#include "Osp/Graphics/Rectangle.h"
#include "platform/host/Host.h"
#include "platform/src/runtime/EventLoop.h"

namespace Osp { namespace Ui {

// The framework's key codes are the host's (the screen passes host keys on as they are).
constexpr bool Same(KeyCode key, int hostKey) { return static_cast<int>(key) == hostKey; }
static_assert(Same(KEY_END, host::kKeyEnd) && Same(KEY_TAB, host::kKeyTab) && Same(KEY_BACKTAB, host::kKeyBackTab) &&
                  Same(KEY_F1, host::kKeyF1) && Same(KEY_CTRL_A, host::kKeyCtrlA) && Same(KEY_CTRL_S, host::kKeyCtrlS) &&
                  Same(KEY_SPACE, host::kKeySpace) && Same(KEY_0, host::kKey0) && Same(KEY_9, host::kKey0 + 9) &&
                  Same(KEY_A, host::kKeyA) && Same(KEY_Z, host::kKeyA + 25),
              "Osp::Ui::KeyCode and host::HostKey number the keys alike");

namespace {

/// Whether Tab may give `c` the focus: shown, enabled, and a field or a button.
bool TakesTabFocus(const Control& c) {
  return c.GetShowState() && c.IsEnabled() && (c.IsFocusable() || dynamic_cast<const Controls::Button*>(&c));
}

/// Moves the container's focus `step` places (1 forward, -1 back) among the children Tab may focus,
/// round; from none (or a child Tab skips) to the first or the last.
void MoveFocus(Container& container, int step) {
  std::vector<Control*> ring;
  for (int i = 0; i < container.GetControlCount(); ++i)
    if (TakesTabFocus(*container.GetControl(i))) ring.push_back(container.GetControl(i));
  if (ring.empty()) return;
  const std::vector<Control*>::iterator at = std::find(ring.begin(), ring.end(), container.GetFocusedControl());
  const int count = static_cast<int>(ring.size());
  const int next = at == ring.end() ? (step > 0 ? 0 : count - 1)
                                    : (static_cast<int>(at - ring.begin()) + step + count) % count;
  container.SetFocusedControl(ring[static_cast<size_t>(next)]);
  platform::EventLoop::Instance().RequestCompose();
}

}  // namespace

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
  if (key == KEY_TAB || key == KEY_BACKTAB) {
    MoveFocus(*this, key == KEY_TAB ? 1 : -1);
    return true;
  }
  // Enter on a focused button is a tap on it; a field that does not take Enter leaves it to the
  // layout's enter button.
  if (key == KEY_ENTER) {
    if (Controls::Button* focusedButton = dynamic_cast<Controls::Button*>(focused_)) {
      focusedButton->Activate();  // nothing while disabled
      return true;
    }
  }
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
