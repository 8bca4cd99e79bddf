#include "effects/dsp/SrcBandPassPieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/dsp/BandPassLanes.h"
#include "effects/dsp/PcmSample.h"
#include "effects/dsp/SimdPath.h"
#include "effects/dsp/WorkerPool.h"

namespace {

// Pieces a lane of a forecast runs from a cleared history before it keeps a state. The filter's slowest
// part forgets its past by a factor e in about 170 samples, and on speech most lanes' states are exact
// after these 12288 samples; the first few pieces of a lane that is not yet exact are merely run again
// by SrcBandPassRun, which costs less than a longer warm-up of every lane.
constexpr long kWarmUpPieces = 12;

/// Samples [first, end) one after another: SrcBandPassStep's own loop.
void RunSerial(SrcBandPassFilter& filter, const unsigned char* pcm, double gain, int first, int end, double* out) {
  SrcBandPassFilter f = filter;  // in a local, so the stores into `out` leave it in registers
  for (int i = first; i < end; ++i) out[i] = SrcBandPassStep(f, BandPassInput(pcm, i, gain));
  filter = f;
}

bool SameState(const SrcBandPassFilter& a, const SrcBandPassFilter& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

/// The low-pass section's inputs are the high-pass section's outputs, as every step leaves them; the
/// lanes keep them once.
bool LowPassFollowsHighPass(const SrcBandPassFilter& f) {
  return std::memcmp(&f.lowPass.x1, &f.highPass.y1, sizeof(double)) == 0 &&
         std::memcmp(&f.lowPass.x2, &f.highPass.y2, sizeof(double)) == 0;
}

SrcBandPassFilter ClearedHistory(const SrcBandPassFilter& filter) {
  SrcBandPassFilter f = filter;
  f.highPass.x1 = f.highPass.x2 = f.highPass.y1 = f.highPass.y2 = 0.0;
  f.lowPass.x1 = f.lowPass.x2 = f.lowPass.y1 = f.lowPass.y2 = 0.0;
  return f;
}

}  // namespace

SrcBandPassForecast::SrcBandPassForecast(const SrcBandPassFilter& start, const std::int16_t* samples, long count,
                                         double gain)
    : start_(start),
      samples_(samples),
      count_(count > 0 ? count : 0),
      gain_(gain),
      pieces_(count_ / kBandPassPiece),
      states_(new SrcBandPassFilter[static_cast<size_t>(pieces_ + 1)]),
      known_(new std::atomic<bool>[static_cast<size_t>(pieces_ + 1)]) {
  for (long k = 0; k <= pieces_; ++k) known_[k].store(false, std::memory_order_relaxed);
  states_[0] = start_;
  known_[0].store(true, std::memory_order_relaxed);
}

SrcBandPassForecast::~SrcBandPassForecast() { Stop(); }

void SrcBandPassForecast::Stop() {
  stop_.store(true, std::memory_order_relaxed);
  std::unique_lock<std::mutex> lock(mutex_);
  started_ = true;  // a later Compute does nothing
  ended_.wait(lock, [this] { return !running_; });
}

void SrcBandPassForecast::Compute() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return;
    started_ = running_ = true;
  }
#if defined(__x86_64__) && defined(__GNUC__)
  if (ActiveSimdPath() != SimdPath::Scalar && pieces_ > 0) {
    regions_ = dsp::WorkerCount();
    if (regions_ > pieces_) regions_ = static_cast<int>(pieces_);
    dsp::ParallelFor(regions_, &SrcBandPassForecast::RunRegion, this);
  }
#endif
  samples_ = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  ended_.notify_all();
}

void SrcBandPassForecast::RunRegion(void* context, int region, int) {
#if defined(__x86_64__) && defined(__GNUC__)
  SrcBandPassForecast& self = *static_cast<SrcBandPassForecast*>(context);
  const long first = self.pieces_ * region / self.regions_, end = self.pieces_ * (region + 1) / self.regions_;
  if (first >= end) return;
  // Lane l keeps the end states of the pieces [kept[l], kept[l + 1]), after running from run[l] on:
  // kWarmUpPieces earlier, from a cleared history, except for the sound's very first piece, which
  // starts from `start_` itself. Every lane runs `chunks` pieces; a lane with no warm-up keeps that
  // many more.
  constexpr int kLanes = kBandPassLanes;
  const bool exact = first == 0;
  const long pieces = end - first;
  long span = ((exact ? pieces - kWarmUpPieces : pieces) + kLanes - 1) / kLanes;
  if (span < 1) span = 1;
  const long chunks = span + kWarmUpPieces;
  long run[kLanes], kept[kLanes + 1];
  SrcBandPassFilter lanes[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    kept[l] = exact ? (l == 0 ? 0 : chunks + (l - 1) * span) : first + l * span;
    run[l] = exact && l == 0 ? 0 : kept[l] - kWarmUpPieces;
    lanes[l] = exact && l == 0 ? self.start_ : ClearedHistory(self.start_);
  }
  kept[kLanes] = end;

  const SimdPath path = ActiveSimdPath();
  const unsigned char* pcm = reinterpret_cast<const unsigned char*>(self.samples_);  // little-endian: x86
  std::unique_ptr<double[]> scratch(new double[kLanes * kBandPassPiece]);
  double* x = scratch.get();
  for (long c = 0; c < chunks && !self.stop_.load(std::memory_order_relaxed); ++c) {
    for (int l = 0; l < kLanes; ++l) {
      const long from = (run[l] + c) * kBandPassPiece;
      const long have = from < 0 || from >= self.count_ ? 0 : std::min<long>(self.count_ - from, kBandPassPiece);
      double* into = x + l * kBandPassPiece;
      if (have > 0 && path >= SimdPath::Avx2)
        bandpass::avx2::Convert(pcm + 2 * from, self.gain_, static_cast<int>(have), into);
      else if (have > 0)
        bandpass::sse2::Convert(pcm + 2 * from, self.gain_, static_cast<int>(have), into);
      std::fill(into + have, into + kBandPassPiece, 0.0);  // outside the sound: nothing of it is kept
    }
    if (path >= SimdPath::Avx2)
      bandpass::avx2::RunLanes(self.start_, lanes, x);
    else
      bandpass::sse2::RunLanes(self.start_, lanes, x);
    for (int l = 0; l < kLanes; ++l) {
      const long piece = run[l] + c;  // the piece this chunk took lane l through
      if (piece < kept[l] || piece >= std::min(kept[l + 1], end)) continue;
      self.states_[piece + 1] = lanes[l];
      self.known_[piece + 1].store(true, std::memory_order_release);
    }
  }
#else
  (void)context, (void)region;
#endif
}

const SrcBandPassFilter* SrcBandPassForecast::StatesFrom(long first, int pieces) const {
  if (first < 0 || pieces < 0 || first % kBandPassPiece != 0) return nullptr;
  const long k = first / kBandPassPiece;
  if (k + pieces > pieces_) return nullptr;
  for (long j = k; j <= k + pieces; ++j)
    if (!known_[j].load(std::memory_order_acquire)) return nullptr;
  return &states_[static_cast<size_t>(k)];
}

void SrcBandPassRun(SrcBandPassFilter& filter, const unsigned char* pcm, double gain, int count, double* out,
                    const SrcBandPassFilter* expected) {
  constexpr int kGroup = kBandPassLanes * kBandPassPiece;
  int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  const SimdPath path = ActiveSimdPath();
  if (expected && path != SimdPath::Scalar && LowPassFollowsHighPass(filter)) {
    const bool avx2 = path >= SimdPath::Avx2;
    for (; done + kGroup <= count; done += kGroup) {
      const SrcBandPassFilter* guess = expected + done / kBandPassPiece;
      // Lane 0 from the true state, lane j from the state expected after j pieces.
      SrcBandPassFilter states[kBandPassLanes];
      states[0] = filter;
      for (int j = 1; j < kBandPassLanes; ++j) states[j] = guess[j];
      if (avx2) {
        bandpass::avx2::Convert(pcm + 2 * done, gain, kGroup, out + done);
        bandpass::avx2::RunLanes(filter, states, out + done);
      } else {
        bandpass::sse2::Convert(pcm + 2 * done, gain, kGroup, out + done);
        bandpass::sse2::RunLanes(filter, states, out + done);
      }
      // Lane j stands where it started from the state lane j - 1 truly ended in; else it runs again.
      SrcBandPassFilter truth = states[0];
      for (int j = 1; j < kBandPassLanes; ++j) {
        if (SameState(truth, guess[j])) {
          truth = states[j];
        } else {
          const int first = done + j * kBandPassPiece;
          RunSerial(truth, pcm, gain, first, first + kBandPassPiece, out);
        }
      }
      filter = truth;
    }
  }
#endif
  RunSerial(filter, pcm, gain, done, count, out);
}

double LargestMagnitude(const double* samples, int count, double from) {
  // The largest of a set is the same whichever order it is taken in: every lane keeps the largest
  // of its share, starting from `from`, and the lanes are then taken together. A comparison with a
  // NaN is false in the loop and leaves the lane as it is in maxpd (which answers its second
  // operand), so no NaN enters. Magnitudes are never -0, and equal values are the same bits.
  int i = 0;
  double m = from;
#if defined(__SSE2__)
  if (count >= 8) {
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d a = _mm_set1_pd(from), b = a, c = a, d = a;
    for (; i + 8 <= count; i += 8) {
      a = _mm_max_pd(_mm_andnot_pd(sign, _mm_loadu_pd(samples + i)), a);
      b = _mm_max_pd(_mm_andnot_pd(sign, _mm_loadu_pd(samples + i + 2)), b);
      c = _mm_max_pd(_mm_andnot_pd(sign, _mm_loadu_pd(samples + i + 4)), c);
      d = _mm_max_pd(_mm_andnot_pd(sign, _mm_loadu_pd(samples + i + 6)), d);
    }
    const __m128d ab = _mm_max_pd(a, b), cd = _mm_max_pd(c, d), all = _mm_max_pd(ab, cd);
    double lanes[2];
    _mm_storeu_pd(lanes, all);
    m = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
  }
#endif
  for (; i < count; ++i) {
    const double magnitude = std::fabs(samples[i]);
    if (magnitude > m) m = magnitude;
  }
  return m;
}
