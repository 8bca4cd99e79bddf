#pragma once
// The microphone's band-pass filter over a whole capture block, for a sound that is known before it is
// captured (a file being rendered).
//
// The filter is a recurrence: each sample's step needs the state the previous step left. Where the
// state at the start of each piece of kBandPassPiece samples is known in advance, the pieces of a block
// can run side by side in vector lanes instead, each lane performing exactly the per-sample steps of
// SrcBandPassStep on its own piece. SrcBandPassForecast works those states out ahead, on the worker
// pool, while the application starts; SrcBandPassRun then filters each block on the capturing thread.
//
// A forecast is only a guess, and nothing depends on it being right: SrcBandPassRun starts its first
// lane from the filter's true state, and accepts a lane's result only where the lane started from
// exactly (bit for bit) the state in which the lane before it ended. A lane that did not is run again,
// sample after sample, from that state. So the filtered samples and the state left are always the ones
// the sample-by-sample steps give, whatever the forecast holds.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "effects/dsp/SrcBandPassFilter.h"

/// Samples between two forecast states.
constexpr int kBandPassPiece = 1024;

/// The states the band-pass filter is expected to pass through over `count` 16-bit samples known in
/// advance, each filtered as PcmToSample(s) * gain, from `start` on.
class SrcBandPassForecast {
 public:
  SrcBandPassForecast(const SrcBandPassFilter& start, const std::int16_t* samples, long count, double gain);
  ~SrcBandPassForecast();  ///< stops a Compute still running
  SrcBandPassForecast(const SrcBandPassForecast&) = delete;
  SrcBandPassForecast& operator=(const SrcBandPassForecast&) = delete;

  /// Works the states out on the worker pool (the calling thread takes part), each available
  /// (StatesFrom) as soon as it is known. The sound is cut into spans run side by side in vector lanes:
  /// the first from `start`, every other from a cleared history a warm-up earlier, which the filter's
  /// decay makes exact in practice. Call once; returns early when stopped. Needs a vector path
  /// (SimdPath.h): on the scalar path it forecasts nothing.
  void Compute();
  /// Makes a running Compute return, or one not yet started do nothing, and waits for that: afterwards
  /// the samples are not read any more. Any thread.
  void Stop();

  /// The expected states after first, first + kBandPassPiece, ... samples: `pieces` + 1 of them, once
  /// all are known and lie within the sound (`first` a multiple of kBandPassPiece); else null. Any
  /// thread.
  const SrcBandPassFilter* StatesFrom(long first, int pieces) const;

 private:
  SrcBandPassFilter start_;
  const std::int16_t* samples_;
  long count_;
  double gain_;
  static void RunRegion(void* context, int region, int worker);

  long pieces_;                                   // whole pieces of the sound
  int regions_ = 1;                               // of Compute's loop
  std::unique_ptr<SrcBandPassFilter[]> states_;   // states_[k]: after k * kBandPassPiece samples
  std::unique_ptr<std::atomic<bool>[]> known_;    // known_[k]: states_[k] is written
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool started_ = false, running_ = false;        // under mutex_
};

/// Filters the `count` 16-bit little-endian samples at `pcm`, each taken as PcmToSample(s) * gain, into
/// `out`, and leaves `filter` in the state after the last: exactly what `count` SrcBandPassStep calls in
/// a row give. `expected`, when not null, holds count / kBandPassPiece + 1 expected states (see
/// SrcBandPassForecast::StatesFrom): with them the pieces run side by side on the vector paths.
void SrcBandPassRun(SrcBandPassFilter& filter, const unsigned char* pcm, double gain, int count, double* out,
                    const SrcBandPassFilter* expected);

/// The largest of `from` and the magnitudes |samples[i]| of the `count` samples: what the loop
/// `m = from; for each i: if (|samples[i]| > m) m = |samples[i]|` gives, bit for bit (a NaN is never
/// taken), in vector lanes.
double LargestMagnitude(const double* samples, int count, double from);
