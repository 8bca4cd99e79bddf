#pragma once

namespace Osp { namespace Base { namespace Runtime {

class Timer;

class ITimerEventListener {
 public:
  virtual ~ITimerEventListener() = default;
  /// The timer's one expiry, on the main thread. The timer is no longer armed and may be started again.
  virtual void OnTimerExpired(Timer& timer) = 0;
};

}}}  // namespace Osp::Base::Runtime
