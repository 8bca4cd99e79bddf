#pragma once
// The vocoder's band arithmetic for one sample, once per instruction-set path. Each takes the carrier
// sample c and the voice sample x, moves every band filter and envelope of `bands` on by one sample and
// returns the sum of the weighted carrier bands. All three perform, for every band, the operations of
// the band-after-band loop in its order:
//   carrier filter  (BiquadStep on c)
//   voice filter    (BiquadStep on x)
//   envelope        a = |voice|; e = (e - a) * (a > e ? attack : release) + a
//   weight          (e * gain) * carrier
// and sum the weights starting from +0.0 in band order (sum = weight + sum), so they give the same
// bits. The SSE2 kernel needs only the x86-64 baseline; call the AVX2 one only where the processor has
// AVX2 (SimdPath.h decides).

#include "effects/dsp/MyVocoderClass.h"

struct VocoderGains {
  double attack;   ///< envelope coefficient while the level rises
  double release;  ///< envelope coefficient otherwise
  double gain;     ///< output gain
};

double VocoderStepScalar(VocoderBands& bands, const VocoderGains& gains, double c, double x);
#if defined(__x86_64__)
double VocoderStepSse2(VocoderBands& bands, const VocoderGains& gains, double c, double x);
double VocoderStepAvx2(VocoderBands& bands, const VocoderGains& gains, double c, double x);
#endif
