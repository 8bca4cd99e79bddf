#pragma once
// A thread of the system's own: Start runs OnStart, then (if it returned true) Run, then OnStop, on a
// new operating-system thread. Join waits for that to have finished. Delete the object only after Join
// (the destructor joins as a last resort, but by then the subclass part is already gone).

#include <atomic>
#include <thread>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"

namespace Osp { namespace Base { namespace Runtime {

enum ThreadType {
  THREAD_TYPE_WORKER = 0,
  THREAD_TYPE_EVENT_DRIVEN = 1,
};

/// The desktop runs every thread at the normal priority; the value is kept for GetPriority.
enum ThreadPriority {
  THREAD_PRIORITY_HIGH = 0,
  THREAD_PRIORITY_MID = 1,
  THREAD_PRIORITY_LOW = 2,
};

class Thread : public Object {
 public:
  static constexpr long DEFAULT_STACK_SIZE = 64 * 1024;

  Thread();
  ~Thread() override;

  /// Only worker threads: E_INVALID_ARG for another type or a stack size < 0 (the stack is at least
  /// the system's default, never smaller than asked). E_INVALID_STATE when already constructed.
  result Construct(ThreadType threadType = THREAD_TYPE_WORKER, long stackSize = DEFAULT_STACK_SIZE,
                   ThreadPriority priority = THREAD_PRIORITY_MID);
  /// Once per object. E_INVALID_STATE before Construct or when already started.
  result Start();
  /// Waits until OnStop has returned. E_INVALID_STATE when not started, or when called on the thread
  /// itself. A second Join returns at once.
  result Join();
  /// Started and OnStop not yet returned. Any thread.
  bool IsRunning() const { return running_.load(); }
  ThreadPriority GetPriority() const { return priority_; }
  /// The value Run returned (null until it has). Valid after Join.
  Object* GetExitObject() const { return exitObject_; }

  /// Threads of this class started and not yet finished, process-wide. Any thread.
  static int GetRunningCount();

  // ---- hooks, on the new thread ----
  virtual Object* Run() { return nullptr; }
  /// False skips Run; OnStop still runs.
  virtual bool OnStart() { return true; }
  virtual void OnStop() {}

 private:
  void Body();
  std::thread thread_;
  std::atomic<bool> running_{false};
  bool constructed_ = false;
  bool started_ = false;
  ThreadPriority priority_ = THREAD_PRIORITY_MID;
  Object* exitObject_ = nullptr;
};

}}}  // namespace Osp::Base::Runtime
