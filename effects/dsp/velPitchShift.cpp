#include "effects/dsp/velPitchShift.h"

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>

#include "effects/dsp/BitCast.h"
#include "effects/dsp/PitchKernels.h"
#include "effects/dsp/SimdPath.h"
#include "effects/dsp/WorkerPool.h"

float gInFIFO[8192];
float gOutFIFO[8192];
float gLastPhase[4097];
float gSumPhase[4097];
float gOutputAccum[16384];
float gAnaMagn[8192];
float gAnaFreq[8192];
float gSynMagn[8192];
float gSynFreq[8192];
float gWindowPrecalc[8192];
float gWindowPrecalc2[8192];
float gexpctkarr[8192];
float gfreqPerBinkarr[8192];

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kMaxFrame = 8192;

// velFft's spectrum as separate real and imaginary arrays. Touched only by direct velFft calls.
alignas(64) float workRe[kMaxFrame];
alignas(64) float workIm[kMaxFrame];


inline float SquashSqrt(float x) {
  float h = x * 0.5f;
  int32_t i = (int32_t)BitCast<uint32_t>(x);
  i = 0x5F3759DF - (i >> 1);
  float y = BitCast<float>((uint32_t)i);
  y = y * (1.5f - h * y * y);
  y = y * (1.5f - h * y * y);
  return x * y;
}

// Both quadrant formulas are evaluated and one is selected; each formula's operations are the ones of
// the branch it replaces (the stages in PitchKernels.inl do the same, lane by lane).
inline float SquashArctan2(float y, float x, float quarterPi, float threeQuarterPi) {
  float ay = BitCast<float>(BitCast<uint32_t>(y) & 0x7FFFFFFFu);
  float a = (float)((double)ay + 1e-10);
  float right = quarterPi - quarterPi * ((x - a) / (x + a));
  float left = threeQuarterPi - ((x + a) / (a - x)) * quarterPi;
  uint32_t useRight = 0u - (uint32_t)(x >= 0.0f);
  uint32_t angle = (BitCast<uint32_t>(right) & useRight) | (BitCast<uint32_t>(left) & ~useRight);
  uint32_t flip = (uint32_t)(y < 0.0f) << 31;
  return BitCast<float>(angle ^ flip);
}

// The twiddle factors (ur, ui) of every stage, in the order the radix-2 recurrence visits them, with
// its float rounding: stage s holds 2^s values starting at 2^s - 1.
void BuildTwiddles(int32_t stages, long sign, float* twRe, float* twIm) {
  int32_t le = 2;
  for (int32_t s = 0; s < stages; s++) {
    le <<= 1;
    int32_t le2 = le >> 1;
    float arg = (float)(kPi / (double)(le / 4));
    float wr = (float)std::cos((double)arg);
    float wi = (float)((double)sign * std::sin((double)arg));
    float ur = 1.0f;
    float ui = 0.0f;
    float* outRe = twRe + ((1 << s) - 1);
    float* outIm = twIm + ((1 << s) - 1);
    for (int32_t j = 0; j < le2; j += 2) {
      outRe[j / 2] = ur;
      outIm[j / 2] = ui;
      float tr = ur * wr - ui * wi;
      ui = ur * wi + ui * wr;
      ur = tr;
    }
  }
}

// One radix-2 stage over n bit-reversed complex values: butterflies of span 2H. Every butterfly is the
// interleaved one's arithmetic, term for term; they are independent, so their order does not matter.
template <int32_t H>
inline void Stage(float* __restrict re, float* __restrict im, int32_t n, const float* __restrict wr,
                  const float* __restrict wi) {
  for (int32_t g = 0; g < n; g += 2 * H) {
    float* r1 = re + g;
    float* i1 = im + g;
    float* r2 = r1 + H;
    float* i2 = i1 + H;
    for (int32_t j = 0; j < H; j++) {
      float tr = r2[j] * wr[j] - i2[j] * wi[j];
      float ti = r2[j] * wi[j] + i2[j] * wr[j];
      r2[j] = r1[j] - tr;
      i2[j] = i1[j] - ti;
      r1[j] = r1[j] + tr;
      i1[j] = i1[j] + ti;
    }
  }
}

template <int32_t H>
inline void Stages(float* re, float* im, int32_t n, int32_t stagesLeft, const float* twRe,
                   const float* twIm) {
  if (stagesLeft <= 0) return;
  Stage<H>(re, im, n, twRe + (H - 1), twIm + (H - 1));
  if constexpr (H < kMaxFrame / 2) Stages<2 * H>(re, im, n, stagesLeft - 1, twRe, twIm);
}

}  // namespace

namespace {
void ClearArrays() {
  std::memset(gInFIFO, 0, sizeof gInFIFO);
  std::memset(gOutFIFO, 0, sizeof gOutFIFO);
  std::memset(gLastPhase, 0, sizeof gLastPhase);
  std::memset(gSumPhase, 0, sizeof gSumPhase);
  std::memset(gOutputAccum, 0, sizeof gOutputAccum);
  std::memset(gAnaMagn, 0, sizeof gAnaMagn);
  std::memset(gAnaFreq, 0, sizeof gAnaFreq);
  std::memset(gWindowPrecalc, 0, sizeof gWindowPrecalc);
  std::memset(gWindowPrecalc2, 0, sizeof gWindowPrecalc2);
  std::memset(gexpctkarr, 0, sizeof gexpctkarr);
  std::memset(gfreqPerBinkarr, 0, sizeof gfreqPerBinkarr);
}

struct alignas(64) Progress {
  std::atomic<int> value{0};
};
}  // namespace

struct velPitchShift::Pipeline {
  explicit Pipeline(const velPitchShift& s);
  /// Scratch for `count` threads.
  void Reserve(int count) {
    work.reset(new float[(size_t)count * (size_t)chunk.workSize]);
    undecided.reset(new int32_t[(size_t)count * 2 * (size_t)plan.bins]);
    workers = count;
    chunk.work = work.get();
    chunk.undecided = undecided.get();
  }

  pitch::Plan plan;
  pitch::Chunk chunk;
  std::unique_ptr<float[]> storage;
  std::unique_ptr<float[]> work;  // per-worker transform scratch
  std::unique_ptr<int32_t[]> undecided;  // per-worker lists of Synthesize
  int workers = 0;
  std::unique_ptr<int32_t[]> target;
  bool vectorLayout = false;  // sizes the vector paths take
  const pitch::Kernels* kernels = nullptr;
  int groups = 0;  // of the current chunk
  int spans = 0;   // of the current chunk
  int sumBlocks = 1;  // blocks of kSumBlock bins
  float* edges = nullptr;  // per span: the phases of its last frame, bins floats from span * edgeStride
  int32_t edgeStride = 0;
  bool negativeZero = false;  // gOutputAccum[0..frameSize) holds a -0; only under overlapBusy in a loop
  long firstFrame = 0;        // of the current chunk in the call
  float* outData = nullptr;   // the call's output

  // Progress of the current chunk's loop, all zero when it starts (capacity entries each, one cache
  // line each, so that a thread publishing one does not take the line from those waiting for others):
  std::unique_ptr<Progress[]> analyzed;     // per span: 1 once its frames are analysed
  std::unique_ptr<Progress[]> summed;       // per span: bin blocks summed over its frames
  std::unique_ptr<Progress[]> synthesized;  // per group: 1 once its frames are resynthesised
  // 1 once a thread has taken the unit: spans to analyse, groups, spans to overlap-add.
  std::unique_ptr<std::atomic<int>[]> analyzeTaken, synthTaken, overlapTaken;
  int threads = 1;  // WorkerCount() of the current call
  std::atomic<bool> overlapBusy{false};  // a thread is overlap-adding
  std::atomic<int> overlapGroups{0};     // groups overlap-added; written only under overlapBusy
  // The overlap-add by hops (the chunk starts from an accumulator without -0): its hops, the
  // accumulator the chunk started from, and the kNegativeZero bits its tasks found.
  bool byHops = false;
  pitch::OverlapHops hops;
  std::unique_ptr<float[]> accumStart;
  std::atomic<int> hopsNegativeZero{0};
};

velPitchShift::Pipeline::Pipeline(const velPitchShift& s) {
  const int32_t n = s.frameSize, bins = s.halfFrame + 1;
  plan.n = n;
  plan.step = s.stepSize;
  plan.latency = s.fifoLatency;
  plan.bins = bins;
  plan.stages = s.fftStages;
  plan.window = gWindowPrecalc;
  plan.window2 = gWindowPrecalc2;
  plan.expct = gexpctkarr;
  plan.binFreq = gfreqPerBinkarr;
  plan.rev = s.bitReverse.get();
  plan.fwdRe = &s.twiddles[0];
  plan.fwdIm = &s.twiddles[(size_t)n];
  plan.invRe = &s.twiddles[2 * (size_t)n];
  plan.invIm = &s.twiddles[3 * (size_t)n];
  plan.invPi = s.invPi;
  plan.binDevScale = s.binDevScale;
  plan.freqPerBin = s.freqPerBin;
  plan.synthPhaseScale = s.synthPhaseScale;
  plan.quarterPi = s.quarterPi;
  plan.threeQuarterPi = s.threeQuarterPi;
  target.reset(new int32_t[(size_t)bins]);
  plan.target = target.get();
  // The vector paths move kLanes samples at a time through the hop and the frame.
  vectorLayout = n >= 16 && n <= kMaxFrame && s.stepSize >= pitch::kMaxLanes;

  // About one 16384-sample block of frames per chunk, a whole number of groups.
  int32_t capacity = 16384 / (s.stepSize > 0 ? s.stepSize : 1);
  if (capacity < pitch::kMaxLanes) capacity = pitch::kMaxLanes;
  if (capacity > 128) capacity = 128;
  capacity = (capacity + pitch::kMaxLanes - 1) / pitch::kMaxLanes * pitch::kMaxLanes;
  chunk.capacity = capacity;
  // Whole 64-byte lines (the storage starts on one), one more than needed: row strides of a power of
  // two would put all rows of a column into a few cache sets.
  chunk.stride = (capacity + 15) / 16 * 16 + 16;
  const int32_t segments = (capacity + pitch::kPhaseSpan - 1) / pitch::kPhaseSpan;
  chunk.phaseStride = segments * 2 * pitch::kPhaseSpan + 16;
  const size_t inputSize = ((size_t)s.fifoLatency + (size_t)capacity * (size_t)s.stepSize + 15) / 16 * 16;
  const size_t rows = (size_t)bins * (size_t)chunk.stride;
  const size_t phaseRows = (size_t)bins * (size_t)chunk.phaseStride;
  const size_t edgeSize = ((size_t)bins + 15) / 16 * 16;
  const size_t outSize = (size_t)capacity * (size_t)n;
  storage.reset(new float[inputSize + 5 * rows + phaseRows + (size_t)segments * edgeSize + outSize + 16]());
  float* next = storage.get() + (16 - ((uintptr_t)storage.get() / sizeof(float)) % 16) % 16;
  chunk.input = next, next += inputSize;
  chunk.magn = next, next += rows;
  chunk.phase = next, next += phaseRows;
  edges = next, next += (size_t)segments * edgeSize;
  edgeStride = (int32_t)edgeSize;
  chunk.freq = next, next += rows;
  chunk.synMagn = next, next += rows;
  chunk.synFreq = next, next += rows;
  chunk.sum = next, next += rows;
  chunk.frameOut = next;
  chunk.workSize = 2 * n * pitch::kMaxLanes;
  analyzed.reset(new Progress[(size_t)capacity]);
  summed.reset(new Progress[(size_t)capacity]);
  synthesized.reset(new Progress[(size_t)capacity]);
  accumStart.reset(new float[(size_t)n]);
  analyzeTaken.reset(new std::atomic<int>[(size_t)capacity]);
  synthTaken.reset(new std::atomic<int>[(size_t)capacity]);
  overlapTaken.reset(new std::atomic<int>[(size_t)capacity]);
  Reserve(dsp::WorkerCount());
}

velPitchShift::velPitchShift(long frameSizeArg, long oversamplingArg, float sampleRateArg) {
  // Until a first shifter is made, the arrays hold the zeros of static storage: clearing them then
  // would only fault in pages that a small frame never uses.
  static bool arraysUsed = false;
  if (arraysUsed) ClearArrays();
  arraysUsed = true;


  frameSize = (int32_t)frameSizeArg;
  oversampling = (int32_t)oversamplingArg;
  sampleRate = sampleRateArg;
  stepSize = frameSize / oversampling;
  fifoLatency = frameSize - stepSize;
  halfFrame = frameSize / 2;
  fftSpan = 2 * frameSize;
  frameBytes = frameSize * 4;
  freqPerBin = (double)sampleRate / (double)frameSize;
  expct = (double)stepSize * kTwoPi / (double)frameSize;
  fifoPos = fifoLatency;

  for (int32_t k = 0; k < frameSize; k++) {
    float w = (float)(-0.5 * std::cos((double)k * kTwoPi / (double)frameSize) + 0.5);
    gWindowPrecalc[k] = w;
    gWindowPrecalc2[k] = (float)(((double)w + (double)w) * (double)(1.0f / (float)(oversampling * halfFrame)));
  }
  fftStages = (int32_t)(std::log((double)frameSize) / std::log(2.0) + 0.5);
  invPi = 0.3183098861837907;
  binDevScale = (double)oversampling * 0.15915494309189535;
  binPhaseStep = (double)(1.0f / (float)oversampling) * kTwoPi;
  invFreqPerBin = 1.0 / freqPerBin;
  synthPhaseScale = binPhaseStep * invFreqPerBin;
  quarterPi = (float)(kPi / 4.0);
  threeQuarterPi = (float)(3.0 * kPi / 4.0);
  for (int32_t k = 0; k <= halfFrame; k++) {
    gexpctkarr[k] = (float)((double)k * expct);
    gfreqPerBinkarr[k] = (float)((double)k * freqPerBin);
  }

  // Complex index m of the transform input holds element bitReverse[m] of the natural order.
  bitReverse.reset(new int32_t[frameSize]);
  for (int32_t m = 0; m < frameSize; m++) {
    int32_t i = 2 * m;
    int32_t j = 0;
    for (int32_t bitm = 2; bitm < fftSpan; bitm <<= 1) {
      if (i & bitm) j++;
      j <<= 1;
    }
    bitReverse[m] = j / 2;
  }
  twiddles.reset(new float[4 * (size_t)frameSize]);
  BuildTwiddles(fftStages, -1, &twiddles[0], &twiddles[frameSize]);
  BuildTwiddles(fftStages, 1, &twiddles[2 * (size_t)frameSize], &twiddles[3 * (size_t)frameSize]);
  pipeline.reset(new Pipeline(*this));
}

velPitchShift::~velPitchShift() = default;

float velPitchShift::squash_sqrt(float x) { return SquashSqrt(x); }

float velPitchShift::squash_arctan2(float y, float x) {
  return SquashArctan2(y, x, quarterPi, threeQuarterPi);
}

void velPitchShift::velFft(float* buffer, long sign) {
  assert(sign == -1 || sign == 1);
  for (int32_t m = 0; m < frameSize; m++) {
    workRe[m] = buffer[2 * bitReverse[m]];
    workIm[m] = buffer[2 * bitReverse[m] + 1];
  }
  const float* twRe = &twiddles[(sign == -1 ? 0 : 2) * (size_t)frameSize];
  const float* twIm = twRe + frameSize;
  Stages<1>(workRe, workIm, frameSize, fftStages, twRe, twIm);
  for (int32_t m = 0; m < frameSize; m++) {
    buffer[2 * m] = workRe[m];
    buffer[2 * m + 1] = workIm[m];
  }
}

// ---- Action: the frames of a call, chunk by chunk ----
//
// Frame f of a call (f = 0, 1, ...) runs once the call's sample (f + 1) * stepSize - 1 has arrived.
// Its window is the frameSize samples from f * stepSize on in gInFIFO[0..fifoLatency) followed by the
// call's samples, and its overlap-add result is the output of hop f + 1 (gOutFIFO for the call's last
// frame). So every frame's input is there when the call starts: a chunk of up to `capacity` frames is
// analysed and resynthesised at once (PitchKernels.h), then its overlap-adds run in frame order. A
// chunk's input is copied before any of its output is written: inData and outData may be one array.

namespace {

// A chunk runs as one parallel loop without a barrier between its stages: each task waits only for
// the results it reads, and only for units that a thread has already taken (tasks start in index
// order, WorkerPool.h, and each takes a unit as it starts), so no wait can go round in a circle.
//   [0, spans)              a span of kSpan consecutive frames: Analyze; Map, once the span before
//                           is analysed (its first frame needs that span's last phases); the phase
//                           sums, bin block after bin block as the span before has summed it (the
//                           sums go frame after frame).
//   [spans, + groups)       Synthesize of a group, once its span is summed in every bin
//   [.., + spans)           the overlap-add of the hops that a span's frames complete, once those
//                           frames and the ones before that overlap them are there (frame after
//                           frame instead, in the Synthesize tasks, when the accumulator holds a -0:
//                           OverlapAddReady).
// A task takes the unit of its stage that its thread had in the chunk before if it is still free
// (span s, its groups and its hops go to thread s mod threads), otherwise the lowest free one: so a
// thread mostly finds its rows in its own cache.
// The stages that write bin rows take kSpan frames at a time: 64 bytes of every row, so that no two
// threads write into one cache line. Synthesize writes whole frames and its thread's own scratch only.
constexpr int kSpan = 16;
constexpr int kSumBlock = 32;  // bins summed at a time, a multiple of every path's lanes

// A free unit of `units` (unitsPerHome consecutive ones per home slot), preferring the worker's own.
inline int TakeUnit(std::atomic<int>* taken, int units, int unitsPerHome, int worker, int threads) {
  auto take = [taken](int u) {
    return taken[u].load(std::memory_order_relaxed) == 0 && taken[u].exchange(1, std::memory_order_acq_rel) == 0;
  };
  for (int home = worker; home * unitsPerHome < units; home += threads) {
    const int end = (home + 1) * unitsPerHome < units ? (home + 1) * unitsPerHome : units;
    for (int u = home * unitsPerHome; u < end; u++)
      if (take(u)) return u;
  }
  for (int u = 0; u < units; u++)
    if (take(u)) return u;
  return -1;
}

// Analyses the span, then maps it once the span before is analysed. Should nobody have taken that
// one yet, this thread takes it (and so on back) rather than wait for a unit no thread may reach.
template <typename P>
void AnalyzeAndMap(P& p, int span, int worker) {
  const int lanes = p.kernels->lanes, perSpan = kSpan / lanes;
  int first = span;
  for (;;) {
    const int end = (first + 1) * perSpan < p.groups ? (first + 1) * perSpan : p.groups;
    for (int g = first * perSpan; g < end; g++) p.kernels->analyze(p.plan, p.chunk, g, worker);
    // The phases of the span's last frame, packed for the next span's thread.
    if (first + 1 < p.spans) {
      const float* column = p.chunk.phase + pitch::PhaseColumn(first * kSpan + kSpan - 1);
      float* edge = p.edges + (size_t)first * p.edgeStride;
      for (int32_t k = 0; k < p.plan.bins; k++) edge[k] = column[(size_t)k * p.chunk.phaseStride];
    }
    p.analyzed[first].value.store(1, std::memory_order_release);
    if (first == 0 || p.analyzeTaken[first - 1].load(std::memory_order_relaxed) != 0 ||
        p.analyzeTaken[first - 1].exchange(1, std::memory_order_acq_rel) != 0)
      break;
    first--;
  }
  if (first > 0) dsp::WaitAtLeast(p.analyzed[first - 1].value, 1);
  for (int t = first; t <= span; t++) {
    // The frame before the span: the chunk's from gLastPhase, another span's from its packed copy.
    const float* before = t == 0 ? gLastPhase : p.edges + (size_t)(t - 1) * p.edgeStride;
    float* slot = p.chunk.phase + pitch::PhaseColumn(t * kSpan) - 1;
    for (int32_t k = 0; k < p.plan.bins; k++) slot[(size_t)k * p.chunk.phaseStride] = before[k];
    const int end = (t + 1) * perSpan < p.groups ? (t + 1) * perSpan : p.groups;
    for (int g = t * perSpan; g < end; g++) p.kernels->map(p.plan, p.chunk, g);
  }
  // The sums go frame after frame, so span t needs span t - 1's: bin block after bin block, each as
  // soon as the span before has summed it, so that the spans' threads overlap.
  const int bins = p.plan.bins, blocks = p.sumBlocks;
  for (int t = first; t <= span; t++) {
    for (int b = 0; b < blocks; b++) {
      if (t == first && t > 0) dsp::WaitAtLeast(p.summed[t - 1].value, b + 1);
      const int end = (b + 1) * kSumBlock < bins ? (b + 1) * kSumBlock : bins;
      p.kernels->sumPhases(p.plan, p.chunk, b * kSumBlock, end, t * kSpan, (t + 1) * kSpan, gSumPhase);
      p.summed[t].value.store(b + 1, std::memory_order_release);
    }
  }
  if (span == p.spans - 1) {
    // The module arrays as the chunk's last frame leaves them, from this thread's rows. The first
    // span has read gLastPhase before it was mapped, so before the sums above could pass it.
    const pitch::Chunk& c = p.chunk;
    const int last = c.frames - 1;
    for (int32_t k = 0; k < bins; k++) {
      const size_t row = (size_t)k * c.stride;
      gLastPhase[k] = c.phase[(size_t)k * c.phaseStride + pitch::PhaseColumn(last)];
      gAnaMagn[k] = c.magn[row + last];
      gAnaFreq[k] = c.freq[row + last];
      gSynMagn[k] = c.synMagn[row + last];
      gSynFreq[k] = c.synFreq[row + last];
    }
  }
}

// The overlap-adds of the groups synthesised so far, in frame order, unless another thread is at it.
// A group published while this thread held overlapBusy is seen by the look after the release (both
// are sequentially consistent), or its own thread gets overlapBusy afterwards: no ready group is left
// behind once every task has returned. The -0 resynthesis uses this thread's scratch.
template <typename P>
void OverlapAddReady(P& p, int worker) {
  const pitch::Plan& plan = p.plan;
  pitch::Chunk& c = p.chunk;
  const int lanes = p.kernels->lanes;
  const size_t hop = (size_t)plan.step;
  for (;;) {
    if (p.overlapBusy.exchange(true, std::memory_order_seq_cst)) return;
    int g = p.overlapGroups.load(std::memory_order_relaxed);
    for (; g < p.groups && p.synthesized[g].value.load(std::memory_order_acquire) != 0; g++) {
      const int end = (g + 1) * lanes < c.frames ? (g + 1) * lanes : c.frames;
      for (int f = g * lanes; f < end; f++) {
        // Overlap-add, frame by frame. A bin that received no magnitude gets (+-0, +-0), the signs of
        // its cosine and sine. Those signs can reach the output only through an accumulator entry of
        // -0 (which a sum that underflows leaves): the transform and the overlap-add only add and
        // multiply, so every non-zero value comes out the same whatever the zeros' signs, and x + -0
        // is x, +0 + -0 is +0. So the stages leave such a bin at +0 without evaluating its cosine and
        // sine (unless its phase is not finite, where 0 times the cosine is NaN), and a frame that
        // meets an accumulator holding a -0 is resynthesised here with every bin.
        if (p.negativeZero) pitch::ScalarKernels().synthesize(plan, c, f, worker, true);
        float* out = f + 1 < c.frames ? p.outData + (size_t)(p.firstFrame + f + 1) * hop : gOutFIFO;
        p.negativeZero = p.kernels->overlapAdd(plan, c.frameOut + (size_t)f * plan.n, gOutputAccum, out);
      }
    }
    p.overlapGroups.store(g, std::memory_order_relaxed);
    p.overlapBusy.store(false, std::memory_order_seq_cst);
    if (g >= p.groups || p.synthesized[g].value.load(std::memory_order_seq_cst) == 0) return;
  }
}

template <typename P>
void SynthesizeAndOverlap(P& p, int group, int worker) {
  dsp::WaitAtLeast(p.summed[group * p.kernels->lanes / kSpan].value, p.sumBlocks);
  p.kernels->synthesize(p.plan, p.chunk, group, worker, false);
  p.synthesized[group].value.store(1, std::memory_order_seq_cst);
  if (!p.byHops) OverlapAddReady(p, worker);
}

// The hops that the frames of a span complete, once those frames and the ones before that overlap
// them are resynthesised; the last span's task adds the partial sums the accumulator keeps.
template <typename P>
void OverlapSpan(P& p, int span) {
  if (!p.byHops) return;
  const int lanes = p.kernels->lanes, frames = p.chunk.frames, over = p.plan.n / p.plan.step;
  const int first = span * kSpan;
  const int end = first + kSpan < frames ? first + kSpan : frames;
  const int earliest = first - over + 1 > 0 ? first - over + 1 : 0;
  for (int g = earliest / lanes; g <= (end - 1) / lanes; g++) dsp::WaitAtLeast(p.synthesized[g].value, 1);
  const int last = end == frames ? frames + over - 1 : end;
  const int found = p.kernels->overlapAddHops(p.plan, p.hops, first, last);
  if (found != 0) p.hopsNegativeZero.fetch_or(found, std::memory_order_relaxed);
}

template <typename P>
void ChunkTask(void* context, int task, int worker) {
  P& p = *static_cast<P*>(context);
  const int perSpan = kSpan / p.kernels->lanes;
  int unit;
  if (task < p.spans) {
    if ((unit = TakeUnit(p.analyzeTaken.get(), p.spans, 1, worker, p.threads)) >= 0) AnalyzeAndMap(p, unit, worker);
  } else if (task < p.spans + p.groups) {
    if ((unit = TakeUnit(p.synthTaken.get(), p.groups, perSpan, worker, p.threads)) >= 0)
      SynthesizeAndOverlap(p, unit, worker);
  } else {
    if ((unit = TakeUnit(p.overlapTaken.get(), p.spans, 1, worker, p.threads)) >= 0) OverlapSpan(p, unit);
  }
}

}  // namespace

void velPitchShift::Action(float pitchFactor, long numSamples, float* inData, float* outData) {
  fifoPos = fifoLatency;
  if (numSamples <= 0) return;
  Pipeline& pipe = *pipeline;
  const long frames = numSamples / stepSize;
  if (frames > 0) {
    pipe.kernels = pipe.vectorLayout ? &pitch::KernelsFor(ActiveSimdPath()) : &pitch::ScalarKernels();
    const int workers = dsp::WorkerCount();
    if (workers > pipe.workers) pipe.Reserve(workers);  // only when the thread count has grown
    pipe.threads = workers;

    // The pitch mapping's target bins. The range test comes before the conversion to int, so that no
    // factor can index outside the bins; for the factors in use it selects exactly the bins
    // idx <= halfFrame.
    pipe.plan.factor = pitchFactor;
    const float limit = (float)(halfFrame + 1);
    for (int32_t k = 0; k <= halfFrame; k++) {
      const float scaled = (float)k * pitchFactor;
      pipe.target[k] = scaled > -1.0f && scaled < limit ? (int32_t)scaled : -1;
    }

    std::memcpy(pipe.chunk.input, gInFIFO, (size_t)fifoLatency * sizeof(float));
    bool negativeZero = false;
    for (int32_t k = 0; k < frameSize; k++) negativeZero |= BitCast<uint32_t>(gOutputAccum[k]) == 0x80000000u;
    pipe.negativeZero = negativeZero;
    for (long done = 0; done < frames;) {
      const int count = frames - done < pipe.chunk.capacity ? (int)(frames - done) : pipe.chunk.capacity;
      RunChunk(pipe, done, count, inData, outData);
      done += count;
    }
  }
  const long tail = frames * stepSize;
  const int32_t rest = (int32_t)(numSamples - tail);
  std::memcpy(&gInFIFO[fifoLatency], inData + tail, (size_t)rest * sizeof(float));
  std::memmove(outData + tail, gOutFIFO, (size_t)rest * sizeof(float));
  fifoPos = fifoLatency + rest;
}

void velPitchShift::RunChunk(Pipeline& pipe, long firstFrame, int frames, const float* inData, float* outData) {
  pitch::Chunk& c = pipe.chunk;
  const pitch::Kernels& kernels = *pipe.kernels;
  const int32_t n = frameSize, step = stepSize, bins = halfFrame + 1;
  const int lanes = kernels.lanes;
  const int groups = (frames + lanes - 1) / lanes;
  const int spans = (frames + kSpan - 1) / kSpan;
  pipe.groups = groups;
  c.frames = frames;

  const size_t hop = (size_t)step;
  std::memcpy(c.input + fifoLatency, inData + (size_t)firstFrame * hop, (size_t)frames * hop * sizeof(float));
  std::memset(c.input + fifoLatency + (size_t)frames * hop, 0, (size_t)(groups * lanes - frames) * hop * sizeof(float));
  // The chunk's first hop: what the frame before it left.
  std::memcpy(outData + (size_t)firstFrame * hop, gOutFIFO, hop * sizeof(float));

  pipe.spans = spans;
  pipe.sumBlocks = (bins + kSumBlock - 1) / kSumBlock;
  pipe.firstFrame = firstFrame;
  pipe.outData = outData;
  for (int i = 0; i < spans; i++) {
    pipe.analyzed[i].value.store(0, std::memory_order_relaxed);
    pipe.summed[i].value.store(0, std::memory_order_relaxed);
  }
  for (int i = 0; i < spans; i++) {
    pipe.analyzeTaken[i].store(0, std::memory_order_relaxed);
    pipe.overlapTaken[i].store(0, std::memory_order_relaxed);
  }
  for (int g = 0; g < groups; g++) {
    pipe.synthesized[g].value.store(0, std::memory_order_relaxed);
    pipe.synthTaken[g].store(0, std::memory_order_relaxed);
  }
  pipe.overlapGroups.store(0, std::memory_order_relaxed);
  pipe.hopsNegativeZero.store(0, std::memory_order_relaxed);
  // By hops unless the accumulator holds a -0 (then frame 0 is resynthesised) or the entries that
  // enter it do (then every frame is): those chunks go frame after frame.
  pipe.byHops = !pipe.negativeZero && n % step == 0;
  for (int32_t k = n; k < n + step && pipe.byHops; k++) pipe.byHops = BitCast<uint32_t>(gOutputAccum[k]) != 0x80000000u;
  if (pipe.byHops) {
    std::memcpy(pipe.accumStart.get(), gOutputAccum, (size_t)n * sizeof(float));
    pitch::OverlapHops& o = pipe.hops;
    o.frames = frames;
    o.frameOut = c.frameOut;
    o.start = pipe.accumStart.get();
    o.zero = gOutputAccum + n;
    o.hops = outData + (size_t)(firstFrame + 1) * hop;
    o.lastHop = gOutFIFO;
    o.state = gOutputAccum;
  }
  dsp::ParallelFor(spans + groups + spans, ChunkTask<Pipeline>, &pipe);
  if (pipe.byHops) {
    const int found = pipe.hopsNegativeZero.load(std::memory_order_relaxed);
    if (found & pitch::kNegativeZeroBetween) {
      // A state in between held a -0, so a later frame needed all its bins: frame after frame again,
      // from the accumulator the chunk started from.
      std::memcpy(gOutputAccum, pipe.accumStart.get(), (size_t)n * sizeof(float));
      pipe.byHops = false;
      OverlapAddReady(pipe, 0);
    } else {
      // The entries that entered last, as frame after frame leaves them.
      std::memcpy(gOutputAccum + n - step, gOutputAccum + n, hop * sizeof(float));
      pipe.negativeZero = (found & pitch::kNegativeZeroAfter) != 0;
    }
  }
  assert(pipe.overlapGroups.load(std::memory_order_relaxed) == groups || pipe.byHops);

  // The rest of the module arrays as the last frame leaves them (the last span's task wrote the first
  // bins entries).
  const int last = frames - 1;
  std::memset(gSynMagn + bins, 0, (size_t)(n - bins) * sizeof(float));
  std::memset(gSynFreq + bins, 0, (size_t)(n - bins) * sizeof(float));
  std::memcpy(gInFIFO + fifoLatency, c.input + (size_t)last * hop + fifoLatency, hop * sizeof(float));
  std::memcpy(gInFIFO, c.input + (size_t)frames * hop, (size_t)fifoLatency * sizeof(float));
  // The next chunk's history.
  std::memmove(c.input, c.input + (size_t)frames * hop, (size_t)fifoLatency * sizeof(float));
}
