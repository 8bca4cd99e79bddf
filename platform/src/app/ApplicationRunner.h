#pragma once
// Runs one application, step by step: Application::Execute drives it to the end in one call; the
// headless harness drives the same steps from a test's main thread. One runner at a time per process.

#include <memory>

#include "Osp/App/Application.h"
#include "Osp/Ui/Controls/Frame.h"
#include "platform/host/Host.h"

namespace Osp { namespace App {

class ApplicationRunner : public IAppFrame {
 public:
  ApplicationRunner();
  ~ApplicationRunner() override;

  /// The runner of the running application, or null.
  static ApplicationRunner* Current();

  /// Makes the calling thread the main thread, creates the application and runs OnAppInitializing.
  /// E_INVALID_STATE without a host or with another runner started; E_FAILURE when the factory gives
  /// null or OnAppInitializing returns false (the start is then undone: Finish has nothing to do).
  Base::result Start(ApplicationInstanceFactory factory, const Base::Collection::ArrayList* arguments);
  /// The event loop until quit (closing the window, Application::Terminate).
  void Run();
  /// Runs everything that is due without letting time pass.
  void RunUntilIdle();
  /// OnAppTerminating, each form's OnTerminating and deletion, the application's deletion. Pending
  /// posts and timers are dropped. Safe to call twice.
  void Finish();

  Application* GetApplication() const { return app_; }
  Ui::Controls::Frame* GetFrame() override { return frame_.get(); }
  bool IsStarted() const { return started_; }

 private:
  void OnInput(const host::InputEvent& event);
  void OnDraw(bool form);

  Application* app_ = nullptr;
  std::unique_ptr<Ui::Controls::Frame> frame_;
  bool started_ = false;
};

}}  // namespace Osp::App
