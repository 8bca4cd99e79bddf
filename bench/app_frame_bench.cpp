// One full frame of the real app, as the window gets it: the main form's drawing of every layer from
// the sprite sheet, the software composition with a shown popup over the dimmed screen, and the hand-
// over to the backend (the headless one keeps a copy, as the SDL one uploads it).
#include <benchmark/benchmark.h>

#include "BenchApp.h"

namespace {

void RunFrames(benchmark::State& state, bool withPopup) {
  BenchApp bench(false);
  if (!bench.Started()) {
    state.SkipWithError("the app did not start");
    return;
  }
  if (withPopup) {
    bench.Command(107);  // the About popup over the screen
    bench.App().PumpUntilIdle();
  }
  for (auto _ : state) {
    bench.Form().Draw();
    bench.Form().Show();
    benchmark::DoNotOptimize(bench.App().PixelAt(120, 200));
  }
}

void BM_AppFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_AppFrameWithPopup(benchmark::State& state) { RunFrames(state, true); }

}  // namespace

BENCHMARK(BM_AppFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppFrameWithPopup)->Unit(benchmark::kMicrosecond);
