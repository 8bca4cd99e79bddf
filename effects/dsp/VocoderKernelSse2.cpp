// Two bands per instruction in SSE2 registers (the x86-64 baseline, so no target attribute). Each
// _mm_*_pd operation rounds each lane as the scalar operation does; there is no fused multiply-add.

#if defined(__x86_64__)

#include <emmintrin.h>

#include "effects/dsp/VocoderKernels.h"

namespace {

// BiquadStep on lanes o, o+1 of a section: ((((b0 x + b1 x1) + b2 x2) - a1 y1) - a2 y2).
inline __m128d SectionStep(VocoderQuad::Section& s, int o, __m128d x, __m128d x1, __m128d x2) {
  const __m128d y1 = _mm_load_pd(s.y1 + o);
  const __m128d y2 = _mm_load_pd(s.y2 + o);
  __m128d y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(s.b0 + o), x), _mm_mul_pd(_mm_load_pd(s.b1 + o), x1));
  y = _mm_add_pd(y, _mm_mul_pd(_mm_load_pd(s.b2 + o), x2));
  y = _mm_sub_pd(y, _mm_mul_pd(_mm_load_pd(s.a1 + o), y1));
  y = _mm_sub_pd(y, _mm_mul_pd(_mm_load_pd(s.a2 + o), y2));
  _mm_store_pd(s.y2 + o, y1);
  _mm_store_pd(s.y1 + o, y);
  return y;
}

}  // namespace

double VocoderStepSse2(VocoderBands& bands, const VocoderGains& gains, double c, double x) {
  const __m128d cx = _mm_set1_pd(c), cx1 = _mm_set1_pd(bands.carrierX1), cx2 = _mm_set1_pd(bands.carrierX2);
  const __m128d vx = _mm_set1_pd(x), vx1 = _mm_set1_pd(bands.voiceX1), vx2 = _mm_set1_pd(bands.voiceX2);
  // release ^ (rising & (attack ^ release)) is attack where rising is all ones, release where it is zero.
  const __m128d release = _mm_set1_pd(gains.release);
  const __m128d toAttack = _mm_xor_pd(_mm_set1_pd(gains.attack), release);
  const __m128d gain = _mm_set1_pd(gains.gain);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  __m128d sum = _mm_setzero_pd();  // lane 0 is the sum
  for (VocoderQuad& quad : bands.quad) {
    for (int o = 0; o < 4; o += 2) {
      const __m128d carrierOut = SectionStep(quad.carrier, o, cx, cx1, cx2);
      const __m128d voiceOut = SectionStep(quad.voice, o, vx, vx1, vx2);
      const __m128d a = _mm_and_pd(voiceOut, magnitude);
      __m128d e = _mm_load_pd(quad.env + o);
      const __m128d rising = _mm_cmpgt_pd(a, e);
      const __m128d coef = _mm_xor_pd(release, _mm_and_pd(rising, toAttack));
      e = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(e, a), coef), a);
      _mm_store_pd(quad.env + o, e);
      const __m128d weight = _mm_mul_pd(_mm_mul_pd(e, gain), carrierOut);
      sum = _mm_add_sd(weight, sum);
      sum = _mm_add_sd(_mm_unpackhi_pd(weight, weight), sum);
    }
  }
  bands.carrierX2 = bands.carrierX1;
  bands.carrierX1 = c;
  bands.voiceX2 = bands.voiceX1;
  bands.voiceX1 = x;
  return _mm_cvtsd_f64(sum);
}

#endif
