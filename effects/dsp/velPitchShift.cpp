#include "effects/dsp/velPitchShift.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "effects/dsp/BitCast.h"
#include "effects/dsp/VectorClones.h"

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

// The frame's spectrum as separate real and imaginary arrays, in place of gFFTworksp's interleaved
// layout, so that the butterflies and the per-bin loops run on whole vectors. Touched only by the
// thread that runs Action (and by direct velFft calls).
alignas(64) float workRe[kMaxFrame];
alignas(64) float workIm[kMaxFrame];
alignas(64) float windowed[kMaxFrame];


inline float SquashSqrt(float x) {
  float h = x * 0.5f;
  int32_t i = (int32_t)BitCast<uint32_t>(x);
  i = 0x5F3759DF - (i >> 1);
  float y = BitCast<float>((uint32_t)i);
  y = y * (1.5f - h * y * y);
  y = y * (1.5f - h * y * y);
  return x * y;
}

// Both quadrant formulas are evaluated and one is selected, so that loops over bins vectorise; each
// formula's operations are the ones of the branch it replaces.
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

velPitchShift::velPitchShift(long frameSizeArg, long oversamplingArg, float sampleRateArg) {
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
}

velPitchShift::~velPitchShift() {}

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

void velPitchShift::Action(float pitchFactor, long numSamples, float* inData, float* outData) {
  fifoPos = fifoLatency;
  long i = 0;
  while (i < numSamples) {
    int32_t run = frameSize - fifoPos;
    if (numSamples - i < run) run = (int32_t)(numSamples - i);
    // inData and outData may be the same array: each index is read before it is written.
    std::memcpy(&gInFIFO[fifoPos], inData + i, (size_t)run * sizeof(float));
    std::memmove(outData + i, &gOutFIFO[fifoPos - fifoLatency], (size_t)run * sizeof(float));
    fifoPos += run;
    i += run;
    if (fifoPos >= frameSize) {
      fifoPos = fifoLatency;
      ProcessFrame(pitchFactor);
    }
  }
}

// Compiled for SSE2 and AVX2 (VectorClones.h), with every call inside inlined into each clone.
ZANIFON_VECTOR_CLONES __attribute__((flatten)) void velPitchShift::ProcessFrame(float pitchFactor) {
  const int32_t n = frameSize;
  const int32_t bins = halfFrame + 1;
  const int32_t* rev = bitReverse.get();
  float* __restrict re = workRe;
  float* __restrict im = workIm;

  std::memset(gSynMagn, 0, (size_t)frameBytes);
  std::memset(gSynFreq, 0, (size_t)frameBytes);

  // Window, then load in bit-reversed order.
  for (int32_t k = 0; k < n; k++) windowed[k] = (float)((double)gInFIFO[k] * (double)gWindowPrecalc[k]);
  for (int32_t m = 0; m < n; m++) re[m] = windowed[rev[m]];
  std::memset(im, 0, (size_t)n * sizeof(float));
  Stages<1>(re, im, n, fftStages, &twiddles[0], &twiddles[n]);

  // Analysis: magnitude and true frequency of every bin.
  {
    const double invPiL = invPi, binDevScaleL = binDevScale, freqPerBinL = freqPerBin;
    const float qp = quarterPi, tqp = threeQuarterPi;
    for (int32_t k = 0; k < bins; k++) {
      double r = (double)re[k];
      double q = (double)im[k];
      float s = SquashSqrt((float)(r * r + q * q));
      double magnitude = (double)s + (double)s;
      float p = SquashArctan2((float)q, (float)r, qp, tqp);
      double t = (double)p - (double)gLastPhase[k];
      gLastPhase[k] = p;
      t = t - (double)gexpctkarr[k];
      int32_t wraps = (int32_t)(t * invPiL);
      int32_t odd = wraps & 1;
      int32_t negative = wraps >> 31;  // 0 or -1
      wraps = wraps + ((odd ^ negative) - negative);  // + odd when wraps >= 0, - odd when negative
      t = t + (double)wraps * -kPi;
      t = t * binDevScaleL;
      gAnaMagn[k] = (float)magnitude;
      gAnaFreq[k] = (float)((double)gfreqPerBinkarr[k] + t * freqPerBinL);
    }
  }

  // Pitch mapping. The range test comes before the conversion to int, so that no factor can index
  // outside the bins; for the factors in use it selects exactly the bins idx <= halfFrame.
  {
    const float limit = (float)bins;
    for (int32_t k = 0; k < bins; k++) {
      float scaled = (float)k * pitchFactor;
      if (!(scaled > -1.0f && scaled < limit)) continue;
      int32_t idx = (int32_t)scaled;
      gSynMagn[idx] += gAnaMagn[k];
      gSynFreq[idx] = gAnaFreq[k] * pitchFactor;
    }
  }

  // Synthesis: advance the phase sums, then the bins' complex values in bit-reversed order.
  {
    const double scale = synthPhaseScale;
    for (int32_t k = 0; k < bins; k++) {
      double t = ((double)gSynFreq[k] - (double)gfreqPerBinkarr[k]) * scale + (double)gexpctkarr[k];
      gSumPhase[k] = (float)((double)gSumPhase[k] + t);
    }
    // A bin that received no magnitude gets (+-0, +-0), the signs of its cosine and sine. Those signs
    // can reach the output only through an accumulator entry of -0 (which a sum that underflows
    // leaves): the transform and the overlap-add only add and multiply, so every non-zero value comes
    // out the same whatever the zeros' signs, and x + -0 is x, +0 + -0 is +0. So unless the
    // accumulator holds a -0, such a bin is left at +0 without evaluating its cosine and sine (unless
    // its phase is not finite, where 0 times the cosine is NaN).
    bool signedZeros = false;
    for (int32_t k = 0; k < n; k++) signedZeros |= BitCast<uint32_t>(gOutputAccum[k]) == 0x80000000u;
    std::memset(re, 0, (size_t)n * sizeof(float));
    std::memset(im, 0, (size_t)n * sizeof(float));
    for (int32_t k = 0; k < bins; k++) {
      double m = (double)gSynMagn[k];
      double p = (double)gSumPhase[k];
      if (m == 0.0 && !signedZeros && std::isfinite(p)) continue;
      re[rev[k]] = (float)(m * std::cos(p));
      im[rev[k]] = (float)(m * std::sin(p));
    }
  }
  Stages<1>(re, im, n, fftStages, &twiddles[2 * (size_t)n], &twiddles[3 * (size_t)n]);

  // Overlap-add of the real part, then the hop: output, input FIFO and accumulator move on by stepSize.
  for (int32_t k = 0; k < n; k++)
    gOutputAccum[k] = (float)((double)gOutputAccum[k] + (double)gWindowPrecalc2[k] * (double)re[k]);
  std::memcpy(gOutFIFO, gOutputAccum, (size_t)stepSize * sizeof(float));
  std::memmove(gInFIFO, gInFIFO + stepSize, (size_t)fifoLatency * sizeof(float));
  std::memmove(gOutputAccum, gOutputAccum + stepSize, (size_t)frameBytes);
}
