// The pitch shifter's stages on AVX-512: eight frames per vector of floats (AVX2), each frame's double
// arithmetic on one vector of eight doubles (AVX-512 F, DQ and VL), where the AVX2 stages take two
// vectors of four. The operations, their order and their rounding are the AVX2 stages' (both include
// PitchKernels.inl and SinCosKernel.inl): only the width of the double vectors differs. Only the
// functions here are compiled for AVX-512 (each carries the target attribute), and they run only when
// ActiveSimdPath() is Avx512, which needs the processor and the system to have it. No fused
// multiply-add: contraction is off, so every operation rounds as the scalar code's does.

#include "effects/dsp/PitchKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

// GCC 12's AVX-512 conversions start their results from an undefined vector, which its flow analysis
// reports as a value that "may be used uninitialized"; every lane of each result is written.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "effects/dsp/SinCosTable.h"

namespace pitch {
namespace avx512 {
namespace {

#define ZK inline __attribute__((always_inline, target("avx2,avx512f,avx512dq,avx512vl")))
#define ZK_ENTRY __attribute__((target("avx2,avx512f,avx512dq,avx512vl")))

#include "effects/dsp/PitchKernelsFloats256.inl"

struct VD2 { __m512d v; };
struct VI2 { __m256i v; };

ZK VD2 ToD2(VF a) { return {_mm512_cvtps_pd(a.v)}; }
ZK VF ToF(VD2 a) { return {_mm512_cvtpd_ps(a.v)}; }
ZK VD2 SetD2(double x) { return {_mm512_set1_pd(x)}; }
ZK VD2 operator+(VD2 a, VD2 b) { return {_mm512_add_pd(a.v, b.v)}; }
ZK VD2 operator-(VD2 a, VD2 b) { return {_mm512_sub_pd(a.v, b.v)}; }
ZK VD2 operator*(VD2 a, VD2 b) { return {_mm512_mul_pd(a.v, b.v)}; }
ZK VI2 TruncI2(VD2 a) { return {_mm512_cvttpd_epi32(a.v)}; }
ZK VD2 I2ToD2(VI2 a) { return {_mm512_cvtepi32_pd(a.v)}; }
ZK VI2 AndI2(VI2 a, int32_t b) { return {_mm256_and_si256(a.v, _mm256_set1_epi32(b))}; }
ZK VI2 SraI2(VI2 a, int b) { return {_mm256_srai_epi32(a.v, b)}; }
ZK VI2 XorI2(VI2 a, VI2 b) { return {_mm256_xor_si256(a.v, b.v)}; }
ZK VI2 AddI2(VI2 a, VI2 b) { return {_mm256_add_epi32(a.v, b.v)}; }
ZK VI2 SubI2(VI2 a, VI2 b) { return {_mm256_sub_epi32(a.v, b.v)}; }

// ---- eight doubles in one vector, for the sine and cosine; its lane masks are vectors of all-ones
// lanes, as on the other paths ----
struct D { __m512d a; };
ZK D DSet(double x) { return {_mm512_set1_pd(x)}; }
ZK D DBits(uint64_t bits) { return {_mm512_castsi512_pd(_mm512_set1_epi64((long long)bits))}; }
ZK D operator+(D x, D y) { return {_mm512_add_pd(x.a, y.a)}; }
ZK D operator-(D x, D y) { return {_mm512_sub_pd(x.a, y.a)}; }
ZK D operator*(D x, D y) { return {_mm512_mul_pd(x.a, y.a)}; }
ZK D DAnd(D x, D y) { return {_mm512_and_pd(x.a, y.a)}; }
ZK D DXor(D x, D y) { return {_mm512_xor_pd(x.a, y.a)}; }
ZK D DAndNot(D x, D y) { return {_mm512_andnot_pd(x.a, y.a)}; }
ZK D FromMask(__mmask8 k) { return {_mm512_castsi512_pd(_mm512_movm_epi64(k))}; }
ZK D DLe(D x, D y) { return FromMask(_mm512_cmp_pd_mask(x.a, y.a, _CMP_LE_OQ)); }
ZK D DLt(D x, D y) { return FromMask(_mm512_cmp_pd_mask(x.a, y.a, _CMP_LT_OQ)); }
ZK D DGe(D x, D y) { return FromMask(_mm512_cmp_pd_mask(x.a, y.a, _CMP_GE_OQ)); }
ZK int DMask(D m) { return _mm512_movepi64_mask(_mm512_castpd_si512(m.a)); }
ZK D DHalfSpacing(D y) {
  const __m512i e = _mm512_and_si512(_mm512_castpd_si512(y.a), _mm512_set1_epi64(0x7FF0000000000000ll));
  return {_mm512_castsi512_pd(_mm512_sub_epi64(e, _mm512_set1_epi64(53ll << 52)))};
}
// Bit patterns of doubles of one sign run in the order of their magnitudes: one up is the next double
// away from zero (y and d of one sign), one down the next towards it.
ZK D DNext(D y, D d) {
  const __m512i bits = _mm512_castpd_si512(y.a);
  const __m512i towardZero = _mm512_srli_epi64(_mm512_xor_si512(bits, _mm512_castpd_si512(d.a)), 63);
  return {_mm512_castsi512_pd(
      _mm512_sub_epi64(_mm512_add_epi64(bits, _mm512_set1_epi64(1)), _mm512_slli_epi64(towardZero, 1)))};
}
// The table entries of n mod 256, n being the integer in the low bits of `shifted`.
ZK void DTable(D shifted, D& sinHi, D& sinLo, D& cosHi, D& cosLo) {
  const __m512i index =
      _mm512_slli_epi64(_mm512_and_si512(_mm512_castpd_si512(shifted.a), _mm512_set1_epi64(255)), 2);
  const double* base = &kSinCosTable[0].sinHi;
  sinHi.a = _mm512_i64gather_pd(index, base, 8);
  sinLo.a = _mm512_i64gather_pd(index, base + 1, 8);
  cosHi.a = _mm512_i64gather_pd(index, base + 2, 8);
  cosLo.a = _mm512_i64gather_pd(index, base + 3, 8);
}

ZK D ToD(VD2 a) { return {a.v}; }
ZK VD2 FromD(D d) { return {d.a}; }
ZK void StoreD(double* p, D d) { _mm512_storeu_pd(p, d.a); }

#include "effects/dsp/SinCosKernel.inl"

#include "effects/dsp/PitchKernels.inl"

#undef ZK
#undef ZK_ENTRY

}  // namespace
}  // namespace avx512

const Kernels& Avx512Kernels() {
  static const Kernels kernels = {SimdPath::Avx512, avx512::kLanes, avx512::Analyze, avx512::Map,
                                  avx512::SumPhases, avx512::Synthesize, avx512::OverlapAdd,
                                  avx512::OverlapAddHops, avx512::CosSinArray, avx512::ScaledCosSinArray};
  return kernels;
}

}  // namespace pitch

#endif
