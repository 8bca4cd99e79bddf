#pragma once
// The pitch shifter's frame arithmetic, split into stages that run over a chunk of consecutive frames,
// once per instruction-set path (PitchKernelsScalar.cpp, PitchKernelsSse2.cpp, PitchKernelsAvx2.cpp).
//
// A frame's analysis depends only on its own input and the phase of the frame before it, and its
// resynthesis only on its own spectrum and the phase sums, so the stages below handle frames (or bins)
// independently and in any order, on any thread; only the phase sums and the overlap-add go frame
// after frame (the overlap-add by hops keeps that order per sample). The
// vector paths put one frame in each lane ("group" = as many consecutive frames as a vector has float
// lanes: 8 for AVX2, 4 for SSE2, 1 for scalar), so every lane performs exactly the operations the
// scalar code performs on its frame, in the same order and precision.
//
// Stages of one chunk; each reads only what the stages above it wrote for the frames it reads (which
// velPitchShift.cpp waits for frame span by frame span, not stage by stage):
//   Analyze(group)      window, forward transform, magnitude and phase of every bin
//   Map(group)          true frequencies, then the pitch mapping into synMagn/synFreq
//   SumPhases(bins)     the phase sums, frame after frame (state: gSumPhase)
//   Synthesize(group)   sine and cosine of the phase sums, inverse transform, into frameOut
//   OverlapAdd(frame)   frame after frame (state: gOutputAccum), or OverlapAddHops by hops
// The vector paths' cosines and sines, and the float products of the magnitudes with them, are libm's,
// bit for bit (SinCosKernel.inl says why).

#include <cstdint>

#include "effects/dsp/SimdPath.h"

namespace pitch {

/// Everything a stage reads and nothing it writes: the shifter's sizes and tables, and the factor of
/// the current Action call. Set up by velPitchShift; the stages only read it.
struct Plan {
  int32_t n = 0;        ///< frame length, a power of two
  int32_t step = 0;     ///< hop
  int32_t latency = 0;  ///< n - step
  int32_t bins = 0;     ///< n / 2 + 1
  int32_t stages = 0;   ///< log2(n)
  const float* window = nullptr;   ///< analysis window, n
  const float* window2 = nullptr;  ///< synthesis window with the output scale, n
  const float* expct = nullptr;    ///< expected phase advance of bin k, bins
  const float* binFreq = nullptr;  ///< centre frequency of bin k, bins
  const int32_t* rev = nullptr;    ///< bit-reversal permutation, n
  /// Twiddles (re, im) of the forward and the inverse transform: stage s (span 2^s) at 2^s - 1.
  const float* fwdRe = nullptr;
  const float* fwdIm = nullptr;
  const float* invRe = nullptr;
  const float* invIm = nullptr;
  double invPi = 0, binDevScale = 0, freqPerBin = 0, synthPhaseScale = 0;
  float quarterPi = 0, threeQuarterPi = 0;
  float factor = 0;                ///< pitch factor of the current call
  const int32_t* target = nullptr; ///< bin that bin k maps to under `factor`, or -1; bins entries
};

/// Frames per segment of a `phase` row (see Chunk).
constexpr int kPhaseSpan = 16;
/// Column of frame f in a `phase` row: each kPhaseSpan frames from a multiple of kPhaseSpan on have a
/// segment of two cache lines, the frames in the second line and the phase of the frame before them
/// in the last column of the first, so that Map's first frame of a span reads the frame before from
/// a line its own thread writes.
constexpr int32_t PhaseColumn(int32_t f) { return f / kPhaseSpan * 2 * kPhaseSpan + kPhaseSpan + f % kPhaseSpan; }

/// The scratch of one chunk of frames. Per-bin arrays are [bin][frame]: row k starts at k * stride (a
/// 64-byte boundary), frame f of the chunk is column f, except in `phase` (rows of phaseStride floats,
/// columns PhaseColumn). So the columns of 16 consecutive frames from a multiple of 16 on fill one
/// cache line in every array.
struct Chunk {
  int32_t capacity = 0;  ///< frames a chunk may hold, a multiple of kMaxLanes
  int32_t stride = 0;    ///< floats per bin row, a multiple of 16, more than capacity
  int32_t phaseStride = 0;  ///< floats per `phase` row: 2 * kPhaseSpan per segment
  int32_t frames = 0;    ///< frames in the current chunk
  /// The chunk's input: latency samples before its first hop, then its hops, then zeros up to the
  /// padding frames of the last group. Frame f's window is input[f * step .. f * step + n).
  float* input = nullptr;
  float* magn = nullptr;
  float* phase = nullptr;
  float* freq = nullptr;
  float* synMagn = nullptr;
  float* synFreq = nullptr;
  float* sum = nullptr;       ///< phase sums after each frame
  float* frameOut = nullptr;  ///< real part of each frame's inverse transform: frame f at f * n
  float* work = nullptr;      ///< transform rows, workSize floats per worker
  int32_t workSize = 0;
  int32_t* undecided = nullptr;  ///< Synthesize's list of lanes left to libm, 2 * bins per worker
};

/// The overlap-add of a chunk's frames [0, frames) at once (see OverlapAddHops), when no accumulator
/// entry it starts from is -0. Hop h is the step samples that frame h's overlap-add completes; hops
/// frames .. frames + n / step - 2 are the partial sums the accumulator holds after the last frame.
struct OverlapHops {
  int32_t frames = 0;
  const float* frameOut = nullptr;  ///< Chunk::frameOut
  const float* start = nullptr;     ///< the accumulator before the chunk, n entries
  const float* zero = nullptr;      ///< the step entries that enter the accumulator at its end
  float* hops = nullptr;            ///< hop h < frames - 1 goes to hops + h * step
  float* lastHop = nullptr;         ///< hop frames - 1 (gOutFIFO)
  float* state = nullptr;           ///< hop frames + i goes to state + i * step (gOutputAccum)
};
/// OverlapAddHops's result bits.
constexpr int kNegativeZeroBetween = 1;  ///< an accumulator state before the last frame's holds a -0
constexpr int kNegativeZeroAfter = 2;    ///< the partial sums after the last frame hold a -0

constexpr int kMaxLanes = 8;

/// One path's stages. Groups are `lanes` consecutive frames starting at group * lanes; a group may run
/// past `frames` into padding frames, whose results nobody reads. `worker` is the calling thread's
/// place in the parallel loop (WorkerPool.h) and picks its scratch in Chunk::work and ::undecided.
struct Kernels {
  SimdPath path;
  int lanes;
  void (*analyze)(const Plan&, Chunk&, int group, int worker);
  void (*map)(const Plan&, Chunk&, int group);
  /// Bins [first, last) over the chunk's frames [firstFrame, endFrame) (firstFrame a multiple of
  /// lanes; endFrame is cut to the chunk's frames); sums is gSumPhase, read and updated, so the calls
  /// for a bin must come in frame order.
  void (*sumPhases)(const Plan&, Chunk&, int first, int last, int firstFrame, int endFrame, float* sums);
  /// keepZeroSigns: evaluate every bin, also those without magnitude (see velPitchShift.cpp).
  void (*synthesize)(const Plan&, Chunk&, int group, int worker, bool keepZeroSigns);
  /// One frame's overlap-add: accum (gOutputAccum) += window2 * frameOut, the first step results to
  /// hop, then the accumulator moves on by step. Returns whether the new accum[0..n) holds a -0.
  bool (*overlapAdd)(const Plan&, const float* frameOut, float* accum, float* hop);
  /// Hops [first, end) of OverlapHops (n a multiple of step): each sample adds its frames in frame
  /// order, exactly as frame after frame; the accumulator entries in between are checked for -0.
  /// Returns kNegativeZeroBetween and kNegativeZeroAfter bits. Any hops in any order, on any thread.
  int (*overlapAddHops)(const Plan&, const OverlapHops&, int first, int end);
  /// For the tests and benchmarks: SinCos and ScaledCosSin below.
  int (*cosSin)(const float* x, int count, double* cosOut, double* sinOut, double* cosNext, double* sinNext);
  int (*scaledCosSin)(const float* m, const float* x, int count, float* re, float* im);
};

const Kernels& ScalarKernels();
/// The vector paths' kernels: on x86-64 only (use KernelsFor anywhere).
const Kernels& Sse2Kernels();
const Kernels& Avx2Kernels();
const Kernels& Avx512Kernels();
/// The kernels of `path`; those of the widest path the processor has where it lacks `path`.
const Kernels& KernelsFor(SimdPath path);

/// cos and sin (double, libm's results bit for bit) of the float phases x[0..count): the vector kernel
/// of `path` (clamped as in KernelsFor) with libm for the results it cannot decide; plain libm for the
/// scalar path. Returns how many arguments had their cosine or sine (or both) from libm. With cosNext
/// and sinNext, a result the kernel leaves to one of two doubles (SinCosKernel.inl) is its own, the
/// other double in *Next, and libm only for those without such a pair; *Next holds the result itself
/// for every other one. For the tests and benchmarks.
int SinCos(SimdPath path, const float* x, int count, double* cosOut, double* sinOut, double* cosNext = nullptr,
           double* sinNext = nullptr);
/// The resynthesis's products (float)(m * cos(x)) and (float)(m * sin(x)) of m[0..count) and
/// x[0..count), libm's bit for bit, as `path`'s Synthesize forms them; returns how many arguments had
/// either product from libm. For the tests and benchmarks.
int ScaledCosSin(SimdPath path, const float* m, const float* x, int count, float* re, float* im);
/// libm's cos and sin of every one of x[0..count); returns count.
int ScalarCosSin(const float* x, int count, double* cosOut, double* sinOut);

}  // namespace pitch
