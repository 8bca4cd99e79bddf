// Allocations on the per-sample, per-frame and per-block paths, counted by a global operator new in
// this program: each benchmark reports "allocs" per iteration, which must stay 0 once warmed up.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "BenchApp.h"
#include "effects/dsp/MyVocoderClass.h"
#include "Osp/Base/Buffer.h"
#include "effects/dsp/velPitchShift.h"

namespace {
std::atomic<long> gAllocations{0};
}

// The replacements pair malloc with free themselves; GCC cannot see that and warns at each delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

void Report(benchmark::State& state, long before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_AllocationsPitchBlock(benchmark::State& state) {
  static velPitchShift shifter(512, 4, 22050.0f);
  std::vector<float> in(16384), out(16384);
  for (int i = 0; i < 16384; ++i) in[i] = static_cast<float>((i % 97) - 48) / 64.0f;
  shifter.Action(1.7f, 16384, in.data(), out.data());
  const long before = gAllocations.load();
  for (auto _ : state) {
    shifter.Action(1.7f, 16384, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, before);
}

void BM_AllocationsVocoderSecond(benchmark::State& state) {
  Osp::Base::Buffer<double> carrier;
  carrier.Construct(500);
  for (int i = 0; i < 500; ++i) carrier.Set(static_cast<double>((i % 50) - 25) / 25.0);
  carrier.Flip();
  MyVocoderClass vocoder;
  vocoder.Init();
  const long before = gAllocations.load();
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < 22050; ++i) sum += vocoder.Feed(&carrier, static_cast<double>((i % 37) - 18) / 40.0);
    benchmark::DoNotOptimize(sum);
  }
  Report(state, before);
}

// The app recording: one 8192-sample capture block through the microphone, the device and the form's
// capture handler, per iteration.
void BM_AllocationsCaptureBlock(benchmark::State& state) {
  BenchApp bench(true);
  if (!bench.Started()) {
    state.SkipWithError("the app did not start");
    return;
  }
  std::vector<std::int16_t> block(8192);
  for (int i = 0; i < 8192; ++i) block[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
  long blocks = 0;
  long allocations = 0;
  for (auto _ : state) {
    // A recording holds 80 blocks; a new one starts (untimed) when it is full.
    if (blocks % 80 == 0) {
      state.PauseTiming();
      bench.Command(103);
      if (blocks > 0) bench.Command(103);
      bench.App().PumpUntilIdle();
      bench.App().FeedMicrophone(block.data(), 8192);  // warm-up block of this recording
      state.ResumeTiming();
    }
    const long before = gAllocations.load();
    bench.App().FeedMicrophone(block.data(), 8192);
    allocations += gAllocations.load() - before;
    ++blocks;
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// The app playing: per iteration, the virtual time of one 32768-sample playback block passes — the
// loudspeaker takes the samples, the device ends the block and the form refills and queues it.
void BM_AllocationsPlaybackBlock(benchmark::State& state) {
  BenchApp bench(true);
  if (!bench.Started()) {
    state.SkipWithError("the app did not start");
    return;
  }
  harness::HeadlessApp& app = bench.App();
  // A 30-second recording to play.
  std::vector<std::int16_t> speech(661500);
  for (std::size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
  bench.Command(103);
  app.FeedMicrophone(speech.data(), static_cast<int>(speech.size()));
  bench.Command(103);
  app.PumpUntilIdle();
  long blocks = 0;
  long allocations = 0;
  for (auto _ : state) {
    // 20 blocks are about 30 s: then the playback starts again (untimed).
    if (blocks % 20 == 0) {
      state.PauseTiming();
      app.Advance(4000);  // whatever still plays ends
      app.Host().ClearLoudspeaker();
      bench.Command(102);
      app.PumpUntilIdle();
      app.Advance(1487);  // warm-up block of this playback
      state.ResumeTiming();
    }
    const long before = gAllocations.load();
    app.Advance(1487);
    allocations += gAllocations.load() - before;
    ++blocks;
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  if (app.Loudspeaker().empty()) state.SkipWithError("nothing was played");
}

}  // namespace

BENCHMARK(BM_AllocationsPitchBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocationsVocoderSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocationsCaptureBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocationsPlaybackBlock)->Unit(benchmark::kMicrosecond);
