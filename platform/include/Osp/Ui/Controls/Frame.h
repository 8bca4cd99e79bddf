#pragma once
// The application window: holds the forms and shows the current one. Owns the forms added to it.

#include "Osp/Ui/Container.h"

namespace Osp { namespace Ui { namespace Controls {

class Form;

class Frame : public Container {
 public:
  Frame();
  ~Frame() override;

  /// Adds a form (takes ownership) and runs its OnInitializing before anything else reaches it. The
  /// first form added becomes the current form. E_INVALID_ARG for a control that is not a form.
  Base::result AddControl(const Control& control) override;
  /// Runs the form's OnTerminating, removes and deletes it.
  Base::result RemoveControl(const Control& control) override;
  /// E_INVALID_ARG when the form is not in this frame.
  Base::result SetCurrentForm(const Form& form);
  Form* GetCurrentForm() const { return current_; }

  /// Composes the current form, the shown popups and message boxes, and presents them.
  Base::result Show() override;

  // ---- framework hooks ----
  /// At the end of the application: each form's OnTerminating, in the order added, then deletion.
  void TearDownForms();

 private:
  Form* current_ = nullptr;
};

}}}  // namespace Osp::Ui::Controls
