// The robot voice render over the speech signal on each instruction-set path: every path must give the
// checksum of the default build (render_checksum_test's constant), since a path may change speed only.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "effects/dsp/SimdPath.h"
#include "support/SimdPathTest.h"
#include "effects/render/EffectRenders.h"
#include "support/EffectFixtures.h"
#include "support/RenderFixtures.h"
#include "support/SpeechSignal.h"

namespace {

constexpr uint64_t kRobotChecksum = 0x1A6F95CA40E9CC57ull;

using RobotPath = SimdPathTest;

TEST_P(RobotPath, RenderChecksum) {
  ASSERT_EQ(effects_test::CarrierFileBytes().size(), 88200u) << "res/carrier.raw";
  auto carrier = effects_test::MakeByteBuffer(effects_test::CarrierFileBytes());
  auto recording = effects_test::MakeBuffer(speech::SpeechSignal());
  auto processed = effects_test::MakeBuffer(std::vector<double>(speech::kSpeechSamples));
  effects_test::RecordingListener listener;
  RenderRoboVoice(22050, 16384, carrier.get(), *recording, *processed, listener);
  EXPECT_EQ(effects_test::Fnv1a(effects_test::Contents(*processed)), kRobotChecksum);
}

INSTANTIATE_TEST_SUITE_P(Paths, RobotPath, ::testing::Values(SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512),
                         [](const ::testing::TestParamInfo<SimdPath>& info) { return SimdPathName(info.param); });

}  // namespace
