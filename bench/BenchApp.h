#pragma once
// The real app on the headless backend for a benchmark: storage places below a fresh temporary root,
// the app started from a fresh start, and everything removed again at the end of the scope.

#include <string>

#include "Osp/App/Application.h"
#include "Osp/App/IAppFrame.h"
#include "Osp/Io/Storage.h"
#include "Osp/Ui/Controls/Form.h"
#include "Osp/Ui/Controls/Frame.h"
#include "Osp/Ui/IActionEventListener.h"
#include "Zanifon_WQ.h"
#include "host/headless/HeadlessApp.h"
#include "support/TempFolder.h"

class BenchApp {
 public:
  /// `unwatched`: no frames are drawn (as in `zanifon render`).
  explicit BenchApp(bool unwatched) {
    if (!folder_.Make("bench")) return;
    Osp::Io::StorageConfig config;
    config.resourceDir = std::string(ZANIFON_SOURCE_DIR) + "/res";
    config.rootDir = folder_.Path();
    Osp::Io::Storage::Configure(config);
    app_.SetUnwatched(unwatched);
    if (app_.Start(&Zanifon_WQ::CreateInstance) != Osp::Base::E_SUCCESS) return;
    app_.PumpUntilIdle();
    form_ = Osp::App::Application::GetInstance()->GetAppFrame()->GetFrame()->GetCurrentForm();
  }
  ~BenchApp() {
    if (app_.IsRunning()) app_.Terminate();
    Osp::Io::Storage::Configure(Osp::Io::StorageConfig());
  }

  /// False when the app could not be started; the benchmark should skip.
  bool Started() const { return form_ != nullptr; }
  host::HeadlessApp& App() { return app_; }
  Osp::Ui::Controls::Form& Form() { return *form_; }
  /// Raises a command as the form's own buttons do.
  void Command(int actionId) {
    dynamic_cast<Osp::Ui::IActionEventListener&>(*form_).OnActionPerformed(*form_, actionId);
  }

 private:
  TempFolder folder_;  // outlives the app, which is ended first
  host::HeadlessApp app_;
  Osp::Ui::Controls::Form* form_ = nullptr;
};
