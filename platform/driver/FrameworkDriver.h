#pragma once
// What drives the framework from outside the application: the headless harness and the desktop
// command line. It starts one application on the installed host and steps its main-thread loop, says
// whether anybody looks at the frames, and lets the driver see what the screen shows. The application
// itself never needs this: it sees only the framework API (Osp/...). Main thread, one driver at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "Osp/App/AppTypes.h"
#include "Osp/Base/BaseTypes.h"

namespace Osp { namespace App { class Application; class ApplicationRunner; } }
namespace Osp { namespace Base { namespace Collection { class ArrayList; } } }
namespace Osp { namespace Ui { namespace Controls { class Form; class Popup; } } }

namespace platform {

class FrameworkDriver {
 public:
  FrameworkDriver();
  /// Finishes the application if it is still running.
  ~FrameworkDriver();
  FrameworkDriver(const FrameworkDriver&) = delete;
  FrameworkDriver& operator=(const FrameworkDriver&) = delete;

  /// Makes the calling thread the main thread, creates the application and runs OnAppInitializing
  /// on the host installed with host::Host::Set. `arguments` (Strings) must outlive the run.
  /// E_INVALID_STATE without a host or while another application runs; E_FAILURE when the factory
  /// gives null or the application refuses to start (nothing is left running then).
  Osp::Base::result Start(Osp::App::ApplicationInstanceFactory factory,
                          const Osp::Base::Collection::ArrayList* arguments);
  bool IsStarted() const;
  /// Runs posts, due timers, polled input and the pending draw until nothing is left; no time passes.
  void RunUntilIdle();
  /// OnAppTerminating, each form's OnTerminating and deletion, the application's deletion. Pending
  /// posts and timers are dropped. Safe to call twice.
  void Finish();
  Osp::App::Application* GetApplication() const;

  /// The earliest deadline of an armed timer on the host clock, or -1.
  static std::int64_t NextTimerDeadline();
  /// Whether the application asked to end (window closed, Application::Terminate).
  static bool QuitRequested();
  /// Whether anybody looks at the screen (default yes). When nobody does, no form is drawn and no
  /// frame composed or presented; drawing changes no state, so everything else runs the same. Kept
  /// until set again.
  static void SetFramesWanted(bool wanted);

  /// The form the screen shows, or null.
  static Osp::Ui::Controls::Form* CurrentForm();
  /// The popup shown on top of the form, or null.
  static Osp::Ui::Controls::Popup* TopPopup();

  /// Writes `width` x `height` ARGB8888 pixels (`stride` pixels a row) as a PNG file at a host path,
  /// `scale` times their size (each pixel a scale x scale block, as the window shows them). The file
  /// is whole or the old one stays. False with a one-line reason in `error`.
  static bool WritePng(const std::uint32_t* argb, int width, int height, int stride, const std::string& hostPath,
                       std::string& error, int scale = 1);

 private:
  std::unique_ptr<Osp::App::ApplicationRunner> runner_;
};

}  // namespace platform
