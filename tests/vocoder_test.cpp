// The channel vocoder: its filter bank against the design values, the envelope times, the band
// response to a tone, silence in either input, the carrier loop, and bit-for-bit agreement with the
// plain band-after-band transcription on every instruction-set path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effects/dsp/MyVocoderClass.h"
#include "effects/dsp/SimdPath.h"
#include "support/SimdPathTest.h"
#include "support/EffectFixtures.h"
#include "support/ReferenceVocoder.h"
#include "support/SpeechSignal.h"

namespace {

// Builds vocoders through Ready or a direct Init, pushes one voice sample at a time through Feed
// together with a carrier buffer, and then reads coefficients, band outputs and envelopes back
// through the accessors. Init has to come before the first Feed or Band call, since the
// coefficients under test are checked only after it. Bank 0 filters the carrier and bank 1 the
// voice, 16 bands each. A vocoder keeps filter histories and envelopes between feeds, so each
// test, and each case that needs a clean start, makes a new one.
constexpr double kPi = 3.141592653589793;

std::unique_ptr<MyVocoderClass> Ready() {
  auto v = std::make_unique<MyVocoderClass>();
  v->Init();
  return v;
}

// The phase comes from the sample index rather than a running sum, so rounding error doesn't build
// up over long signals. The 22050 matches the sample rate the expected values assume.
std::vector<double> Sine(double freq, int samples, double amplitude = 1.0) {
  std::vector<double> s((size_t)samples);
  for (int i = 0; i < samples; i++) s[(size_t)i] = amplitude * std::sin(2 * kPi * freq * i / 22050.0);
  return s;
}

// The first four values must hold before Init, the rest after it. The coefficients are 0.01^(1/n),
// with n the time in samples: 10 ms is 220.5 samples and gives 0.97933, 100 ms is 2205 and gives
// 0.99791. They are compared within a few units in the last place, the plain settings exactly.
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
  // The design values carry eight decimals, so the 5e-9 tolerance below is half a unit of the last
  // one. In both rows fb2 = 1 - 2 * ff0, for example 1 - 2 * 0.00177498 = 0.99645004.
  struct Check { int band; double ff0, fb1, fb2; } checks[] = {{0, 0.00177498, -1.99462662, 0.99645004},
                                                               {15, 0.06487482, 0.17924135, 0.87025035}};
  for (const Check& c : checks) {
    const MyVocoderClass::BandView f = v->Band(0, c.band);
    EXPECT_NEAR(f.b0, c.ff0, 5e-9) << "band " << c.band;
    EXPECT_NEAR(f.a1, c.fb1, 5e-9) << "band " << c.band;
    EXPECT_NEAR(f.a2, c.fb2, 5e-9) << "band " << c.band;
  }
  // The centre frequency of each band, recovered from its coefficients: cos(w) = -fb1 / (2 (1 - ff0)).
  const double centres[16] = {150,     255,     360,     465,     600,     738,     907.74,  1116.52,
                              1373.32, 1689.18, 2077.70, 2555.57, 3143.35, 3866.32, 4755.57, 5849.35};
  for (int band = 0; band < 16; band++) {
    const MyVocoderClass::BandView carrier = v->Band(0, band), voice = v->Band(1, band);
    // For band 0 this is 1.99462662 / (2 * 0.99822502) = 0.9990867, whose arc cosine of 0.042743
    // radians per sample is 150 Hz. The centres rise in steps of 105 Hz up to 465, and from 600 by
    // a factor of 1.23.
    double cs = -carrier.a1 / (2 * (1 - carrier.b0));
    EXPECT_NEAR(std::acos(cs) * 22050.0 / (2 * kPi), centres[band], 0.01) << "band " << band;
    EXPECT_EQ(carrier.b1, 0.0) << "band " << band;
    // With b1 zero and b2 the exact negative of b0, the numerator is b0 * (1 - z^-2), which
    // cancels at 0 Hz and at half the sample rate: the band-pass shape.
    EXPECT_EQ(carrier.b2, -carrier.b0) << "band " << band;
    EXPECT_TRUE(carrier.b0 == voice.b0 && carrier.b1 == voice.b1 && carrier.b2 == voice.b2 &&
                carrier.a1 == voice.a1 && carrier.a2 == voice.a2)
        << "banks differ in band " << band;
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
    // Both cases stop once the distance to the target is down to 0.01. Attack needs 220.5 steps,
    // hence 221; release reaches the limit at step 2205 itself, so the last bits of its
    // coefficient matter. The cap ends the loop if a coefficient of 1 or more never converges.
    while (std::fabs(e - c.target) > std::fabs(c.threshold - c.target) && steps < 100000) {
      e = (e - c.target) * c.coef + c.target;
      steps++;
    }
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

TEST(Vocoder, ToneDrivesItsBands) {
  auto v = Ready();
  // 441 samples hold exactly 14 cycles of 700 Hz, so the looped carrier has no jump at its seam.
  std::vector<double> carrier = Sine(700.0, 441);
  auto carrierBuffer = effects_test::MakeBuffer(carrier);
  std::vector<double> tone = Sine(1000.0, 22050);
  double peak[16] = {0};
  for (size_t i = 0; i < tone.size(); i++) {
    v->Feed(carrierBuffer.get(), tone[i]);
    // The first half second is left out so that the filters' start-up transient doesn't count as a
    // peak. The remaining samples hit the 1000 Hz tone at 441 different phases, close enough to
    // its crest for the 0.1 dB tolerance.
    if (i >= 11025)
      for (int b = 0; b < 16; b++) peak[b] = std::max(peak[b], std::fabs(v->VoiceOut(b)));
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
    // A new vocoder per case keeps the first case's filter histories from leaking into the second,
    // where they could make a silent carrier sound.
    auto v = Ready();
    auto carrier = effects_test::MakeBuffer(c.carrier);
    for (double x : voice) {
      double out = v->Feed(carrier.get(), c.silentVoice ? 0.0 : x);
      ASSERT_EQ(out, 0.0) << c.name;
    }
    // Envelopes are checked only for the silent voice: they follow the voice, so with a silent
    // carrier they may well be above zero while the output is still 0.
    if (c.silentVoice) {
      for (int b = 0; b < 16; b++) EXPECT_EQ(v->Envelope(b), 0.0) << c.name << " band " << b;
    }
  }
}

TEST(Vocoder, CarrierLoops) {
  auto v = Ready();
  std::vector<double> carrier(500);
  // All 500 values differ and none is 0, so a skipped, repeated or missing read shows at once.
  // Feeds 501 and 1001 must both give carrier[0] again, which covers two wraps.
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

// Every instruction-set path against the plain transcription, sample by sample (Feed) and in runs of
// uneven lengths (FeedRun, as the render feeds it): each output sample and, at the end, every
// coefficient, history and envelope, the carrier sample and the carrier's position, bit for bit. The
// path is process-wide; each case restores it.
using VocoderPath = SimdPathTest;

// Comparing bytes tells -0.0 from 0.0 and lets a NaN equal itself when its bits agree; == would do
// neither.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_P(VocoderPath, BitForBitWithPlainTranscription) {
  // A buzz carrier of 1000 samples, looped.
  std::vector<double> buzz(1000);
  for (int i = 0; i < 1000; i++) buzz[(size_t)i] = 0.9 * (2.0 * ((i * 11) % 184) / 184.0 - 1.0);
  const std::vector<double>& speech = speech::SpeechSignal();
  // Signed zeros, subnormals, a full-scale square wave with abrupt level changes (the envelope rises
  // and falls in every band, and equals its input after silence) and huge values, against a carrier
  // with signed zeros and subnormals.
  std::vector<double> edges, edgeCarrier;
  const double tiny = std::numeric_limits<double>::denorm_min() * 7;
  for (int i = 0; i < 40000; i++) {
    const int block = i / 500;
    double v;
    switch (block % 5) {
      case 0: v = (i & 1) ? -0.0 : 0.0; break;
      case 1: v = (i & 1) ? -tiny : tiny; break;
      case 2: v = ((i / 40) & 1) ? -1.0 : 1.0; break;
      case 3: v = (i % 97 == 0) ? 1e300 : 0.0; break;
      default: v = speech[(size_t)i] * (block % 3); break;
    }
    edges.push_back(v);
  }
  for (int i = 0; i < 333; i++) edgeCarrier.push_back(i % 3 == 0 ? -0.0 : i % 3 == 1 ? tiny : buzz[(size_t)i]);
  const std::vector<double> voice(speech.begin(), speech.begin() + 300000);
  struct Case {
    const char* name;
    const std::vector<double>& voice;
    const std::vector<double>& carrier;
    bool runs;  // FeedRun in runs of uneven lengths, else Feed
  } cases[] = {{"speech on buzz", voice, buzz, false},
               {"speech on buzz, in runs", voice, buzz, true},
               {"edge values", edges, edgeCarrier, false},
               {"edge values, in runs", edges, edgeCarrier, true}};
  for (const Case& c : cases) {
    auto fastCarrier = effects_test::MakeBuffer(c.carrier);
    auto plainCarrier = effects_test::MakeBuffer(c.carrier);
    MyVocoderClass fast;
    fast.Init();
    reference::Vocoder plain;
    plain.Init();
    std::vector<double> a, b;
    for (double x : c.voice) b.push_back(plain.Feed(plainCarrier.get(), x));
    if (c.runs) {
      a.resize(c.voice.size());
      const int lengths[] = {1, 2, 999, 1000, 1001, 16385, 7};
      for (size_t done = 0, k = 0; done < c.voice.size(); k++) {
        const size_t n = std::min<size_t>((size_t)lengths[k % 7], c.voice.size() - done);
        fast.FeedRun(fastCarrier.get(), c.voice.data() + done, (int)n, a.data() + done);
        done += n;
      }
    } else {
      for (double x : c.voice) a.push_back(fast.Feed(fastCarrier.get(), x));
    }
    EXPECT_EQ(effects_test::FirstBitDifference(a, b), -1) << c.name;
    EXPECT_TRUE(SameBits(fast.carrierSample, plain.carrierSample)) << c.name;
    EXPECT_EQ(fastCarrier->GetPosition(), plainCarrier->GetPosition()) << c.name;
    EXPECT_TRUE(SameBits(fast.output, plain.output)) << c.name;
    EXPECT_TRUE(SameBits(fast.VoiceAbs(), plain.voiceAbs)) << c.name;
    for (int bank = 0; bank < 2; bank++) {
      for (int band = 0; band < 16; band++) {
        const MyVocoderClass::BandView f = fast.Band(bank, band);
        struct Member { const char* name; double fast, plain; } members[] = {
            {"b0", f.b0, plain.ff0[bank][band]}, {"b1", f.b1, plain.ff1[bank][band]},
            {"b2", f.b2, plain.ff2[bank][band]}, {"a1", f.a1, plain.fb1[bank][band]},
            {"a2", f.a2, plain.fb2[bank][band]}, {"x1", f.x1, plain.x1[bank][band]},
            {"x2", f.x2, plain.x2[bank][band]}, {"y1", f.y1, plain.y1[bank][band]},
            {"y2", f.y2, plain.y2[bank][band]}};
        for (const Member& m : members)
          EXPECT_TRUE(SameBits(m.fast, m.plain)) << c.name << ": " << m.name << " of bank " << bank << " band " << band;
      }
    }
    for (int band = 0; band < 16; band++) {
      EXPECT_TRUE(SameBits(fast.Envelope(band), plain.env[band])) << c.name << ": envelope of band " << band;
      EXPECT_TRUE(SameBits(fast.CarrierOut(band), plain.carrierOut[band])) << c.name << ": carrier band " << band;
      EXPECT_TRUE(SameBits(fast.VoiceOut(band), plain.voiceOut[band])) << c.name << ": voice band " << band;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, VocoderPath, ::testing::Values(SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512),
                         [](const ::testing::TestParamInfo<SimdPath>& info) { return SimdPathName(info.param); });

}  // namespace
