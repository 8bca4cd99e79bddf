#include "Osp/Base/CoreThread.h"

#include <sched.h>

#include <utility>

namespace Osp { namespace Base {

CoreThread::~CoreThread() { Join(); }

bool CoreThread::Start(std::function<void()> body) {
  if (started_) return false;
  body_ = std::move(body);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // The cores this thread may use, less the one it runs on now: where that leaves any, the new thread
  // starts on one of them, and takes back the whole set once it runs.
  restore_ = false;
  CPU_ZERO(&allowed_);
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE && pthread_getaffinity_np(pthread_self(), sizeof allowed_, &allowed_) == 0 &&
      CPU_ISSET(here, &allowed_) && CPU_COUNT(&allowed_) > 1) {
    cpu_set_t elsewhere = allowed_;
    CPU_CLR(here, &elsewhere);
    restore_ = pthread_attr_setaffinity_np(&attr, sizeof elsewhere, &elsewhere) == 0;
  }
  started_ = pthread_create(&thread_, &attr, &CoreThread::Main, this) == 0;
  pthread_attr_destroy(&attr);
  if (!started_) body_ = nullptr;
  return started_;
}

void CoreThread::Join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
  body_ = nullptr;
}

void* CoreThread::Main(void* self) {
  CoreThread& thread = *static_cast<CoreThread*>(self);
  if (thread.restore_) pthread_setaffinity_np(pthread_self(), sizeof thread.allowed_, &thread.allowed_);
  thread.body_();
  return nullptr;
}

}}  // namespace Osp::Base
