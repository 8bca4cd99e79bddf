// The channel vocoder: its filter bank against the design values, the envelope times, the band
// response to a tone, silence in either input, the carrier loop, and bit-for-bit agreement with the
// plain band-after-band transcription.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/dsp/MyVocoderClass.h"
#include "support/EffectFixtures.h"
#include "support/ReferenceVocoder.h"
#include "support/SpeechSignal.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::unique_ptr<MyVocoderClass> Ready() {
  auto v = std::make_unique<MyVocoderClass>();
  v->Init();
  return v;
}

std::vector<double> Sine(double freq, int samples, double amplitude = 1.0) {
  std::vector<double> s((size_t)samples);
  for (int i = 0; i < samples; i++) s[(size_t)i] = amplitude * std::sin(2 * kPi * freq * i / 22050.0);
  return s;
}

TEST(Vocoder, ConstructorAndInitValues) {
  MyVocoderClass v;
  EXPECT_EQ(v.bandwidth, 0.12);
  EXPECT_EQ(v.attackMs, 10);
  EXPECT_EQ(v.releaseMs, 100);
  EXPECT_EQ(v.carrierSample, 0.0);
  v.Init();
  EXPECT_EQ(v.outGain, 15.0);
  EXPECT_EQ(v.output, 0.0);
  EXPECT_DOUBLE_EQ(v.attackCoef, 0.9793314582608171);
  EXPECT_DOUBLE_EQ(v.releaseCoef, 0.9979136668688285);
}

TEST(Vocoder, FilterBank) {
  auto v = Ready();
  struct Check { int band; double ff0, fb1, fb2; } checks[] = {{0, 0.00177498, -1.99462662, 0.99645004},
                                                               {15, 0.06487482, 0.17924135, 0.87025035}};
  for (const Check& c : checks) {
    EXPECT_NEAR(v->ff0[0][c.band], c.ff0, 5e-9) << "band " << c.band;
    EXPECT_NEAR(v->fb1[0][c.band], c.fb1, 5e-9) << "band " << c.band;
    EXPECT_NEAR(v->fb2[0][c.band], c.fb2, 5e-9) << "band " << c.band;
  }
  // The centre frequency of each band, recovered from its coefficients: cos(w) = -fb1 / (2 (1 - ff0)).
  const double centres[16] = {150,     255,     360,     465,     600,     738,     907.74,  1116.52,
                              1373.32, 1689.18, 2077.70, 2555.57, 3143.35, 3866.32, 4755.57, 5849.35};
  for (int band = 0; band < 16; band++) {
    double cs = -v->fb1[0][band] / (2 * (1 - v->ff0[0][band]));
    EXPECT_NEAR(std::acos(cs) * 22050.0 / (2 * kPi), centres[band], 0.01) << "band " << band;
    EXPECT_EQ(v->ff1[0][band], 0.0) << "band " << band;
    EXPECT_EQ(v->ff2[0][band], -v->ff0[0][band]) << "band " << band;
    for (auto coef : {v->ff0, v->ff1, v->ff2, v->fb1, v->fb2})
      EXPECT_EQ(coef[0][band], coef[1][band]) << "banks differ in band " << band;
  }
}

TEST(Vocoder, EnvelopeTimes) {
  auto v = Ready();
  // Rising towards a constant level a: 99 % after 221 steps (10 ms); falling to 1 % after 2205 (100 ms).
  struct Case { const char* name; double coef; double start, target, threshold; int steps; } cases[] = {
      {"attack", v->attackCoef, 0.0, 1.0, 0.99, 221}, {"release", v->releaseCoef, 1.0, 0.0, 0.01, 2205}};
  for (const Case& c : cases) {
    double e = c.start;
    int steps = 0;
    while (std::fabs(e - c.target) > std::fabs(c.threshold - c.target) && steps < 100000) {
      e = (e - c.target) * c.coef + c.target;
      steps++;
    }
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

TEST(Vocoder, ToneDrivesItsBands) {
  auto v = Ready();
  std::vector<double> carrier = Sine(700.0, 441);
  auto carrierBuffer = effects_test::MakeBuffer(carrier);
  std::vector<double> tone = Sine(1000.0, 22050);
  double peak[16] = {0};
  for (size_t i = 0; i < tone.size(); i++) {
    v->Feed(carrierBuffer.get(), tone[i]);
    if (i >= 11025)
      for (int b = 0; b < 16; b++) peak[b] = std::max(peak[b], std::fabs(v->voiceOut[b]));
  }
  for (int b = 0; b < 16; b++) {
    double db = 20 * std::log10(peak[b]);
    // Bands 6 and 7 (908 and 1117 Hz) lie either side of the tone: -8.09 and -9.04 dB by their design.
    if (b == 6 || b == 7) {
      EXPECT_NEAR(db, b == 6 ? -8.09 : -9.04, 0.1) << "band " << b;
    } else {
      EXPECT_LT(db, -17.0) << "band " << b;
    }
  }
}

TEST(Vocoder, SilenceInEitherInputGivesSilence) {
  std::vector<double> voice = speech::MakeSpeechSignal(22050, 99);
  std::vector<double> loud = Sine(120.0, 1000, 1.0);
  struct Case { const char* name; std::vector<double> carrier; bool silentVoice; } cases[] = {
      {"silent voice", loud, true}, {"silent carrier", std::vector<double>(1000, 0.0), false}};
  for (const Case& c : cases) {
    auto v = Ready();
    auto carrier = effects_test::MakeBuffer(c.carrier);
    for (double x : voice) {
      double out = v->Feed(carrier.get(), c.silentVoice ? 0.0 : x);
      ASSERT_EQ(out, 0.0) << c.name;
    }
    if (c.silentVoice) {
      for (int b = 0; b < 16; b++) EXPECT_EQ(v->env[b], 0.0) << c.name << " band " << b;
    }
  }
}

TEST(Vocoder, CarrierLoops) {
  auto v = Ready();
  std::vector<double> carrier(500);
  for (int i = 0; i < 500; i++) carrier[(size_t)i] = (i + 1) / 1000.0;
  auto buffer = effects_test::MakeBuffer(carrier);
  for (int feed = 1; feed <= 1001; feed++) {
    v->Feed(buffer.get(), 0.1);
    ASSERT_EQ(v->carrierSample, carrier[(size_t)((feed - 1) % 500)]) << "feed " << feed;
  }
}

TEST(Vocoder, EmptyCarrierIsSilentAndHarmless) {
  auto v = Ready();
  auto empty = effects_test::MakeBuffer({});
  for (double x : speech::MakeSpeechSignal(2000, 5)) ASSERT_EQ(v->Feed(empty.get(), x), 0.0);
  EXPECT_EQ(v->carrierSample, 0.0);
  EXPECT_EQ(empty->GetLimit(), 0);
}

TEST(Vocoder, BitForBitWithPlainTranscription) {
  // A buzz carrier of 1000 samples (looped 300 times) and 300000 samples of speech.
  std::vector<double> buzz(1000);
  for (int i = 0; i < 1000; i++) buzz[(size_t)i] = 0.9 * (2.0 * ((i * 11) % 184) / 184.0 - 1.0);
  auto fastCarrier = effects_test::MakeBuffer(buzz);
  auto plainCarrier = effects_test::MakeBuffer(buzz);
  MyVocoderClass fast;
  fast.Init();
  reference::Vocoder plain;
  plain.Init();
  const std::vector<double>& voice = speech::SpeechSignal();
  std::vector<double> a, b;
  for (size_t i = 0; i < 300000; i++) {
    a.push_back(fast.Feed(fastCarrier.get(), voice[i]));
    b.push_back(plain.Feed(plainCarrier.get(), voice[i]));
  }
  EXPECT_EQ(effects_test::FirstBitDifference(a, b), -1);
  struct Member { const char* name; const void* fast; const void* plain; size_t bytes; } members[] = {
      {"x1", fast.x1, plain.x1, sizeof fast.x1},       {"x2", fast.x2, plain.x2, sizeof fast.x2},
      {"y1", fast.y1, plain.y1, sizeof fast.y1},       {"y2", fast.y2, plain.y2, sizeof fast.y2},
      {"env", fast.env, plain.env, sizeof fast.env},   {"carrierOut", fast.carrierOut, plain.carrierOut, 128},
      {"voiceOut", fast.voiceOut, plain.voiceOut, 128}, {"voiceAbs", &fast.voiceAbs, &plain.voiceAbs, 8},
      {"output", &fast.output, &plain.output, 8},       {"ff0", fast.ff0, plain.ff0, sizeof fast.ff0},
      {"fb1", fast.fb1, plain.fb1, sizeof fast.fb1},   {"fb2", fast.fb2, plain.fb2, sizeof fast.fb2}};
  for (const Member& m : members) EXPECT_EQ(std::memcmp(m.fast, m.plain, m.bytes), 0) << m.name;
}

}  // namespace
