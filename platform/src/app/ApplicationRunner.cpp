/*
 * Brings an application up and down around the event loop. Start claims the process-wide runner
 * slot, hooks input and drawing into the loop, then creates the frame and the application; Finish
 * takes all of it down and also serves the failure paths and the destructor. In between, the loop
 * calls back into OnInput, which handles background, foreground and quit itself and passes the
 * rest to the screen, and into OnDraw.
 */
#include "platform/src/app/ApplicationRunner.h"

#include <atomic>

#include "Osp/System/PowerManager.h"
#include "Osp/Ui/Controls/Form.h"
#include "platform/host/Host.h"
#include "platform/src/runtime/EventLoop.h"
#include "platform/src/ui/Screen.h"

namespace Osp { namespace App {

namespace {
std::atomic<ApplicationRunner*> gRunner{nullptr};
std::atomic<Application*> gInstance{nullptr};
}  // namespace

Application* CurrentApplicationInstance() { return gInstance.load(); }

ApplicationRunner::ApplicationRunner() = default;

ApplicationRunner::~ApplicationRunner() { Finish(); }

ApplicationRunner* ApplicationRunner::Current() { return gRunner.load(); }

Base::result ApplicationRunner::Start(ApplicationInstanceFactory factory, const Base::Collection::ArrayList* arguments) {
  if (!host::Host::Get() || started_ || gRunner.load()) return Base::E_INVALID_STATE;
  if (!factory) return Base::E_INVALID_ARG;
  gRunner.store(this);
  platform::EventLoop& loop = platform::EventLoop::Instance();
  loop.Begin([this](const host::InputEvent& e) { OnInput(e); }, [this](bool form) { OnDraw(form); });
  frame_.reset(new Ui::Controls::Frame());
  platform::Screen::Instance().SetFrame(frame_.get());
  app_ = factory();
  if (!app_) {
    Finish();
    return Base::E_FAILURE;
  }
  app_->arguments_ = arguments;
  // Published before OnAppInitializing runs, so that Application::GetInstance already works inside
  // it.
  gInstance.store(app_);
  started_ = true;
  if (!app_->OnAppInitializing(app_->registry_)) {
    // Not started: no OnAppTerminating, but the forms already added are torn down.
    started_ = false;
    Finish();
    return Base::E_FAILURE;
  }
  return Base::E_SUCCESS;
}

void ApplicationRunner::Run() { platform::EventLoop::Instance().Run(); }

void ApplicationRunner::RunUntilIdle() { platform::EventLoop::Instance().RunUntilIdle(); }

void ApplicationRunner::Finish() {
  // Only the runner that holds the slot tears anything down, so a second call, or one on a runner
  // whose Start was refused, does nothing.
  if (gRunner.load() != this) return;
  if (started_ && app_) app_->OnAppTerminating(app_->registry_, false);
  started_ = false;
  // The forms go first, while the application still exists and GetInstance still finds it. The
  // screen then lets go of the frame before the frame is deleted.
  if (frame_) frame_->TearDownForms();
  platform::Screen::Instance().SetFrame(nullptr);
  delete app_;
  app_ = nullptr;
  gInstance.store(nullptr);
  frame_.reset();
  if (host::Host* h = host::Host::Get()) h->SetTextInput(false);
  System::PowerManager::KeepScreenOnState(false, true);
  platform::EventLoop::Instance().End();
  gRunner.store(nullptr);
}

void ApplicationRunner::OnInput(const host::InputEvent& event) {
  switch (event.type) {
    case host::InputType::Background:
      if (app_) app_->OnBackground();
      return;
    case host::InputType::Foreground:
      if (app_) app_->OnForeground();
      return;
    case host::InputType::Quit:
      platform::EventLoop::Instance().RequestQuit();
      return;
    default:
      platform::Screen::Instance().Dispatch(event);
      return;
  }
}

void ApplicationRunner::OnDraw(bool form) {
  if (form) {
    // With no current form, the screen is still presented below.
    if (Ui::Controls::Form* current = platform::Screen::Instance().CurrentForm()) current->Draw();
  }
  platform::Screen::Instance().PresentNow();
}

}}  // namespace Osp::App
