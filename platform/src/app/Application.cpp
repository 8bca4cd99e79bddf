/*
 * Ties the application object to the process's one runner and one event loop. Execute starts a
 * runner that lives on its own stack, runs the loop until quit, then finishes the runner; the
 * other calls reach the running application, runner or loop through process-wide accessors.
 */
#include "Osp/App/Application.h"

#include "platform/src/app/ApplicationRunner.h"
#include "platform/src/runtime/EventLoop.h"

namespace Osp { namespace App {

Application* CurrentApplicationInstance();

Base::result Application::Execute(ApplicationInstanceFactory factory, const Base::Collection::ArrayList* arguments,
                                  AppAttributeType attribute) {
  (void)attribute;
  ApplicationRunner runner;
  const Base::result r = runner.Start(factory, arguments);
  // A failed Start leaves nothing running, so Run and Finish are skipped.
  if (r != Base::E_SUCCESS) return r;
  runner.Run();
  runner.Finish();
  return Base::E_SUCCESS;
}

Application* Application::GetInstance() { return CurrentApplicationInstance(); }

Application::Application() = default;

Application::~Application() = default;

IAppFrame* Application::GetAppFrame() { return ApplicationRunner::Current(); }

void Application::Terminate() { platform::EventLoop::Instance().RequestQuit(); }

Base::String Application::GetAppName() const { return Base::String("Zanifon"); }

Base::String Application::GetAppId() const { return Base::String("zanifon"); }

Base::String Application::GetAppSecret() const { return Base::String(); }

Base::result Application::SendUserEvent(int requestId, Base::Collection::ArrayList* args) {
  // The application is looked up when the event runs: it may have ended by then, and the list with it.
  platform::EventLoop::Instance().Post(
      [requestId, args]() {
        // With no application left to receive it, the list is deleted here, and ArrayList's
        // destructor deletes its elements too.
        if (Application* app = GetInstance()) app->OnUserEventReceivedN(requestId, args);
        else delete args;
      },
      nullptr);
  return Base::E_SUCCESS;
}


}}  // namespace Osp::App
