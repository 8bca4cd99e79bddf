#pragma once
// Jobs run in worker processes, so that each runs in a process of its own state (the harness runs one
// application at a time per process) and several run at once. The workers are forked from a parent
// that has no thread; each takes the next job when it is done with one, and its results come back in
// the order of the jobs. A worker that dies (a signal, the out-of-memory killer) fails the job it had
// and is replaced while jobs remain. Workers end with their parent (PR_SET_PDEATHSIG) and are ended and
// reaped by the parent's interruption handler.

#include <functional>
#include <string>

/// The processors this process may run on (sched_getaffinity), at least 1.
int UsableProcessors();

/// Runs job(i) for every i in [0, count) in `workers` processes. `job` returns the job's status and
/// puts what it has to say in `said`; `report(i, status, said)` runs in the parent for i = 0, 1, ...
/// in order, as soon as job i and those before it are done. `describe(i)` names job i in the line
/// reported for a job whose worker died.
void RunInWorkers(int count, int workers, const std::function<int(int index, std::string& said)>& job,
                  const std::function<void(int index, int status, const std::string& said)>& report,
                  const std::function<std::string(int index)>& describe);
