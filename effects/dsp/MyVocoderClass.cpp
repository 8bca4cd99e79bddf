#include "effects/dsp/MyVocoderClass.h"

#include <cmath>
#include <cstdint>

#include "effects/dsp/BitCast.h"
#include "effects/dsp/VectorClones.h"

MyVocoderClass::MyVocoderClass() : carrierSample(0.0), bandwidth(0.12), attackMs(10), releaseMs(100) {}

MyVocoderClass::~MyVocoderClass() {}

void MyVocoderClass::Init() {
  InitVocoder();
  output = 0;
  outGain = 15.0;
  attackCoef = std::exp(-4.605170185988091 / ((double)(attackMs * 22050) * 0.001));
  releaseCoef = std::exp(-4.605170185988091 / ((double)(releaseMs * 22050) * 0.001));
}

void MyVocoderClass::InitVocoder() {
  for (int bank = 0; bank < 2; bank++) {
    for (int band = 0; band < 16; band++) {
      x1[bank][band] = 0;
      x2[bank][band] = 0;
      y1[bank][band] = 0;
      y2[bank][band] = 0;
    }
  }
  for (int band = 0; band < 16; band++) env[band] = 0;
  for (int band = 0; band < 16; band++) {
    // Four bands 105 Hz apart from 150 Hz (the product in float), then a geometric series from 600 Hz.
    double freq = band < 4 ? (double)((float)band * 420.0f) * 0.25 + 150.0
                           : 600.0 * std::pow(1.23, (double)(band - 4));
    initBiQuad(0, band, freq, 22050.0, bandwidth);
    initBiQuad(1, band, freq, 22050.0, bandwidth);
  }
}

void MyVocoderClass::initBiQuad(int bank, int band, double freq, double srate, double bw) {
  double w = freq * 6.283185307179586 / srate;
  double sn = std::sin(w);
  double cs = std::cos(w);
  double alpha = sn * std::sinh(bw * 0.34657359027997264 * w / sn);
  double a0 = 1 + alpha;
  ff0[bank][band] = alpha / a0;
  ff1[bank][band] = 0 / a0;
  ff2[bank][band] = -alpha / a0;
  fb1[bank][band] = (-2 * cs) / a0;
  fb2[bank][band] = (1 - alpha) / a0;
}

// The 16 bands run side by side: each step below is done for all bands before the next, which lets the
// compiler use vector registers. Each band still performs its own operations in their written order
// (carrier filter, voice filter, envelope), and the output is summed in band order, so every result is
// the one of a band-after-band loop.
ZANIFON_VECTOR_CLONES double MyVocoderClass::Feed(Osp::Base::Buffer<double>* carrier, double x) {
  if (carrier->GetRemaining() <= 0) carrier->Rewind();
  double next;
  if (carrier->Get(next) == Osp::Base::E_SUCCESS) carrierSample = next;
  const double c = carrierSample;

  for (int band = 0; band < 16; band++) carrierOut[band] = BiQuad(0, band, c);
  for (int band = 0; band < 16; band++) voiceOut[band] = BiQuad(1, band, x);
  double weighted[16];
  const double attack = attackCoef, release = releaseCoef, gain = outGain;
  for (int band = 0; band < 16; band++) {
    double a = std::fabs(voiceOut[band]);
    double e = env[band];
    // The attack coefficient while the level rises, the release coefficient otherwise, chosen by a
    // mask so that the bands stay in vector registers.
    uint64_t rising = 0 - (uint64_t)(a > e);
    double coef = BitCast<double>((BitCast<uint64_t>(attack) & rising) | (BitCast<uint64_t>(release) & ~rising));
    e = (e - a) * coef + a;
    env[band] = e;
    weighted[band] = (e * gain) * carrierOut[band];
  }
  voiceAbs = std::fabs(voiceOut[15]);
  double sum = 0;
  for (int band = 0; band < 16; band++) sum = weighted[band] + sum;
  output = sum;
  return output;
}
