// Four bands per instruction in AVX2 registers. Only this function is compiled for AVX2 (the target
// attribute), so the rest of the program keeps the x86-64 baseline; SimdPath.h calls it only where the
// processor has AVX2. Each _mm256_*_pd operation rounds each lane as the scalar operation does; the
// attribute does not enable fused multiply-add, and contraction is off in every build.

#if defined(__x86_64__)

#include <immintrin.h>

#include "effects/dsp/VocoderKernels.h"

namespace {

#define ZANIFON_AVX2 __attribute__((target("avx2")))

// BiquadStep on the four lanes of a section: ((((b0 x + b1 x1) + b2 x2) - a1 y1) - a2 y2).
ZANIFON_AVX2 inline __m256d SectionStep(VocoderQuad::Section& s, __m256d x, __m256d x1, __m256d x2) {
  const __m256d y1 = _mm256_load_pd(s.y1);
  const __m256d y2 = _mm256_load_pd(s.y2);
  __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(s.b0), x), _mm256_mul_pd(_mm256_load_pd(s.b1), x1));
  y = _mm256_add_pd(y, _mm256_mul_pd(_mm256_load_pd(s.b2), x2));
  y = _mm256_sub_pd(y, _mm256_mul_pd(_mm256_load_pd(s.a1), y1));
  y = _mm256_sub_pd(y, _mm256_mul_pd(_mm256_load_pd(s.a2), y2));
  _mm256_store_pd(s.y2, y1);
  _mm256_store_pd(s.y1, y);
  return y;
}

}  // namespace

ZANIFON_AVX2 double VocoderStepAvx2(VocoderBands& bands, const VocoderGains& gains, double c, double x) {
  const __m256d cx = _mm256_set1_pd(c), cx1 = _mm256_set1_pd(bands.carrierX1);
  const __m256d cx2 = _mm256_set1_pd(bands.carrierX2);
  const __m256d vx = _mm256_set1_pd(x), vx1 = _mm256_set1_pd(bands.voiceX1), vx2 = _mm256_set1_pd(bands.voiceX2);
  const __m256d attack = _mm256_set1_pd(gains.attack), release = _mm256_set1_pd(gains.release);
  const __m256d gain = _mm256_set1_pd(gains.gain);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m128d sum = _mm_setzero_pd();  // lane 0 is the sum
  for (VocoderQuad& quad : bands.quad) {
    const __m256d carrierOut = SectionStep(quad.carrier, cx, cx1, cx2);
    const __m256d voiceOut = SectionStep(quad.voice, vx, vx1, vx2);
    const __m256d a = _mm256_and_pd(voiceOut, magnitude);
    __m256d e = _mm256_load_pd(quad.env);
    const __m256d rising = _mm256_cmp_pd(a, e, _CMP_GT_OQ);
    const __m256d coef = _mm256_blendv_pd(release, attack, rising);
    e = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(e, a), coef), a);
    _mm256_store_pd(quad.env, e);
    const __m256d weight = _mm256_mul_pd(_mm256_mul_pd(e, gain), carrierOut);
    const __m128d low = _mm256_castpd256_pd128(weight), high = _mm256_extractf128_pd(weight, 1);
    sum = _mm_add_sd(low, sum);
    sum = _mm_add_sd(_mm_unpackhi_pd(low, low), sum);
    sum = _mm_add_sd(high, sum);
    sum = _mm_add_sd(_mm_unpackhi_pd(high, high), sum);
  }
  bands.carrierX2 = bands.carrierX1;
  bands.carrierX1 = c;
  bands.voiceX2 = bands.voiceX1;
  bands.voiceX1 = x;
  return _mm_cvtsd_f64(sum);
}

#endif
