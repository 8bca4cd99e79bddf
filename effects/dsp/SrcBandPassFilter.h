#pragma once
// The microphone's fixed band-pass filter: a high-pass second-order section followed by a low-pass
// one, each a bilinear-transform design with a pre-warped corner, at 22050 samples per second, in
// double precision. The form runs one sample at a time on its main thread; no call and no allocation.
// Sums are formed left to right in the written order: the filtered recording depends on that rounding.

#include <cmath>

#include "effects/dsp/BiquadStep.h"

/// One section: a0 weighs the current and the second-last input (the sections have no separate weight
/// for it), a1 the last input; b1 and b2 the last and second-last output. x1, x2, y1, y2 are its history.
struct SrcBandPassSection {
  double a0, a1, b1, b2;
  double x1, x2, y1, y2;
};

/// 16 doubles: the high-pass section, then the low-pass section. The state is cleared only by
/// InitSrcBandPassFilter, so a new recording continues from where the previous one left it.
struct SrcBandPassFilter {
  SrcBandPassSection highPass;
  SrcBandPassSection lowPass;
};

/// Corners in Hz; a damping of 1.414 gives a Butterworth section (damping = 1/Q). Overwrites all 16
/// doubles. The form uses (100.0, 5.0, 5000.0, 10.0).
inline void InitSrcBandPassFilter(SrcBandPassFilter& filter, double hpFreq, double hpDamping, double lpFreq,
                                  double lpDamping) {
  const double pi = 3.141592653589793;
  SrcBandPassSection& hp = filter.highPass;
  double t = std::tan(hpFreq * pi / 22050.0);
  hp.a0 = 1.0 / (hpDamping * t + 1.0 + t * t);
  hp.a1 = -2.0 * hp.a0;
  hp.b1 = 2.0 * (t * t - 1.0) * hp.a0;
  hp.b2 = (1.0 - hpDamping * t + t * t) * hp.a0;

  SrcBandPassSection& lp = filter.lowPass;
  double u = 1.0 / std::tan(lpFreq * pi / 22050.0);
  lp.a0 = 1.0 / (lpDamping * u + 1.0 + u * u);
  lp.a1 = 2.0 * lp.a0;
  lp.b1 = 2.0 * (1.0 - u * u) * lp.a0;
  lp.b2 = (1.0 - lpDamping * u + u * u) * lp.a0;

  hp.x1 = hp.x2 = hp.y1 = hp.y2 = 0.0;
  lp.x1 = lp.x2 = lp.y1 = lp.y2 = 0.0;
}

/// One input sample through one section; returns its output.
inline double SrcBandPassSectionStep(SrcBandPassSection& s, double x) {
  return BiquadStep(s.a0, s.a1, s.a0, s.b1, s.b2, x, s.x1, s.x2, s.y1, s.y2);
}

/// One input sample through both sections; returns the filtered sample.
inline double SrcBandPassStep(SrcBandPassFilter& filter, double x) {
  return SrcBandPassSectionStep(filter.lowPass, SrcBandPassSectionStep(filter.highPass, x));
}
