// The form's lifecycle on the whole app: going to the background in each state, renders and their
// notifications, the robot voice's carrier file, and teardown while a render runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "effects/dsp/PcmSample.h"
#include "form/PopupControls.h"
#include "effects/render/ProcessThread.h"
#include "support/FormFixture.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Ui/Controls/Label.h"
#include "Osp/Ui/Controls/Progress.h"

using Osp::Ui::Controls::Label;
using Osp::Ui::Controls::Progress;

namespace {

constexpr int kBlock = 8192;

class LifecycleTest : public FormFixture {
 protected:
  Progress* Bar() { return PopupControl<Progress>(State().progressPopup, ProgressPopup::kBar); }
  Label* Text() { return PopupControl<Label>(State().progressPopup, ProgressPopup::kText); }
};

TEST_F(LifecycleTest, HoldsThirteenButtons) { EXPECT_EQ(State().buttons->GetCount(), 13); }

TEST_F(LifecycleTest, BackgroundWhileIdleOrRenderingChangesNothing) {
  App().Background();
  App().Foreground();
  EXPECT_FALSE(State().isRecording);
  EXPECT_FALSE(State().hasRecording);

  // The background arrives while the render runs: its end is not applied before the test runs the app.
  SetSound(std::vector<double>(40000, 0.1));
  CommandOnly(ActionId::kHighPitch);
  ASSERT_NE(State().processThread, nullptr);
  Form().AppInterupt();
  EXPECT_NE(State().processThread, nullptr);
  EXPECT_TRUE(State().progressPopup->GetShowState());
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(State().processThread, nullptr);
  EXPECT_EQ(State().effect, 1);
}

TEST_F(LifecycleTest, BackgroundWhilePlayingStopsAndNothingResumes) {
  SetSound(std::vector<double>(100000, 0.1));
  Command(ActionId::kPlay);
  App().Advance(300);
  App().Background();
  EXPECT_FALSE(State().isPlaying);
  EXPECT_FALSE(State().timer->IsArmed());
  EXPECT_FALSE(App().Host().ScreenSaverHeld());
  EXPECT_NE(State().audioOut->GetState(), Osp::Media::AUDIOOUT_STATE_PLAYING);
  App().Foreground();
  size_t heard = App().Loudspeaker().size();
  App().Advance(3000);
  EXPECT_FALSE(State().isPlaying);
  EXPECT_EQ(App().Loudspeaker().size(), heard);
}

TEST_F(LifecycleTest, BackgroundWhileRecordingAbandonsTheCaptureOnly) {
  // With no recording before, there is still none.
  std::vector<std::int16_t> b = Tone(3 * kBlock, 700.0, 15000.0);
  Command(ActionId::kRecord);
  App().FeedMicrophone(b.data(), static_cast<int>(b.size()));
  App().Background();
  EXPECT_FALSE(State().isRecording);
  EXPECT_FALSE(State().hasRecording);
  EXPECT_FALSE(State().waveReady);
  EXPECT_FALSE(State().timer->IsArmed());
  EXPECT_FALSE(App().Host().ScreenSaverHeld());
  EXPECT_NE(State().audioIn->GetState(), Osp::Media::AUDIOIN_STATE_RECORDING);
  EXPECT_FALSE(State().progressPopup->GetShowState());

  // With an earlier recording and an effect rendered on it, the capture leaves both buffers and the
  // effect as they were: playing gives the rendered effect, and another effect starts from the
  // earlier recording (the robot voice, whose render depends on nothing but its source).
  Record(Tone(2 * kBlock, 300.0, 12000.0));
  const std::vector<double> earlier = Samples(*State().recording);
  Command(ActionId::kRobotVoice);
  ASSERT_TRUE(App().WaitForThreads());
  const std::vector<double> robotEarlier = Samples(*State().processed);
  Command(ActionId::kHighPitch);
  ASSERT_TRUE(App().WaitForThreads());
  const std::vector<double> highEarlier = Samples(*State().processed);
  ASSERT_NE(highEarlier, earlier);
  ASSERT_NE(highEarlier, robotEarlier);

  Command(ActionId::kRecord);
  App().FeedMicrophone(b.data(), static_cast<int>(b.size()));
  App().Background();
  EXPECT_FALSE(State().isRecording);
  EXPECT_TRUE(State().hasRecording);
  EXPECT_EQ(State().effect, 1);
  EXPECT_EQ(Samples(*State().recording), earlier);
  EXPECT_EQ(Samples(*State().processed), highEarlier);
  App().Foreground();

  State().audioOut->SetVolume(100);
  App().Host().ClearLoudspeaker();
  Command(ActionId::kPlay);
  App().Advance(200);
  ASSERT_GE(App().Loudspeaker().size(), 2000u);
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(App().Loudspeaker()[static_cast<size_t>(i)], SampleToPcm(highEarlier[static_cast<size_t>(i)])) << i;
  Command(ActionId::kPlay);

  // High pitch is what processed holds: choosing it again renders nothing.
  Command(ActionId::kHighPitch);
  EXPECT_EQ(State().processThread, nullptr);
  Command(ActionId::kRobotVoice);
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(Samples(*State().processed), robotEarlier);
  EXPECT_EQ(Samples(*State().recording), earlier);
}

// The bar moves only in steps of more than 5; the end fills it, says "Done" and hides the popup.
TEST_F(LifecycleTest, RenderNotificationsMoveTheBarInStepsOfMoreThanFive) {
  Form().ProcessThreadCallback(1, 0, 100);
  EXPECT_EQ(Text()->GetText().ToUtf8(), "Processing sound");
  const struct { int value; int bar; } steps[] = {{3, 0}, {6, 6}, {11, 6}, {12, 12}, {7, 12}, {6, 6}, {40, 40}};
  for (const auto& s : steps) {
    Form().ProcessThreadCallback(2, s.value, 0);
    EXPECT_EQ(Bar()->GetValue(), s.bar) << "after " << s.value;
  }
  State().progressPopup->SetShowState(true);
  Form().ProcessThreadCallback(4, 0, 0);
  EXPECT_EQ(Bar()->GetValue(), 100);
  EXPECT_EQ(Text()->GetText().ToUtf8(), "Done");
  EXPECT_FALSE(State().progressPopup->GetShowState());
}

TEST_F(LifecycleTest, ARenderEndsWithTheBarFullAndTheThreadReleased) {
  for (int id : {ActionId::kHighPitch, ActionId::kRobotVoice}) {
    SetSound(std::vector<double>(20000, 0.2));
    CommandOnly(id);
    EXPECT_TRUE(State().progressPopup->GetShowState()) << id;
    ASSERT_TRUE(App().WaitForThreads()) << id;
    EXPECT_EQ(State().processThread, nullptr) << id;
    EXPECT_FALSE(State().progressPopup->GetShowState()) << id;
    EXPECT_EQ(Bar()->GetValue(), 100) << id;
    EXPECT_EQ(Text()->GetText().ToUtf8(), "Done") << id;
    EXPECT_EQ(State().processed->GetLimit(), 20000) << id;
  }
}

TEST_F(LifecycleTest, TeardownDuringARenderWaitsForItAndDropsItsNotifications) {
  SetSound(std::vector<double>(661500, 0.3));
  CommandOnly(ActionId::kRobotVoice);
  ASSERT_NE(State().processThread, nullptr);
  StopApp();
  EXPECT_EQ(Osp::Base::Runtime::Thread::GetRunningCount(), 0);
}

class CarrierTest : public FormFixture {
 protected:
  CarrierTest() { startInSetUp_ = false; }

  /// The robot voice of a fixed sound with the carrier file holding `bytes`.
  std::vector<double> RoboVoiceWith(const std::string& bytes) {
    const std::string res = HostPath("res");
    EXPECT_EQ(std::system(("rm -rf '" + res + "' && cp -r '" ZANIFON_SOURCE_DIR "/res' '" + res + "'").c_str()), 0);
    std::ofstream(res + "/carrier.raw", std::ios::binary | std::ios::trunc) << bytes;
    StartApp(res);
    std::vector<double> sound(3000);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = ((int)(i % 50) - 25) / 30.0;
    SetSound(sound);
    Command(ActionId::kRobotVoice);
    EXPECT_TRUE(App().WaitForThreads());
    EXPECT_FALSE(State().progressPopup->GetShowState());
    EXPECT_EQ(State().processThread, nullptr);
    std::vector<double> out = Samples(*State().processed);
    StopApp();
    return out;
  }
};

TEST_F(CarrierTest, AnEmptyCarrierGivesSilenceAndALoneLastByteIsIgnored) {
  std::vector<double> silent = RoboVoiceWith("");
  EXPECT_EQ(silent, std::vector<double>(3000, 0.0));

  std::string carrier;
  for (int i = 0; i < 500; ++i) {
    std::int16_t s = static_cast<std::int16_t>((i % 100) * 600 - 30000);
    carrier += static_cast<char>(s & 0xFF);
    carrier += static_cast<char>((s >> 8) & 0xFF);
  }
  std::vector<double> even = RoboVoiceWith(carrier);
  std::vector<double> odd = RoboVoiceWith(carrier + "\x55");
  EXPECT_NE(even, silent);
  EXPECT_EQ(odd, even);
}

}  // namespace
