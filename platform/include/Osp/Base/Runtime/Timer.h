#pragma once
// A one-shot timer on the host clock (virtual on the headless backend): Start(ms) arms it for one
// expiry, delivered on the main thread through the event queue. Main thread only.

#include <cstdint>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"

namespace Osp { namespace Base { namespace Runtime {

class ITimerEventListener;

class Timer : public Object {
 public:
  Timer();
  /// Cancels; an expiry not yet delivered is dropped.
  ~Timer() override;

  /// The listener is not owned and must outlive the timer. E_INVALID_STATE when already constructed.
  result Construct(ITimerEventListener& listener);
  /// Arms for one expiry `timeoutMs` (>= 0) from now; an armed timer is re-armed from now. Timers due
  /// at the same moment expire in the order they were started. E_INVALID_STATE before Construct,
  /// E_INVALID_ARG for a negative time-out.
  result Start(int timeoutMs);
  /// Disarms; an expiry already due but not yet delivered is dropped too. Harmless when not armed.
  result Cancel();
  bool IsArmed() const { return armed_; }

  // ---- framework hooks: the event loop calls these ----
  std::int64_t GetDeadline() const { return deadline_; }
  std::uint64_t GetStartSequence() const { return sequence_; }
  /// Delivers the expiry (disarms first, then calls the listener).
  void Expire();

 private:
  ITimerEventListener* listener_ = nullptr;
  bool armed_ = false;
  std::int64_t deadline_ = 0;
  std::uint64_t sequence_ = 0;
};

}}}  // namespace Osp::Base::Runtime
