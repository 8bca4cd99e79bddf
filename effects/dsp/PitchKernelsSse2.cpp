// The pitch shifter's stages on SSE2 (the x86-64 baseline): four frames per vector of floats, each
// frame's double arithmetic on two vectors of two doubles. The same operations as the scalar code's,
// in the same order and precision.

#include "effects/dsp/PitchKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "effects/dsp/SinCosTable.h"

namespace pitch {
namespace sse2 {
namespace {

#define ZK inline __attribute__((always_inline))
#define ZK_ENTRY

// Must equal the floats in a VF: callers step through frames by this number, which they get as
// Kernels::lanes.
constexpr int kLanes = 4;

struct VF { __m128 v; };
// Each lane is all ones or all zeros. SelectF, FlipSignF and the bit operations on masks rely on
// that.
struct MF { __m128 v; };
struct VI { __m128i v; };
// Frames 0 and 1 of the group are in lo, 2 and 3 in hi.
struct VD2 { __m128d lo, hi; };
struct VI2 { __m128i lo, hi; };

ZK VF LoadF(const float* p) { return {_mm_loadu_ps(p)}; }
ZK void StoreF(float* p, VF a) { _mm_storeu_ps(p, a.v); }
ZK VF SetF(float x) { return {_mm_set1_ps(x)}; }
ZK VF ZeroF() { return {_mm_setzero_ps()}; }
ZK VF operator+(VF a, VF b) { return {_mm_add_ps(a.v, b.v)}; }
ZK VF operator-(VF a, VF b) { return {_mm_sub_ps(a.v, b.v)}; }
ZK VF operator*(VF a, VF b) { return {_mm_mul_ps(a.v, b.v)}; }
ZK VF operator/(VF a, VF b) { return {_mm_div_ps(a.v, b.v)}; }
ZK VF AbsF(VF a) { return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))}; }
// A NaN in either operand makes GeF, LtF and EqF false, as in scalar code, so NotM(LtF(a, b)) is
// not the same as GeF(a, b).
ZK MF GeF(VF a, VF b) { return {_mm_cmpge_ps(a.v, b.v)}; }
ZK MF LtF(VF a, VF b) { return {_mm_cmplt_ps(a.v, b.v)}; }
ZK MF EqF(VF a, VF b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
ZK MF NoneM() { return {_mm_setzero_ps()}; }
ZK MF AndM(MF a, MF b) { return {_mm_and_ps(a.v, b.v)}; }
ZK MF OrM(MF a, MF b) { return {_mm_or_ps(a.v, b.v)}; }
ZK MF NotM(MF a) { return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
ZK bool AllM(MF a) { return _mm_movemask_ps(a.v) == 0xF; }
ZK bool AnyM(MF a) { return _mm_movemask_ps(a.v) != 0; }
// Lane i becomes bit i, so a mask set in lanes 0 and 2 gives 5.
ZK int BitsM(MF a) { return _mm_movemask_ps(a.v); }
// SSE2 has no blend instruction, hence the and/andnot/or; a lane that is only partly ones would
// mix the bits of both values.
ZK VF SelectF(MF m, VF yes, VF no) { return {_mm_or_ps(_mm_and_ps(m.v, yes.v), _mm_andnot_ps(m.v, no.v))}; }
ZK VF FlipSignF(VF a, MF m) {
  return {_mm_xor_ps(a.v, _mm_and_ps(m.v, _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN))))};
}
// Infinity is not less than itself and a NaN compares false, so both come out as not finite.
ZK MF IsFiniteF(VF a) { return {_mm_cmplt_ps(AbsF(a).v, _mm_set1_ps(INFINITY))}; }
// Compared as integers because a float comparison treats -0 and +0 as equal; INT32_MIN is the bit
// pattern of -0.0f.
ZK MF IsNegZeroF(VF a) {
  return {_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a.v), _mm_set1_epi32(INT32_MIN)))};
}
ZK VI BitsI(VF a) { return {_mm_castps_si128(a.v)}; }
ZK VF FloatI(VI a) { return {_mm_castsi128_ps(a.v)}; }
ZK VI SetI(int32_t x) { return {_mm_set1_epi32(x)}; }
ZK VI SubI(VI a, VI b) { return {_mm_sub_epi32(a.v, b.v)}; }
ZK VI SraI1(VI a) { return {_mm_srai_epi32(a.v, 1)}; }

// The conversion reads only the two low floats, so movehl first brings lanes 2 and 3 down for hi.
ZK VD2 ToD2(VF a) { return {_mm_cvtps_pd(a.v), _mm_cvtps_pd(_mm_movehl_ps(a.v, a.v))}; }
// Each conversion leaves its two floats in the low half; movelh puts those of hi above those of
// lo, restoring the lane order of ToD2.
ZK VF ToF(VD2 a) { return {_mm_movelh_ps(_mm_cvtpd_ps(a.lo), _mm_cvtpd_ps(a.hi))}; }
ZK VD2 SetD2(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
ZK VD2 operator+(VD2 a, VD2 b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
ZK VD2 operator-(VD2 a, VD2 b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
ZK VD2 operator*(VD2 a, VD2 b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
// Two int32 per half, in the low 64 bits.
ZK VI2 TruncI2(VD2 a) { return {_mm_cvttpd_epi32(a.lo), _mm_cvttpd_epi32(a.hi)}; }
ZK VD2 I2ToD2(VI2 a) { return {_mm_cvtepi32_pd(a.lo), _mm_cvtepi32_pd(a.hi)}; }
ZK VI2 AndI2(VI2 a, int32_t b) { return {_mm_and_si128(a.lo, _mm_set1_epi32(b)), _mm_and_si128(a.hi, _mm_set1_epi32(b))}; }
ZK VI2 SraI2(VI2 a, int b) { return {_mm_srai_epi32(a.lo, b), _mm_srai_epi32(a.hi, b)}; }
ZK VI2 XorI2(VI2 a, VI2 b) { return {_mm_xor_si128(a.lo, b.lo), _mm_xor_si128(a.hi, b.hi)}; }
ZK VI2 AddI2(VI2 a, VI2 b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
ZK VI2 SubI2(VI2 a, VI2 b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }

// In place over r[0..4): lane j of row i trades places with lane i of row j.
ZK void Transpose(VF* r) { _MM_TRANSPOSE4_PS(r[0].v, r[1].v, r[2].v, r[3].v); }

// ---- four doubles (two vectors side by side, so that their long dependency chains interleave), for
// the sine and cosine ----
struct D { __m128d a, b; };
ZK D DSet(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
ZK D DBits(uint64_t bits) {
  const __m128d v = _mm_castsi128_pd(_mm_set1_epi64x((long long)bits));
  return {v, v};
}
ZK D operator+(D x, D y) { return {_mm_add_pd(x.a, y.a), _mm_add_pd(x.b, y.b)}; }
ZK D operator-(D x, D y) { return {_mm_sub_pd(x.a, y.a), _mm_sub_pd(x.b, y.b)}; }
ZK D operator*(D x, D y) { return {_mm_mul_pd(x.a, y.a), _mm_mul_pd(x.b, y.b)}; }
ZK D DAnd(D x, D y) { return {_mm_and_pd(x.a, y.a), _mm_and_pd(x.b, y.b)}; }
ZK D DXor(D x, D y) { return {_mm_xor_pd(x.a, y.a), _mm_xor_pd(x.b, y.b)}; }
// The first operand is the inverted one: (~x) & y.
ZK D DAndNot(D x, D y) { return {_mm_andnot_pd(x.a, y.a), _mm_andnot_pd(x.b, y.b)}; }
ZK D DLe(D x, D y) { return {_mm_cmple_pd(x.a, y.a), _mm_cmple_pd(x.b, y.b)}; }
ZK D DLt(D x, D y) { return {_mm_cmplt_pd(x.a, y.a), _mm_cmplt_pd(x.b, y.b)}; }
ZK D DGe(D x, D y) { return {_mm_cmpge_pd(x.a, y.a), _mm_cmpge_pd(x.b, y.b)}; }
// Bits 0 and 1 come from a, 2 and 3 from b: lane 1 of a and lane 0 of b set give 2 | 1 << 2 = 6.
ZK int DMask(D m) { return _mm_movemask_pd(m.a) | _mm_movemask_pd(m.b) << 2; }
// Keeps only the exponent of y and lowers it by 53, giving half the distance between neighbouring
// doubles in y's binade, without sign. For y = 1.5 the exponent part is 1.0 and the result 2^-53,
// the spacing there being 2^-52. The exponent field of y must exceed 53, or the subtraction leaves
// no normal positive double.
ZK __m128d HalfSpacing(__m128d y) {
  const __m128i e = _mm_and_si128(_mm_castpd_si128(y), _mm_set1_epi64x(0x7FF0000000000000ll));
  return _mm_castsi128_pd(_mm_sub_epi64(e, _mm_set1_epi64x(53ll << 52)));
}
ZK D DHalfSpacing(D y) { return {HalfSpacing(y.a), HalfSpacing(y.b)}; }
// Bit patterns of doubles of one sign run in the order of their magnitudes: one up is the next double
// away from zero (y and d of one sign), one down the next towards it.
ZK __m128d Next(__m128d y, __m128d d) {
  const __m128i bits = _mm_castpd_si128(y);
  // 1 where the signs of y and d differ, else 0; the shift must be logical, as an arithmetic one
  // would give -1. The sum below is then bits + 1 or bits + 1 - 2: for y = 1.0 and a negative d,
  // the double just below 1.0.
  const __m128i towardZero = _mm_srli_epi64(_mm_xor_si128(bits, _mm_castpd_si128(d)), 63);
  return _mm_castsi128_pd(_mm_sub_epi64(_mm_add_epi64(bits, _mm_set1_epi64x(1)), _mm_slli_epi64(towardZero, 1)));
}
ZK D DNext(D y, D d) { return {Next(y.a, d.a), Next(y.b, d.b)}; }
// The table entries of n mod 256, n being the integer in the low bits of `shifted`.
ZK void Table(__m128d shifted, __m128d& sinHi, __m128d& sinLo, __m128d& cosHi, __m128d& cosLo) {
  // The mask also wraps negative n in two's complement: 257 gives 1 and -1 gives 255, so the index
  // stays within 0..255.
  const __m128i index = _mm_and_si128(_mm_castpd_si128(shifted), _mm_set1_epi64x(255));
  // SSE2 has no gather, so each lane's index is moved to a general register and its entry read
  // separately.
  const SinCosEntry& e0 = kSinCosTable[_mm_cvtsi128_si64(index)];
  const SinCosEntry& e1 = kSinCosTable[_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index))];
  // Each load takes a Hi value and the Lo after it, so the entry must keep them adjacent, and
  // sinHi and cosHi must lie on 16-byte boundaries, which _mm_load_pd requires.
  const __m128d s0 = _mm_load_pd(&e0.sinHi), s1 = _mm_load_pd(&e1.sinHi);
  const __m128d c0 = _mm_load_pd(&e0.cosHi), c1 = _mm_load_pd(&e1.cosHi);
  // The loads hold one entry each; unpacking regroups them so that every output holds one field,
  // with e0 in the low lane and e1 in the high one.
  sinHi = _mm_unpacklo_pd(s0, s1);
  sinLo = _mm_unpackhi_pd(s0, s1);
  cosHi = _mm_unpacklo_pd(c0, c1);
  cosLo = _mm_unpackhi_pd(c0, c1);
}
ZK void DTable(D shifted, D& sinHi, D& sinLo, D& cosHi, D& cosLo) {
  Table(shifted.a, sinHi.a, sinLo.a, cosHi.a, cosLo.a);
  Table(shifted.b, sinHi.b, sinLo.b, cosHi.b, cosLo.b);
}

// Only repacks the same two vectors, so lane order is unchanged and nothing is rounded.
ZK D ToD(VD2 a) { return {a.lo, a.hi}; }
ZK VD2 FromD(D d) { return {d.a, d.b}; }
// Writes four doubles in lane order; p needs no alignment.
ZK void StoreD(double* p, D d) {
  _mm_storeu_pd(p, d.a);
  _mm_storeu_pd(p + 2, d.b);
}

#include "effects/dsp/SinCosKernel.inl"

#include "effects/dsp/PitchKernels.inl"

#undef ZK
#undef ZK_ENTRY

}  // namespace
}  // namespace sse2

const Kernels& Sse2Kernels() {
  // Filled by position, so the entries must follow the field order of Kernels. Built on the first
  // call; later calls return the same object.
  static const Kernels kernels = {SimdPath::Sse2, sse2::kLanes, sse2::Analyze, sse2::Map, sse2::SumPhases,
                                  sse2::Synthesize, sse2::OverlapAdd, sse2::OverlapAddHops,
                                  sse2::CosSinArray, sse2::ScaledCosSinArray};
  return kernels;
}

}  // namespace pitch

#endif
