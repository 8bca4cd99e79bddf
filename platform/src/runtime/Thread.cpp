/*
 * Runs OnStart, Run and OnStop on one std::thread, at most once per object. Construct must succeed
 * before Start launches Body; Join or the destructor waits for it. A shared count rises in Start
 * and falls when Body finishes or the launch fails.
 */
#include "Osp/Base/Runtime/Thread.h"

#include <system_error>

#include "platform/host/Host.h"

namespace Osp { namespace Base { namespace Runtime {

namespace {
std::atomic<int> gRunning{0};
}

Thread::Thread() = default;

Thread::~Thread() {
  if (thread_.joinable()) {
    // A thread cannot join itself, and destroying a joinable std::thread terminates the process.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

result Thread::Construct(ThreadType threadType, long stackSize, ThreadPriority priority) {
  if (constructed_) return E_INVALID_STATE;
  if (threadType != THREAD_TYPE_WORKER || stackSize < 0) return E_INVALID_ARG;
  if (priority < THREAD_PRIORITY_HIGH || priority > THREAD_PRIORITY_LOW) return E_INVALID_ARG;
  priority_ = priority;
  constructed_ = true;
  return E_SUCCESS;
}

result Thread::Start() {
  if (!constructed_ || started_) return E_INVALID_STATE;
  started_ = true;
  // Set before the launch: a quick Body could otherwise take the count from 0 to -1.
  running_.store(true);
  ++gRunning;
  try {
    thread_ = std::thread(&Thread::Body, this);
  } catch (const std::system_error&) {
    running_.store(false);
    --gRunning;
    return E_SYSTEM;
  }
  return E_SUCCESS;
}

void Thread::Body() {
  // When OnStart returns false, Run is skipped but OnStop still runs.
  if (OnStart()) exitObject_ = Run();
  OnStop();
  running_.store(false);
  // Lowered before ThreadEnded, so a woken waiter already sees the new count.
  --gRunning;
  // A harness waiting for threads to end is woken by this.
  if (host::Host* h = host::Host::Get()) h->ThreadEnded();
}

result Thread::Join() {
  if (!started_) return E_INVALID_STATE;
  if (thread_.get_id() == std::this_thread::get_id()) return E_INVALID_STATE;
  if (thread_.joinable()) thread_.join();
  return E_SUCCESS;
}

int Thread::GetRunningCount() { return gRunning.load(); }

}}}  // namespace Osp::Base::Runtime
