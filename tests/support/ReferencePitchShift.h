/*
 * Shifts pitch with overlapping Fourier frames. Action queues input and hands out finished
 * samples; whenever a frame is full, Frame measures the true frequency in each bin, moves it by
 * the pitch factor, rebuilds running phases and overlap-adds the inverse transform. The working
 * arrays are shared by all instances and cleared by the constructor, so only one PitchShift can be
 * in use at a time. Results are compared by bits, so the order of operations and each rounding to
 * float are part of the behaviour.
 */
#pragma once
// A plain, line-by-line pitch shifter: the algorithm as written, with no table, no split arrays and no
// reordering. The tests hold the fast velPitchShift to this one bit for bit. Its arrays are its own, so
// both can run side by side in one test program.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace reference {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// The sizes allow frames of up to 8192 samples: 16384 floats hold 8192 real and imaginary pairs,
// and 4097 is the bin count from 0 to half a frame.
inline float gInFIFO[8192];
inline float gOutFIFO[8192];
inline float gFFTworksp[16384];
inline float gLastPhase[4097];
inline float gSumPhase[4097];
inline float gOutputAccum[16384];
inline float gAnaMagn[8192];
inline float gAnaFreq[8192];
inline float gSynMagn[8192];
inline float gSynFreq[8192];
inline float gWindowPrecalc[8192];
inline float gWindowPrecalc2[8192];
inline float gexpctkarr[8192];
inline float gfreqPerBinkarr[8192];

class PitchShift {
 public:
  // frameSizeArg must be a power of two and a multiple of oversamplingArg. With 1024 and 4,
  // stepSize is 256, fifoLatency 768, halfFrame 512 and fftSpan 2048.
  PitchShift(int32_t frameSizeArg, int32_t oversamplingArg, float sampleRateArg) {
    std::memset(gInFIFO, 0, sizeof gInFIFO);
    std::memset(gOutFIFO, 0, sizeof gOutFIFO);
    std::memset(gFFTworksp, 0, sizeof gFFTworksp);
    std::memset(gLastPhase, 0, sizeof gLastPhase);
    std::memset(gSumPhase, 0, sizeof gSumPhase);
    std::memset(gOutputAccum, 0, sizeof gOutputAccum);
    std::memset(gAnaMagn, 0, sizeof gAnaMagn);
    std::memset(gAnaFreq, 0, sizeof gAnaFreq);
    std::memset(gWindowPrecalc, 0, sizeof gWindowPrecalc);
    std::memset(gWindowPrecalc2, 0, sizeof gWindowPrecalc2);
    std::memset(gexpctkarr, 0, sizeof gexpctkarr);
    std::memset(gfreqPerBinkarr, 0, sizeof gfreqPerBinkarr);

    frameSize = frameSizeArg;
    oversampling = oversamplingArg;
    sampleRate = sampleRateArg;
    stepSize = frameSize / oversampling;
    fifoLatency = frameSize - stepSize;
    halfFrame = frameSize / 2;
    fftSpan = 2 * frameSize;
    frameBytes = frameSize * 4;
    freqPerBin = (double)sampleRate / (double)frameSize;
    // Phase that bin 1 gains in one step; bin k gains k times as much. For 1024 and 4 it is a
    // quarter turn.
    expct = (double)stepSize * kTwoPi / (double)frameSize;
    fifoPos = 0;

    for (int32_t k = 0; k < frameSize; k++) {
      // A Hann window, 0 at the frame's start and 1 at its middle. The second window also carries
      // the scaling, because velFft itself does not scale.
      float w = (float)(-0.5 * std::cos((double)k * kTwoPi / (double)frameSize) + 0.5);
      gWindowPrecalc[k] = w;
      gWindowPrecalc2[k] =
          (float)(((double)w + (double)w) * (double)(1.0f / (float)(oversampling * halfFrame)));
    }
    // Base-2 logarithm; the 0.5 rounds to nearest, so a result just under 10 still gives 10 stages
    // for 1024.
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
  }

  // Filling restarts at fifoLatency on every call, so consecutive calls join up when numSamples is
  // a multiple of stepSize. Input i is read before output i is written, so both may be the same
  // buffer.
  void Action(float pitchFactor, int32_t numSamples, const float* inData, float* outData) {
    fifoPos = fifoLatency;
    for (int32_t i = 0; i < numSamples; i++) {
      gInFIFO[fifoPos] = inData[i];
      outData[i] = gOutFIFO[fifoPos - fifoLatency];
      fifoPos++;
      if (fifoPos >= frameSize) {
        fifoPos = fifoLatency;
        Frame(pitchFactor);
      }
    }
  }

  void Frame(float pitchFactor) {
    // Bins are added to below and some receive nothing, so the previous frame's values must go
    // first.
    std::memset(gSynMagn, 0, frameBytes);
    std::memset(gSynFreq, 0, frameBytes);
    for (int32_t k = 0; k < frameSize; k++) {
      curWindow = (double)gWindowPrecalc[k];
      gFFTworksp[2 * k] = (float)((double)gInFIFO[k] * curWindow);
      gFFTworksp[2 * k + 1] = 0.0f;
    }
    velFft(gFFTworksp, frameSize, -1);
    for (int32_t k = 0; k <= halfFrame; k++) {
      curReal = (double)gFFTworksp[2 * k];
      curImag = (double)gFFTworksp[2 * k + 1];
      float s = squash_sqrt((float)(curReal * curReal + curImag * curImag));
      // Doubled because only the bins up to halfFrame are kept, not their mirror images.
      curMagnitude = (double)s + (double)s;
      float p = squash_arctan2((float)curImag, (float)curReal);
      curPhase = (double)p;
      // What remains after subtracting the last phase and the expected advance tells how far the
      // tone lies from the bin's centre.
      curTemp = curPhase - (double)gLastPhase[k];
      gLastPhase[k] = p;
      curTemp = curTemp - (double)gexpctkarr[k];
      // Brings the difference into -pi to pi by removing whole turns: q is rounded away from zero
      // to an even number. For 4.0, q goes from 1 to 2 and leaves about -2.28; for -4.0 it goes
      // from -1 to -2 and leaves about 2.28.
      int32_t q = (int32_t)(curTemp * invPi);
      if (q >= 0)
        q += q & 1;
      else
        q -= q & 1;
      curTemp = curTemp + (double)q * -kPi;
      curTemp = curTemp * binDevScale;
      curTemp = (double)gfreqPerBinkarr[k] + curTemp * freqPerBin;
      gAnaMagn[k] = (float)curMagnitude;
      gAnaFreq[k] = (float)curTemp;
    }
    for (int32_t k = 0; k <= halfFrame; k++) {
      // With factor 0.5, bins 4 and 5 both land on 2: their magnitudes add up, and the frequency
      // of bin 5 stays. Targets above halfFrame are dropped.
      int32_t idx = (int32_t)((float)k * pitchFactor);
      if (idx <= halfFrame) {
        gSynMagn[idx] += gAnaMagn[k];
        gSynFreq[idx] = gAnaFreq[k] * pitchFactor;
      }
    }
    for (int32_t k = 0; k <= halfFrame; k++) {
      curMagnitude = (double)gSynMagn[k];
      // The analysis in reverse: the distance from the bin's centre becomes a phase advance, which
      // gSumPhase adds up from frame to frame.
      curTemp = ((double)gSynFreq[k] - (double)gfreqPerBinkarr[k]) * synthPhaseScale +
                (double)gexpctkarr[k];
      gSumPhase[k] = (float)((double)gSumPhase[k] + curTemp);
      curPhase = (double)gSumPhase[k];
      gFFTworksp[2 * k] = (float)(curMagnitude * std::cos(curPhase));
      gFFTworksp[2 * k + 1] = (float)(curMagnitude * std::sin(curPhase));
    }
    // The loop above filled floats 0 to frameSize + 1; the mirrored bins stay zero, and only the
    // real part of the result is used.
    for (int32_t k = frameSize + 2; k < 2 * frameSize; k++) gFFTworksp[k] = 0.0f;
    velFft(gFFTworksp, frameSize, 1);
    for (int32_t k = 0; k < frameSize; k++) {
      gOutputAccum[k] =
          (float)((double)gOutputAccum[k] + (double)gWindowPrecalc2[k] * (double)gFFTworksp[2 * k]);
      // The first stepSize samples have had their last overlap and can go out. The input moves
      // down in ascending order, so each value is read before it is overwritten.
      if (k < stepSize) gOutFIFO[k] = gOutputAccum[k];
      if (k < fifoLatency) gInFIFO[k] = gInFIFO[k + stepSize];
    }
    // The ranges overlap, hence memmove. Nothing writes past frameSize, so zeros from there move
    // into the tail.
    std::memmove(gOutputAccum, gOutputAccum + stepSize, frameBytes);
  }

  // In-place transform of interleaved pairs, forward for sign -1 and inverse for 1. fftSpan and
  // fftStages come from the constructor, so fftFrameSize must equal frameSize.
  void velFft(float* buffer, int32_t fftFrameSize, int32_t sign) {
    // Puts the pairs in bit-reversed order. For 8 points, i = 2 (pair 1) gives j = 8 (pair 4); the
    // test i < j swaps each couple just once.
    for (int32_t i = 2; i < fftSpan - 2; i += 2) {
      int32_t j = 0;
      for (int32_t bitm = 2; bitm < fftSpan; bitm <<= 1) {
        if (i & bitm) j++;
        j <<= 1;
      }
      if (i < j) {
        float* p1 = buffer + i;
        float* p2 = buffer + j;
        float temp = *p1;
        *(p1++) = *p2;
        *(p2++) = temp;
        temp = *p1;
        *p1 = *p2;
        *p2 = temp;
      }
    }
    int32_t le = 2;
    for (int32_t k = 0; k < fftStages; k++) {
      // le counts floats, two per point: the first stage has le = 4 and joins pairs one apart, and
      // each later stage doubles the span.
      le <<= 1;
      int32_t le2 = le >> 1;
      float ur = 1.0f;
      float ui = 0.0f;
      float arg = (float)(kPi / (double)(le / 4));
      float wr = (float)std::cos((double)arg);
      float wi = (float)((double)sign * std::sin((double)arg));
      for (int32_t j = 0; j < le2; j += 2) {
        for (int32_t i = j; i < 2 * fftFrameSize; i += le) {
          float* p1 = buffer + i;
          float* p2 = p1 + le2;
          float tr = p2[0] * ur - p2[1] * ui;
          float ti = p2[0] * ui + p2[1] * ur;
          p2[0] = p1[0] - tr;
          p2[1] = p1[1] - ti;
          p1[0] += tr;
          p1[1] += ti;
        }
        // tr keeps the new real part aside because ui still needs the old ur. Repeated
        // multiplication builds up rounding that belongs to the expected result.
        float tr = ur * wr - ui * wi;
        ui = ur * wi + ui * wr;
        ur = tr;
      }
    }
  }

  float squash_sqrt(float x) {
    float h = x * 0.5f;
    int32_t i;
    std::memcpy(&i, &x, 4);
    // Estimates 1 / sqrt(x) from the bits of x; two Newton steps refine it, and multiplying by x
    // gives the root. Zero gives exactly 0.
    i = 0x5F3759DF - (i >> 1);
    float y;
    std::memcpy(&y, &i, 4);
    y = y * (1.5f - h * y * y);
    y = y * (1.5f - h * y * y);
    return x * y;
  }

  float squash_arctan2(float y, float x) {
    float ay = y;
    uint32_t bits;
    std::memcpy(&bits, &ay, 4);
    bits &= 0x7FFFFFFFu;
    std::memcpy(&ay, &bits, 4);
    // The small addend keeps the divisors below from being zero; for x = y = 0 the angle is a
    // quarter turn.
    float a = (float)((double)ay + 1e-10);
    float angle;
    // Approximates the angle linearly in r: y = 0 gives about 0 for x = 1 and about pi for x = -1.
    // The sign of y is put back at the end.
    if (x >= 0.0f) {
      float r = (x - a) / (x + a);
      angle = quarterPi - quarterPi * r;
    } else {
      float r = (x + a) / (a - x);
      angle = threeQuarterPi - r * quarterPi;
    }
    if (y < 0.0f) {
      std::memcpy(&bits, &angle, 4);
      bits ^= 0x80000000u;
      std::memcpy(&angle, &bits, 4);
    }
    return angle;
  }

  // Scratch values, set before use in each frame; what lasts between frames is in the arrays.
  double curMagnitude = 0, curPhase = 0, curTemp = 0, curWindow = 0, curReal = 0, curImag = 0;
  double freqPerBin, expct;
  int32_t fifoLatency, stepSize, halfFrame, fftSpan, oversampling, frameSize;
  float sampleRate;
  int32_t fifoPos, frameBytes, fftStages;
  double invPi, binDevScale, binPhaseStep, invFreqPerBin, synthPhaseScale;
  float quarterPi, threeQuarterPi;
};

}  // namespace reference
