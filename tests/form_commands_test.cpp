// The command dispatch on the whole app: each action id in each state it can meet.

#include <gtest/gtest.h>

#include "support/FormFixture.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/Media/AudioIn.h"
#include "Osp/Media/AudioOut.h"
#include "Osp/Ui/Controls/Popup.h"

namespace {

class CommandsTest : public FormFixture {};

TEST_F(CommandsTest, StartsIdleWithVolumeThreeAndNoRecording) {
  EXPECT_FALSE(State().isRecording);
  EXPECT_FALSE(State().isPlaying);
  EXPECT_FALSE(State().hasRecording);
  EXPECT_FALSE(State().waveReady);
  EXPECT_EQ(State().effect, 0);
  EXPECT_EQ(State().pressedButton, -1);
  EXPECT_EQ(State().volume, 3);
  EXPECT_EQ(State().audioOut->GetVolume(), 50);
  EXPECT_EQ(State().processThread, nullptr);
  EXPECT_FALSE(State().volumePanelOpen);
}

// Without a recording, every command that needs a sound says so and changes nothing.
TEST_F(CommandsTest, CommandsNeedingASoundRefuseWithoutARecording) {
  for (int id : {102, 104, 111, 112, 114}) {
    MarkBoxes();
    Command(id);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No recording|Record sound first!"}) << "action " << id;
    EXPECT_FALSE(State().isPlaying) << id;
    EXPECT_EQ(State().effect, 0) << id;
    EXPECT_EQ(State().processThread, nullptr) << id;
    EXPECT_FALSE(State().savePopup->GetShowState()) << id;
    EXPECT_FALSE(State().progressPopup->GetShowState()) << id;
  }
}

TEST_F(CommandsTest, VolumeLevelsSetTheDeviceAndCloseThePanel) {
  const struct { int id; int level; int device; } cases[] = {
      {121, 1, 15}, {122, 2, 30}, {123, 3, 50}, {124, 4, 70}, {125, 5, 90}};
  for (const auto& c : cases) {
    Command(106);
    ASSERT_TRUE(State().volumePanelOpen) << c.id;
    Command(c.id);
    EXPECT_EQ(State().volume, c.level) << c.id;
    EXPECT_EQ(State().audioOut->GetVolume(), c.device) << c.id;
    EXPECT_FALSE(State().volumePanelOpen) << c.id;
  }
  Command(106);
  Command(106);
  EXPECT_FALSE(State().volumePanelOpen);
}

TEST_F(CommandsTest, UnknownIdsChangeNothing) {
  for (int id : {0, 101, 105, 108, 115, 120, 129}) {
    int presents = App().Host().PresentCount();
    Command(id);
    EXPECT_EQ(App().Host().PresentCount(), presents) << "action " << id << " redrew";
    EXPECT_EQ(State().volume, 3) << id;
    EXPECT_TRUE(Boxes().empty()) << id;
  }
}

TEST_F(CommandsTest, AboutOpensWithoutARecordingAndCloses) {
  Command(107);
  EXPECT_TRUE(State().aboutPopup->GetShowState());
  Command(113);
  EXPECT_FALSE(State().aboutPopup->GetShowState());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CommandsTest, RecordPlayAndRecordAgainMoveThroughTheStates) {
  Record(Tone(22050, 440.0, 8000.0));
  EXPECT_TRUE(State().hasRecording);
  EXPECT_TRUE(State().waveReady);
  EXPECT_EQ(State().effect, 0);

  Command(102);
  EXPECT_TRUE(State().isPlaying);
  EXPECT_EQ(State().audioOut->GetState(), Osp::Media::AUDIOOUT_STATE_PLAYING);

  // Start recording while playing: playback stops first, then the new capture starts.
  Command(103);
  EXPECT_FALSE(State().isPlaying);
  EXPECT_TRUE(State().isRecording);
  EXPECT_FALSE(State().waveReady);
  EXPECT_EQ(State().tickCount, 30);
  EXPECT_EQ(State().audioIn->GetState(), Osp::Media::AUDIOIN_STATE_RECORDING);
  EXPECT_TRUE(App().Host().ScreenSaverHeld());
  Command(103);
  EXPECT_FALSE(State().isRecording);
  EXPECT_FALSE(App().Host().ScreenSaverHeld());

  // 107 and 104 during playback stop it first too.
  for (int id : {107, 104}) {
    Command(102);
    ASSERT_TRUE(State().isPlaying);
    Command(id);
    EXPECT_FALSE(State().isPlaying) << id;
    EXPECT_FALSE(App().Host().ScreenSaverHeld()) << id;
    Command(id == 107 ? 113 : 126);
  }
}

TEST_F(CommandsTest, EffectRendersOnceAndAgainAfterANewRecording) {
  Record(Tone(30000, 300.0, 12000.0));
  std::vector<double> plain = Samples(*State().processed);

  Command(111);
  EXPECT_EQ(State().effect, 1);
  EXPECT_TRUE(State().progressPopup->GetShowState());
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(State().processThread, nullptr);
  EXPECT_FALSE(State().progressPopup->GetShowState());
  std::vector<double> high = Samples(*State().processed);
  EXPECT_EQ(high.size(), plain.size());
  EXPECT_NE(high, plain);
  EXPECT_EQ(Samples(*State().recording), plain) << "a render reads recording and leaves it";

  // The same effect again: processed already holds it.
  Command(111);
  EXPECT_EQ(State().processThread, nullptr);
  EXPECT_FALSE(State().progressPopup->GetShowState());

  Command(112);
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(State().effect, 2);
  EXPECT_NE(Samples(*State().processed), high);

  // A new recording resets the effect, so the effect chosen before renders again.
  Record(Tone(30000, 300.0, 12000.0));
  EXPECT_EQ(State().effect, 0);
  Command(112);
  EXPECT_NE(State().processThread, nullptr);
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(State().effect, 2);
}

}  // namespace
