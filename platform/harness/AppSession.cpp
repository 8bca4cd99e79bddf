/*
 * Ties one application run to its own storage places, with commands handed directly to the shown
 * form's action listener and everything torn down before the default places return.
 */
#include "platform/harness/AppSession.h"

#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/IActionEventListener.h"
#include "platform/driver/FrameworkDriver.h"

namespace harness {

AppSession::AppSession(const Osp::Io::StorageConfig& places, bool unwatched) {
  Osp::Io::Storage::Configure(places);
  app_.SetBoxAnswer(host::HeadlessHost::BoxAnswer::Enter);
  if (unwatched) app_.SetUnwatched(true);
}

AppSession::~AppSession() {
  // app_ is destroyed only after this body, so without this call the application would shut down
  // with the default storage places.
  Terminate();
  Osp::Io::Storage::Configure(Osp::Io::StorageConfig());
}

Osp::Base::result AppSession::Start(Osp::App::ApplicationInstanceFactory factory) {
  const Osp::Base::result r = app_.Start(factory);
  if (r != Osp::Base::E_SUCCESS) return r;
  // Without a form the application still runs, so Terminate must come before another Start.
  return CurrentForm() ? Osp::Base::E_SUCCESS : Osp::Base::E_FAILURE;
}

void AppSession::Terminate() { app_.Terminate(); }

Osp::Ui::Controls::Form* AppSession::CurrentForm() const {
  return app_.IsRunning() ? platform::FrameworkDriver::CurrentForm() : nullptr;
}

Osp::Ui::Controls::Popup* AppSession::TopPopup() const {
  return app_.IsRunning() ? platform::FrameworkDriver::TopPopup() : nullptr;
}

bool AppSession::Raise(int actionId) {
  Osp::Ui::Controls::Form* form = CurrentForm();
  auto* listener = dynamic_cast<Osp::Ui::IActionEventListener*>(form);
  if (!listener) return false;
  listener->OnActionPerformed(*form, actionId);
  app_.PumpUntilIdle();
  return true;
}

}  // namespace harness
