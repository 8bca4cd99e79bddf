// The microphone's band-pass filter: coefficients of the form's call, the record's layout, the
// response at named frequencies, DC and silence, state carried over, and the written summation order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "effects/dsp/SrcBandPassFilter.h"
#include "support/SpeechSignal.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Init has to set the whole record: with 0x5A in all bytes beforehand, a state field it skipped
// would break the zero checks below and the exact silence test.
SrcBandPassFilter FormsFilter() {
  SrcBandPassFilter f;
  std::memset(&f, 0x5A, sizeof f);  // whatever was there before
  InitSrcBandPassFilter(f, 100.0, 5.0, 5000.0, 10.0);
  return f;
}

// The input has amplitude 1, so the output's peak is the gain. Only the second half of the 22050
// samples counts, which keeps the ringing at the sine's onset out of the peak.
double SteadyGain(double freq) {
  SrcBandPassFilter f = FormsFilter();
  double peak = 0;
  for (int i = 0; i < 22050; i++) {
    double y = SrcBandPassStep(f, std::sin(2 * kPi * freq * i / 22050.0));
    if (i >= 11025) peak = std::max(peak, std::fabs(y));
  }
  return peak;
}

TEST(BandPass, CoefficientsAndLayout) {
  static_assert(sizeof(SrcBandPassFilter) == 16 * sizeof(double), "16 doubles");
  static_assert(std::is_standard_layout<SrcBandPassFilter>::value, "a plain record");
  SrcBandPassFilter f = FormsFilter();
  double fields[16];
  std::memcpy(fields, &f, sizeof fields);
  const double expected[8] = {0.9333183513, -1.866636703, -1.866257736, 0.8670156693,
                              0.07184402295, 0.1436880459, -0.048940531, -0.6636833772};
  // Each section is eight doubles, four coefficients and then four of history, so the second
  // section starts at field 8. There is no a2: the step uses a0 for x2 as well.
  const int coefficient[8] = {0, 1, 2, 3, 8, 9, 10, 11};  // a0 a1 b1 b2 of each section
  for (int i = 0; i < 8; i++) {
    double want = expected[i];
    EXPECT_NEAR(fields[coefficient[i]], want, std::fabs(want) * 1e-9) << "field " << coefficient[i];
  }
  for (int state : {4, 5, 6, 7, 12, 13, 14, 15}) EXPECT_EQ(fields[state], 0.0) << "state field " << state;
}

TEST(BandPass, ResponseAtNamedFrequencies) {
  struct Case { double freq, gain, tolerance; } cases[] = {
      {100.0, 0.20, 0.01}, {540.0, 0.56, 0.01}, {5000.0, 0.10, 0.01}, {11025.0, 0.0, 1e-6}};
  for (const Case& c : cases) EXPECT_NEAR(SteadyGain(c.freq), c.gain, c.tolerance) << c.freq << " Hz";
  double best = 0, bestFreq = 0;
  // The strict comparison keeps the lowest frequency on a tie. The 40 Hz tolerance accepts a best
  // step from 500 to 580.
  for (double f = 300; f <= 900; f += 10) {
    double g = SteadyGain(f);
    if (g > best) best = g, bestFreq = f;
  }
  EXPECT_NEAR(bestFreq, 540, 40);
  EXPECT_NEAR(best, 0.56, 0.01);
}

TEST(BandPass, DcDecaysAndSilenceStaysSilent) {
  SrcBandPassFilter f = FormsFilter();
  for (int i = 0; i < 1000; i++) ASSERT_EQ(SrcBandPassStep(f, 0.0), 0.0) << "sample " << i;
  double y = 0;
  // A constant input cancels in the high-pass: twice a0 is 1.8666367026 and a1 is -1.866636703.
  // What is left after a second is the decaying start.
  for (int i = 0; i < 22050; i++) y = SrcBandPassStep(f, 0.5);
  EXPECT_LT(std::fabs(y), 1e-6);
}

TEST(BandPass, StateCarriesOverAndInitClearsIt) {
  SrcBandPassFilter f = FormsFilter();
  for (double x : speech::MakeSpeechSignal(2205, 3)) SrcBandPassStep(f, x);
  // A next recording starts from this state: its first samples still ring.
  SrcBandPassFilter carried = f;
  EXPECT_NE(SrcBandPassStep(carried, 0.0), 0.0);
  InitSrcBandPassFilter(f, 100.0, 5.0, 5000.0, 10.0);
  EXPECT_EQ(SrcBandPassStep(f, 0.0), 0.0);
}

TEST(BandPass, SumsInTheWrittenOrder) {
  SrcBandPassFilter f = FormsFilter();
  SrcBandPassFilter p = f;
  std::vector<double> in = speech::MakeSpeechSignal(22050, 11);
  for (size_t i = 0; i < in.size(); i++) {
    double x = in[i];
    SrcBandPassSection& h = p.highPass;
    // Floating-point sums depend on grouping, so regrouping these terms can change the last bit,
    // and the memcmp below accepts no such change.
    double y = h.a0 * x + h.a1 * h.x1 + h.a0 * h.x2 - h.b1 * h.y1 - h.b2 * h.y2;
    // The older value moves first; storing x into x1 before x2 = x1 would lose one sample of
    // history.
    h.x2 = h.x1, h.x1 = x, h.y2 = h.y1, h.y1 = y;
    SrcBandPassSection& l = p.lowPass;
    double z = l.a0 * y + l.a1 * l.x1 + l.a0 * l.x2 - l.b1 * l.y1 - l.b2 * l.y2;
    l.x2 = l.x1, l.x1 = y, l.y2 = l.y1, l.y1 = z;
    double got = SrcBandPassStep(f, x);
    ASSERT_EQ(std::memcmp(&got, &z, sizeof z), 0) << "sample " << i;
  }
}

}  // namespace
