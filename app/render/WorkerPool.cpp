/*
 * Hands numbered jobs to forked processes over pipes and reports their results in job order. The
 * parent keeps two pipes per worker: a four-byte job number goes out on one, and a twelve-byte
 * header with the text comes back on the other. It polls the result pipes, files each complete
 * record under its index and gives that worker the next number. Closing a job pipe tells its
 * worker to end; end of file on the result pipe leads to reaping it.
 */
#include "app/render/WorkerPool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/render/Interruption.h"

namespace {

struct Worker {
  pid_t pid = -1;
  int jobFd = -1;     // the parent writes job numbers here
  int resultFd = -1;  // and reads results here
  int current = -1;   // the job it is on
  int slot = -1;
  // Bytes read but not yet a whole record, since a read can stop inside a header or text.
  std::string buffer;
};

// Kept by job number, because jobs can finish out of order and wait here for earlier ones.
struct Result {
  bool done = false;
  int status = 0;
  std::string said;
};

// A pipe may take only part of the data, so writing resumes where it stopped. Size 0 succeeds
// without a call, as for an empty text.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// End of file also gives false, which is how WorkerMain learns that the job pipe was closed.
bool ReadAll(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

/// The worker's life: job numbers in, results out ({index, status, size} and the text), until the
/// parent closes the job pipe.
[[noreturn]] void WorkerMain(int jobFd, int resultFd, const std::function<int(int, std::string&)>& job) {
  for (;;) {
    std::int32_t index = 0;
    if (!ReadAll(jobFd, &index, sizeof index)) break;
    std::string said;
    std::int32_t status = job(index, said);
    std::uint32_t size = static_cast<std::uint32_t>(said.size());
    std::int32_t header[3] = {index, status, static_cast<std::int32_t>(size)};
    if (!WriteAll(resultFd, header, sizeof header) || !WriteAll(resultFd, said.data(), said.size())) break;
  }
  // _exit doesn't flush stdio and skips the exit handlers inherited from the parent, so the
  // worker's own output is flushed first.
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n < 1 ? 1 : n;
}

void RunInWorkers(int count, int workers, const std::function<int(int, std::string&)>& job,
                  const std::function<void(int, int, const std::string&)>& report,
                  const std::function<std::string(int)>& describe) {
  // With 3 jobs and 8 workers asked for, 3 are started. With no jobs, one still starts, finds its
  // job pipe closed and is reaped at the end.
  if (workers > count) workers = count;
  if (workers < 1) workers = 1;
  std::vector<Worker> pool(static_cast<std::size_t>(workers));
  std::vector<Result> results(static_cast<std::size_t>(count));
  int next = 0;
  int reported = 0;
  const pid_t parent = getpid();

  auto start = [&](Worker& w) -> bool {
    int jobs[2], back[2];
    if (pipe2(jobs, O_CLOEXEC) != 0) return false;
    if (pipe2(back, O_CLOEXEC) != 0) {
      close(jobs[0]);
      close(jobs[1]);
      return false;
    }
    // Text still buffered here would be copied by fork and printed a second time by the child's
    // own flush.
    std::fflush(nullptr);
    interruption::Hold held;
    pid_t pid = fork();
    if (pid < 0) {
      for (int fd : {jobs[0], jobs[1], back[0], back[1]}) close(fd);
      return false;
    }
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent died before prctl ran, no death signal would come; a changed parent pid
      // reveals that.
      if (getppid() != parent) _exit(1);
      // Only its own pipe ends: another worker's, kept open here, would hide that worker's end.
      for (Worker& other : pool) {
        if (other.jobFd >= 0) close(other.jobFd);
        if (other.resultFd >= 0) close(other.resultFd);
      }
      close(jobs[1]);
      close(back[0]);
      interruption::Install(true);
      WorkerMain(jobs[0], back[1], job);
    }
    // The worker now holds the only write end of its result pipe, so its death reads as end of
    // file here.
    close(jobs[0]);
    close(back[1]);
    w = Worker();
    w.pid = pid;
    w.jobFd = jobs[1];
    w.resultFd = back[0];
    w.slot = interruption::AddChild(pid);
    return true;
  };
  auto give = [&](Worker& w) {
    if (next >= count) {
      if (w.jobFd >= 0) close(w.jobFd);  // no more: the worker ends
      w.jobFd = -1;
      return;
    }
    std::int32_t index = next;
    if (WriteAll(w.jobFd, &index, sizeof index)) {
      // The job counts as taken only once its number is written in full.
      w.current = next++;
    }
  };
  auto finish = [&](Worker& w) {
    // Closed before waitpid: an idle worker blocked on reading its next job would otherwise never
    // end, and the wait with it.
    if (w.jobFd >= 0) close(w.jobFd);
    if (w.resultFd >= 0) close(w.resultFd);
    w.jobFd = w.resultFd = -1;
    int status = 0;
    {
      // Reaped and forgotten together: the handler never signals a pid that is no longer the worker's.
      interruption::Hold held;
      while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      interruption::Remove(w.slot);
    }
    // Only the job in hand fails; a worker that ended after its last record has current at -1.
    if (w.current >= 0 && !results[static_cast<std::size_t>(w.current)].done) {
      Result& r = results[static_cast<std::size_t>(w.current)];
      r.done = true;
      r.status = 1;
      std::string how = WIFSIGNALED(status) ? std::string("was killed by signal ") + std::to_string(WTERMSIG(status))
                                             : "ended with status " + std::to_string(WEXITSTATUS(status));
      r.said = "zanifon: " + describe(w.current) + ": the process rendering it " + how + "\n";
    }
    w.pid = -1;
    w.current = -1;
  };

  for (Worker& w : pool) {
    if (start(w)) give(w);
  }

  for (;;) {
    // If jobs 1 and 2 finish before job 0, nothing is reported until 0 is done, then all three go
    // in one pass.
    while (reported < count && results[static_cast<std::size_t>(reported)].done) {
      const Result& r = results[static_cast<std::size_t>(reported)];
      report(reported, r.status, r.said);
      ++reported;
    }
    if (reported == count) break;
    std::vector<pollfd> fds;
    std::vector<Worker*> owners;
    for (Worker& w : pool) {
      if (w.pid < 0) continue;
      fds.push_back(pollfd{w.resultFd, POLLIN, 0});
      owners.push_back(&w);
    }
    if (fds.empty()) {
      // No worker could be started: what is left fails here.
      for (int i = next; i < count; ++i) {
        Result& r = results[static_cast<std::size_t>(i)];
        r.done = true;
        r.status = 1;
        r.said = "zanifon: " + describe(i) + ": no process could be started to render it (" + std::strerror(errno) + ")\n";
      }
      next = count;
      continue;
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t k = 0; k < fds.size(); ++k) {
      // A dead worker's pipe can signal POLLHUP with bytes still in it; reads return those first
      // and 0 only afterwards.
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Worker& w = *owners[k];
      char block[4096];
      ssize_t n = read(w.resultFd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        finish(w);
        // The replacement fills the same pool element, so the pointers in `owners` stay valid.
        if (next < count && start(w)) give(w);
        continue;
      }
      w.buffer.append(block, static_cast<std::size_t>(n));
      // One read may bring several records or part of one. With 5 bytes of text a record takes 12
      // + 5 = 17 bytes, so at 16 the loop waits for more.
      while (w.buffer.size() >= 3 * sizeof(std::int32_t)) {
        std::int32_t header[3];
        std::memcpy(header, w.buffer.data(), sizeof header);
        std::size_t size = static_cast<std::uint32_t>(header[2]);
        if (w.buffer.size() < sizeof header + size) break;
        if (header[0] >= 0 && header[0] < count) {
          Result& r = results[static_cast<std::size_t>(header[0])];
          r.done = true;
          r.status = header[1];
          r.said = w.buffer.substr(sizeof header, size);
        }
        w.buffer.erase(0, sizeof header + size);
        // Cleared before give, which sets it again only when a job remains.
        w.current = -1;
        give(w);
      }
    }
  }
  // All jobs are reported by now, but workers whose end of file was not yet read still need
  // reaping.
  for (Worker& w : pool)
    if (w.pid >= 0) finish(w);
}
