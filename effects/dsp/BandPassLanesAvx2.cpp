// The band-pass pieces on AVX2: four lanes per vector of doubles, two vectors. Only the functions here
// are compiled for AVX2 (each carries the target attribute); they run only when ActiveSimdPath() is
// Avx2 or Avx512 (whose processors have AVX2). No fused multiply-add: contraction is off, so every operation rounds as the scalar code's does.

#include "effects/dsp/BandPassLanes.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>


namespace bandpass {
namespace avx2 {
namespace {

#define ZK inline __attribute__((always_inline, target("avx2")))
#define ZK_ENTRY __attribute__((target("avx2")))

constexpr int kWidth = 4;

struct VD { __m256d v; };

ZK VD LoadD(const double* p) { return {_mm256_loadu_pd(p)}; }
ZK void StoreD(double* p, VD a) { _mm256_storeu_pd(p, a.v); }
ZK VD SetD(double x) { return {_mm256_set1_pd(x)}; }
ZK VD operator+(VD a, VD b) { return {_mm256_add_pd(a.v, b.v)}; }
ZK VD operator-(VD a, VD b) { return {_mm256_sub_pd(a.v, b.v)}; }
ZK VD operator*(VD a, VD b) { return {_mm256_mul_pd(a.v, b.v)}; }
ZK VD operator/(VD a, VD b) { return {_mm256_div_pd(a.v, b.v)}; }
ZK VD MinD(VD a, VD b) { return {_mm256_min_pd(a.v, b.v)}; }
ZK VD MaxD(VD a, VD b) { return {_mm256_max_pd(a.v, b.v)}; }
// Four 16-bit little-endian samples as doubles.
ZK VD PcmToD(const unsigned char* p) {
  long long bits;
  __builtin_memcpy(&bits, p, 8);
  return {_mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_cvtsi64_si128(bits)))};
}
ZK void Transpose(VD* r) {
  const __m256d t0 = _mm256_unpacklo_pd(r[0].v, r[1].v), t1 = _mm256_unpackhi_pd(r[0].v, r[1].v);
  const __m256d t2 = _mm256_unpacklo_pd(r[2].v, r[3].v), t3 = _mm256_unpackhi_pd(r[2].v, r[3].v);
  r[0].v = _mm256_permute2f128_pd(t0, t2, 0x20);
  r[1].v = _mm256_permute2f128_pd(t1, t3, 0x20);
  r[2].v = _mm256_permute2f128_pd(t0, t2, 0x31);
  r[3].v = _mm256_permute2f128_pd(t1, t3, 0x31);
}

}  // namespace

#include "effects/dsp/BandPassLanes.inl"

}  // namespace avx2
}  // namespace bandpass

#endif
