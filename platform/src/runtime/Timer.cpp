/*
 * Arms a one-shot timer in the event loop and tells its listener when it expires. Construct must
 * come first; Start replaces an earlier arming, and Cancel also drops the calls posted for this
 * timer.
 */
#include "Osp/Base/Runtime/Timer.h"

#include <atomic>

#include "Osp/Base/Runtime/ITimerEventListener.h"
#include "platform/host/Host.h"
#include "platform/src/runtime/EventLoop.h"

namespace Osp { namespace Base { namespace Runtime {

namespace {
std::atomic<std::uint64_t> gStartSequence{0};
}

Timer::Timer() = default;

Timer::~Timer() { Cancel(); }

result Timer::Construct(ITimerEventListener& listener) {
  if (listener_) return E_INVALID_STATE;
  listener_ = &listener;
  return E_SUCCESS;
}

result Timer::Start(int timeoutMs) {
  if (!listener_) return E_INVALID_STATE;
  if (timeoutMs < 0) return E_INVALID_ARG;
  host::Host* h = host::Host::Get();
  if (!h) return E_INVALID_STATE;
  Cancel();
  // With the clock at 1000 and a timeout of 250, the deadline is 1250.
  deadline_ = h->NowMs() + timeoutMs;
  sequence_ = ++gStartSequence;
  armed_ = true;
  platform::EventLoop::Instance().ArmTimer(this);
  return E_SUCCESS;
}

result Timer::Cancel() {
  platform::EventLoop& loop = platform::EventLoop::Instance();
  loop.DisarmTimer(this);
  loop.Discard(this);
  armed_ = false;
  return E_SUCCESS;
}

void Timer::Expire() {
  // Cleared before the call, so that the listener may start the timer again.
  armed_ = false;
  if (listener_) listener_->OnTimerExpired(*this);
}

}}}  // namespace Osp::Base::Runtime
