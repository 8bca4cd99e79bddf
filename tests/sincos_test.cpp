// The vector cosine and sine of the pitch shifter's resynthesis against libm, bit for bit: over every
// float argument the kernel takes (its whole domain), over the phases a shifter really produces, and
// over the arguments where rounding is hardest; the pairs of doubles it leaves undecided results to,
// and the resynthesis's float products that those pairs settle; plus the accuracy of its table.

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
  double cosNext = 0, sinNext = 0;
};

// Compares path's results for xs with libm's, called as the shifter's scalar code calls it, in pairs:
// libm's result must be the kernel's value or the other double of its pair (the value itself where the
// kernel decided, or took libm). Returns the number of mismatches (keeping the first) and adds the
// arguments that took libm to *fallbacks.
long Compare(SimdPath path, const std::vector<float>& xs, long* fallbacks, Mismatch* first,
             std::vector<double>& c, std::vector<double>& s) {
  c.resize(xs.size());
  s.resize(xs.size());
  std::vector<double> cn(xs.size()), sn(xs.size());
  *fallbacks += pitch::SinCos(path, xs.data(), (int)xs.size(), c.data(), s.data(), cn.data(), sn.data());
  long bad = 0;
  for (size_t i = 0; i < xs.size(); i++) {
    const double p = (double)xs[i];
    const double wantCos = std::cos(p), wantSin = std::sin(p);
    const bool cosOk = Bits(c[i]) == Bits(wantCos) || Bits(cn[i]) == Bits(wantCos);
    const bool sinOk = Bits(s[i]) == Bits(wantSin) || Bits(sn[i]) == Bits(wantSin);
    if (!cosOk || !sinOk) {
      if (bad++ == 0) *first = {xs[i], c[i], s[i], wantCos, wantSin, cn[i], sn[i]};
    }
  }
  return bad;
}

std::string Describe(SimdPath path, const Mismatch& m) {
  char text[320];
  std::snprintf(text, sizeof text, "%s: x = %a (%.9g): cos %a or %a, libm %a; sin %a or %a, libm %a",
                SimdPathName(path), (double)m.x, (double)m.x, m.cosGot, m.cosNext, m.cosWant, m.sinGot,
                m.sinNext, m.sinWant);
  return text;
}

// (float)(m * cos(x)) and (float)(m * sin(x)) as the shifter's scalar code forms them, against the
// path's; returns the mismatches and adds the arguments with a product from libm to *fallbacks.
long CompareProducts(SimdPath path, const std::vector<float>& m, const std::vector<float>& x, long* fallbacks,
                     std::string* first) {
  std::vector<float> re(x.size()), im(x.size());
  *fallbacks += pitch::ScaledCosSin(path, m.data(), x.data(), (int)x.size(), re.data(), im.data());
  long bad = 0;
  for (size_t i = 0; i < x.size(); i++) {
    const double md = (double)m[i], p = (double)x[i];
    const float wantRe = (float)(md * std::cos(p)), wantIm = (float)(md * std::sin(p));
    if (std::memcmp(&re[i], &wantRe, 4) != 0 || std::memcmp(&im[i], &wantIm, 4) != 0) {
      if (bad++ == 0) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: m = %a, x = %a: %a, %a; libm's %a, %a", SimdPathName(path),
                      (double)m[i], p, (double)re[i], (double)im[i], (double)wantRe, (double)wantIm);
        *first = text;
      }
    }
  }
  return bad;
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
  std::vector<float> phases, magnitudes;
  velPitchShift shifter(512, 4, 22050.0f);
  const std::vector<double>& speech = speech::SpeechSignal();
  std::vector<float> in(128), out(128);
  for (float factor : {1.7f, 0.7f, 1.7f}) {
    for (size_t pos = 0; pos + 128 <= speech.size(); pos += 128) {
      for (size_t i = 0; i < 128; i++) in[i] = (float)speech[pos + i];
      shifter.Action(factor, 128, in.data(), out.data());
      for (int k = 0; k < 257; k++) {
        if (gSynMagn[k] == 0.0f) continue;
        phases.push_back(gSumPhase[k]);
        magnitudes.push_back(gSynMagn[k]);
      }
    }
  }
  ASSERT_GT(phases.size(), 2000000u);
  for (SimdPath path : VectorPaths()) {
    long fallbacks = 0;
    Mismatch first;
    std::vector<double> c, s;
    EXPECT_EQ(Compare(path, phases, &fallbacks, &first, c, s), 0) << Describe(path, first);
    // The results of no pair: those below 2^-20.
    EXPECT_LT(fallbacks, (long)phases.size() / 10000) << SimdPathName(path);
    // The products: a pair's two doubles give the same float almost always, so libm is hardly called.
    long productFallbacks = 0;
    std::string firstProduct;
    EXPECT_EQ(CompareProducts(path, magnitudes, phases, &productFallbacks, &firstProduct), 0) << firstProduct;
    EXPECT_LT(productFallbacks, (long)phases.size() / 10000) << SimdPathName(path);
  }
}

// Arguments whose cosine (sine) the kernel leaves to a pair where libm takes the other double than the
// kernel's value, with a magnitude whose products with the two round to different floats: the product
// must be libm's. The first two conditions are checked, so that the cases stay what they are meant to be.
TEST(VectorSinCos, ProductsThatThePairRoundsApartComeFromLibm) {
  struct Case { const char* name; uint32_t x, m; bool sine; } cases[] = {
      {"cosine", 0x409c33aau, 0x3fb5486eu, false},
      {"sine", 0x405c6ebdu, 0x3f90a97bu, true},
  };
  for (SimdPath path : VectorPaths()) {
    for (const Case& t : cases) {
      const float x = FloatFromBits(t.x), m = FloatFromBits(t.m);
      // A whole vector of arguments, so that the path's own lanes take it, among ordinary ones.
      std::vector<float> xs(pitch::kMaxLanes, 0.5f), ms(pitch::kMaxLanes, 1.25f);
      xs[3] = x;
      ms[3] = m;
      std::vector<double> cv(xs.size()), sv(xs.size()), cnv(xs.size()), snv(xs.size());
      pitch::SinCos(path, xs.data(), (int)xs.size(), cv.data(), sv.data(), cnv.data(), snv.data());
      const double value = t.sine ? sv[3] : cv[3], next = t.sine ? snv[3] : cnv[3];
      const double libm = t.sine ? std::sin((double)x) : std::cos((double)x);
      const std::string name = std::string(SimdPathName(path)) + ", " + t.name;
      ASSERT_NE(Bits(value), Bits(next)) << name << ": no longer left to a pair";
      ASSERT_EQ(Bits(libm), Bits(next)) << name << ": libm no longer takes the other double";
      ASSERT_NE((float)((double)m * value), (float)((double)m * next)) << name;
      long fallbacks = 0;
      std::string first;
      EXPECT_EQ(CompareProducts(path, ms, xs, &fallbacks, &first), 0) << name << ": " << first;
      EXPECT_EQ(fallbacks, 1) << name;
    }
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
