#pragma once
// Conversions between stored samples (double, 1.0 = full scale) and the device format (signed 16-bit).
// Capture, the carrier file, playback and saved files all use these two, so a sound plays and saves
// alike.

#include <cstdint>

/// s / 32767.0, clamped to -1.0..1.0 (only -32768 is changed, to -1.0).
inline double PcmToSample(int16_t s) {
  double v = (double)s / 32767.0;
  if (v > 1.0) v = 1.0;
  if (v < -1.0) v = -1.0;
  return v;
}

/// trunc(d * 32767.0), toward zero. Values beyond the 16-bit range saturate at -32768 / 32767 instead of
/// wrapping (the effects can exceed full scale, and a wrapped sample would be a loud click); NaN gives 0.
inline int16_t SampleToPcm(double d) {
  double v = d * 32767.0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  if (!(v == v)) return 0;
  return (int16_t)(int32_t)v;
}
