#include <cmath>
#include <cstdint>

#include "effects/dsp/BiquadStep.h"
#include "effects/dsp/BitCast.h"
#include "effects/dsp/VocoderKernels.h"

// Plain C++, band after band.
double VocoderStepScalar(VocoderBands& bands, const VocoderGains& gains, double c, double x) {
  double sum = 0;
  for (VocoderQuad& quad : bands.quad) {
    for (int lane = 0; lane < 4; lane++) {
      // Each band moves its own copy of the bank's input history; the shared pair moves on below.
      double cx1 = bands.carrierX1, cx2 = bands.carrierX2;
      VocoderQuad::Section& cs = quad.carrier;
      const double carrierOut = BiquadStep(cs.b0[lane], cs.b1[lane], cs.b2[lane], cs.a1[lane], cs.a2[lane], c, cx1,
                                           cx2, cs.y1[lane], cs.y2[lane]);
      double vx1 = bands.voiceX1, vx2 = bands.voiceX2;
      VocoderQuad::Section& vs = quad.voice;
      const double voiceOut = BiquadStep(vs.b0[lane], vs.b1[lane], vs.b2[lane], vs.a1[lane], vs.a2[lane], x, vx1,
                                         vx2, vs.y1[lane], vs.y2[lane]);
      const double a = std::fabs(voiceOut);
      double e = quad.env[lane];
      // The attack coefficient while the level rises, the release coefficient otherwise, chosen by a
      // mask rather than a branch: speech makes that choice too irregular to predict.
      const uint64_t rising = 0 - (uint64_t)(a > e);
      const double coef = BitCast<double>((BitCast<uint64_t>(gains.attack) & rising) |
                                          (BitCast<uint64_t>(gains.release) & ~rising));
      e = (e - a) * coef + a;
      quad.env[lane] = e;
      sum = (e * gains.gain) * carrierOut + sum;
    }
  }
  bands.carrierX2 = bands.carrierX1;
  bands.carrierX1 = c;
  bands.voiceX2 = bands.voiceX1;
  bands.voiceX1 = x;
  return sum;
}
