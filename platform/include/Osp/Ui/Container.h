#pragma once
// A control holding child controls, in the order added (later ones paint above earlier ones). The
// container owns its children and deletes them with itself.

#include <vector>

#include "Osp/Ui/Control.h"

namespace Osp { namespace Ui {

namespace Controls {
class Button;
}

class Container : public Control {
 public:
  ~Container() override;

  /// Takes ownership. E_INVALID_ARG when the control already has a parent or is this container.
  virtual Base::result AddControl(const Control& control);
  /// Removes and deletes the child. E_FILE_NOT_FOUND when it is not a child.
  virtual Base::result RemoveControl(const Control& control);
  /// The child of that name; with `recursive` also grandchildren, depth first. Null when none.
  Control* GetControl(const Base::String& name, bool recursive = false) const;
  Control* GetControl(int index) const;
  int GetControlCount() const { return static_cast<int>(children_.size()); }

  // ---- framework hooks ----
  /// Paints the children, in order, above whatever PaintSelf drew.
  void PaintTo(Graphics::Canvas& screen, int originX, int originY) override;
  /// Routes the touch to the child under the point (the one that took the press keeps the finger
  /// until it is released).
  bool HandleTouch(TouchStatus status, int x, int y) override;
  /// Tab and Shift+Tab move the focus to the next or previous child (in the order added, round) that
  /// is shown, enabled and an edit field or a button; a focused button is drawn with a focus mark and
  /// takes Enter as a tap. Other keys go to the focused child, then as SetKeyButton says.
  bool HandleKey(KeyCode key) override;
  bool HandleText(const char* utf8) override;
  /// Enter or Escape pressed while the focused child does not take it acts as a tap on `button` (a
  /// child of this container): nothing while the button is disabled.
  void SetKeyButton(KeyCode key, Controls::Button* button);
  /// The child that has the keyboard focus, or null.
  Control* GetFocusedControl() const { return focused_; }
  void SetFocusedControl(Control* control);

 protected:
  Container() = default;
  /// The container's own look, under its children.
  virtual void PaintSelf(Graphics::Canvas& screen, int originX, int originY);

 private:
  std::vector<Control*> children_;
  Control* touched_ = nullptr;  ///< the child holding the finger
  Control* focused_ = nullptr;
  Controls::Button* enterButton_ = nullptr;
  Controls::Button* escapeButton_ = nullptr;
};

}}  // namespace Osp::Ui
