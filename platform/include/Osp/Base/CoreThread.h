#pragma once
// A thread for work that should run beside its creator at once. The system places a new thread on its
// creator's core and moves it to an idle one only at its next load balancing, milliseconds later: a
// creator that goes on working holds the new thread back all that time. A CoreThread starts on one of
// the process's other cores where it has one, then may run on all of them.

#include <pthread.h>

#include <functional>

namespace Osp { namespace Base {

class CoreThread {
 public:
  CoreThread() = default;
  ~CoreThread();  ///< joins a thread still running
  CoreThread(const CoreThread&) = delete;
  CoreThread& operator=(const CoreThread&) = delete;

  /// Runs `body` on a new thread; false when no thread could be made (nothing runs then).
  bool Start(std::function<void()> body);
  /// Waits for the body's end; nothing when no thread runs.
  void Join();
  bool Joinable() const { return started_; }

 private:
  static void* Main(void* self);

  std::function<void()> body_;
  pthread_t thread_{};
  bool started_ = false;
  cpu_set_t allowed_;
  bool restore_ = false;
};

}}  // namespace Osp::Base
