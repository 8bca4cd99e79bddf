// The band-pass filter over whole blocks, in pieces side by side from forecast states: bit for bit the
// sample-by-sample steps on every path, whatever the forecast holds; the forecast's own states; and
// that a forecast stopped mid-way has let go of the samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/dsp/PcmSample.h"
#include "effects/dsp/SimdPath.h"
#include "effects/dsp/SrcBandPassFilter.h"
#include "effects/dsp/SrcBandPassPieces.h"
#include "support/SpeechSignal.h"

namespace {

constexpr double kScale = 0.5;  // the form's scale of a captured sample

SrcBandPassFilter Fresh() {
  SrcBandPassFilter f;
  InitSrcBandPassFilter(f, 100.0, 5.0, 5000.0, 10.0);
  return f;
}

/// 30 s: speech, louder than full scale in places (so -32768 and 32767 occur), then a stretch of
/// silence and of the two extremes in turn.
std::vector<std::int16_t> Microphone() {
  const std::vector<double> speech = speech::MakeSpeechSignal(661500, 3u);
  std::vector<std::int16_t> pcm(speech.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    const double v = speech[i] * 45000.0;
    pcm[i] = static_cast<std::int16_t>(v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : static_cast<int>(v));
  }
  for (size_t i = 400000; i < 420000; ++i) pcm[i] = 0;
  for (size_t i = 420000; i < 430000; ++i) pcm[i] = (i / 37) % 2 ? 32767 : -32768;
  return pcm;
}

struct Steps {
  std::vector<double> out;
  std::vector<SrcBandPassFilter> states;  // states[k]: after k * kBandPassPiece samples
  SrcBandPassFilter last;
};

/// The reference: one SrcBandPassStep after another.
Steps OneAfterAnother(const std::vector<std::int16_t>& pcm) {
  Steps s;
  SrcBandPassFilter f = Fresh();
  s.states.push_back(f);
  for (size_t i = 0; i < pcm.size(); ++i) {
    s.out.push_back(SrcBandPassStep(f, PcmToSample(pcm[i]) * kScale));
    if ((i + 1) % kBandPassPiece == 0) s.states.push_back(f);
  }
  s.last = f;
  return s;
}

bool Same(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

class OnPath {
 public:
  explicit OnPath(SimdPath path) : before_(ActiveSimdPath()), ok_(SetSimdPath(path) == path) {}
  ~OnPath() { SetSimdPath(before_); }
  bool ok() const { return ok_; }

 private:
  SimdPath before_;
  bool ok_;
};

TEST(BandPassPieces, BlocksGiveTheStepsBitForBitWhateverTheForecastHolds) {
  const std::vector<std::int16_t> pcm = Microphone();
  const Steps want = OneAfterAnother(pcm);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(pcm.data());

  // Expected states: none, the true ones, all from a cleared history (every piece but the first of a
  // block runs again), and the true ones with every third one bit off.
  std::vector<SrcBandPassFilter> cleared(want.states.size(), Fresh()), offByOneBit = want.states;
  for (size_t k = 0; k < offByOneBit.size(); k += 3) {
    std::uint64_t bits;
    std::memcpy(&bits, &offByOneBit[k].highPass.y2, sizeof bits);
    bits ^= 1;
    std::memcpy(&offByOneBit[k].highPass.y2, &bits, sizeof bits);
  }
  struct Expectation {
    const char* name;
    const SrcBandPassFilter* states;
  } expectations[] = {{"none", nullptr},
                      {"true", want.states.data()},
                      {"cleared", cleared.data()},
                      {"one bit off", offByOneBit.data()}};

  for (SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    OnPath on(path);
    if (!on.ok()) continue;  // the processor lacks it
    for (const Expectation& e : expectations) {
      // Capture blocks, a block of a piece and a bit (pieces side by side then a few alone), and
      // blocks smaller than a piece.
      for (int block : {8192, 8192 + kBandPassPiece + 3, 1000}) {
        SCOPED_TRACE(std::string(SimdPathName(path)) + ", expected " + e.name + ", blocks of " + std::to_string(block));
        std::vector<double> out(pcm.size());
        SrcBandPassFilter f = Fresh();
        for (size_t first = 0; first < pcm.size(); first += block) {
          const int n = static_cast<int>(std::min<size_t>(block, pcm.size() - first));
          // A block's expected states start at its own first sample, which need not be a piece's.
          const bool aligned = first % kBandPassPiece == 0;
          SrcBandPassRun(f, bytes + 2 * first, kScale, n, out.data() + first,
                         e.states && aligned ? e.states + first / kBandPassPiece : nullptr);
        }
        ASSERT_TRUE(Same(out.data(), want.out.data(), out.size() * sizeof(double))) << "the filtered samples differ";
        ASSERT_TRUE(Same(&f, &want.last, sizeof f)) << "the state left differs";
      }
    }
  }
}

TEST(BandPassPieces, TheForecastFindsTheTrueStates) {
  const std::vector<std::int16_t> pcm = Microphone();
  const Steps want = OneAfterAnother(pcm);
  const long pieces = static_cast<long>(pcm.size()) / kBandPassPiece;
  for (SimdPath path : {SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    OnPath on(path);
    if (!on.ok()) continue;
    SCOPED_TRACE(SimdPathName(path));
    SrcBandPassForecast forecast(Fresh(), pcm.data(), static_cast<long>(pcm.size()), kScale);
    EXPECT_EQ(forecast.StatesFrom(0, 1), nullptr) << "nothing is known before Compute";
    forecast.Compute();
    const SrcBandPassFilter* states = forecast.StatesFrom(0, static_cast<int>(pieces));
    ASSERT_NE(states, nullptr) << "every piece's state is known";
    long exact = 0;
    for (long k = 0; k <= pieces; ++k) exact += Same(&states[k], &want.states[static_cast<size_t>(k)], sizeof states[k]);
    // The first lane starts from the true state; the others converge within their warm-up, all but
    // a few pieces at the start of some of them.
    EXPECT_GE(exact, pieces * 95 / 100) << exact << " of " << pieces + 1 << " states exact";
    for (long k = 0; k < 8; ++k) EXPECT_TRUE(Same(&states[k], &want.states[static_cast<size_t>(k)], sizeof states[k]));

    EXPECT_EQ(forecast.StatesFrom(5, 1), nullptr) << "not at a piece's start";
    EXPECT_EQ(forecast.StatesFrom(kBandPassPiece * (pieces - 1), 2), nullptr) << "beyond the sound";
    EXPECT_NE(forecast.StatesFrom(kBandPassPiece * (pieces - 1), 1), nullptr);
  }
  OnPath scalar(SimdPath::Scalar);
  SrcBandPassForecast none(Fresh(), pcm.data(), static_cast<long>(pcm.size()), kScale);
  none.Compute();
  EXPECT_EQ(none.StatesFrom(0, 1), nullptr) << "the scalar path forecasts nothing";
}

TEST(BandPassPieces, AStoppedForecastHasLetGoOfTheSamples) {
  // Stop returns only once Compute no longer reads the samples: freeing them right after it is safe
  // (the sanitizer builds would see a read of freed memory).
  for (int delayUs : {0, 50, 300}) {
    auto pcm = std::make_unique<std::vector<std::int16_t>>(Microphone());
    SrcBandPassForecast forecast(Fresh(), pcm->data(), static_cast<long>(pcm->size()), kScale);
    std::thread computing([&forecast] { forecast.Compute(); });
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    forecast.Stop();
    pcm.reset();
    computing.join();
  }
  // Stopped before it started: Compute does nothing.
  const std::vector<std::int16_t> pcm = Microphone();
  SrcBandPassForecast forecast(Fresh(), pcm.data(), static_cast<long>(pcm.size()), kScale);
  forecast.Stop();
  forecast.Compute();
  EXPECT_EQ(forecast.StatesFrom(0, 1), nullptr);
}

}  // namespace

TEST(BandPassPieces, LargestMagnitudeIsTheLoopsAnswerBitForBit) {
  const double nan = std::nan(""), inf = HUGE_VAL, tiny = 4.9406564584124654e-324;
  // Values where an order-free maximum could differ from the loop: NaNs anywhere (never taken),
  // signed zeros, infinities, denormals, the loudest value first, last and in the tail.
  std::vector<double> v;
  for (int k = 0; k < 1000; ++k) v.push_back(std::sin(k * 0.37) * (k % 7 == 0 ? 1e-310 : 0.9));
  v[3] = nan;
  v[17] = -0.0;
  v[250] = -1.75;
  v[600] = tiny;
  std::vector<double> loudLast(v);
  loudLast[997] = -2.5;
  std::vector<double> withInf(v);
  withInf[9] = -inf;
  const std::vector<double> allNan(37, nan);
  const std::vector<double>* sets[] = {&v, &loudLast, &withInf, &allNan};
  for (const std::vector<double>* values : sets) {
    for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 999, 1000}) {
      if (count > static_cast<int>(values->size())) continue;
      for (double from : {0.0, 0.5, 3.0, nan, inf}) {
        double expected = from;
        for (int i = 0; i < count; ++i) {
          const double magnitude = std::fabs((*values)[i]);
          if (magnitude > expected) expected = magnitude;
        }
        const double got = LargestMagnitude(values->data(), count, from);
        uint64_t a, b;
        std::memcpy(&a, &expected, 8);
        std::memcpy(&b, &got, 8);
        EXPECT_EQ(a, b) << "count " << count << " from " << from;
      }
    }
  }
}
