#pragma once
// A deterministic 30-second speech-like signal at 22050 Hz for the effect tests and benchmarks:
// syllables of voiced sound (a fundamental gliding within 100..250 Hz, harmonics up to 5 kHz shaped by
// three vowel formants), fricative noise bursts, short gaps and longer pauses, over a faint noise floor.
// Everything random comes from a fixed-seed LCG and the arithmetic is plain double (no fused
// multiply-add), so every build produces the same samples. Peak 0.8, like a normalised recording.

#include <cmath>
#include <cstdint>
#include <vector>

namespace speech {

constexpr int kSampleRate = 22050;
constexpr int kSpeechSamples = 661500;  // 30 s

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  /// Uniform in [0, 1).
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return (double)(state_ >> 8) / 16777216.0;
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint32_t state_;
};

inline std::vector<double> MakeSpeechSignal(int samples = kSpeechSamples, uint32_t seed = 20240611u) {
  const double twoPi = 6.283185307179586;
  static const double kVowels[5][3] = {
      {730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}};
  const double bandwidths[3] = {90, 110, 160};
  const double gains[3] = {1.0, 0.55, 0.25};

  std::vector<double> out((size_t)samples, 0.0);
  Lcg rng(seed);
  double phase = 0.0;
  int pos = (int)(0.15 * kSampleRate);  // a little lead-in of noise floor
  while (pos < samples) {
    const int kind = (int)(rng.Next() * 10.0);  // 0..9
    if (kind == 0) {
      // Fricative: band-limited noise burst.
      int len = (int)(rng.Range(0.06, 0.13) * kSampleRate);
      double level = rng.Range(0.05, 0.15);
      double last = 0.0;
      for (int i = 0; i < len && pos + i < samples; i++) {
        double white = rng.Range(-1.0, 1.0);
        double shaped = white - last;  // tilt towards the highs
        last = white;
        double fade = std::sin(3.141592653589793 * (double)i / (double)len);
        out[(size_t)(pos + i)] += level * fade * shaped;
      }
      pos += len;
    } else {
      // Voiced syllable with a pitch glide and one vowel.
      int len = (int)(rng.Range(0.12, 0.32) * kSampleRate);
      double f0Start = rng.Range(100.0, 250.0);
      double f0End = rng.Range(100.0, 250.0);
      const double* formants = kVowels[(int)(rng.Next() * 5.0)];
      double level = rng.Range(0.3, 1.0);
      int attack = (int)(0.02 * kSampleRate);
      int release = (int)(0.04 * kSampleRate);
      double weights[64] = {0};
      int harmonics = 0;
      for (int i = 0; i < len && pos + i < samples; i++) {
        double progress = (double)i / (double)len;
        double f0 = f0Start + (f0End - f0Start) * progress;
        if (i % 64 == 0) {
          harmonics = (int)(5000.0 / f0);
          if (harmonics > 63) harmonics = 63;
          for (int h = 1; h <= harmonics; h++) {
            double f = f0 * (double)h;
            double w = 0.0;
            for (int k = 0; k < 3; k++) {
              double d = (f - formants[k]) / bandwidths[k];
              w += gains[k] / (1.0 + d * d);
            }
            weights[h] = w / (1.0 + 0.04 * (double)h);
          }
        }
        phase += twoPi * f0 / (double)kSampleRate;
        if (phase > twoPi) phase -= twoPi;
        // sin(h * phase) by the Chebyshev recurrence.
        double c2 = 2.0 * std::cos(phase);
        double sPrev = 0.0;
        double s = std::sin(phase);
        double voiced = 0.0;
        for (int h = 1; h <= harmonics; h++) {
          voiced += weights[h] * s;
          double sNext = c2 * s - sPrev;
          sPrev = s;
          s = sNext;
        }
        double env = 1.0;
        if (i < attack) env = (double)i / (double)attack;
        if (len - i < release) env = (double)(len - i) / (double)release;
        out[(size_t)(pos + i)] += level * env * voiced;
      }
      pos += len;
    }
    // Gap after the syllable: mostly short, sometimes a pause between words or phrases.
    double gap = rng.Next() < 0.3 ? rng.Range(0.15, 0.45) : rng.Range(0.02, 0.06);
    pos += (int)(gap * kSampleRate);
  }
  for (int i = 0; i < samples; i++) out[(size_t)i] += 0.002 * rng.Range(-1.0, 1.0);

  double peak = 0.0;
  for (double v : out) peak = std::fabs(v) > peak ? std::fabs(v) : peak;
  double gain = peak > 0.0 ? 0.8 / peak : 0.0;
  for (double& v : out) v *= gain;
  return out;
}

/// The 30-second signal, made once per process.
inline const std::vector<double>& SpeechSignal() {
  static const std::vector<double> signal = MakeSpeechSignal();
  return signal;
}

}  // namespace speech
