#pragma once
// The application class: creates the one form, installs it in the application frame and shows it,
// and tells the form when the application goes to the background. It holds no state of its own; the
// runner owns the instance that CreateInstance gives.

#include "Osp/App/AppRegistry.h"
#include "Osp/App/Application.h"
#include "Osp/System/BatteryLevel.h"
#include "Osp/System/IScreenEventListener.h"

class Zanifon_WQ : public Osp::App::Application, public Osp::System::IScreenEventListener {
 public:
  /// A new Zanifon_WQ, for Application::Execute.
  static Osp::App::Application* CreateInstance();

  Zanifon_WQ();
  ~Zanifon_WQ() override;

  // ---- hooks, main thread ----
  /// Creates, installs, draws and shows FMainForm; always true.
  bool OnAppInitializing(Osp::App::AppRegistry& appRegistry) override;
  /// Always true; the form releases its objects in its own teardown.
  bool OnAppTerminating(Osp::App::AppRegistry& appRegistry, bool urgentTermination = false) override;
  void OnForeground() override;
  /// Stops a capture or a playback in progress (FMainForm::AppInterupt).
  void OnBackground() override;
  void OnLowMemory() override;
  void OnBatteryLevelChanged(Osp::System::BatteryLevel batteryLevel) override;
  void OnScreenOn() override;
  void OnScreenOff() override;
};
