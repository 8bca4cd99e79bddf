// Playback on the whole app: the two blocks in rotation, silence after the sound, the end after the
// second block-end event that finds no samples, and the countdown.

#include <gtest/gtest.h>

#include "effects/dsp/PcmSample.h"
#include "support/FormFixture.h"

namespace {

constexpr int kBlock = 32768;  // samples in one playback block

class PlaybackTest : public FormFixture {};

TEST_F(PlaybackTest, PlaysTheSoundInWholeBlocksThenStopsAtTheSecondDrainEvent) {
  const struct {
    int n;
    int ticks;   // countdown at the start
    int blocks;  // blocks heard before the end
  } cases[] = {{0, 0, 2}, {22050, 1, 2}, {22051, 2, 2}, {65536, 3, 2}, {65537, 3, 2}, {100000, 5, 4}};
  for (const auto& c : cases) {
    std::vector<double> sound(static_cast<size_t>(c.n));
    for (int i = 0; i < c.n; ++i) sound[static_cast<size_t>(i)] = ((i * 37) % 2001 - 1000) / 1250.0;
    SetSound(sound);
    State().audioOut->SetVolume(100);  // the loudspeaker then gets the samples unscaled
    App().Host().ClearLoudspeaker();

    Command(ActionId::kPlay);
    ASSERT_TRUE(State().isPlaying) << c.n;
    EXPECT_EQ(State().tickCount, c.ticks) << c.n;
    EXPECT_TRUE(App().Host().ScreenSaverHeld()) << c.n;

    // Still playing through the last block; stopped once it has been heard.
    const double blockMs = kBlock * 1000.0 / 22050.0;
    App().Advance(static_cast<std::int64_t>(blockMs * c.blocks) - 60);
    EXPECT_TRUE(State().isPlaying) << c.n;
    App().Advance(200);
    EXPECT_FALSE(State().isPlaying) << c.n;
    EXPECT_FALSE(App().Host().ScreenSaverHeld()) << c.n;

    const std::vector<std::int16_t>& heard = App().Loudspeaker();
    ASSERT_GE(heard.size(), static_cast<size_t>(kBlock * c.blocks)) << c.n;
    // At most one sample left over is not played: n = 65537 ends after 65536.
    const int played = c.n == 65537 ? 65536 : c.n;
    for (int i = 0; i < kBlock * c.blocks; ++i) {
      std::int16_t want = i < played ? SampleToPcm(sound[static_cast<size_t>(i)]) : 0;
      ASSERT_EQ(heard[static_cast<size_t>(i)], want) << "n " << c.n << " sample " << i;
    }
    size_t before = heard.size();
    App().Advance(2000);
    EXPECT_EQ(App().Loudspeaker().size(), before) << "the device stopped, n " << c.n;
  }
}

TEST_F(PlaybackTest, CountdownRunsWhilePlayingAndStopsAtZero) {
  SetSound(std::vector<double>(22050, 0.25));
  Command(ActionId::kPlay);
  EXPECT_EQ(State().tickCount, 1);
  App().Advance(1000);
  EXPECT_EQ(State().tickCount, 0);
  EXPECT_TRUE(State().timer->IsArmed());
  App().Advance(1000);  // the tick that finds 0 ends nothing and does not re-arm
  EXPECT_EQ(State().tickCount, 0);
  EXPECT_FALSE(State().timer->IsArmed());
  EXPECT_TRUE(State().isPlaying);
}

TEST_F(PlaybackTest, PlayAgainStopsAndTheNextPlayStartsFromTheFirstSample) {
  std::vector<double> sound(100000);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = (i % 400) / 500.0;
  SetSound(sound);
  State().audioOut->SetVolume(100);
  Command(ActionId::kPlay);
  App().Advance(500);
  Command(ActionId::kPlay);
  EXPECT_FALSE(State().isPlaying);
  EXPECT_FALSE(State().timer->IsArmed());
  EXPECT_FALSE(App().Host().ScreenSaverHeld());
  EXPECT_EQ(State().audioOut->GetState(), Osp::Media::AUDIOOUT_STATE_STOPPED);

  App().Host().ClearLoudspeaker();
  Command(ActionId::kPlay);
  App().Advance(100);
  ASSERT_GE(App().Loudspeaker().size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(App().Loudspeaker()[static_cast<size_t>(i)], SampleToPcm(sound[static_cast<size_t>(i)])) << i;
}

// A loudspeaker that can't be opened, at start or when playing starts, or that stops in the middle of a
// playback: a "No loudspeaker" box says so, the form stays ready (not playing, no countdown, the screen
// free to sleep, nothing pulled), and once the device is back the next Play opens it and plays.
class NoLoudspeakerTest : public PlaybackTest {
 protected:
  NoLoudspeakerTest() { startInSetUp_ = false; }

  void ExpectReadyAfterTheBox(const std::string& text, const std::string& what) {
    ASSERT_EQ(Boxes().size(), 1u) << what;
    EXPECT_EQ(Boxes()[0], "No loudspeaker|" + text) << what;
    EXPECT_FALSE(State().isPlaying) << what;
    EXPECT_FALSE(State().timer->IsArmed()) << what;
    EXPECT_FALSE(App().Host().ScreenSaverHeld()) << what;
    EXPECT_FALSE(App().Host().PlaybackRunning()) << what;
    const size_t heard = App().Loudspeaker().size();
    App().Advance(3000);
    EXPECT_EQ(App().Loudspeaker().size(), heard) << what;
    EXPECT_FALSE(State().isPlaying) << what;
  }

  /// The device is back: Play plays the sound from its first sample.
  void ExpectPlaysAgain(const std::vector<double>& sound) {
    App().Host().SetPlaybackAvailable(true);
    App().Host().ClearLoudspeaker();
    MarkBoxes();
    Command(ActionId::kPlay);
    EXPECT_TRUE(Boxes().empty());
    ASSERT_TRUE(State().isPlaying);
    EXPECT_TRUE(State().timer->IsArmed());
    App().Advance(100);
    ASSERT_GE(App().Loudspeaker().size(), 1000u);
    for (int i = 0; i < 1000; ++i)
      ASSERT_EQ(App().Loudspeaker()[static_cast<size_t>(i)], SampleToPcm(sound[static_cast<size_t>(i)])) << i;
  }

  std::vector<double> Sound() {
    std::vector<double> sound(100000);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = (i % 300) / 400.0;
    return sound;
  }
};

TEST_F(NoLoudspeakerTest, NoneAtStartSaysSoAtPlayAndTheAppStaysReady) {
  loudspeakerAtStart_ = false;
  StartApp();
  const std::vector<double> sound = Sound();
  SetSound(sound);
  State().audioOut->SetVolume(100);
  MarkBoxes();
  Command(ActionId::kPlay);
  ExpectReadyAfterTheBox("No sound output could be opened, so nothing can be played.", "none at start");
  ExpectPlaysAgain(sound);
}

TEST_F(NoLoudspeakerTest, StoppingInTheMiddleEndsThePlaybackAndSaysSo) {
  StartApp();
  const std::vector<double> sound = Sound();
  SetSound(sound);
  State().audioOut->SetVolume(100);
  Command(ActionId::kPlay);
  App().Advance(300);
  ASSERT_TRUE(State().isPlaying);
  App().Host().SetPlaybackAvailable(false);  // it stays away
  MarkBoxes();
  Form().OnAudioOutInterrupted(*State().audioOut);
  App().PumpUntilIdle();
  ExpectReadyAfterTheBox("The sound output stopped, so the sound can't be played to its end.", "stopped");
  EXPECT_FALSE(App().Host().PlaybackOpen());

  // Still away at the next Play: said again, still ready.
  MarkBoxes();
  Command(ActionId::kPlay);
  ExpectReadyAfterTheBox("No sound output could be opened, so nothing can be played.", "still away");
  ExpectPlaysAgain(sound);
}

}  // namespace
