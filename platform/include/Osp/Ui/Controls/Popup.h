#pragma once
// A modal panel built from a layout resource, above the form. Hidden until SetShowState(true) and
// Show; while shown, touches and keys go to its controls and never to the form, and the screen behind
// it is dimmed. Popups are not added to the form: whoever constructs one owns it; deleting a shown
// popup hides it.

#include "Osp/Ui/Container.h"

namespace Osp { namespace Ui { namespace Controls {

class Popup : public Container {
 public:
  Popup();
  ~Popup() override;

  /// Builds the popup and its controls from the resource (e.g. "IDP_POPUP1"). A missing or malformed
  /// resource gives E_FILE_NOT_FOUND / E_INVALID_ARG and an empty popup; see LayoutResource::GetLastError().
  Base::result Construct(const Base::String& resourceId);

  Base::String GetTitleText() const { return title_; }
  void SetTitleText(const Base::String& title) { title_ = title; }

  /// Hiding takes the popup off the screen at the next draw; showing takes effect with Show.
  Base::result SetShowState(bool state) override;
  /// Puts the popup on top of the screen (if its show state is set) and presents at once.
  Base::result Show() override;

  // ---- framework hooks ----
  bool HandleTouch(TouchStatus status, int x, int y) override;

 protected:
  void PaintSelf(Graphics::Canvas& screen, int originX, int originY) override;

 private:
  Base::String title_;
};

}}}  // namespace Osp::Ui::Controls
