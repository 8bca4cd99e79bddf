#pragma once
// Runs an application on the headless backend, step by step, from the calling thread (which becomes
// the main thread). The lifecycle is the one Application::Execute runs; here the caller decides when
// time passes and what the finger, the keys and the microphone do. AppSession (the usual way in for
// `zanifon render`, the tests and the benchmarks) holds one. One HeadlessApp at a time per process.
//
//   harness::HeadlessApp app;
//   app.Start(&Zanifon_WQ::CreateInstance);   // OnAppInitializing, first draw
//   app.Tap(60, 350);                         // press + release at a screen point, then idle
//   app.FeedMicrophone(samples, n);           // speaks: samples in, clock advanced by their length
//   app.WaitForThreads();                     // lets a worker thread finish, applying its posts
//   app.Advance(1500);                        // 1.5 s of virtual time: timers, loudspeaker
//   app.SavePng("screen.png", error);
//   app.Terminate();                          // OnAppTerminating, forms torn down, app deleted

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Osp/App/AppTypes.h"
#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "platform/host/headless/HeadlessHost.h"

namespace Osp { namespace App { class Application; } }
namespace platform { class FrameworkDriver; }

namespace harness {

using host::HeadlessHost;

class HeadlessApp {
 public:
  /// Installs a fresh HeadlessHost (host::Host::Set) for the lifetime of this object.
  HeadlessApp();
  /// Terminates if still running and uninstalls the host.
  ~HeadlessApp();
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  /// A run that nobody watches (`zanifon render`): from now on, for the lifetime of this object, no form
  /// is drawn and no frame composed or presented, so Screen(), PixelAt
  /// and SavePng show no new frame and no text is ever rendered. Drawing changes no state of the
  /// application: commands, timers, audio and files behave exactly as in a watched run. Default:
  /// watched, as tests and snapshots need.
  void SetUnwatched(bool unwatched);

  /// Frames are drawn at `scale` (1 to 8) from now on, as in a window of that whole-number scale; the
  /// screen is drawn anew at once when the application runs (the ScaleChanged a window would send).
  /// Before Start, the application starts at that scale. Default 1, which is what `zanifon render` and
  /// the reference snapshots use. Screen coordinates (Tap, Press...) stay screen pixels at every scale.
  void SetScreenScale(int scale);
  /// The scale of the last presented frame.
  int FrameScale() const { return host_->FrameScale(); }

  /// Creates the application and runs OnAppInitializing, then runs until idle (the first draw).
  /// `arguments` (Strings) is kept by the caller and must outlive the run. E_SUCCESS, or the failure
  /// of the start (see Application::Execute).
  Osp::Base::result Start(Osp::App::ApplicationInstanceFactory factory,
                          const Osp::Base::Collection::ArrayList* arguments = nullptr);
  bool IsRunning() const;
  /// Whether the application asked to end (window closed, Terminate, Quit injected).
  bool QuitRequested() const;

  /// Runs posts, due timers, injected input and the pending draw; no time passes.
  void PumpUntilIdle();
  /// Lets `ms` of virtual time pass in steps of at most 10 ms (and exactly onto each timer deadline),
  /// running until idle after each step.
  void Advance(std::int64_t ms);
  /// Waits (real time, at most `realTimeoutMs`) until no Osp thread is running, applying their posts
  /// as they come, then runs until idle. False when threads were still running at the time-out.
  bool WaitForThreads(int realTimeoutMs = 120000);

  // ---- the finger, the keys (screen coordinates; each runs until idle afterwards) ----
  void Press(int x, int y);
  void Move(int x, int y);
  void Release(int x, int y);
  void Tap(int x, int y);
  /// Pressed then released; `key` is an Osp::Ui::KeyCode value.
  void Key(int key);
  void Type(const std::string& utf8);
  void Background();
  void Foreground();

  /// Speaks into the microphone: hands the samples over in pieces of 512, advancing the virtual clock
  /// by each piece's duration and running until idle in between. Returns the samples taken (0 while
  /// capture is not running).
  int FeedMicrophone(const std::int16_t* samples, int count);
  /// Ends the spoken sound: the samples of a last, partly filled capture block reach the app.
  void EndMicrophone();

  // ---- what came out ----
  const std::vector<std::int16_t>& Loudspeaker() const { return host_->Loudspeaker(); }
  const std::vector<HeadlessHost::ShownMessageBox>& MessageBoxes() const { return host_->MessageBoxes(); }
  void SetBoxAnswer(HeadlessHost::BoxAnswer answer) { host_->SetBoxAnswer(answer); }
  /// The last presented frame, 240 s x 400 s ARGB8888 at s = FrameScale().
  const std::vector<std::uint32_t>& Screen() const { return host_->Frame(); }
  /// The frame's pixel (x, y) (screen pixels at scale 1), 0 outside it.
  std::uint32_t PixelAt(int x, int y) const;
  /// Writes the last presented frame as PNG, at its own size. False with `error` set to one line.
  bool SavePng(const std::string& path, std::string& error) const;
  HeadlessHost& Host() { return *host_; }
  Osp::App::Application* GetApplication() const;

  /// OnAppTerminating, each form's OnTerminating and deletion, the application's deletion.
  void Terminate();

 private:
  std::unique_ptr<HeadlessHost> host_;
  std::unique_ptr<platform::FrameworkDriver> driver_;
  std::int64_t fedSamples_ = 0;
  std::int64_t fedMs_ = 0;
};

}  // namespace harness
