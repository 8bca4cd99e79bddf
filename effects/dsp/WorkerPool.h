#pragma once
// The threads of the sound arithmetic's parallel loops: one pool per process, started on first use and
// kept until the process ends (its threads sleep between loops). A loop runs on the calling thread and
// the pool's threads together and returns when every task has finished.
//
// Thread count (the calling thread included): ZANIFON_THREADS=N (1..64) if set, otherwise the cores the
// process may run on (sched_getaffinity), at most 8.

#include <atomic>

namespace dsp {

constexpr int kMaxWorkers = 64;

/// Threads a loop runs on, the caller included; at least 1. Starts the pool on first use.
int WorkerCount();

/// Sets the thread count (clamped to 1..kMaxWorkers) for the rest of the process, stopping or starting
/// threads as needed; returns it. Waits for a running loop to end. Not from inside a task.
int SetWorkerCount(int count);

/// body(context, task, worker) for one task; `worker` in [0, WorkerCount()) is the running thread's
/// place in this loop (0: the caller), so per-worker scratch needs no lock.
using TaskBody = void (*)(void* context, int task, int worker);

/// Runs body for every task in [0, count), on any of the threads, and returns when all have finished;
/// their writes are then visible to the caller. Tasks start in index order: when task i starts, every
/// task below i has started on some thread and runs to its end without waiting for task i, so a task
/// may wait (WaitAtLeast) for what a lower task of the same loop publishes. A task must not start
/// another loop. A loop started while another one runs (from another thread) runs wholly on its own
/// caller, as worker 0, task after task.
/// The floating-point control state (rounding, denormal handling) of the caller applies in every task.
/// Allocates nothing once the pool has started.
void ParallelFor(int count, TaskBody body, void* context);

/// Returns once value >= wanted (acquire): spins briefly, then yields the processor between looks, so
/// that a waiting task lets the thread it waits for run when there are more threads than cores.
void WaitAtLeast(const std::atomic<int>& value, int wanted);

}  // namespace dsp
