// The band-pass pieces on SSE2 (the x86-64 baseline): two lanes per vector of doubles, four vectors.

#include "effects/dsp/BandPassLanes.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <emmintrin.h>


namespace bandpass {
namespace sse2 {
namespace {

#define ZK inline __attribute__((always_inline))
#define ZK_ENTRY

constexpr int kWidth = 2;

struct VD { __m128d v; };

ZK VD LoadD(const double* p) { return {_mm_loadu_pd(p)}; }
ZK void StoreD(double* p, VD a) { _mm_storeu_pd(p, a.v); }
ZK VD SetD(double x) { return {_mm_set1_pd(x)}; }
ZK VD operator+(VD a, VD b) { return {_mm_add_pd(a.v, b.v)}; }
ZK VD operator-(VD a, VD b) { return {_mm_sub_pd(a.v, b.v)}; }
ZK VD operator*(VD a, VD b) { return {_mm_mul_pd(a.v, b.v)}; }
ZK VD operator/(VD a, VD b) { return {_mm_div_pd(a.v, b.v)}; }
ZK VD MinD(VD a, VD b) { return {_mm_min_pd(a.v, b.v)}; }
ZK VD MaxD(VD a, VD b) { return {_mm_max_pd(a.v, b.v)}; }
// Two 16-bit little-endian samples as doubles.
ZK VD PcmToD(const unsigned char* p) {
  int bits;
  __builtin_memcpy(&bits, p, 4);
  const __m128i pair = _mm_cvtsi32_si128(bits);
  const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(pair, pair), 16);  // sign-extended
  return {_mm_cvtepi32_pd(wide)};
}
ZK void Transpose(VD* r) {
  const __m128d a = r[0].v, b = r[1].v;
  r[0].v = _mm_unpacklo_pd(a, b);
  r[1].v = _mm_unpackhi_pd(a, b);
}

}  // namespace

#include "effects/dsp/BandPassLanes.inl"

}  // namespace sse2
}  // namespace bandpass

#endif
