#include "effects/dsp/WorkerPool.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Osp/Base/CoreThread.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace dsp {
namespace {

// The loop in progress is published as one word, so that a thread can never take a task of one loop
// with the bounds of another: generation (24 bits), task count (20 bits), next unclaimed task (20 bits).
constexpr uint64_t kFieldMask = (1u << 20) - 1;
constexpr uint32_t kGenerationMask = (1u << 24) - 1;
constexpr int kMaxBatch = (1 << 20) - 1;
constexpr uint64_t Pack(uint32_t generation, uint32_t count) { return (uint64_t)generation << 40 | (uint64_t)count << 20; }
constexpr uint32_t GenerationOf(uint64_t word) { return (uint32_t)(word >> 40); }
constexpr uint32_t CountOf(uint64_t word) { return (uint32_t)(word >> 20 & kFieldMask); }
constexpr uint32_t NextOf(uint64_t word) { return (uint32_t)(word & kFieldMask); }

// How long an idle thread keeps watching for the next loop before it sleeps: longer than the gaps
// between the loops of one render, short enough not to matter once it has ended.
constexpr auto kSpinTime = std::chrono::microseconds(300);

inline void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

unsigned ControlState() {
#if defined(__SSE__)
  return _mm_getcsr();
#else
  return 0;
#endif
}

void SetControlState(unsigned state) {
#if defined(__SSE__)
  if (_mm_getcsr() != state) _mm_setcsr(state);
#else
  (void)state;
#endif
}

int Clamp(int count) { return count < 1 ? 1 : count > kMaxWorkers ? kMaxWorkers : count; }

int DefaultCount() {
  int cores = 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores > 8) cores = 8;
  const char* value = std::getenv("ZANIFON_THREADS");
  if (value && *value) {
    char* end = nullptr;
    const long wanted = std::strtol(value, &end, 10);
    if (*end == '\0' && wanted >= 1 && wanted <= kMaxWorkers) return (int)wanted;
    std::fprintf(stderr, "ZANIFON_THREADS=%s is not a thread count from 1 to %d; using %d\n", value, kMaxWorkers,
                 Clamp(cores));
  }
  return Clamp(cores);
}

class Pool {
 public:
  explicit Pool(int count) { Start(count); }

  int Count() const { return count_.load(std::memory_order_relaxed); }

  int Resize(int count) {
    std::lock_guard<std::mutex> lock(runMutex_);
    Stop();
    Start(Clamp(count));
    return Count();
  }

  void Run(int count, TaskBody body, void* context) {
    std::unique_lock<std::mutex> run(runMutex_, std::try_to_lock);
    if (!run.owns_lock() || threads_.empty() || count == 1) {
      for (int task = 0; task < count; task++) body(context, task, 0);
      return;
    }
    for (int base = 0; base < count; base += kMaxBatch) {
      const int batch = count - base < kMaxBatch ? count - base : kMaxBatch;
      body_ = body;
      context_ = context;
      base_ = base;
      controlState_ = ControlState();
      remaining_.store(batch, std::memory_order_relaxed);
      generation_ = (generation_ + 1) & kGenerationMask;
      claim_.store(Pack(generation_, (uint32_t)batch), std::memory_order_seq_cst);
      if (sleepers_.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> lock(sleepMutex_);
        wake_.notify_all();
      }
      Work(generation_, 0);
      for (int spins = 0; remaining_.load(std::memory_order_acquire) != 0; spins++) {
        if (spins < 1 << 14) {
          Pause();
        } else {
          std::this_thread::yield();
        }
      }
    }
  }

 private:
  void Start(int count) {
    stop_.store(false);
    // Each thread starts on another core than this one's (CoreThread): started here, they would all
    // wait on this core, taking turns with their creator, until the system spread them out.
    for (int worker = 1; worker < count; worker++) {
      std::unique_ptr<Osp::Base::CoreThread> thread(new Osp::Base::CoreThread());
      const uint32_t seen = generation_;
      if (!thread->Start([this, worker, seen] { WorkerMain(worker, seen); }))
        break;  // fewer threads; every loop still runs to its end
      threads_.push_back(std::move(thread));
    }
    count_.store((int)threads_.size() + 1, std::memory_order_relaxed);
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(sleepMutex_);
      stop_.store(true);
      wake_.notify_all();
    }
    for (auto& t : threads_) t->Join();
    threads_.clear();
  }

  // Takes the tasks of loop `generation` until none is left.
  void Work(uint32_t generation, int worker) {
    uint64_t word = claim_.load(std::memory_order_acquire);
    for (;;) {
      if (GenerationOf(word) != generation || NextOf(word) >= CountOf(word)) return;
      if (!claim_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        continue;
      // Claimed: the loop cannot end, nor its fields change, before this task is counted off.
      if (worker != 0) SetControlState(controlState_);
      body_(context_, base_ + (int)NextOf(word), worker);
      remaining_.fetch_sub(1, std::memory_order_acq_rel);
      word = claim_.load(std::memory_order_acquire);
    }
  }

  void WorkerMain(int worker, uint32_t seen) {
    for (;;) {
      uint64_t word = claim_.load(std::memory_order_acquire);
      auto spinStart = std::chrono::steady_clock::now();
      for (int spins = 0; GenerationOf(word) == seen && !stop_.load(std::memory_order_relaxed); spins++) {
        if ((spins & 63) != 63 || std::chrono::steady_clock::now() - spinStart < kSpinTime) {
          Pause();
        } else {
          std::unique_lock<std::mutex> lock(sleepMutex_);
          sleepers_.fetch_add(1, std::memory_order_seq_cst);
          while (GenerationOf(claim_.load(std::memory_order_seq_cst)) == seen && !stop_.load()) wake_.wait(lock);
          sleepers_.fetch_sub(1, std::memory_order_seq_cst);
          spinStart = std::chrono::steady_clock::now();
        }
        word = claim_.load(std::memory_order_acquire);
      }
      if (stop_.load()) return;
      seen = GenerationOf(word);
      Work(seen, worker);
    }
  }

  std::mutex runMutex_;  // one loop (or resize) at a time
  std::vector<std::unique_ptr<Osp::Base::CoreThread>> threads_;
  std::atomic<int> count_{1};
  uint32_t generation_ = 0;
  std::atomic<uint64_t> claim_{0};
  std::atomic<int> remaining_{0};
  TaskBody body_ = nullptr;
  void* context_ = nullptr;
  int base_ = 0;
  unsigned controlState_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex sleepMutex_;
  std::condition_variable wake_;
  std::atomic<int> sleepers_{0};
};

// Never destroyed: its threads may be asleep in it until the process ends.
Pool& Shared() {
  static Pool* const pool = new Pool(DefaultCount());
  return *pool;
}

}  // namespace

int WorkerCount() { return Shared().Count(); }

int SetWorkerCount(int count) { return Shared().Resize(count); }

void ParallelFor(int count, TaskBody body, void* context) {
  if (count <= 0) return;
  Shared().Run(count, body, context);
}

void WaitAtLeast(const std::atomic<int>& value, int wanted) {
  for (int spins = 0; value.load(std::memory_order_acquire) < wanted; spins++) {
    if (spins < 1 << 12) {
      Pause();
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace dsp
