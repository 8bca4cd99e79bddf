// Checksums of whole renders over the speech signal. The constants come from the default build; a
// build for the host CPU (-march=native) must reproduce them, since no build may change a rounding.
// The pitch renders must come out the same on every instruction-set path and for any thread count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/dsp/SimdPath.h"
#include "effects/dsp/WorkerPool.h"
#include "effects/dsp/velPitchShift.h"
#include "effects/render/EffectRenders.h"
#include "support/EffectFixtures.h"
#include "support/RenderFixtures.h"
#include "support/SpeechSignal.h"

namespace {

constexpr uint64_t kHighPitch = 0x6BDCEDB0EC22F40Cull;
constexpr uint64_t kLowPitch = 0x898236F84FAE45D2ull;

uint64_t PitchChecksum(float factor) {
  velPitchShift shifter(512, 4, 22050.0f);
  std::vector<float> shiftIn(16384), shiftOut(16384);
  auto recording = effects_test::MakeBuffer(speech::SpeechSignal());
  auto processed = effects_test::MakeBuffer(std::vector<double>(speech::kSpeechSamples));
  effects_test::RecordingListener listener;
  RenderPitchShift(shifter, factor, 16384, *recording, *processed, shiftIn.data(), shiftOut.data(), listener);
  return effects_test::Fnv1a(effects_test::Contents(*processed));
}

uint64_t RobotChecksum() {
  auto carrier = effects_test::MakeByteBuffer(effects_test::CarrierFileBytes());
  auto recording = effects_test::MakeBuffer(speech::SpeechSignal());
  auto processed = effects_test::MakeBuffer(std::vector<double>(speech::kSpeechSamples));
  effects_test::RecordingListener listener;
  RenderRoboVoice(22050, 16384, carrier.get(), *recording, *processed, listener);
  return effects_test::Fnv1a(effects_test::Contents(*processed));
}

TEST(RenderChecksum, SpeechSignal) {
  EXPECT_EQ(effects_test::Fnv1a(speech::SpeechSignal()), 0xB5E7BC0103D51740ull);
}

TEST(RenderChecksum, RobotVoice) {
  ASSERT_EQ(effects_test::CarrierFileBytes().size(), 88200u) << "res/carrier.raw";
  EXPECT_EQ(RobotChecksum(), 0x1A6F95CA40E9CC57ull);
}

// Both pitch renders on one instruction-set path with one thread count; the path and the count in
// force before are restored afterwards.
struct PitchCase {
  SimdPath path;
  int threads;
};

std::string CaseName(const PitchCase& c) {
  return std::string(SimdPathName(c.path)) + "_" + std::to_string(c.threads) + (c.threads == 1 ? "_thread" : "_threads");
}

class PitchRenderChecksum : public ::testing::TestWithParam<PitchCase> {
 protected:
  void SetUp() override {
    pathBefore = ActiveSimdPath();
    threadsBefore = dsp::WorkerCount();
  }
  void TearDown() override {
    SetSimdPath(pathBefore);
    dsp::SetWorkerCount(threadsBefore);
  }
  SimdPath pathBefore = SimdPath::Scalar;
  int threadsBefore = 1;
};

TEST_P(PitchRenderChecksum, HighAndLow) {
  const PitchCase c = GetParam();
  if (c.path > WidestSimdPath())
    GTEST_SKIP() << "this processor lacks the " << SimdPathName(c.path) << " path's instructions";
  ASSERT_EQ(SetSimdPath(c.path), c.path) << CaseName(c);
  ASSERT_EQ(dsp::SetWorkerCount(c.threads), c.threads) << CaseName(c);
  EXPECT_EQ(PitchChecksum(1.7f), kHighPitch) << CaseName(c) << ": high pitch";
  EXPECT_EQ(PitchChecksum(0.7f), kLowPitch) << CaseName(c) << ": low pitch";
}

const PitchCase kCases[] = {
    {SimdPath::Scalar, 1}, {SimdPath::Scalar, 2}, {SimdPath::Scalar, 3}, {SimdPath::Scalar, 8},
    {SimdPath::Sse2, 1},   {SimdPath::Sse2, 2},   {SimdPath::Sse2, 3},   {SimdPath::Sse2, 8},
    {SimdPath::Avx2, 1},   {SimdPath::Avx2, 2},   {SimdPath::Avx2, 3},   {SimdPath::Avx2, 8},
    {SimdPath::Avx512, 1}, {SimdPath::Avx512, 2}, {SimdPath::Avx512, 3}, {SimdPath::Avx512, 8},
};

INSTANTIATE_TEST_SUITE_P(PathsAndThreads, PitchRenderChecksum, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PitchCase>& info) { return CaseName(info.param); });

}  // namespace
