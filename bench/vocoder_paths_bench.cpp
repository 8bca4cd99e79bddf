// The 30-second robot voice render (as BM_RobotRender in effects_bench.cpp) on each instruction-set
// path of the vocoder's band arithmetic: scalar, SSE2 (2 bands per instruction), AVX2 (4 bands).

#include <benchmark/benchmark.h>

#include <vector>

#include "effects/dsp/SimdPath.h"
#include "effects/render/EffectRenders.h"
#include "support/EffectFixtures.h"
#include "support/SpeechSignal.h"

namespace {

// Times the same robot voice render on one chosen instruction-set path per benchmark argument. The
// path is a setting shared with the render, so the benchmark saves it, switches it and puts it
// back on every way out; the listener discards progress events.
class QuietListener : public IRenderListener {
 public:
  void OnRenderEvent(int, int, int) override {}
};

void BM_RobotRenderPath(benchmark::State& state) {
  const SimdPath wanted = static_cast<SimdPath>(state.range(0));
  const SimdPath before = ActiveSimdPath();
  // SetSimdPath returns the path now in force, so a different value means the wanted one was not
  // available.
  if (SetSimdPath(wanted) != wanted) {
    SetSimdPath(before);
    state.SkipWithError("this processor lacks the path");
    return;
  }
  state.SetLabel(SimdPathName(wanted));
  auto carrier = effects_test::MakeByteBuffer(effects_test::CarrierFileBytes());
  // 2 s * 22050 samples * 2 bytes = 88200.
  if (carrier->GetLimit() != 88200) {
    SetSimdPath(before);
    state.SkipWithError("res/carrier.raw is missing or not 2 s long");
    return;
  }
  auto recording = effects_test::MakeBuffer(speech::SpeechSignal());
  auto processed = effects_test::MakeBuffer(std::vector<double>(speech::kSpeechSamples));
  QuietListener listener;
  for (auto _ : state) {
    // Puts the carrier back at position 0, so that each render starts from the same state.
    carrier->Rewind();
    RenderRoboVoice(22050, 16384, carrier.get(), *recording, *processed, listener);
    benchmark::DoNotOptimize(processed->GetPointer());
    benchmark::ClobberMemory();
  }
  SetSimdPath(before);
}
BENCHMARK(BM_RobotRenderPath)
    ->Arg(static_cast<int>(SimdPath::Scalar))
    ->Arg(static_cast<int>(SimdPath::Sse2))
    ->Arg(static_cast<int>(SimdPath::Avx2))
    ->ArgName("path")
    ->Unit(benchmark::kMillisecond);

}  // namespace
