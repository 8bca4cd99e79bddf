// The pitch shifter's stages in plain C++, one frame at a time, with libm's cos and sin: the path for
// ZANIFON_SIMD=scalar, for processors without SSE2, and for frame layouts the vector paths do not
// take (velPitchShift.cpp). The other paths are held to this one bit for bit.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/dsp/BitCast.h"
#include "effects/dsp/PitchKernels.h"

namespace pitch {
namespace scalar {
namespace {

// The vector files put a target attribute here; plain C++ needs none. Both macros are undefined
// again after the include.
#define ZK inline
#define ZK_ENTRY

// With one lane, group g is simply frame g.
constexpr int kLanes = 1;

// One-lane counterparts of the vector types. Wrapping the plain values in structs lets the
// operators below be overloaded, and keeps float and double arithmetic apart by type.
struct VF { float v; };
struct MF { bool v; };
struct VI { int32_t v; };
struct VD2 { double v; };
struct VI2 { int32_t v; };

ZK VF LoadF(const float* p) { return {*p}; }
ZK void StoreF(float* p, VF a) { *p = a.v; }
ZK VF SetF(float x) { return {x}; }
ZK VF ZeroF() { return {0.0f}; }
ZK VF operator+(VF a, VF b) { return {a.v + b.v}; }
ZK VF operator-(VF a, VF b) { return {a.v - b.v}; }
ZK VF operator*(VF a, VF b) { return {a.v * b.v}; }
ZK VF operator/(VF a, VF b) { return {a.v / b.v}; }
ZK VF AbsF(VF a) { return {BitCast<float>(BitCast<uint32_t>(a.v) & 0x7FFFFFFFu)}; }
ZK MF GeF(VF a, VF b) { return {a.v >= b.v}; }
ZK MF LtF(VF a, VF b) { return {a.v < b.v}; }
ZK MF EqF(VF a, VF b) { return {a.v == b.v}; }
ZK MF NoneM() { return {false}; }
ZK MF AndM(MF a, MF b) { return {a.v && b.v}; }
ZK MF OrM(MF a, MF b) { return {a.v || b.v}; }
ZK MF NotM(MF a) { return {!a.v}; }
ZK bool AllM(MF a) { return a.v; }
ZK bool AnyM(MF a) { return a.v; }
ZK int BitsM(MF a) { return a.v ? 1 : 0; }
ZK VF SelectF(MF m, VF yes, VF no) { return m.v ? yes : no; }
ZK VF FlipSignF(VF a, MF m) { return {BitCast<float>(BitCast<uint32_t>(a.v) ^ ((uint32_t)m.v << 31))}; }
ZK MF IsFiniteF(VF a) { return {std::isfinite(a.v)}; }
ZK MF IsNegZeroF(VF a) { return {BitCast<uint32_t>(a.v) == 0x80000000u}; }
ZK VI BitsI(VF a) { return {(int32_t)BitCast<uint32_t>(a.v)}; }
ZK VF FloatI(VI a) { return {BitCast<float>((uint32_t)a.v)}; }
ZK VI SetI(int32_t x) { return {x}; }
ZK VI SubI(VI a, VI b) { return {a.v - b.v}; }
ZK VI SraI1(VI a) { return {a.v >> 1}; }

ZK VD2 ToD2(VF a) { return {(double)a.v}; }
ZK VF ToF(VD2 a) { return {(float)a.v}; }
ZK VD2 SetD2(double x) { return {x}; }
ZK VD2 operator+(VD2 a, VD2 b) { return {a.v + b.v}; }
ZK VD2 operator-(VD2 a, VD2 b) { return {a.v - b.v}; }
ZK VD2 operator*(VD2 a, VD2 b) { return {a.v * b.v}; }
// Drops the fraction toward zero, so -2.9 gives -2. The value must fit in int32_t, as the C++ cast
// is undefined beyond it.
ZK VI2 TruncI2(VD2 a) { return {(int32_t)a.v}; }
ZK VD2 I2ToD2(VI2 a) { return {(double)a.v}; }
ZK VI2 AndI2(VI2 a, int32_t b) { return {a.v & b}; }
ZK VI2 SraI2(VI2 a, int b) { return {a.v >> b}; }
ZK VI2 XorI2(VI2 a, VI2 b) { return {a.v ^ b.v}; }
ZK VI2 AddI2(VI2 a, VI2 b) { return {a.v + b.v}; }
ZK VI2 SubI2(VI2 a, VI2 b) { return {a.v - b.v}; }

// A one by one block is its own transpose.
ZK void Transpose(VF*) {}

// libm itself: nothing is left undecided.
ZK int CosSinD2(VD2 phase, MF needed, VD2& cosOut, VD2& sinOut, VD2& cosNext, VD2& sinNext, int* paired) {
  *paired = 0;
  if (!needed.v) {
    cosOut.v = sinOut.v = 0.0;
  } else {
    cosOut.v = std::cos(phase.v);
    sinOut.v = std::sin(phase.v);
  }
  cosNext = cosOut;
  sinNext = sinOut;
  return 0;
}

// libm for every argument; each result is its own pair's other choice.
int CosSinPairs(const float* x, int count, double* cosOut, double* sinOut, double* cosNext, double* sinNext) {
  const int fallbacks = ScalarCosSin(x, count, cosOut, sinOut);
  for (int i = 0; cosNext && sinNext && i < count; i++) {
    cosNext[i] = cosOut[i];
    sinNext[i] = sinOut[i];
  }
  return fallbacks;
}

#include "effects/dsp/PitchKernels.inl"

// Every product from libm.
int AllFromLibm(const float* m, const float* x, int count, float* re, float* im) {
  ScaledCosSinArray(m, x, count, re, im);
  return count;
}

#undef ZK
#undef ZK_ENTRY

}  // namespace
}  // namespace scalar

const Kernels& ScalarKernels() {
  static const Kernels kernels = {SimdPath::Scalar, scalar::kLanes, scalar::Analyze, scalar::Map,
                                  scalar::SumPhases, scalar::Synthesize, scalar::OverlapAdd, scalar::OverlapAddHops,
                                  scalar::CosSinPairs, scalar::AllFromLibm};
  return kernels;
}

int ScalarCosSin(const float* x, int count, double* cosOut, double* sinOut) {
  for (int i = 0; i < count; i++) {
    const double p = (double)x[i];
    cosOut[i] = std::cos(p);
    sinOut[i] = std::sin(p);
  }
  return count;
}

// The vector paths exist on x86-64 only; elsewhere every path is this one (WidestSimdPath is Scalar).
#if defined(__x86_64__) && defined(__GNUC__)
#define ZANIFON_VECTOR_PATHS 1

// A path the processor lacks falls back to the widest it has.
SimdPath Available(SimdPath path) {
  // Relies on SimdPath's values rising with vector width. Asking for Avx512 where Avx2 is the
  // widest gives Avx2.
  return static_cast<int>(path) > static_cast<int>(WidestSimdPath()) ? WidestSimdPath() : path;
}
#endif

const Kernels& KernelsFor(SimdPath path) {
#if defined(ZANIFON_VECTOR_PATHS)
  switch (Available(path)) {
    case SimdPath::Avx512: return Avx512Kernels();
    case SimdPath::Avx2: return Avx2Kernels();
    case SimdPath::Sse2: return Sse2Kernels();
    // Scalar leaves the switch for the return below, which also serves builds without vector
    // paths.
    case SimdPath::Scalar: break;
  }
#else
  (void)path;
#endif
  return ScalarKernels();
}

int SinCos(SimdPath path, const float* x, int count, double* cosOut, double* sinOut, double* cosNext,
           double* sinNext) {
  return KernelsFor(path).cosSin(x, count, cosOut, sinOut, cosNext, sinNext);
}

int ScaledCosSin(SimdPath path, const float* m, const float* x, int count, float* re, float* im) {
  return KernelsFor(path).scaledCosSin(m, x, count, re, im);
}

}  // namespace pitch
