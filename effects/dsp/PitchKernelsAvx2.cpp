// The pitch shifter's stages on AVX2: eight frames per vector of floats, each frame's double
// arithmetic on two vectors of four doubles. Only the functions here are compiled for AVX2 (each
// carries the target attribute), so nothing of the rest of the program, nor any inline function of a
// library header, can end up with AVX2 instructions; they run only when ActiveSimdPath() is Avx2 or Avx512,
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

#include "effects/dsp/PitchKernelsFloats256.inl"

struct VD2 { __m256d lo, hi; };
struct VI2 { __m128i lo, hi; };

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

// ---- eight doubles (two vectors side by side, so that their long dependency chains interleave), for
// the sine and cosine ----
struct D { __m256d a, b; };
ZK D DSet(double x) { return {_mm256_set1_pd(x), _mm256_set1_pd(x)}; }
ZK D DBits(uint64_t bits) {
  const __m256d v = _mm256_castsi256_pd(_mm256_set1_epi64x((long long)bits));
  return {v, v};
}
ZK D operator+(D x, D y) { return {_mm256_add_pd(x.a, y.a), _mm256_add_pd(x.b, y.b)}; }
ZK D operator-(D x, D y) { return {_mm256_sub_pd(x.a, y.a), _mm256_sub_pd(x.b, y.b)}; }
ZK D operator*(D x, D y) { return {_mm256_mul_pd(x.a, y.a), _mm256_mul_pd(x.b, y.b)}; }
ZK D DAnd(D x, D y) { return {_mm256_and_pd(x.a, y.a), _mm256_and_pd(x.b, y.b)}; }
ZK D DXor(D x, D y) { return {_mm256_xor_pd(x.a, y.a), _mm256_xor_pd(x.b, y.b)}; }
ZK D DAndNot(D x, D y) { return {_mm256_andnot_pd(x.a, y.a), _mm256_andnot_pd(x.b, y.b)}; }
ZK D DLe(D x, D y) { return {_mm256_cmp_pd(x.a, y.a, _CMP_LE_OQ), _mm256_cmp_pd(x.b, y.b, _CMP_LE_OQ)}; }
ZK D DLt(D x, D y) { return {_mm256_cmp_pd(x.a, y.a, _CMP_LT_OQ), _mm256_cmp_pd(x.b, y.b, _CMP_LT_OQ)}; }
ZK D DGe(D x, D y) { return {_mm256_cmp_pd(x.a, y.a, _CMP_GE_OQ), _mm256_cmp_pd(x.b, y.b, _CMP_GE_OQ)}; }
ZK int DMask(D m) { return _mm256_movemask_pd(m.a) | _mm256_movemask_pd(m.b) << 4; }
ZK __m256d HalfSpacing(__m256d y) {
  const __m256i e = _mm256_and_si256(_mm256_castpd_si256(y), _mm256_set1_epi64x(0x7FF0000000000000ll));
  return _mm256_castsi256_pd(_mm256_sub_epi64(e, _mm256_set1_epi64x(53ll << 52)));
}
ZK D DHalfSpacing(D y) { return {HalfSpacing(y.a), HalfSpacing(y.b)}; }
// Bit patterns of doubles of one sign run in the order of their magnitudes: one up is the next double
// away from zero (y and d of one sign), one down the next towards it.
ZK __m256d Next(__m256d y, __m256d d) {
  const __m256i bits = _mm256_castpd_si256(y);
  const __m256i towardZero = _mm256_srli_epi64(_mm256_xor_si256(bits, _mm256_castpd_si256(d)), 63);
  return _mm256_castsi256_pd(
      _mm256_sub_epi64(_mm256_add_epi64(bits, _mm256_set1_epi64x(1)), _mm256_slli_epi64(towardZero, 1)));
}
ZK D DNext(D y, D d) { return {Next(y.a, d.a), Next(y.b, d.b)}; }
// The table entries of n mod 256, n being the integer in the low bits of `shifted`.
ZK void Table(__m256d shifted, __m256d& sinHi, __m256d& sinLo, __m256d& cosHi, __m256d& cosLo) {
  const __m256i index =
      _mm256_slli_epi64(_mm256_and_si256(_mm256_castpd_si256(shifted), _mm256_set1_epi64x(255)), 2);
  const double* base = &kSinCosTable[0].sinHi;
  sinHi = _mm256_i64gather_pd(base, index, 8);
  sinLo = _mm256_i64gather_pd(base + 1, index, 8);
  cosHi = _mm256_i64gather_pd(base + 2, index, 8);
  cosLo = _mm256_i64gather_pd(base + 3, index, 8);
}
ZK void DTable(D shifted, D& sinHi, D& sinLo, D& cosHi, D& cosLo) {
  Table(shifted.a, sinHi.a, sinLo.a, cosHi.a, cosLo.a);
  Table(shifted.b, sinHi.b, sinLo.b, cosHi.b, cosLo.b);
}

ZK D ToD(VD2 a) { return {a.lo, a.hi}; }
ZK VD2 FromD(D d) { return {d.a, d.b}; }
ZK void StoreD(double* p, D d) {
  _mm256_storeu_pd(p, d.a);
  _mm256_storeu_pd(p + 4, d.b);
}

#include "effects/dsp/SinCosKernel.inl"

#include "effects/dsp/PitchKernels.inl"

#undef ZK
#undef ZK_ENTRY

}  // namespace
}  // namespace avx2

const Kernels& Avx2Kernels() {
  static const Kernels kernels = {SimdPath::Avx2, avx2::kLanes, avx2::Analyze, avx2::Map, avx2::SumPhases,
                                  avx2::Synthesize, avx2::OverlapAdd, avx2::OverlapAddHops,
                                  avx2::CosSinArray, avx2::ScaledCosSinArray};
  return kernels;
}

}  // namespace pitch

#endif
