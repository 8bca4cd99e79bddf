/*
 * Holds forms and no other kind of control, one of them current. AddControl initializes a form;
 * RemoveControl and the destructor terminate it before Container deletes it.
 */
#include "Osp/Ui/Controls/Frame.h"

#include "Osp/Ui/Controls/Form.h"
#include "platform/host/Host.h"
#include "platform/src/ui/Screen.h"

namespace Osp { namespace Ui { namespace Controls {

Frame::Frame() { SetBounds(0, 0, host::kScreenWidth, host::kScreenHeight); }

Frame::~Frame() { TearDownForms(); }

Base::result Frame::AddControl(const Control& control) {
  Form* form = dynamic_cast<Form*>(const_cast<Control*>(&control));
  if (!form) return Base::E_INVALID_ARG;
  const Base::result r = Container::AddControl(control);
  if (r != Base::E_SUCCESS) return r;
  // Before the form is drawn or gets any event.
  form->RunInitializing();
  // Checked after the initialization, so that a form which calls SetCurrentForm from
  // OnInitializing keeps its choice.
  if (!current_) current_ = form;
  return Base::E_SUCCESS;
}

Base::result Frame::RemoveControl(const Control& control) {
  Form* form = dynamic_cast<Form*>(const_cast<Control*>(&control));
  // Checked before RunTerminating, so that a form held elsewhere is left alone.
  if (!form || form->GetParent() != this) return Base::E_FILE_NOT_FOUND;
  form->RunTerminating();
  if (current_ == form) current_ = nullptr;
  return Container::RemoveControl(control);
}

Base::result Frame::SetCurrentForm(const Form& form) {
  if (form.GetParent() != this) return Base::E_INVALID_ARG;
  current_ = const_cast<Form*>(&form);
  RequestRedraw(true);
  return Base::E_SUCCESS;
}

Base::result Frame::Show() {
  platform::Screen::Instance().PresentNow();
  return Base::E_SUCCESS;
}

void Frame::TearDownForms() {
  // All forms are terminated before the first is deleted, so that OnTerminating can still reach
  // the other forms.
  for (int i = 0; i < GetControlCount(); ++i)
    if (Form* form = dynamic_cast<Form*>(GetControl(i))) form->RunTerminating();
  // Cleared before the deletions, so that current_ doesn't point to a deleted form.
  current_ = nullptr;
  while (GetControlCount() > 0) Container::RemoveControl(*GetControl(0));
}

}}}  // namespace Osp::Ui::Controls
