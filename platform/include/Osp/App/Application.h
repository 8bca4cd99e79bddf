#pragma once
// The application object and its runner. Execute runs the whole application on the calling thread,
// which becomes the main (event) thread: it creates the application through the factory, delivers the
// lifecycle hooks below and returns when the application has ended. Every hook runs on the main thread.
//
// Order: OnAppInitializing (the application builds its form and adds it to the frame) -> event loop,
// with OnBackground / OnForeground as the window is minimised and restored -> OnAppTerminating -> each
// form of the frame gets OnTerminating and is deleted -> the application is deleted -> Execute returns.

#include "Osp/App/AppRegistry.h"
#include "Osp/App/AppTypes.h"
#include "Osp/App/IAppFrame.h"
#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"
#include "Osp/System/BatteryLevel.h"

namespace Osp { namespace App {

class Application : public Base::Object {
 public:
  /// Needs a Host installed (host::Host::Set). `arguments` (Strings) stays owned by the caller.
  /// E_SUCCESS after a normal end; E_INVALID_STATE when no host is installed or an application
  /// is already running; E_FAILURE when the factory gives null or OnAppInitializing returns false.
  static Base::result Execute(ApplicationInstanceFactory factory, const Base::Collection::ArrayList* arguments,
                              AppAttributeType attribute = APP_ATTR_NORMAL);
  /// The running application; null outside Execute. Any thread.
  static Application* GetInstance();

  Application();
  ~Application() override;

  /// The frame holder; valid while the application runs.
  IAppFrame* GetAppFrame();
  /// The arguments given to Execute (null when none were given).
  const Base::Collection::ArrayList* GetAppArgumentListN() const { return arguments_; }
  /// Asks the event loop to end after the current event, as closing the window does.
  void Terminate();

  virtual Base::String GetAppName() const;
  virtual Base::String GetAppId() const;
  virtual Base::String GetAppSecret() const;

  // ---- lifecycle hooks, main thread ----
  /// False ends the start: OnAppTerminating is not called, the frame's forms are torn down.
  virtual bool OnAppInitializing(AppRegistry& appRegistry) = 0;
  virtual bool OnAppTerminating(AppRegistry& appRegistry, bool urgentTermination = false) = 0;
  virtual void OnForeground() {}
  virtual void OnBackground() {}
  virtual void OnLowMemory() {}
  virtual void OnBatteryLevelChanged(System::BatteryLevel batteryLevel) { (void)batteryLevel; }
  /// A user event sent with SendUserEvent; `args` (may be null) is owned by the receiver.
  virtual void OnUserEventReceivedN(int requestId, Base::Collection::ArrayList* args) { (void)requestId; delete args; }
  virtual void OnAppControlOperationRequestedN(Base::Collection::ArrayList* args) { delete args; }

  /// Any thread; does not wait. OnUserEventReceivedN(requestId, args) runs later on the main thread,
  /// in the order sent. Takes `args`.
  Base::result SendUserEvent(int requestId, Base::Collection::ArrayList* args);

 private:
  friend class ApplicationRunner;
  const Base::Collection::ArrayList* arguments_ = nullptr;
  AppRegistry registry_;
};

}}  // namespace Osp::App
