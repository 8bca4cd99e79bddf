/*
 * Splits a carrier and a voice into the same 16 bands, follows the loudness of each voice band,
 * and uses it to scale the matching carrier band; the sum is the output sample. Init must run
 * before Feed, because it sets the coefficients and clears the filter and envelope state that Feed
 * carries from sample to sample.
 */
#pragma once
// A plain, band-after-band channel vocoder: the algorithm as written, one BiQuad call at a time. The
// tests hold the fast MyVocoderClass to this one bit for bit.

#include <cmath>

#include "Osp/Base/Buffer.h"

namespace reference {

class Vocoder {
 public:
  Vocoder() {
    bandwidth = 0.12;
    attackMs = 10;
    releaseMs = 100;
  }

  void Init() {
    InitVocoder();
    output = 0;
    outGain = 15.0;
    // The constant is ln(0.01), so the gap to the target shrinks to 1% over the set time: 10 ms is
    // 220.5 samples at 22050 Hz.
    attackCoef = std::exp(-4.605170185988091 / ((double)(attackMs * 22050) * 0.001));
    releaseCoef = std::exp(-4.605170185988091 / ((double)(releaseMs * 22050) * 0.001));
  }

  void InitVocoder() {
    for (int bank = 0; bank < 2; bank++)
      for (int band = 0; band < 16; band++) {
        x1[bank][band] = 0;
        x2[bank][band] = 0;
        y1[bank][band] = 0;
        y2[bank][band] = 0;
      }
    for (int band = 0; band < 16; band++) env[band] = 0;
    for (int band = 0; band < 16; band++) {
      // Bands 0 to 3 sit at 150, 255, 360 and 465 Hz; from 600 Hz each is 1.23 times the last.
      double freq;
      if (band < 4)
        freq = (double)((float)band * 420.0f) * 0.25 + 150.0;
      else
        freq = 600.0 * std::pow(1.23, (double)(band - 4));
      initBiQuad(0, band, 1.0, freq, 22050.0, bandwidth);
      initBiQuad(1, band, 1.0, freq, 22050.0, bandwidth);
    }
  }

  void initBiQuad(int bank, int band, double, double freq, double srate, double bw) {
    double w = freq * 6.283185307179586 / srate;
    double sn = std::sin(w);
    double cs = std::cos(w);
    // Band-pass width in octaves: 0.3466 is ln(2)/2.
    double alpha = sn * std::sinh(bw * 0.34657359027997264 * w / sn);
    double a0 = 1 + alpha;
    ff0[bank][band] = alpha / a0;
    ff1[bank][band] = 0 / a0;
    ff2[bank][band] = -alpha / a0;
    fb1[bank][band] = (-2 * cs) / a0;
    fb2[bank][band] = (1 - alpha) / a0;
  }

  double BiQuad(int bank, int band, double x) {
    double y = ff0[bank][band] * x + ff1[bank][band] * x1[bank][band] + ff2[bank][band] * x2[bank][band] -
               fb1[bank][band] * y1[bank][band] - fb2[bank][band] * y2[bank][band];
    // Shift the older sample first, or x1 would be lost.
    x2[bank][band] = x1[bank][band];
    x1[bank][band] = x;
    y2[bank][band] = y1[bank][band];
    y1[bank][band] = y;
    return y;
  }

  double Feed(Osp::Base::Buffer<double>* carrier, double x) {
    output = 0;
    if (carrier->GetRemaining() <= 0) carrier->Rewind();
    double c;
    // A failed read leaves the previous carrier sample in use.
    if (carrier->Get(c) == Osp::Base::E_SUCCESS) carrierSample = c;
    for (int band = 0; band < 16; band++) {
      carrierOut[band] = BiQuad(0, band, carrierSample);
      voiceOut[band] = BiQuad(1, band, x);
      voiceAbs = std::fabs(voiceOut[band]);
      double e = env[band];
      if (voiceAbs > e)
        e = (e - voiceAbs) * attackCoef + voiceAbs;
      else
        e = (e - voiceAbs) * releaseCoef + voiceAbs;
      env[band] = e;
      // Bands add up in ascending order; another order could round differently and break bit
      // equality.
      output = (e * outGain) * carrierOut[band] + output;
    }
    return output;
  }

  double ff0[2][16], ff1[2][16], ff2[2][16], fb1[2][16], fb2[2][16];
  double x1[2][16], x2[2][16], y1[2][16], y2[2][16];
  double env[16], carrierOut[16], voiceOut[16];
  double voiceAbs = 0, output = 0, outGain = 0, attackCoef = 0, releaseCoef = 0;
  double carrierSample = 0.0;
  double bandwidth;
  int attackMs, releaseMs;
};

}  // namespace reference
