// Checksums of whole renders over the speech signal. The constants come from the default build; a
// build for the host CPU (-march=native) must reproduce them, since no build may change a rounding.

#include <gtest/gtest.h>

#include <vector>

#include "effects/render/EffectRenders.h"
#include "support/EffectFixtures.h"
#include "support/RenderFixtures.h"
#include "support/SpeechSignal.h"
#include "effects/dsp/velPitchShift.h"

namespace {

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

TEST(RenderChecksum, HighPitch) { EXPECT_EQ(PitchChecksum(1.7f), 0x6BDCEDB0EC22F40Cull); }

TEST(RenderChecksum, LowPitch) { EXPECT_EQ(PitchChecksum(0.7f), 0x898236F84FAE45D2ull); }

TEST(RenderChecksum, RobotVoice) {
  ASSERT_EQ(effects_test::CarrierFileBytes().size(), 88200u) << "res/carrier.raw";
  EXPECT_EQ(RobotChecksum(), 0x1A6F95CA40E9CC57ull);
}

}  // namespace
