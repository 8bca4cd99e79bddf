/*
 * Designs the sixteen band filters of both banks, clears their state, and drives one step function
 * per sample that does the band arithmetic on bands_. Init must come first, since it sets the
 * coefficients and gain that Feed and FeedRun pass to the step. Both feeding methods advance the
 * same filter history and carrier position, so they can be mixed within one sound.
 */
#include "effects/dsp/MyVocoderClass.h"

#include <cmath>

#include "effects/dsp/SimdPath.h"
#include "effects/dsp/VocoderKernels.h"

MyVocoderClass::MyVocoderClass() : carrierSample(0.0), bandwidth(0.12), attackMs(10), releaseMs(100) {}

MyVocoderClass::~MyVocoderClass() {}

void MyVocoderClass::Init() {
  InitVocoder();
  output = 0;
  outGain = 15.0;
  // The constant is ln 0.01, so the coefficient raised to the time in samples gives 0.01. For 10
  // ms that is 220.5 samples and about 0.9793; for the 100 ms release, 2205 samples and about
  // 0.9979.
  attackCoef = std::exp(-4.605170185988091 / ((double)(attackMs * 22050) * 0.001));
  releaseCoef = std::exp(-4.605170185988091 / ((double)(releaseMs * 22050) * 0.001));
}

void MyVocoderClass::InitVocoder() {
  for (VocoderQuad& quad : bands_.quad) {
    for (int lane = 0; lane < 4; lane++) {
      quad.carrier.y1[lane] = quad.carrier.y2[lane] = 0;
      quad.voice.y1[lane] = quad.voice.y2[lane] = 0;
      quad.env[lane] = 0;
    }
  }
  bands_.carrierX1 = bands_.carrierX2 = 0;
  bands_.voiceX1 = bands_.voiceX2 = 0;
  for (int band = 0; band < 16; band++) {
    // Four bands 105 Hz apart from 150 Hz (the product in float), then a geometric series from 600 Hz.
    double freq = band < 4 ? (double)((float)band * 420.0f) * 0.25 + 150.0
                           : 600.0 * std::pow(1.23, (double)(band - 4));
    // Both banks get the same design; band 3 lies at 465 Hz, band 4 at 600 Hz and band 15 near
    // 5849 Hz.
    initBiQuad(0, band, freq, 22050.0, bandwidth);
    initBiQuad(1, band, freq, 22050.0, bandwidth);
  }
}

void MyVocoderClass::initBiQuad(int bank, int band, double freq, double srate, double bw) {
  double w = freq * 6.283185307179586 / srate;
  // alpha divides by this sine, so freq must lie strictly between 0 and srate / 2.
  double sn = std::sin(w);
  double cs = std::cos(w);
  double alpha = sn * std::sinh(bw * 0.34657359027997264 * w / sn);
  double a0 = 1 + alpha;
  // Band 6, for example, is lane 2 of quad 1.
  VocoderQuad& quad = bands_.quad[band >> 2];
  VocoderQuad::Section& s = bank == 0 ? quad.carrier : quad.voice;
  const int lane = band & 3;
  // Dividing by a0 here makes the leading output weight 1, which the step's recurrence takes for
  // granted.
  s.b0[lane] = alpha / a0;
  s.b1[lane] = 0 / a0;
  s.b2[lane] = -alpha / a0;
  s.a1[lane] = (-2 * cs) / a0;
  s.a2[lane] = (1 - alpha) / a0;
}

MyVocoderClass::BandView MyVocoderClass::Band(int bank, int band) const {
  const VocoderQuad& quad = bands_.quad[band >> 2];
  const VocoderQuad::Section& s = bank == 0 ? quad.carrier : quad.voice;
  const int lane = band & 3;
  BandView v;
  v.b0 = s.b0[lane];
  v.b1 = s.b1[lane];
  v.b2 = s.b2[lane];
  v.a1 = s.a1[lane];
  v.a2 = s.a2[lane];
  v.x1 = bank == 0 ? bands_.carrierX1 : bands_.voiceX1;
  v.x2 = bank == 0 ? bands_.carrierX2 : bands_.voiceX2;
  v.y1 = s.y1[lane];
  v.y2 = s.y2[lane];
  return v;
}

double MyVocoderClass::VoiceAbs() const { return std::fabs(VoiceOut(15)); }

namespace {

using VocoderStep = double (*)(VocoderBands&, const VocoderGains&, double, double);

VocoderStep StepOfPath() {
  switch (ActiveSimdPath()) {
#if defined(__x86_64__)
    case SimdPath::Avx512:  // the band loops' AVX2 code
    case SimdPath::Avx2:
      return VocoderStepAvx2;
    case SimdPath::Sse2:
      return VocoderStepSse2;
#endif
    default:
      return VocoderStepScalar;
  }
}

}  // namespace

void MyVocoderClass::FeedRun(Osp::Base::Buffer<double>* carrier, const double* x, int count, double* out) {
  const VocoderGains gains = {attackCoef, releaseCoef, outGain};
  const VocoderStep step = StepOfPath();
  // The carrier as Feed takes it: rewound when none remains, its last sample kept when none can be had.
  const double* data = carrier->GetPointer();
  const int limit = carrier->GetLimit();
  int position = carrier->GetPosition();
  for (int i = 0; i < count; i++) {
    // The wrap waits until a sample is needed, so position may rest at the limit between runs.
    // With three samples the order is 0, 1, 2, 0.
    if (limit - position <= 0) position = 0;
    if (position < limit) carrierSample = data[position++];
    out[i] = output = step(bands_, gains, carrierSample, x[i]);
  }
  carrier->SetPosition(position);
}

double MyVocoderClass::Feed(Osp::Base::Buffer<double>* carrier, double x) {
  if (carrier->GetRemaining() <= 0) carrier->Rewind();
  double next;
  if (carrier->Get(next) == Osp::Base::E_SUCCESS) carrierSample = next;
  // Gains are gathered on each call, so a changed coefficient or outGain acts from the next
  // sample; FeedRun holds them for its whole run.
  const VocoderGains gains = {attackCoef, releaseCoef, outGain};
  output = StepOfPath()(bands_, gains, carrierSample, x);
  return output;
}
