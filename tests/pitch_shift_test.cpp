// The pitch shifter: its constants and tables, the fast approximations, the FIFO timing, what it does to
// a tone, and bit-for-bit agreement with the plain transcription over several renders in a row, on
// every instruction-set path and for several thread counts.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "effects/dsp/PitchKernels.h"
#include "effects/render/EffectRenders.h"
#include "support/EffectFixtures.h"
#include "support/RenderFixtures.h"
#include "support/ReferenceRenders.h"
#include "support/SpeechSignal.h"
#include "effects/dsp/SimdPath.h"
#include "effects/dsp/WorkerPool.h"
#include "effects/dsp/velPitchShift.h"

namespace {

using effects_test::FirstBitDifference;

constexpr double kPi = 3.141592653589793;

// Runs check(name) on every instruction-set path the processor has, with one thread and with three
// (an uneven share of the frames), then restores the path and the thread count in force before.
template <typename Check>
void ForEveryPathAndThreadCount(Check check) {
  const SimdPath pathBefore = ActiveSimdPath();
  const int threadsBefore = dsp::WorkerCount();
  for (SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    if (SetSimdPath(path) != path) continue;  // the processor lacks it
    for (int threads : {1, 3}) {
      dsp::SetWorkerCount(threads);
      check(std::string(SimdPathName(path)) + ", " + std::to_string(threads) + " thread(s)");
    }
  }
  SetSimdPath(pathBefore);
  dsp::SetWorkerCount(threadsBefore);
}

std::vector<float> Shift(velPitchShift& shifter, float factor, const std::vector<float>& in, int block = 16384) {
  std::vector<float> out(in.size());
  for (size_t pos = 0; pos < in.size(); pos += (size_t)block) {
    long n = (long)std::min(in.size() - pos, (size_t)block);
    shifter.Action(factor, n, const_cast<float*>(in.data() + pos), out.data() + pos);
  }
  return out;
}

std::vector<float> HarmonicTone(double f0, int samples) {
  std::vector<float> tone((size_t)samples);
  for (int i = 0; i < samples; i++) {
    double v = 0;
    for (int h = 1; h <= 5; h++) v += std::sin(2 * kPi * f0 * h * i / 22050.0) / h;
    tone[(size_t)i] = (float)(0.3 * v);
  }
  return tone;
}

// Magnitude at freq (Hz) of a Hann-windowed stretch of signal.
double Magnitude(const std::vector<float>& signal, size_t start, size_t length, double freq) {
  std::complex<double> sum = 0, rotor = 1;
  const std::complex<double> step = std::polar(1.0, -2 * kPi * freq / 22050.0);
  for (size_t i = 0; i < length; i++) {
    double w = 0.5 - 0.5 * std::cos(2 * kPi * i / length);
    sum += w * (double)signal[start + i] * rotor;
    rotor *= step;
  }
  return std::abs(sum);
}

TEST(PitchShift, MembersForTheFormsInstance) {
  velPitchShift s(512, 4, 22050.0f);
  EXPECT_EQ(s.stepSize, 128);
  EXPECT_EQ(s.fifoLatency, 384);
  EXPECT_EQ(s.halfFrame, 256);
  EXPECT_EQ(s.fftSpan, 1024);
  EXPECT_EQ(s.frameBytes, 2048);
  EXPECT_EQ(s.fftStages, 9);
  EXPECT_EQ(s.freqPerBin, 43.06640625);
  EXPECT_DOUBLE_EQ(s.expct, kPi / 2);
  EXPECT_DOUBLE_EQ(s.binPhaseStep, kPi / 2);
  EXPECT_DOUBLE_EQ(s.binDevScale, 0.6366197723675814);
  EXPECT_DOUBLE_EQ(s.synthPhaseScale, 0.036473819470248844);
  EXPECT_EQ(s.invPi, 0.3183098861837907);
  EXPECT_EQ(s.quarterPi, 0.7853982f);
  EXPECT_EQ(s.threeQuarterPi, 2.3561945f);
  // Tables: bin 256 and the synthesis window's folded-in factor of 1/1024.
  EXPECT_EQ(gexpctkarr[256], (float)(256 * s.expct));
  EXPECT_EQ(gfreqPerBinkarr[256], 11025.0f);
  EXPECT_EQ(gexpctkarr[257], 0.0f);
  for (int k : {0, 1, 100, 256, 511}) {
    EXPECT_EQ(gWindowPrecalc2[k], gWindowPrecalc[k] / 512.0f) << "position " << k;
  }
  EXPECT_EQ(gWindowPrecalc[256], 1.0f);
  EXPECT_EQ(gWindowPrecalc[0], 0.0f);
}

TEST(PitchShift, SquashSqrt) {
  velPitchShift s(512, 4, 22050.0f);
  struct Case { float x, expected; } cases[] = {{0.0f, 0.0f}, {1.0f, 0.9999956f}, {2.0f, 1.4142133f},
                                               {4.0f, 1.9999913f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(s.squash_sqrt(c.x), c.expected) << "x = " << c.x;
  // Exact to the bit: both Newton steps in single precision (in double, 2 and 4 come out 1-2 ulp higher).
  EXPECT_EQ(s.squash_sqrt(0.0f), 0.0f);
  EXPECT_EQ(s.squash_sqrt(2.0f), 1.4142133f);
  EXPECT_EQ(s.squash_sqrt(4.0f), 1.9999913f);
  for (float x = 1e-6f; x < 1e6f; x *= 1.37f) {
    float r = s.squash_sqrt(x);
    double rel = (std::sqrt((double)x) - r) / std::sqrt((double)x);
    ASSERT_LT(std::fabs(rel), 5e-6) << "x = " << x;
    ASSERT_GT(rel, -1.2e-7) << "x = " << x << " comes out high by more than rounding";
  }
}

TEST(PitchShift, SquashArctan2) {
  velPitchShift s(512, 4, 22050.0f);
  struct Case { float y, x, expected; } cases[] = {
      {0, 0, 1.5707964f}, {-1, 0, -1.5707964f}, {0, -1, 3.1415927f}, {0, 1, 0.0f},
      {1, 1, 0.7853982f}, {-1, 1, -0.7853982f}, {1, -1, 2.3561945f}, {-1, -1, -2.3561945f},
      {1, 0, 1.5707964f}, {-0.0f, -1, 3.1415927f}};
  for (const Case& c : cases)
    EXPECT_EQ(s.squash_arctan2(c.y, c.x), c.expected) << "(" << c.y << ", " << c.x << ")";
  double worst = 0, worstAngle = 0;
  for (int i = 0; i < 20000; i++) {
    double a = -kPi + 2 * kPi * (i + 0.5) / 20000;
    double err = std::fabs(s.squash_arctan2((float)std::sin(a), (float)std::cos(a)) - a);
    if (err > worst) worst = err, worstAngle = a;
  }
  EXPECT_NEAR(worst, 0.0711, 0.001);
  double fromAxis = std::fmod(std::fabs(worstAngle), kPi / 2);
  EXPECT_NEAR(std::min(fromAxis, kPi / 2 - fromAxis), 0.30, 0.03);
}

// The analysis measures each bin's true frequency from its phase advance, unwrapped into one period:
// every bin of a steady tone's main lobe reports the tone, whichever way its deviation from the
// expected advance wraps (deviations run over many periods, of both signs, across the spectrum).
TEST(PitchShift, AnalysisFindsATonesTrueFrequency) {
  for (double freq : {440.0, 1000.7, 3013.0, 7519.5, 10500.0}) {
    velPitchShift s(512, 4, 22050.0f);
    std::vector<float> in(2048), out(2048);
    for (size_t i = 0; i < in.size(); i++) in[i] = (float)(0.5 * std::sin(2 * kPi * freq * (double)i / 22050.0));
    s.Action(1.0f, 2048, in.data(), out.data());  // 16 frames, the last 12 over the tone only
    int centre = (int)std::lround(freq / s.freqPerBin);
    for (int k = centre - 1; k <= centre + 1; k++)
      EXPECT_NEAR(gAnaFreq[k], freq, 5.0) << freq << " Hz, bin " << k;
  }
}

TEST(PitchShift, FftMatchesPlainDftAndReference) {
  velPitchShift s(512, 4, 22050.0f);
  reference::PitchShift r(512, 4, 22050.0f);
  std::vector<float> buffer(1024);
  speech::Lcg rng(7);
  for (float& v : buffer) v = (float)rng.Range(-1, 1);
  for (long sign : {-1L, 1L}) {
    std::vector<float> fast = buffer, plain = buffer;
    s.velFft(fast.data(), sign);
    r.velFft(plain.data(), 512, (int32_t)sign);
    EXPECT_EQ(FirstBitDifference(fast, plain), -1) << "sign " << sign;
    for (int k : {0, 1, 37, 255, 256, 511}) {
      std::complex<double> sum = 0;
      for (int n = 0; n < 512; n++)
        sum += std::complex<double>(buffer[2 * n], buffer[2 * n + 1]) * std::polar(1.0, sign * 2 * kPi * n * k / 512);
      EXPECT_NEAR(fast[2 * k], sum.real(), 1e-3) << "sign " << sign << " bin " << k;
      EXPECT_NEAR(fast[2 * k + 1], sum.imag(), 1e-3) << "sign " << sign << " bin " << k;
    }
  }
}

TEST(PitchShift, FreshShifterStartsSilentAndDelaysByOneFrame) {
  velPitchShift s(512, 4, 22050.0f);
  std::vector<float> in(8192);
  for (size_t i = 0; i < in.size(); i++) in[i] = (float)(0.5 * std::sin(2 * kPi * 440.0 * i / 22050.0));
  std::vector<float> out = Shift(s, 1.0f, in, 8192);
  for (int i = 0; i < 128; i++) ASSERT_EQ(out[(size_t)i], 0.0f) << "sample " << i;
  // Factor 1.0: the input, delayed by 512 samples and scaled by the 1.5 of the squared windows.
  int bestLag = 0;
  double best = -1;
  for (int lag = 400; lag < 640; lag++) {
    double c = 0;
    for (size_t i = 2048; i < 6000; i++) c += in[i] * out[i + (size_t)lag];
    if (c > best) best = c, bestLag = lag;
  }
  EXPECT_EQ(bestLag, 512);
  double num = 0, den = 0;
  for (size_t i = 2048; i < 7000; i++) num += out[i + 512] * in[i], den += in[i] * in[i];
  EXPECT_NEAR(num / den, 1.5, 0.05);
}

// The shifter's state arrays are shared by its instances: the first starts from their initial zeros,
// every later one clears what the one before it left. Both give the same sound for the same input.
TEST(PitchShift, EachNewShifterStartsFromTheSameState) {
  std::vector<float> in(20000);
  for (size_t i = 0; i < in.size(); i++) in[i] = (float)(0.4 * std::sin(2 * kPi * 310.0 * i / 22050.0) + 0.001 * (i % 7));
  std::vector<float> first, second;
  {
    velPitchShift s(512, 4, 22050.0f);
    first = Shift(s, 1.7f, in);
  }
  {
    velPitchShift larger(2048, 4, 22050.0f);  // leaves its own history in more of every array
    Shift(larger, 0.7f, in);
  }
  {
    velPitchShift s(512, 4, 22050.0f);
    second = Shift(s, 1.7f, in);
  }
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST(PitchShift, HarmonicToneMovesByTheFactor) {
  struct Case { float factor; double expected; } cases[] = {{1.7f, 340.0}, {0.7f, 140.0}};
  for (const Case& c : cases) {
    velPitchShift s(512, 4, 22050.0f);
    std::vector<float> out = Shift(s, c.factor, HarmonicTone(200.0, 16384));
    double bestFreq = 0, best = 0;
    for (double f = 80; f <= 500; f += 1) {
      double m = Magnitude(out, 4096, 8192, f);
      if (m > best) best = m, bestFreq = f;
    }
    EXPECT_NEAR(bestFreq, c.expected, 4.0) << "factor " << c.factor;
    EXPECT_LT(Magnitude(out, 4096, 8192, 200.0), 0.1 * best) << "factor " << c.factor << " keeps 200 Hz";
  }
}

TEST(PitchShift, BinMapping) {
  std::vector<float> in = HarmonicTone(170.0, 512);
  struct Case { float factor; int lastInside; } cases[] = {{0.7f, 256}, {1.7f, 151}};
  for (const Case& c : cases) {
    velPitchShift s(512, 4, 22050.0f);
    std::vector<float> out(512);
    s.Action(c.factor, 128, in.data(), out.data());  // one frame
    std::vector<float> magn(gSynMagn, gSynMagn + 257), freq(gSynFreq, gSynFreq + 257);
    std::vector<float> expectedMagn(257, 0.0f), expectedFreq(257, 0.0f);
    for (int k = 0; k <= c.lastInside; k++) {
      int idx = (int)((float)k * c.factor);
      ASSERT_LE(idx, 256) << "factor " << c.factor << " bin " << k;
      expectedMagn[(size_t)idx] += gAnaMagn[k];
      expectedFreq[(size_t)idx] = gAnaFreq[k] * c.factor;
    }
    EXPECT_EQ(FirstBitDifference(magn, expectedMagn), -1) << "factor " << c.factor;
    EXPECT_EQ(FirstBitDifference(freq, expectedFreq), -1) << "factor " << c.factor;
    if (c.lastInside < 256) {
      EXPECT_GT((int)((float)(c.lastInside + 1) * c.factor), 256) << "factor " << c.factor;
    }
  }
  // Under 0.7f each multiple of 10 lands exactly on 7/10 of itself: bin 10 on 7, not on 6.
  int exact = 0;
  for (int k = 10; k <= 256; k += 10) exact += (int)((float)k * 0.7f) == k / 10 * 7;
  EXPECT_EQ(exact, 25);
  velPitchShift s(512, 4, 22050.0f);
  std::vector<float> out(128);
  s.Action(0.7f, 128, in.data(), out.data());
  EXPECT_EQ(gSynMagn[7], gAnaMagn[10] + gAnaMagn[11]);
  EXPECT_EQ(gSynFreq[7], gAnaFreq[11] * 0.7f);
}

TEST(PitchShift, FifoPositionAcrossCalls) {
  velPitchShift s(512, 4, 22050.0f);
  std::vector<float> in = HarmonicTone(150.0, 16384), out(16384);
  s.Action(1.7f, 16384, in.data(), out.data());
  EXPECT_EQ(s.fifoPos, 384);
  // A 100-sample call runs no frame: it outputs gOutFIFO[0..99] and a second call outputs them again.
  std::vector<float> fifo(gOutFIFO, gOutFIFO + 100), accum(gOutputAccum, gOutputAccum + 1024);
  std::vector<float> first(100), second(100);
  s.Action(1.7f, 100, in.data(), first.data());
  EXPECT_EQ(s.fifoPos, 484);
  EXPECT_EQ(FirstBitDifference(first, fifo), -1);
  EXPECT_EQ(FirstBitDifference(std::vector<float>(gOutputAccum, gOutputAccum + 1024), accum), -1);
  s.Action(1.7f, 100, in.data() + 100, second.data());
  EXPECT_EQ(FirstBitDifference(second, fifo), -1);
}

TEST(PitchShift, BlocksOfWholeStepsEqualOneCall) {
  std::vector<float> in(16384);
  const std::vector<double>& sp = speech::SpeechSignal();
  for (size_t i = 0; i < in.size(); i++) in[i] = (float)sp[i + 30000];
  velPitchShift a(512, 4, 22050.0f);
  std::vector<float> whole = Shift(a, 0.7f, in, 16384);
  velPitchShift b(512, 4, 22050.0f);
  std::vector<float> pieces = Shift(b, 0.7f, in, 1280);
  EXPECT_EQ(FirstBitDifference(whole, pieces), -1);
}

// A sound that decays through the tiniest floats can leave -0 in the overlap-add accumulator; the
// signs of zeros that the next frames add to it must be the plain algorithm's too.
TEST(PitchShift, NegativeZerosInTheAccumulator) {
  ForEveryPathAndThreadCount([](const std::string& name) {
    for (float factor : {1.7f, 0.7f, 1.0f}) {
      velPitchShift fast(512, 4, 22050.0f);
      reference::PitchShift plain(512, 4, 22050.0f);
      // Phases spread by a stretch of speech, then silence over an accumulator of -0.
      std::vector<float> in(8192), ignored(8192), a(128), b(128);
      for (size_t i = 0; i < in.size(); i++) in[i] = i < 7168 ? (float)speech::SpeechSignal()[i + 20000] : 0.0f;
      fast.Action(factor, 8192, in.data(), ignored.data());
      plain.Action(factor, 8192, in.data(), ignored.data());
      std::fill(in.begin(), in.end(), 0.0f);
      for (int frame = 0; frame < 64; frame++) {
        for (int k = 0; k < 1024; k++) gOutputAccum[k] = reference::gOutputAccum[k] = -0.0f;
        fast.Action(factor, 128, in.data(), a.data());
        plain.Action(factor, 128, in.data(), b.data());
        ASSERT_EQ(std::memcmp(gOutputAccum, reference::gOutputAccum, 1024 * sizeof(float)), 0)
            << name << ": factor " << factor << " frame " << frame;
        ASSERT_EQ(FirstBitDifference(a, b), -1) << name << ": factor " << factor << " frame " << frame;
      }
    }
  });
}

// A NaN sample leaves NaN phase sums behind; bins without magnitude must then give NaN as well.
TEST(PitchShift, NanInputLikeThePlainAlgorithm) {
  std::vector<float> in(4096, 0.0f), b(4096);
  for (size_t i = 0; i < 2048; i++) in[i] = (float)speech::SpeechSignal()[i + 20000];
  in[1000] = std::numeric_limits<float>::quiet_NaN();
  reference::PitchShift plain(512, 4, 22050.0f);
  plain.Action(1.7f, 4096, in.data(), b.data());
  ForEveryPathAndThreadCount([&](const std::string& name) {
    velPitchShift fast(512, 4, 22050.0f);
    std::vector<float> a(4096);
    fast.Action(1.7f, 4096, in.data(), a.data());
    EXPECT_EQ(FirstBitDifference(a, b), -1) << name;
  });
}

// Calls of any length, in place (inData == outData) and across several chunks of frames: every call
// restarts the FIFO position, so one that is not a whole number of hops drops its partial hop; both
// shifters must agree on that too.
TEST(PitchShift, InPlaceCallsOfAnyLengthLikeThePlainAlgorithm) {
  const std::vector<double>& sp = speech::SpeechSignal();
  const long lengths[] = {40000, 1000, 129, 127, 1, 16384, 70000};
  std::vector<float> expected;
  {
    reference::PitchShift plain(512, 4, 22050.0f);
    size_t pos = 50000;
    for (long n : lengths) {
      std::vector<float> block(sp.begin() + (long)pos, sp.begin() + (long)pos + n);
      std::vector<float> out((size_t)n);
      plain.Action(0.7f, (int32_t)n, block.data(), out.data());
      expected.insert(expected.end(), out.begin(), out.end());
      pos += (size_t)n;
    }
  }
  ForEveryPathAndThreadCount([&](const std::string& name) {
    velPitchShift fast(512, 4, 22050.0f);
    std::vector<float> got;
    size_t pos = 50000;
    for (long n : lengths) {
      std::vector<float> block(sp.begin() + (long)pos, sp.begin() + (long)pos + n);
      fast.Action(0.7f, n, block.data(), block.data());
      got.insert(got.end(), block.begin(), block.end());
      pos += (size_t)n;
    }
    EXPECT_EQ(FirstBitDifference(got, expected), -1) << name;
    EXPECT_EQ(std::memcmp(gInFIFO, reference::gInFIFO, sizeof gInFIFO), 0) << name;
    EXPECT_EQ(std::memcmp(gOutputAccum, reference::gOutputAccum, sizeof gOutputAccum), 0) << name;
    EXPECT_EQ(std::memcmp(gSumPhase, reference::gSumPhase, sizeof gSumPhase), 0) << name;
  });
}

// Other frame sizes and overlaps than the form's: frames too short for the vector layouts (which then
// take the scalar stages), no overlap at all, the largest frame, each over calls that span several
// chunks.
TEST(PitchShift, OtherSizesLikeThePlainAlgorithm) {
  struct Size { long frame, oversampling; } sizes[] = {{8, 4}, {16, 2}, {64, 8}, {256, 32}, {512, 1}, {1024, 4},
                                                       {8192, 4}};
  const std::vector<double>& sp = speech::SpeechSignal();
  std::vector<float> in(40000);
  for (size_t i = 0; i < in.size(); i++) in[i] = (float)sp[i + 120000];
  for (const Size& size : sizes) {
    std::vector<float> expected(in.size());
    {
      reference::PitchShift plain((int32_t)size.frame, (int32_t)size.oversampling, 22050.0f);
      for (size_t pos = 0; pos < in.size(); pos += 20000)
        plain.Action(0.7f, 20000, in.data() + pos, expected.data() + pos);
    }
    ForEveryPathAndThreadCount([&](const std::string& name) {
      velPitchShift fast(size.frame, size.oversampling, 22050.0f);
      std::vector<float> got(in.size());
      for (size_t pos = 0; pos < in.size(); pos += 20000) fast.Action(0.7f, 20000, in.data() + pos, got.data() + pos);
      EXPECT_EQ(FirstBitDifference(got, expected), -1)
          << name << ": frame " << size.frame << ", oversampling " << size.oversampling;
    });
  }
}

// The fast shifter against the plain transcription: consecutive renders on one instance, each
// continuing from the state of the last, and the module arrays that the next render starts from.
TEST(PitchShift, BitForBitWithPlainTranscription) {
  const std::vector<double>& sp = speech::SpeechSignal();
  struct Case { float factor; size_t begin, length; } renders[] = {
      {1.7f, 0, 661500}, {0.7f, 100000, 200000}, {1.0f, 300000, 100000}, {1.7f, 450000, 60001}};
  struct Arrays { std::vector<float> in, out, last, sum, accum, anaMagn, anaFreq, synMagn, synFreq; };
  auto snapshot = [](const float* in, const float* out, const float* last, const float* sum, const float* accum,
                     const float* anaMagn, const float* anaFreq, const float* synMagn, const float* synFreq) {
    return Arrays{{in, in + 8192}, {out, out + 8192}, {last, last + 4097}, {sum, sum + 4097},
                  {accum, accum + 16384}, {anaMagn, anaMagn + 8192}, {anaFreq, anaFreq + 8192},
                  {synMagn, synMagn + 8192}, {synFreq, synFreq + 8192}};
  };
  // The plain transcription's renders and the module arrays after each, once.
  std::vector<std::vector<double>> expected;
  std::vector<Arrays> expectedArrays;
  {
    reference::PitchShift plain(512, 4, 22050.0f);
    for (const Case& c : renders) {
      std::vector<double> recording(sp.begin() + (long)c.begin, sp.begin() + (long)(c.begin + c.length));
      expected.push_back(reference::PitchRender(plain, c.factor, recording));
      namespace ref = reference;
      expectedArrays.push_back(snapshot(ref::gInFIFO, ref::gOutFIFO, ref::gLastPhase, ref::gSumPhase, ref::gOutputAccum,
                                        ref::gAnaMagn, ref::gAnaFreq, ref::gSynMagn, ref::gSynFreq));
    }
  }
  // Consecutive renders on one instance, each continuing from the state of the last.
  ForEveryPathAndThreadCount([&](const std::string& name) {
    velPitchShift fast(512, 4, 22050.0f);
    std::vector<float> shiftIn(16384), shiftOut(16384);
    for (size_t r = 0; r < std::size(renders); r++) {
      const Case& c = renders[r];
      std::vector<double> recording(sp.begin() + (long)c.begin, sp.begin() + (long)(c.begin + c.length));
      auto rec = effects_test::MakeBuffer(recording);
      auto processed = effects_test::MakeBuffer(std::vector<double>(recording.size()));
      effects_test::RecordingListener listener;
      RenderPitchShift(fast, c.factor, 16384, *rec, *processed, shiftIn.data(), shiftOut.data(), listener);
      ASSERT_EQ(FirstBitDifference(effects_test::Contents(*processed), expected[r]), -1)
          << name << ": render " << r << " at " << c.factor;
      const Arrays got = snapshot(gInFIFO, gOutFIFO, gLastPhase, gSumPhase, gOutputAccum, gAnaMagn, gAnaFreq,
                                  gSynMagn, gSynFreq);
      const Arrays& want = expectedArrays[r];
      struct Array { const char* name; const std::vector<float>& got; const std::vector<float>& want; } arrays[] = {
          {"gInFIFO", got.in, want.in},         {"gOutFIFO", got.out, want.out},
          {"gLastPhase", got.last, want.last},  {"gSumPhase", got.sum, want.sum},
          {"gOutputAccum", got.accum, want.accum}, {"gAnaMagn", got.anaMagn, want.anaMagn},
          {"gAnaFreq", got.anaFreq, want.anaFreq}, {"gSynMagn", got.synMagn, want.synMagn},
          {"gSynFreq", got.synFreq, want.synFreq}};
      for (const Array& a : arrays)
        EXPECT_EQ(FirstBitDifference(a.got, a.want), -1) << name << ": " << a.name << " after render " << r;
    }
  });
}

// The overlap-add of a chunk by hops (each sample through its frames in frame order) against frame
// after frame: the same hops, the same accumulator after the last frame, and the -0 that frame after
// frame would meet in between (the shifter then goes frame after frame) or leave at the end. The -0 is
// made the way an underflowing sum makes it: a fresh accumulator entry (+0) plus a negative product
// below half the smallest float.
TEST(PitchShift, OverlapAddByHopsLikeFrameAfterFrame) {
  velPitchShift shifter(512, 4, 22050.0f);
  pitch::Plan plan;
  plan.n = 512;
  plan.step = 128;
  plan.window2 = gWindowPrecalc2;
  constexpr int kFrames = 20;
  const int lastSample = 512 - 128 + 5;  // enters the accumulator as +0 before each frame
  struct Case { const char* name; int frame; int expected; } cases[] = {
      {"no -0", -1, 0},
      {"a -0 in between", 1, pitch::kNegativeZeroBetween},
      {"a -0 after the last frame", kFrames - 1, pitch::kNegativeZeroAfter},
  };
  const SimdPath pathBefore = ActiveSimdPath();
  for (SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    if (SetSimdPath(path) != path) continue;
    const pitch::Kernels& kernels = pitch::KernelsFor(path);
    for (const Case& c : cases) {
      std::vector<float> frameOut((size_t)kFrames * 512), start(1024, 0.0f);
      uint32_t seed = 12345;
      for (float& v : frameOut) v = (float)((seed = seed * 1103515245u + 12345u) >> 8) / 16777216.0f - 0.5f;
      for (int k = 0; k < 512; k++) start[(size_t)k] = frameOut[(size_t)k] * 0.25f;
      if (c.frame >= 0)
        frameOut[(size_t)c.frame * 512 + lastSample] = (float)(-0.4e-45 / (double)gWindowPrecalc2[lastSample]);
      // Frame after frame.
      std::vector<float> accum = start, seqOut((size_t)kFrames * 128);
      int seqFlags = 0;
      for (int f = 0; f < kFrames; f++) {
        const bool negativeZero = kernels.overlapAdd(plan, &frameOut[(size_t)f * 512], accum.data(), &seqOut[(size_t)f * 128]);
        if (negativeZero) seqFlags |= f + 1 < kFrames ? pitch::kNegativeZeroBetween : pitch::kNegativeZeroAfter;
      }
      // By hops, in an uneven split.
      std::vector<float> hopOut((size_t)kFrames * 128), state(384, 1.0f);
      pitch::OverlapHops o;
      o.frames = kFrames;
      o.frameOut = frameOut.data();
      o.start = start.data();
      o.zero = start.data() + 512;
      o.hops = hopOut.data();
      o.lastHop = hopOut.data() + (size_t)(kFrames - 1) * 128;
      o.state = state.data();
      const int flags = kernels.overlapAddHops(plan, o, 0, 7) | kernels.overlapAddHops(plan, o, 7, kFrames + 3);
      const std::string name = std::string(SimdPathName(path)) + ", " + c.name;
      EXPECT_EQ(seqFlags, c.expected) << name;
      EXPECT_EQ(flags, seqFlags) << name;
      EXPECT_EQ(FirstBitDifference(hopOut, seqOut), -1) << name;
      EXPECT_EQ(FirstBitDifference(state, std::vector<float>(accum.begin(), accum.begin() + 384)), -1) << name;
    }
  }
  SetSimdPath(pathBefore);
}

}  // namespace
