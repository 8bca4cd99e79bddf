/*
 * Steps an application through a driver on a headless host that this object owns. Injected input,
 * clock steps and microphone pieces are each followed by a pump until idle, so the application has
 * reacted before the caller goes on. The driver stays from a successful Start until Terminate;
 * without it pumping and advancing do nothing, while injected events stay queued in the host.
 */
#include "platform/harness/HeadlessApp.h"

#include <algorithm>

#include "Osp/Base/Runtime/Thread.h"
#include "platform/driver/FrameworkDriver.h"

namespace harness {

using namespace host;

namespace {
// While the speaker plays, the clock moves on in steps of this: the playback takes its samples as
// time passes, piece by piece. Otherwise only timers happen as time passes, and the clock goes
// straight to the next one that is due.
constexpr std::int64_t kStepMs = 10;
}

HeadlessApp::HeadlessApp() : host_(new HeadlessHost()) { host::Host::Set(host_.get()); }

HeadlessApp::~HeadlessApp() {
  // The application has to end while its host is still installed. The frames setting is static and
  // would otherwise carry over to the next HeadlessApp.
  Terminate();
  platform::FrameworkDriver::SetFramesWanted(true);
  host::Host::Set(nullptr);
}

void HeadlessApp::SetUnwatched(bool unwatched) { platform::FrameworkDriver::SetFramesWanted(!unwatched); }

Osp::Base::result HeadlessApp::Start(Osp::App::ApplicationInstanceFactory factory,
                                     const Osp::Base::Collection::ArrayList* arguments) {
  if (driver_) return Osp::Base::E_INVALID_STATE;
  driver_.reset(new platform::FrameworkDriver());
  const Osp::Base::result r = driver_->Start(factory, arguments);
  if (r != Osp::Base::E_SUCCESS) {
    // Dropping the driver lets Start be tried again; a kept one would make it return
    // E_INVALID_STATE.
    driver_.reset();
    return r;
  }
  PumpUntilIdle();
  return Osp::Base::E_SUCCESS;
}

bool HeadlessApp::IsRunning() const { return driver_ && driver_->IsStarted(); }

bool HeadlessApp::QuitRequested() const { return platform::FrameworkDriver::QuitRequested(); }

void HeadlessApp::PumpUntilIdle() {
  if (IsRunning()) driver_->RunUntilIdle();
}

void HeadlessApp::Advance(std::int64_t ms) {
  if (!IsRunning()) return;
  const std::int64_t target = host_->NowMs() + ms;
  PumpUntilIdle();
  for (std::int64_t now = host_->NowMs(); now < target; now = host_->NowMs()) {
    // With playback on, 25 ms to go and one timer due in 13, the steps are 10, 3, 10 and 2; with
    // playback off, 13 and 12.
    std::int64_t step = host_->PlaybackRunning() ? std::min(kStepMs, target - now) : target - now;
    const std::int64_t next = platform::FrameworkDriver::NextTimerDeadline();
    // A deadline of -1 or one not after now must be skipped: it would give a step of zero or less,
    // which AdvanceClock ignores, and the loop would not end.
    if (next > now) step = std::min(step, next - now);
    host_->AdvanceClock(step);
    PumpUntilIdle();
  }
}

bool HeadlessApp::WaitForThreads(int realTimeoutMs) {
  if (!IsRunning()) return Osp::Base::Runtime::Thread::GetRunningCount() == 0;
  int waited = 0;
  for (;;) {
    PumpUntilIdle();
    if (Osp::Base::Runtime::Thread::GetRunningCount() == 0) {
      // A thread may post after the pump above and end before the count is read; this pump applies
      // that last post.
      PumpUntilIdle();
      return true;
    }
    if (waited >= realTimeoutMs) return false;
    host_->WaitForWake(20);
    waited += 20;
  }
}

void HeadlessApp::Press(int x, int y) {
  host_->InjectTouch(InputType::TouchPressed, x, y);
  PumpUntilIdle();
}

void HeadlessApp::Move(int x, int y) {
  host_->InjectTouch(InputType::TouchMoved, x, y);
  PumpUntilIdle();
}

void HeadlessApp::Release(int x, int y) {
  host_->InjectTouch(InputType::TouchReleased, x, y);
  PumpUntilIdle();
}

void HeadlessApp::Tap(int x, int y) {
  Press(x, y);
  Release(x, y);
}

void HeadlessApp::Key(int key) {
  host_->InjectKey(key);
  PumpUntilIdle();
}

void HeadlessApp::Type(const std::string& utf8) {
  host_->InjectText(utf8);
  PumpUntilIdle();
}

void HeadlessApp::Background() {
  InputEvent e;
  e.type = InputType::Background;
  host_->InjectInput(e);
  PumpUntilIdle();
}

void HeadlessApp::Foreground() {
  InputEvent e;
  e.type = InputType::Foreground;
  host_->InjectInput(e);
  PumpUntilIdle();
}

int HeadlessApp::FeedMicrophone(const std::int16_t* samples, int count) {
  int taken = 0;
  for (int done = 0; done < count;) {
    const int n = std::min(512, count - done);
    taken += host_->FeedMicrophone(samples + done, n);
    done += n;
    // The clock follows the samples spoken so far, to the millisecond.
    fedSamples_ += n;
    // Worked out from a total that lasts across calls, so fractions are not lost: pieces of 512
    // samples reach 23, 46, 69, 92 and 116 ms, the fifth advancing 24 ms. Samples the host refuses
    // count too.
    const std::int64_t dueMs = fedSamples_ * 1000 / kAudioRate;
    if (dueMs > fedMs_) {
      Advance(dueMs - fedMs_);
      fedMs_ = dueMs;
    } else {
      PumpUntilIdle();
    }
  }
  return taken;
}

void HeadlessApp::EndMicrophone() {
  host_->EndMicrophoneInput();
  PumpUntilIdle();
}

void HeadlessApp::SetScreenScale(int scale) {
  host_->SetScreenScale(scale);
  PumpUntilIdle();
}

std::uint32_t HeadlessApp::PixelAt(int x, int y) const {
  const int w = kScreenWidth * host_->FrameScale(), h = kScreenHeight * host_->FrameScale();
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  return host_->Frame()[static_cast<std::size_t>(y) * w + x];
}

bool HeadlessApp::SavePng(const std::string& path, std::string& error) const {
  // Sized by the frame that was kept, not by the scale last asked for, which may not have been
  // presented yet.
  const int w = kScreenWidth * host_->FrameScale(), h = kScreenHeight * host_->FrameScale();
  return platform::FrameworkDriver::WritePng(host_->Frame().data(), w, h, w, path, error);
}

Osp::App::Application* HeadlessApp::GetApplication() const { return driver_ ? driver_->GetApplication() : nullptr; }

void HeadlessApp::Terminate() {
  if (!driver_) return;
  driver_->Finish();
  driver_.reset();
}

}  // namespace harness
