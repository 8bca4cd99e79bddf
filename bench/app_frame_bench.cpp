// One full frame of the real app, as the window gets it: the main form's drawing of every layer from
// the sprite sheet, the software composition with a shown popup over the dimmed screen, and the hand-
// over to the backend (the headless one keeps a copy, as the SDL one uploads it). At 1x and at the
// window's usual 2x and 3x, where every layer is drawn at the frame's pixels (the 2x / 3x sheet, text
// rasterised at the scale).
#include <benchmark/benchmark.h>

#include "BenchApp.h"

namespace {

void RunFrames(benchmark::State& state, bool withPopup) {
  BenchApp bench(false);
  if (!bench.Started()) {
    state.SkipWithError("the app did not start");
    return;
  }
  const int scale = static_cast<int>(state.range(0));
  bench.App().SetScreenScale(scale);
  if (bench.App().FrameScale() != scale) {
    state.SkipWithError("the frame is not at the scale asked for");
    return;
  }
  if (withPopup) {
    bench.Command(107);  // the About popup over the screen
    bench.App().PumpUntilIdle();
  }
  for (auto _ : state) {
    bench.Form().Draw();
    bench.Form().Show();
    benchmark::DoNotOptimize(bench.App().PixelAt(120 * scale, 200 * scale));
  }
  state.counters["pixels"] = 240.0 * scale * 400.0 * scale;
}

void BM_AppFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_AppFrameWithPopup(benchmark::State& state) { RunFrames(state, true); }

}  // namespace

BENCHMARK(BM_AppFrame)->ArgName("scale")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppFrameWithPopup)->ArgName("scale")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
