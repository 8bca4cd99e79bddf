// The effects engine over the 30-second speech signal: both renders as the render thread runs them
// (the pitch render also on each instruction-set path and thread count), the pitch shifter's vector
// cosine and sine, one capture block through the input chain, and writing the 30-second WAV file into
// memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/render/EffectRenders.h"
#include "effects/dsp/PcmSample.h"
#include "effects/dsp/PitchKernels.h"
#include "effects/dsp/SimdPath.h"
#include "effects/dsp/WorkerPool.h"
#include "effects/dsp/SrcBandPassFilter.h"
#include "effects/dsp/SrcBandPassPieces.h"
#include "effects/io/WavFile.h"
#include "support/EffectFixtures.h"
#include "support/RenderFixtures.h"
#include "support/SpeechSignal.h"
#include "effects/dsp/velPitchShift.h"

namespace {

class NullListener : public IRenderListener {
 public:
  void OnRenderEvent(int, int, int) override {}
};

void PitchRender(benchmark::State& state, float factor) {
  std::vector<float> shiftIn(16384), shiftOut(16384);
  auto recording = effects_test::MakeBuffer(speech::SpeechSignal());
  auto processed = effects_test::MakeBuffer(std::vector<double>(speech::kSpeechSamples));
  NullListener listener;
  for (auto _ : state) {
    // Each render starts from the state at start-up: the phase sums otherwise grow render after render,
    // and after some fifty 30-second renders the sine and cosine of such large phases take the slow
    // argument reduction, which would make the figure depend on how many iterations ran before.
    state.PauseTiming();
    velPitchShift shifter(512, 4, 22050.0f);
    state.ResumeTiming();
    RenderPitchShift(shifter, factor, 16384, *recording, *processed, shiftIn.data(), shiftOut.data(), listener);
    benchmark::DoNotOptimize(processed->GetPointer());
    benchmark::ClobberMemory();
  }
}

// The path and thread count in force (ZANIFON_SIMD, ZANIFON_THREADS, or the widest path and the cores).
void BM_PitchRender(benchmark::State& state) { PitchRender(state, state.range(0) == 17 ? 1.7f : 0.7f); }
BENCHMARK(BM_PitchRender)->Arg(17)->Arg(7)->ArgName("factor_x10")->Unit(benchmark::kMillisecond);

// BM_PitchRender/<path>/threads:<n>/factor_x10:<f>: one path and thread count, restored afterwards.
void PitchRenderOn(benchmark::State& state, SimdPath path, int threads, float factor) {
  const SimdPath pathBefore = ActiveSimdPath();
  const int threadsBefore = dsp::WorkerCount();
  if (SetSimdPath(path) != path) {
    state.SkipWithError("the processor lacks this instruction-set path");
  } else {
    dsp::SetWorkerCount(threads);
    PitchRender(state, factor);
  }
  SetSimdPath(pathBefore);
  dsp::SetWorkerCount(threadsBefore);
}

const bool kPitchVariants = [] {
  for (SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    for (int threads : {1, 2, 4, 8}) {
      for (int factor : {17, 7}) {
        const std::string name = std::string("BM_PitchRender/") + SimdPathName(path) + "/threads:" +
                                 std::to_string(threads) + "/factor_x10:" + std::to_string(factor);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
          PitchRenderOn(state, path, threads, factor == 17 ? 1.7f : 0.7f);
        })->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

// The resynthesis's products of the magnitudes with the cosine and sine of the phase sums of a
// 30-second render at 1.7 (the bins with magnitude), per path; "libm" counts the arguments that needed
// libm for one product or both.
void BM_PitchSinCos(benchmark::State& state) {
  const SimdPath path = (SimdPath)state.range(0);
  if (SetSimdPath(path) != path) {
    state.SkipWithError("the processor lacks this instruction-set path");
    SetSimdPath(WidestSimdPath());
    return;
  }
  SetSimdPath(WidestSimdPath());
  static std::vector<float> magnitudes;
  static const std::vector<float> phases = [] {
    std::vector<float> all;
    velPitchShift shifter(512, 4, 22050.0f);
    std::vector<float> in(128), out(128);
    const std::vector<double>& speech = speech::SpeechSignal();
    for (size_t pos = 0; pos + 128 <= speech.size(); pos += 128) {
      for (size_t i = 0; i < 128; i++) in[i] = (float)speech[pos + i];
      shifter.Action(1.7f, 128, in.data(), out.data());
      for (int k = 0; k < 257; k++) {
        if (gSynMagn[k] == 0.0f) continue;
        all.push_back(gSumPhase[k]);
        magnitudes.push_back(gSynMagn[k]);
      }
    }
    return all;
  }();
  std::vector<float> re(phases.size()), im(phases.size());
  long fallbacks = 0;
  for (auto _ : state) {
    fallbacks = pitch::ScaledCosSin(path, magnitudes.data(), phases.data(), (int)phases.size(), re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)phases.size());
  state.counters["libm"] = benchmark::Counter((double)fallbacks / (double)phases.size());
}
BENCHMARK(BM_PitchSinCos)->Arg((int)SimdPath::Scalar)->Arg((int)SimdPath::Sse2)->Arg((int)SimdPath::Avx2)->Arg((int)SimdPath::Avx512)
    ->ArgName("path")->Unit(benchmark::kMillisecond);

void BM_RobotRender(benchmark::State& state) {
  auto carrier = effects_test::MakeByteBuffer(effects_test::CarrierFileBytes());
  if (carrier->GetLimit() != 88200) {
    state.SkipWithError("res/carrier.raw is missing or not 2 s long");
    return;
  }
  auto recording = effects_test::MakeBuffer(speech::SpeechSignal());
  auto processed = effects_test::MakeBuffer(std::vector<double>(speech::kSpeechSamples));
  NullListener listener;
  for (auto _ : state) {
    carrier->Rewind();
    RenderRoboVoice(22050, 16384, carrier.get(), *recording, *processed, listener);
    benchmark::DoNotOptimize(processed->GetPointer());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RobotRender)->Unit(benchmark::kMillisecond);

// One 8192-sample capture block: 16-bit conversion with clamp, x 0.5, band-pass, peak, append.
void BM_CaptureBlock(benchmark::State& state) {
  const std::vector<double>& speech = speech::SpeechSignal();
  Osp::Base::ByteBuffer block;
  block.Construct(16384);
  for (int i = 0; i < 8192; i++) block.SetShort(SampleToPcm(speech[(size_t)(40000 + i)]));
  Osp::Base::Buffer<double> recording;
  recording.Construct(661500);
  SrcBandPassFilter bandPass;
  InitSrcBandPassFilter(bandPass, 100.0, 5.0, 5000.0, 10.0);
  double peak = 0.0;
  for (auto _ : state) {
    if (recording.GetRemaining() < 8192) recording.Rewind();
    block.Rewind();
    short s;
    while (block.GetShort(s) == Osp::Base::E_SUCCESS) {
      double x = PcmToSample(s) * 0.5;
      double z = SrcBandPassStep(bandPass, x);
      if (std::fabs(z) > peak) peak = std::fabs(z);
      recording.Set(z);
    }
    benchmark::DoNotOptimize(peak);
  }
}
BENCHMARK(BM_CaptureBlock)->Unit(benchmark::kMillisecond);

// The capture's filter over 30 s of speech in 8192-sample blocks, per path: one sample after another
// (no forecast), and in pieces side by side from a forecast's states.
struct CaptureSound {
  std::vector<std::int16_t> pcm;
  SrcBandPassFilter fresh;
  CaptureSound() {
    const std::vector<double>& speech = speech::SpeechSignal();
    for (size_t i = 0; i < 661500; i++) pcm.push_back(SampleToPcm(speech[i % speech.size()]));
    InitSrcBandPassFilter(fresh, 100.0, 5.0, 5000.0, 10.0);
  }
};

/// Sets the path of the benchmark's first argument; false, the benchmark skipped, where it is missing.
bool OnPathOfArgument(benchmark::State& state) {
  const SimdPath path = (SimdPath)state.range(0);
  if (SetSimdPath(path) == path) return true;
  state.SkipWithError("the processor lacks this instruction-set path");
  SetSimdPath(WidestSimdPath());
  return false;
}

void BM_CaptureFilter(benchmark::State& state) {
  const bool forecast = state.range(1) != 0;
  static const CaptureSound sound;
  if (!OnPathOfArgument(state)) return;
  SrcBandPassForecast states(sound.fresh, sound.pcm.data(), (long)sound.pcm.size(), 0.5);
  if (forecast) states.Compute();
  std::vector<double> out(sound.pcm.size());
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(sound.pcm.data());
  for (auto _ : state) {
    SrcBandPassFilter filter = sound.fresh;
    for (int first = 0; first < (int)sound.pcm.size(); first += 8192) {
      const int n = std::min(8192, (int)sound.pcm.size() - first);
      SrcBandPassRun(filter, bytes + 2 * first, 0.5, n, out.data() + first,
                     forecast ? states.StatesFrom(first, n / kBandPassPiece) : nullptr);
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetSimdPath(WidestSimdPath());
}
BENCHMARK(BM_CaptureFilter)
    ->ArgsProduct({{(int)SimdPath::Scalar, (int)SimdPath::Sse2, (int)SimdPath::Avx2}, {0, 1}})
    ->ArgNames({"path", "forecast"})
    ->Unit(benchmark::kMillisecond);

// Working the forecast out for 30 s of speech, per path, on the pool (the cores, at most 8).
void BM_CaptureForecast(benchmark::State& state) {
  static const CaptureSound sound;
  if (!OnPathOfArgument(state)) return;
  for (auto _ : state) {
    SrcBandPassForecast states(sound.fresh, sound.pcm.data(), (long)sound.pcm.size(), 0.5);
    states.Compute();
    benchmark::DoNotOptimize(states.StatesFrom(0, 1));
  }
  SetSimdPath(WidestSimdPath());
}
BENCHMARK(BM_CaptureForecast)
    ->Arg((int)SimdPath::Sse2)
    ->Arg((int)SimdPath::Avx2)
    ->ArgName("path")
    ->Unit(benchmark::kMillisecond);

class MemorySink : public WavBlockSink {
 public:
  MemorySink() : bytes(1323044) {}
  Osp::Base::result Write(Osp::Base::ByteBuffer& block) override {
    int n = block.GetRemaining();
    if (used + (size_t)n > bytes.size()) return Osp::Base::E_STORAGE_FULL;
    std::memcpy(bytes.data() + used, block.GetPointer() + block.GetPosition(), (size_t)n);
    used += (size_t)n;
    return Osp::Base::E_SUCCESS;
  }
  std::vector<unsigned char> bytes;
  size_t used = 0;
};

void BM_WavWrite30s(benchmark::State& state) {
  auto processed = effects_test::MakeBuffer(speech::SpeechSignal());
  MemorySink sink;
  for (auto _ : state) {
    sink.used = 0;
    benchmark::DoNotOptimize(WriteWavFile(*processed, sink));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WavWrite30s)->Unit(benchmark::kMillisecond);

}  // namespace
