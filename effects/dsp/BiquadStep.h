#pragma once
// One sample through a second-order filter section in direct form I, in double precision:
//   y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2,
// summed left to right in exactly that order (the vocoder bands and the microphone band-pass depend on
// that rounding), then the history moves on by one sample. x1, x2 are the last and second-last input,
// y1, y2 the last and second-last output.

inline double BiquadStep(double b0, double b1, double b2, double a1, double a2, double x, double& x1, double& x2,
                         double& y1, double& y2) {
  double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}
