#pragma once
// Phase-vocoder pitch shifter: changes the pitch of a mono float stream by a constant factor, keeping
// its length, with an output delay of frameSize samples. One frame of frameSize samples is
// Hann-windowed, transformed, re-mapped bin by bin and resynthesised every frameSize / oversampling
// input samples.
//
// The rounding is the behaviour: tables and samples are single precision, intermediates double, and
// each conversion between them sits exactly where the code puts it. Saved sounds and the render
// checksums depend on every bit, so no step may be "simplified", reassociated or moved to the other
// precision. The build never uses fast-math or fused multiply-add contraction for the same reason.
//
// The working arrays below are module-level, shared by every instance, zero at start-up and cleared
// only by the constructor: in effect there is one shifter per process, and each Action continues from
// the state the previous one left (the first frameSize output samples of a render carry the end of
// the previous render's input). Only the effect renderer thread calls Action; there is no locking.
//
// Action runs on the instruction-set path in force (SimdPath.h) and spreads the frames' analysis and
// resynthesis over the sound arithmetic's threads (WorkerPool.h); the phase sums and the overlap-add
// still go frame by frame, so the output is the same bits on every path and for any thread count.

#include <cstdint>
#include <memory>

extern float gInFIFO[8192];         ///< last frameSize input samples; new ones go in from fifoLatency
extern float gOutFIFO[8192];        ///< first stepSize entries: finished output of the last frame
extern float gLastPhase[4097];      ///< analysis phase of bins 0..halfFrame in the previous frame
extern float gSumPhase[4097];       ///< accumulated synthesis phase of bins 0..halfFrame
extern float gOutputAccum[16384];   ///< overlap-add accumulator, two frame lengths long
extern float gAnaMagn[8192];        ///< analysed magnitude of bins 0..halfFrame
extern float gAnaFreq[8192];        ///< analysed true frequency (Hz) of bins 0..halfFrame
extern float gSynMagn[8192];        ///< magnitude after the pitch mapping
extern float gSynFreq[8192];        ///< frequency (Hz) after the pitch mapping
extern float gWindowPrecalc[8192];  ///< analysis (Hann) window
extern float gWindowPrecalc2[8192]; ///< synthesis window with the output scaling folded in
extern float gexpctkarr[8192];      ///< expected phase advance per hop of bin k
extern float gfreqPerBinkarr[8192]; ///< centre frequency of bin k (Hz)

class velPitchShift {
 public:
  /// frameSize: a power of two, at most 8192, a multiple of oversampling (nothing checks this).
  /// Clears the module arrays and builds the window and bin tables. The form uses (512, 4, 22050).
  /// Allocates the shifter's scratch (about 1.7 MB for the form's sizes and 8 threads; starts the
  /// thread pool): Action allocates nothing, unless the thread count has grown since.
  velPitchShift(long frameSize, long oversampling, float sampleRate);
  /// Leaves the module arrays as they are.
  ~velPitchShift();
  velPitchShift(const velPitchShift&) = delete;
  velPitchShift& operator=(const velPitchShift&) = delete;

  /// Shifts numSamples samples of inData into outData (delayed by frameSize samples); inData and
  /// outData may be the same array (each inData[i] is read before outData[i] is written). The FIFO
  /// position restarts at fifoLatency on every call, so every call but a stream's last should be a
  /// multiple of stepSize long. numSamples <= 0 does nothing.
  void Action(float pitchFactor, long numSamples, float* inData, float* outData);

  /// In-place complex FFT of frameSize interleaved complex values (re at 2k, im at 2k+1); sign -1
  /// forward, +1 inverse (no other value), both unscaled.
  void velFft(float* buffer, long sign);

  /// x times an estimate of 1/sqrt(x), slightly low (relative error below 5e-6); exactly 0 for 0.
  /// For non-negative finite x.
  float squash_sqrt(float x);
  /// Four-quadrant arctangent of y/x in [-pi, pi], absolute error up to about 0.071 rad; (0, 0) gives
  /// pi/2.
  float squash_arctan2(float y, float x);

  double freqPerBin;        ///< Hz per bin
  double expct;             ///< expected phase advance per hop of bin 1 (rad)
  int32_t fifoLatency;      ///< frameSize - stepSize
  int32_t stepSize;         ///< hop in samples
  int32_t halfFrame;        ///< highest bin analysed
  int32_t fftSpan;          ///< floats in one interleaved complex frame
  int32_t oversampling;
  int32_t frameSize;
  float sampleRate;         ///< Hz
  int32_t fifoPos;          ///< write position in gInFIFO
  int32_t frameBytes;       ///< bytes in one frame of floats
  int32_t fftStages;        ///< radix-2 stages
  double invPi;
  double binDevScale;       ///< phase deviation (rad) to bins
  double binPhaseStep;
  double invFreqPerBin;
  double synthPhaseScale;   ///< Hz off the bin centre to phase advance per hop
  float quarterPi;
  float threeQuarterPi;

 private:
  struct Pipeline;
  void RunChunk(Pipeline& pipe, long firstFrame, int frames, const float* inData, float* outData);

  // Speed-ups that change no bit: the bit-reversal permutation and the twiddle factors of both
  // transform directions, exactly as the radix-2 recurrence produces them, stage after stage.
  std::unique_ptr<int32_t[]> bitReverse;
  std::unique_ptr<float[]> twiddles;  // [direction][re/im][frameSize], stage s at offset 2^s - 1
  std::unique_ptr<Pipeline> pipeline;
};
