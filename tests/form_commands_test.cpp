// The command dispatch on the whole app: each action id in each state it can meet.

#include <gtest/gtest.h>

#include "support/FormFixture.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/Media/AudioIn.h"
#include "Osp/Media/AudioOut.h"
#include "Osp/Ui/Controls/Popup.h"

namespace {

// Sends action ids to the app and checks the state, message boxes and redraws that each leaves
// behind. Steps within a test build on one another: a sound has to be recorded before playback or
// an effect can start, and an effect's thread has to finish before its samples are compared. Tests
// that never record cover the idle app, where commands needing a sound are refused.
class CommandsTest : public FormFixture {};

TEST_F(CommandsTest, StartsIdleWithVolumeThreeAndNoRecording) {
  EXPECT_FALSE(State().isRecording);
  EXPECT_FALSE(State().isPlaying);
  EXPECT_FALSE(State().hasRecording);
  EXPECT_FALSE(State().waveReady);
  EXPECT_EQ(State().effect, 0);
  EXPECT_EQ(State().pressedButton, -1);
  EXPECT_EQ(State().volume, 3);
  // The level and the device volume are separate scales: level 3 is 50 on the device.
  EXPECT_EQ(State().audioOut->GetVolume(), 50);
  EXPECT_EQ(State().processThread, nullptr);
  EXPECT_FALSE(State().volumePanelOpen);
}

// Without a recording, every command that needs a sound says so and changes nothing.
TEST_F(CommandsTest, CommandsNeedingASoundRefuseWithoutARecording) {
  for (int id : {ActionId::kPlay, ActionId::kSave, ActionId::kHighPitch, ActionId::kLowPitch,
                 ActionId::kRobotVoice}) {
    // The same text is expected for five ids, as a single entry each time, so a new mark is set
    // before each command.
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
  // The device values are not a multiple of the level: 1 gives 15, but 3 gives 50 and 5 gives 90.
  const struct { int id; int level; int device; } cases[] = {
      {ActionId::VolumeLevel(1), 1, 15}, {ActionId::VolumeLevel(2), 2, 30}, {ActionId::VolumeLevel(3), 3, 50},
      {ActionId::VolumeLevel(4), 4, 70}, {ActionId::VolumeLevel(5), 5, 90}};
  for (const auto& c : cases) {
    Command(ActionId::kVolumePanel);
    // Stops here if the panel did not open, since the closed check below would then pass without
    // showing anything.
    ASSERT_TRUE(State().volumePanelOpen) << c.id;
    Command(c.id);
    EXPECT_EQ(State().volume, c.level) << c.id;
    EXPECT_EQ(State().audioOut->GetVolume(), c.device) << c.id;
    EXPECT_FALSE(State().volumePanelOpen) << c.id;
  }
  // The panel's id toggles: the loop leaves it closed, so the first command opens it and the
  // second closes it.
  Command(ActionId::kVolumePanel);
  Command(ActionId::kVolumePanel);
  EXPECT_FALSE(State().volumePanelOpen);
}

TEST_F(CommandsTest, UnknownIdsChangeNothing) {
  for (int id : {0, 101, 105, 108, 115, 120, 129}) {
    // Read again for each id, so a redraw is blamed on the id that caused it.
    int presents = App().Host().PresentCount();
    Command(id);
    EXPECT_EQ(App().Host().PresentCount(), presents) << "action " << id << " redrew";
    EXPECT_EQ(State().volume, 3) << id;
    EXPECT_TRUE(Boxes().empty()) << id;
  }
}

TEST_F(CommandsTest, AboutOpensWithoutARecordingAndCloses) {
  Command(ActionId::kAbout);
  EXPECT_TRUE(State().aboutPopup->GetShowState());
  Command(ActionId::kAboutClose);
  EXPECT_FALSE(State().aboutPopup->GetShowState());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CommandsTest, RecordPlayAndRecordAgainMoveThroughTheStates) {
  Record(Tone(22050, 440.0, 8000.0));
  EXPECT_TRUE(State().hasRecording);
  EXPECT_TRUE(State().waveReady);
  EXPECT_EQ(State().effect, 0);

  Command(ActionId::kPlay);
  EXPECT_TRUE(State().isPlaying);
  EXPECT_EQ(State().audioOut->GetState(), Osp::Media::AUDIOOUT_STATE_PLAYING);

  // Start recording while playing: playback stops first, then the new capture starts.
  Command(ActionId::kRecord);
  EXPECT_FALSE(State().isPlaying);
  EXPECT_TRUE(State().isRecording);
  EXPECT_FALSE(State().waveReady);
  EXPECT_EQ(State().tickCount, 30);
  EXPECT_EQ(State().audioIn->GetState(), Osp::Media::AUDIOIN_STATE_RECORDING);
  EXPECT_TRUE(App().Host().ScreenSaverHeld());
  // The same id ends the capture, and the loop below plays the sound it leaves.
  Command(ActionId::kRecord);
  EXPECT_FALSE(State().isRecording);
  EXPECT_FALSE(App().Host().ScreenSaverHeld());

  // About and Save during playback stop it first too.
  for (int id : {ActionId::kAbout, ActionId::kSave}) {
    Command(ActionId::kPlay);
    ASSERT_TRUE(State().isPlaying);
    Command(id);
    EXPECT_FALSE(State().isPlaying) << id;
    EXPECT_FALSE(App().Host().ScreenSaverHeld()) << id;
    // Closes the popup this id opened before the next pass starts playback again.
    Command(id == ActionId::kAbout ? ActionId::kAboutClose : ActionId::kSaveClose);
  }
}

TEST_F(CommandsTest, EffectRendersOnceAndAgainAfterANewRecording) {
  Record(Tone(30000, 300.0, 12000.0));
  // Copied before any effect runs, because a render overwrites processed.
  std::vector<double> plain = Samples(*State().processed);

  CommandOnly(ActionId::kHighPitch);
  // The effect is set when the render starts, while the progress popup is still up, not when it
  // finishes.
  EXPECT_EQ(State().effect, 1);
  EXPECT_TRUE(State().progressPopup->GetShowState());
  // The render thread fills processed, so its samples are read after this wait.
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(State().processThread, nullptr);
  EXPECT_FALSE(State().progressPopup->GetShowState());
  std::vector<double> high = Samples(*State().processed);
  EXPECT_EQ(high.size(), plain.size());
  EXPECT_NE(high, plain);
  EXPECT_EQ(Samples(*State().recording), plain) << "a render reads recording and leaves it";

  // The same effect again: processed already holds it.
  Command(ActionId::kHighPitch);
  EXPECT_EQ(State().processThread, nullptr);
  EXPECT_FALSE(State().progressPopup->GetShowState());

  Command(ActionId::kLowPitch);
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(State().effect, 2);
  EXPECT_NE(Samples(*State().processed), high);

  // A new recording resets the effect, so the effect chosen before renders again.
  Record(Tone(30000, 300.0, 12000.0));
  // Without this reset the effect would still be 2, and asking for low pitch again would be taken
  // as already done.
  EXPECT_EQ(State().effect, 0);
  CommandOnly(ActionId::kLowPitch);
  // The thread shows that a render really started; an effect of 2 alone would not.
  EXPECT_NE(State().processThread, nullptr);
  ASSERT_TRUE(App().WaitForThreads());
  EXPECT_EQ(State().effect, 2);
}

}  // namespace
