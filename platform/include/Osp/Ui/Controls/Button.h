#pragma once
// A push button: a tap (press, then release inside it) raises its action id to every action listener,
// on the main thread. Sliding off before the release raises nothing. Disabled: raises nothing and is
// drawn disabled.

#include <vector>

#include "Osp/Ui/Control.h"

namespace Osp { namespace Ui {
class IActionEventListener;
}}

namespace Osp { namespace Ui { namespace Controls {

class Button : public Control {
 public:
  Button();

  void SetText(const Base::String& text) { text_ = text; }
  Base::String GetText() const { return text_; }
  void SetActionId(int actionId) { actionId_ = actionId; }
  int GetActionId() const { return actionId_; }
  /// Not owned; must outlive the button or be removed first.
  Base::result AddActionEventListener(IActionEventListener& listener);
  Base::result RemoveActionEventListener(IActionEventListener& listener);

  /// Whether the finger is holding the button down.
  bool IsPressed() const { return pressed_; }

  // ---- framework hooks ----
  void PaintTo(Graphics::Canvas& screen, int originX, int originY) override;
  bool HandleTouch(TouchStatus status, int x, int y) override;
  /// Raises the action as a tap does; false (nothing raised) while disabled.
  bool Activate();
  void SetEnabled(bool enable) override;

 private:
  Base::String text_;
  int actionId_ = 0;
  bool pressed_ = false;
  std::vector<IActionEventListener*> listeners_;
};

}}}  // namespace Osp::Ui::Controls
