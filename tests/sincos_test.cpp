// The vector cosine and sine of the pitch shifter's resynthesis against libm, bit for bit: over every
// float argument the kernel takes (its whole domain), over the phases a shifter really produces, and
// over the arguments where rounding is hardest; plus the accuracy of its table.

#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "effects/dsp/PitchKernels.h"
#include "effects/dsp/SimdPath.h"
#include "effects/dsp/SinCosTable.h"
#include "effects/dsp/velPitchShift.h"
#include "support/SpeechSignal.h"

namespace {

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::vector<SimdPath> VectorPaths() {
  std::vector<SimdPath> paths;
  for (SimdPath path : {SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512})
    if (path <= WidestSimdPath()) paths.push_back(path);
  return paths;
}

struct Mismatch {
  float x = 0;
  double cosGot = 0, sinGot = 0, cosWant = 0, sinWant = 0;
};

// Compares path's results for xs with libm's, called as the shifter's scalar code calls it; returns
// the number of mismatches (keeping the first) and adds the libm fallbacks to *fallbacks.
long Compare(SimdPath path, const std::vector<float>& xs, long* fallbacks, Mismatch* first,
             std::vector<double>& c, std::vector<double>& s) {
  c.resize(xs.size());
  s.resize(xs.size());
  *fallbacks += pitch::SinCos(path, xs.data(), (int)xs.size(), c.data(), s.data());
  long bad = 0;
  for (size_t i = 0; i < xs.size(); i++) {
    const double p = (double)xs[i];
    const double wantCos = std::cos(p), wantSin = std::sin(p);
    if (Bits(c[i]) != Bits(wantCos) || Bits(s[i]) != Bits(wantSin)) {
      if (bad++ == 0) *first = {xs[i], c[i], s[i], wantCos, wantSin};
    }
  }
  return bad;
}

std::string Describe(SimdPath path, const Mismatch& m) {
  char text[256];
  std::snprintf(text, sizeof text, "%s: x = %a (%.9g): cos %a, libm %a; sin %a, libm %a", SimdPathName(path),
                (double)m.x, (double)m.x, m.cosGot, m.cosWant, m.sinGot, m.sinWant);
  return text;
}

// Every float x with |x| <= 2^28 (the kernel's whole domain; beyond it libm is called anyway), both
// signs: about 2.7e9 arguments, spread over the processor's threads.
TEST(VectorSinCos, EveryFloatOfTheKernelsDomain) {
  const uint32_t end = 0x4D800001u;  // bits of 2^28, plus one
  const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  for (SimdPath path : VectorPaths()) {
    std::atomic<uint64_t> next{0};
    std::atomic<long> bad{0};
    std::atomic<bool> reported{false};
    Mismatch first;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++) {
      pool.emplace_back([&] {
        std::vector<float> xs;
        std::vector<double> c, s;
        long fallbacks = 0;
        for (;;) {
          const uint64_t begin = next.fetch_add(1 << 16);
          if (begin >= 2ull * end) break;
          xs.clear();
          for (uint64_t i = begin; i < std::min<uint64_t>(begin + (1 << 16), 2ull * end); i++) {
            const uint32_t magnitude = (uint32_t)(i >> 1);
            if (magnitude >= end) break;
            xs.push_back(FloatFromBits(magnitude | (uint32_t)(i & 1) << 31));
          }
          Mismatch m;
          const long b = Compare(path, xs, &fallbacks, &m, c, s);
          if (b && !reported.exchange(true)) first = m;
          bad += b;
        }
      });
    }
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(bad.load(), 0) << Describe(path, first);
  }
}

// The phases of consecutive renders of speech at both factors (the sums grow from render to render),
// frame by frame, of the bins the resynthesis evaluates (those with magnitude).
TEST(VectorSinCos, PhasesOfRealRenders) {
  std::vector<float> phases;
  velPitchShift shifter(512, 4, 22050.0f);
  const std::vector<double>& speech = speech::SpeechSignal();
  std::vector<float> in(128), out(128);
  for (float factor : {1.7f, 0.7f, 1.7f}) {
    for (size_t pos = 0; pos + 128 <= speech.size(); pos += 128) {
      for (size_t i = 0; i < 128; i++) in[i] = (float)speech[pos + i];
      shifter.Action(factor, 128, in.data(), out.data());
      for (int k = 0; k < 257; k++)
        if (gSynMagn[k] != 0.0f) phases.push_back(gSumPhase[k]);
    }
  }
  ASSERT_GT(phases.size(), 2000000u);
  for (SimdPath path : VectorPaths()) {
    long fallbacks = 0;
    Mismatch first;
    std::vector<double> c, s;
    EXPECT_EQ(Compare(path, phases, &fallbacks, &first, c, s), 0) << Describe(path, first);
    EXPECT_LT(fallbacks, (long)phases.size() / 5) << SimdPathName(path);
  }
}

// Where the reduction or the rounding is hardest: zeros, the tiniest floats, the floats nearest to
// multiples of pi/2 and of the table's step pi/128 (the reduced argument nearly vanishes), both sides
// of the kernel's limit 2^28, huge and non-finite values.
TEST(VectorSinCos, HardArguments) {
  std::vector<float> xs = {0.0f, -0.0f, 1e-45f, -1e-45f, 1.17549435e-38f, 1e-30f, 1e-10f, 3.0e-8f, 1.0f, -1.0f,
                           268435456.0f, -268435456.0f, std::nextafter(268435456.0f, 0.0f),
                           std::nextafter(268435456.0f, 1e30f), 1e10f, -1e10f, 3.4028235e38f, -3.4028235e38f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::signaling_NaN()};
  const long double step = 3.141592653589793238462643383279502884L / 128;
  for (long k = 1; k < (1L << 22); k = k * 9 / 8 + 1) {
    for (long m : {k, 64 * k}) {  // multiples of pi/128 and of pi/2
      const float x = (float)((long double)m * step);
      for (float y : {x, std::nextafter(x, 0.0f), std::nextafter(x, 1e30f)}) {
        xs.push_back(y);
        xs.push_back(-y);
      }
    }
  }
  for (SimdPath path : VectorPaths()) {
    std::vector<double> c(xs.size()), s(xs.size());
    pitch::SinCos(path, xs.data(), (int)xs.size(), c.data(), s.data());
    for (size_t i = 0; i < xs.size(); i++) {
      const double p = (double)xs[i];
      const double wantCos = std::cos(p), wantSin = std::sin(p);
      ASSERT_TRUE(Bits(c[i]) == Bits(wantCos) && Bits(s[i]) == Bits(wantSin))
          << Describe(path, {xs[i], c[i], s[i], wantCos, wantSin});
    }
  }
}

// The kernel's error bound assumes every entry within 2^-106 (relative, 2^-107 absolute near zero)
// of the exact sine and cosine of j pi / 128; quadruple precision is accurate to 2^-112.
TEST(VectorSinCos, TableEntries) {
  const __float128 pi = strtoflt128("3.14159265358979323846264338327950288419716939937510582097494", nullptr);
  for (int j = 0; j < 256; j++) {
    const __float128 angle = pi * j / 128;
    const pitch::SinCosEntry& e = pitch::kSinCosTable[j];
    struct Part { const char* name; double hi, lo; __float128 exact; } parts[] = {
        {"sin", e.sinHi, e.sinLo, sinq(angle)}, {"cos", e.cosHi, e.cosLo, cosq(angle)}};
    for (const Part& part : parts) {
      const __float128 error = fabsq((__float128)part.hi + (__float128)part.lo - part.exact);
      const __float128 allowed = fmaxq(fabsq(part.exact) * ldexpq(1, -106), ldexpq(1, -107));
      EXPECT_TRUE(error <= allowed) << part.name << " of " << j << " pi/128: off by " << (double)error;
      EXPECT_LE(std::fabs(part.lo), std::fabs(part.hi) * 0x1p-53) << part.name << " of " << j << " pi/128";
    }
  }
}

}  // namespace
