#pragma once
// One headless session of an application, from a fresh start: its storage places configured for the
// session, the application started on a HeadlessApp, commands raised as the form's own buttons raise
// them, and message boxes closed at once (Enter) and recorded. `zanifon render`, the form's tests and
// the benchmarks all run the application this way. Main thread; one session at a time per process.
//
//   harness::AppSession session(config);          // the places; the default storage comes back after
//   session.Start(&Zanifon_WQ::CreateInstance);   // OnAppInitializing, first draw
//   session.Raise(103);                           // a command, then runs until idle
//   session.App().FeedMicrophone(samples, n);     // the finger, the clock, the devices

#include <vector>

#include "Osp/App/AppTypes.h"
#include "Osp/Base/BaseTypes.h"
#include "Osp/Io/Storage.h"
#include "platform/harness/HeadlessApp.h"

namespace Osp { namespace Ui { namespace Controls { class Form; class Popup; } } }

namespace harness {

class AppSession {
 public:
  /// Configures the storage places for the session (Storage::Configure). `unwatched`: nobody looks at
  /// the screen, so no frame is drawn (HeadlessApp::SetUnwatched).
  explicit AppSession(const Osp::Io::StorageConfig& places, bool unwatched = false);
  /// Terminates the application if it runs and puts back the default storage places.
  ~AppSession();
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  /// Starts the application and runs until idle; E_SUCCESS only when it also shows a form.
  Osp::Base::result Start(Osp::App::ApplicationInstanceFactory factory);
  /// OnAppTerminating, the forms' teardown, the application's deletion. Safe to call twice.
  void Terminate();

  HeadlessApp& App() { return app_; }
  const HeadlessApp& App() const { return app_; }

  /// The form the application shows, or null.
  Osp::Ui::Controls::Form* CurrentForm() const;
  /// The current form as the application's own form class, or null when it is another.
  template <class FormClass>
  FormClass* CurrentFormAs() const {
    return dynamic_cast<FormClass*>(CurrentForm());
  }
  /// The popup shown on top, or null.
  Osp::Ui::Controls::Popup* TopPopup() const;

  /// Raises `actionId` on the current form as one of its buttons does (its action listener, the form
  /// itself as the source), then runs until idle. False when no form listens for actions.
  bool Raise(int actionId);

  /// Every message box shown so far, in order.
  const std::vector<host::HeadlessHost::ShownMessageBox>& MessageBoxes() const { return app_.MessageBoxes(); }

 private:
  HeadlessApp app_;
};

}  // namespace harness
