// The sound arithmetic's thread pool: every task of a loop runs exactly once, on a worker index the
// loop may use for scratch, with the caller's floating-point state; loops from two threads at once;
// and the thread count from ZANIFON_THREADS, read by a fresh process.

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "effects/dsp/WorkerPool.h"

namespace {

class WorkerPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { before = dsp::WorkerCount(); }
  void TearDown() override { dsp::SetWorkerCount(before); }
  int before = 1;
};

struct Counting {
  std::vector<std::atomic<int>> runs;
  std::atomic<int> badWorker{0};
  int workers = 1;
  explicit Counting(int count) : runs((size_t)count) {}
};

void CountTask(void* context, int task, int worker) {
  Counting& c = *static_cast<Counting*>(context);
  c.runs[(size_t)task].fetch_add(1);
  if (worker < 0 || worker >= c.workers) c.badWorker.fetch_add(1);
}

// Many loops of many sizes in a row, so that a thread late for one loop meets the next: a task taken
// twice, skipped, or run with another loop's context shows in the counts.
TEST_F(WorkerPoolTest, EveryTaskOnceOnAValidWorker) {
  for (int threads : {1, 2, 3, 8}) {
    ASSERT_EQ(dsp::SetWorkerCount(threads), threads);
    for (int round = 0; round < 3000; round++) {
      const int count = (int[]){0, 1, 2, 7, 16, 64, 1000}[round % 7];
      Counting c(count);
      c.workers = threads;
      dsp::ParallelFor(count, CountTask, &c);
      int wrong = 0;
      for (int t = 0; t < count; t++) wrong += c.runs[(size_t)t].load() != 1;
      ASSERT_EQ(wrong, 0) << threads << " threads, round " << round << ", " << count << " tasks";
      ASSERT_EQ(c.badWorker.load(), 0) << threads << " threads, round " << round;
    }
  }
}

// Two threads running loops at the same time: one of them runs its loops alone, and both get every
// task done.
TEST_F(WorkerPoolTest, LoopsFromTwoThreadsAtOnce) {
  dsp::SetWorkerCount(4);
  std::atomic<int> failures{0};
  auto run = [&] {
    for (int round = 0; round < 500; round++) {
      Counting c(37);
      c.workers = 4;
      dsp::ParallelFor(37, CountTask, &c);
      for (int t = 0; t < 37; t++) failures += c.runs[(size_t)t].load() != 1;
      failures += c.badWorker.load();
    }
  };
  std::thread other(run);
  run();
  other.join();
  EXPECT_EQ(failures.load(), 0);
}

struct Rounding {
  volatile double num = 1.0, den = 3.0;
  std::vector<double> results;
  std::vector<int> workers;
};

// Long enough (about 50 us) that the pool's threads take part of the loop.
void DivideTask(void* context, int task, int worker) {
  Rounding& r = *static_cast<Rounding*>(context);
  volatile double sink = 0;
  for (int i = 0; i < 20000; i++) sink = sink + r.num;
  r.results[(size_t)task] = r.num / r.den;
  r.workers[(size_t)task] = worker;
}

// Rounding upward on the calling thread holds in every task: 1/3 rounds up, not to nearest.
TEST_F(WorkerPoolTest, TasksRoundLikeTheCaller) {
  dsp::SetWorkerCount(4);
  Rounding r;
  r.results.assign(256, 0.0);
  r.workers.assign(256, 0);
  const int before = std::fegetround();
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  const double up = r.num / r.den;
  dsp::ParallelFor(256, DivideTask, &r);
  std::fesetround(before);
  const double nearest = r.num / r.den;
  ASSERT_NE(up, nearest);
  int onOtherThreads = 0;
  for (size_t t = 0; t < r.results.size(); t++) {
    EXPECT_EQ(r.results[t], up) << "task " << t << " on worker " << r.workers[t];
    onOtherThreads += r.workers[t] != 0;
  }
  EXPECT_GT(onOtherThreads, 0) << "every task ran on the calling thread";
}

// As the child of the test below: print the thread count the pool starts with and end, before any test.
const bool kChild = [] {
  if (!std::getenv("ZANIFON_POOL_CHILD")) return false;
  std::printf("threads=%d\n", dsp::WorkerCount());
  std::fflush(stdout);
  std::_Exit(0);
}();

struct ChildResult {
  std::string out, err;
};

ChildResult RunChild(const char* threadsValue) {
  const std::string dir = ::testing::TempDir();
  const std::string outPath = dir + "/pool_child.out", errPath = dir + "/pool_child.err";
  std::string command = "ZANIFON_POOL_CHILD=1 ZANIFON_THREADS='" + std::string(threadsValue) +
                        "' /proc/self/exe >" + outPath + " 2>" + errPath;
  // /proc/self/exe names the shell once the shell runs it: resolve it here.
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    self[length] = '\0';
    command.replace(command.find("/proc/self/exe"), 14, self);
  }
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  auto slurp = [](const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  };
  return {slurp(outPath), slurp(errPath)};
}

TEST_F(WorkerPoolTest, CountFromTheEnvironment) {
  EXPECT_NE(RunChild("3").out.find("threads=3\n"), std::string::npos);
  EXPECT_NE(RunChild("12").out.find("threads=12\n"), std::string::npos);  // above the default's 8
  const ChildResult bad = RunChild("lots");
  EXPECT_NE(bad.err.find("ZANIFON_THREADS=lots is not a thread count"), std::string::npos) << bad.err;
  EXPECT_NE(bad.out.find("threads="), std::string::npos) << "the pool still starts";
  const ChildResult zero = RunChild("0");
  EXPECT_NE(zero.err.find("ZANIFON_THREADS=0 is not a thread count"), std::string::npos) << zero.err;
}

}  // namespace
