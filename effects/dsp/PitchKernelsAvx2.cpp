// The pitch shifter's stages on AVX2: eight frames per vector of floats, each frame's double
// arithmetic on two vectors of four doubles. Only the functions here are compiled for AVX2 (each
// carries the target attribute), so nothing of the rest of the program, nor any inline function of a
// library header, can end up with AVX2 instructions; they run only when ActiveSimdPath() is Avx2,
// which needs the processor to have it. No fused multiply-add: AVX2 does not imply it and contraction
// is off, so every operation rounds as the scalar code's does.

#include "effects/dsp/PitchKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "effects/dsp/SinCosTable.h"

namespace pitch {
namespace avx2 {
namespace {

#define ZK inline __attribute__((always_inline, target("avx2")))
#define ZK_ENTRY __attribute__((target("avx2")))

constexpr int kLanes = 8;
constexpr int kDoubleLanes = 4;

struct VF { __m256 v; };
struct MF { __m256 v; };
struct VI { __m256i v; };
struct VD2 { __m256d lo, hi; };
struct VI2 { __m128i lo, hi; };

ZK VF LoadF(const float* p) { return {_mm256_loadu_ps(p)}; }
ZK void StoreF(float* p, VF a) { _mm256_storeu_ps(p, a.v); }
ZK VF SetF(float x) { return {_mm256_set1_ps(x)}; }
ZK VF ZeroF() { return {_mm256_setzero_ps()}; }
ZK VF operator+(VF a, VF b) { return {_mm256_add_ps(a.v, b.v)}; }
ZK VF operator-(VF a, VF b) { return {_mm256_sub_ps(a.v, b.v)}; }
ZK VF operator*(VF a, VF b) { return {_mm256_mul_ps(a.v, b.v)}; }
ZK VF operator/(VF a, VF b) { return {_mm256_div_ps(a.v, b.v)}; }
ZK VF AbsF(VF a) { return {_mm256_and_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)))}; }
ZK MF GeF(VF a, VF b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
ZK MF LtF(VF a, VF b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
ZK MF EqF(VF a, VF b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
ZK MF NoneM() { return {_mm256_setzero_ps()}; }
ZK MF AndM(MF a, MF b) { return {_mm256_and_ps(a.v, b.v)}; }
ZK MF OrM(MF a, MF b) { return {_mm256_or_ps(a.v, b.v)}; }
ZK MF NotM(MF a) { return {_mm256_xor_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))}; }
ZK bool AllM(MF a) { return _mm256_movemask_ps(a.v) == 0xFF; }
ZK bool AnyM(MF a) { return _mm256_movemask_ps(a.v) != 0; }
ZK int BitsM(MF a) { return _mm256_movemask_ps(a.v); }
ZK VF SelectF(MF m, VF yes, VF no) { return {_mm256_blendv_ps(no.v, yes.v, m.v)}; }
ZK VF FlipSignF(VF a, MF m) {
  return {_mm256_xor_ps(a.v, _mm256_and_ps(m.v, _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN))))};
}
ZK MF IsFiniteF(VF a) { return {_mm256_cmp_ps(AbsF(a).v, _mm256_set1_ps(INFINITY), _CMP_LT_OQ)}; }
ZK MF IsNegZeroF(VF a) {
  return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(a.v), _mm256_set1_epi32(INT32_MIN)))};
}
ZK VI BitsI(VF a) { return {_mm256_castps_si256(a.v)}; }
ZK VF FloatI(VI a) { return {_mm256_castsi256_ps(a.v)}; }
ZK VI SetI(int32_t x) { return {_mm256_set1_epi32(x)}; }
ZK VI SubI(VI a, VI b) { return {_mm256_sub_epi32(a.v, b.v)}; }
ZK VI SraI1(VI a) { return {_mm256_srai_epi32(a.v, 1)}; }

ZK VD2 ToD2(VF a) {
  return {_mm256_cvtps_pd(_mm256_castps256_ps128(a.v)), _mm256_cvtps_pd(_mm256_extractf128_ps(a.v, 1))};
}
ZK VF ToF(VD2 a) { return {_mm256_set_m128(_mm256_cvtpd_ps(a.hi), _mm256_cvtpd_ps(a.lo))}; }
ZK VD2 SetD2(double x) { return {_mm256_set1_pd(x), _mm256_set1_pd(x)}; }
ZK VD2 operator+(VD2 a, VD2 b) { return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)}; }
ZK VD2 operator-(VD2 a, VD2 b) { return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)}; }
ZK VD2 operator*(VD2 a, VD2 b) { return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)}; }
ZK VI2 TruncI2(VD2 a) { return {_mm256_cvttpd_epi32(a.lo), _mm256_cvttpd_epi32(a.hi)}; }
ZK VD2 I2ToD2(VI2 a) { return {_mm256_cvtepi32_pd(a.lo), _mm256_cvtepi32_pd(a.hi)}; }
ZK VI2 AndI2(VI2 a, int32_t b) { return {_mm_and_si128(a.lo, _mm_set1_epi32(b)), _mm_and_si128(a.hi, _mm_set1_epi32(b))}; }
ZK VI2 SraI2(VI2 a, int b) { return {_mm_srai_epi32(a.lo, b), _mm_srai_epi32(a.hi, b)}; }
ZK VI2 XorI2(VI2 a, VI2 b) { return {_mm_xor_si128(a.lo, b.lo), _mm_xor_si128(a.hi, b.hi)}; }
ZK VI2 AddI2(VI2 a, VI2 b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
ZK VI2 SubI2(VI2 a, VI2 b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }

ZK void Transpose(VF* r) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0].v, r[1].v), t1 = _mm256_unpackhi_ps(r[0].v, r[1].v);
  const __m256 t2 = _mm256_unpacklo_ps(r[2].v, r[3].v), t3 = _mm256_unpackhi_ps(r[2].v, r[3].v);
  const __m256 t4 = _mm256_unpacklo_ps(r[4].v, r[5].v), t5 = _mm256_unpackhi_ps(r[4].v, r[5].v);
  const __m256 t6 = _mm256_unpacklo_ps(r[6].v, r[7].v), t7 = _mm256_unpackhi_ps(r[6].v, r[7].v);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0].v = _mm256_permute2f128_ps(u0, u4, 0x20);
  r[1].v = _mm256_permute2f128_ps(u1, u5, 0x20);
  r[2].v = _mm256_permute2f128_ps(u2, u6, 0x20);
  r[3].v = _mm256_permute2f128_ps(u3, u7, 0x20);
  r[4].v = _mm256_permute2f128_ps(u0, u4, 0x31);
  r[5].v = _mm256_permute2f128_ps(u1, u5, 0x31);
  r[6].v = _mm256_permute2f128_ps(u2, u6, 0x31);
  r[7].v = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// ---- four doubles, for the sine and cosine ----
struct D { __m256d v; };
ZK D DSet(double x) { return {_mm256_set1_pd(x)}; }
ZK D DBits(uint64_t bits) { return {_mm256_castsi256_pd(_mm256_set1_epi64x((long long)bits))}; }
ZK D operator+(D a, D b) { return {_mm256_add_pd(a.v, b.v)}; }
ZK D operator-(D a, D b) { return {_mm256_sub_pd(a.v, b.v)}; }
ZK D operator*(D a, D b) { return {_mm256_mul_pd(a.v, b.v)}; }
ZK D DAnd(D a, D b) { return {_mm256_and_pd(a.v, b.v)}; }
ZK D DOr(D a, D b) { return {_mm256_or_pd(a.v, b.v)}; }
ZK D DXor(D a, D b) { return {_mm256_xor_pd(a.v, b.v)}; }
ZK D DAndNot(D a, D b) { return {_mm256_andnot_pd(a.v, b.v)}; }
ZK D DLe(D a, D b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
ZK D DLt(D a, D b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
ZK D DGe(D a, D b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
ZK D DEq(D a, D b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
ZK D DBlend(D m, D yes, D no) { return {_mm256_blendv_pd(no.v, yes.v, m.v)}; }
ZK int DMask(D m) { return _mm256_movemask_pd(m.v); }
ZK D DHalfSpacing(D y) {
  const __m256i e = _mm256_and_si256(_mm256_castpd_si256(y.v), _mm256_set1_epi64x(0x7FF0000000000000ll));
  return {_mm256_castsi256_pd(_mm256_sub_epi64(e, _mm256_set1_epi64x(53ll << 52)))};
}
// The table entries of n mod 256, n being the integer in the low bits of `shifted`.
ZK void DTable(D shifted, D& sinHi, D& sinLo, D& cosHi, D& cosLo) {
  const __m256i index = _mm256_slli_epi64(
      _mm256_and_si256(_mm256_castpd_si256(shifted.v), _mm256_set1_epi64x(255)), 2);
  const double* base = &kSinCosTable[0].sinHi;
  sinHi.v = _mm256_i64gather_pd(base, index, 8);
  sinLo.v = _mm256_i64gather_pd(base + 1, index, 8);
  cosHi.v = _mm256_i64gather_pd(base + 2, index, 8);
  cosLo.v = _mm256_i64gather_pd(base + 3, index, 8);
}

#include "effects/dsp/SinCosKernel.inl"

// The kernel's cosine and sine of the lanes; returns the lanes among `needed` whose cosine (bits
// 0..kLanes-1) or sine (bits kLanes..) it left undecided, for the caller to take from libm.
ZK int CosSinD2(VD2 phase, MF needed, VD2& cosOut, VD2& sinOut) {
  D cl, sl, ch, sh;
  int cosLo, sinLo, cosHi, sinHi;
  CosSinLanes(D{phase.lo}, cl, sl, &cosLo, &sinLo);
  CosSinLanes(D{phase.hi}, ch, sh, &cosHi, &sinHi);
  cosOut = {cl.v, ch.v};
  sinOut = {sl.v, sh.v};
  const int need = BitsM(needed);
  return (need & ~(cosLo | cosHi << kDoubleLanes)) | (need & ~(sinLo | sinHi << kDoubleLanes)) << kLanes;
}

#include "effects/dsp/PitchKernels.inl"

ZK_ENTRY int CosSinArray(const float* x, int count, double* cosOut, double* sinOut) {
  int fallbacks = 0;
  for (int i = 0; i < count; i += kDoubleLanes) {
    alignas(32) double p[kDoubleLanes] = {0, 0, 0, 0}, c[kDoubleLanes], s[kDoubleLanes];
    const int lanes = count - i < kDoubleLanes ? count - i : kDoubleLanes;
    for (int l = 0; l < lanes; l++) p[l] = (double)x[i + l];
    D cv, sv;
    int cosDecided, sinDecided;
    CosSinLanes(D{_mm256_load_pd(p)}, cv, sv, &cosDecided, &sinDecided);
    _mm256_store_pd(c, cv.v);
    _mm256_store_pd(s, sv.v);
    const int valid = (1 << lanes) - 1;
    const int cosRest = valid & ~cosDecided, sinRest = valid & ~sinDecided;
    LibmLanes(p, c, s, cosRest, sinRest);
    fallbacks += __builtin_popcount((unsigned)(cosRest | sinRest));
    for (int l = 0; l < lanes; l++) {
      cosOut[i + l] = c[l];
      sinOut[i + l] = s[l];
    }
  }
  return fallbacks;
}

#undef ZK
#undef ZK_ENTRY

}  // namespace
}  // namespace avx2

const Kernels& Avx2Kernels() {
  static const Kernels kernels = {SimdPath::Avx2, avx2::kLanes, avx2::Analyze, avx2::Map, avx2::SumPhases,
                                  avx2::Synthesize, avx2::OverlapAdd};
  return kernels;
}

int Avx2CosSin(const float* x, int count, double* cosOut, double* sinOut) {
  return avx2::CosSinArray(x, count, cosOut, sinOut);
}

}  // namespace pitch

#else

namespace pitch {
const Kernels& Avx2Kernels() { return ScalarKernels(); }
int ScalarCosSin(const float* x, int count, double* cosOut, double* sinOut);
int Avx2CosSin(const float* x, int count, double* cosOut, double* sinOut) {
  return ScalarCosSin(x, count, cosOut, sinOut);
}
}  // namespace pitch

#endif
