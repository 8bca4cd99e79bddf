// The audio device front ends over the headless microphone and loudspeaker.
#include <gtest/gtest.h>

#include "Osp/Base/ByteBuffer.h"
#include "Osp/Media/AudioIn.h"
#include "Osp/Media/AudioOut.h"
#include "Osp/Media/IAudioInEventListener.h"
#include "Osp/Media/IAudioOutEventListener.h"
#include "platform/harness/HeadlessApp.h"
#include "support/HeadlessTestApp.h"

using namespace Osp;
using namespace Osp::Media;
using testing_support::TestApp;

namespace {

// Notes what each block looks like at the moment of the callback, because a test may queue the
// same block again and its limit and contents then change. The pointers serve only to identify
// blocks; the tests own the buffers.
struct InLog : IAudioInEventListener {
  void OnAudioInBufferIsFilled(Base::ByteBuffer* pData) override {
    blocks.push_back(pData);
    limits.push_back(pData->GetLimit());
    positions.push_back(pData->GetPosition());
    short first = 0;
    pData->GetShort(first);
    firstSamples.push_back(first);
    // GetShort moved the position past the first sample, so the block is wound back before it can
    // be queued or read again.
    pData->Rewind();
  }
  void OnAudioInInterrupted() override {}
  void OnAudioInReleased() override {}
  std::vector<Base::ByteBuffer*> blocks;
  std::vector<int> limits, positions;
  std::vector<short> firstSamples;
};

// Stores how many samples the loudspeaker had received when each end event ran, which lets a test
// place the event in time. The optional refill hook runs inside the callback, so a test can queue
// more sound from there, as a player would.
struct OutLog : IAudioOutEventListener {
  explicit OutLog(host::HeadlessHost& h) : host(h) {}
  void OnAudioOutBufferEndReached(AudioOut&) override {
    endsAtSample.push_back(host.Loudspeaker().size());
    if (refill) refill();
  }
  void OnAudioOutInterrupted(AudioOut&) override {}
  void OnAudioOutReleased(AudioOut&) override {}
  host::HeadlessHost& host;
  std::vector<std::size_t> endsAtSample;
  std::function<void()> refill;
};

// Consecutive values make each sample tell its own index: in Ramp(20000, -10000), sample 8192
// holds -1808. The range must fit 16 bits, and this one ends at 9999.
std::vector<std::int16_t> Ramp(int n, int start) {
  std::vector<std::int16_t> s(n);
  for (int i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(start + i);
  return s;
}

// Each test gets its own started app. Devices and logs are locals of the test body, so they are
// destroyed before TearDown terminates the app. If Start fails, the fatal assertion keeps the body
// from running.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(app.Start(&TestApp::CreateInstance), Base::E_SUCCESS); }
  void TearDown() override { app.Terminate(); }
  harness::HeadlessApp app;
};

TEST_F(AudioTest, CaptureHandsFullBlocksBackInQueueOrderWithTheirByteCounts) {
  InLog log;
  AudioIn in;
  in.Construct(log);
  EXPECT_EQ(in.GetState(), AUDIOIN_STATE_INITIALIZED);
  // Stereo is refused, and the refusal leaves the device able to accept the mono Prepare that
  // follows.
  EXPECT_EQ(in.Prepare(AUDIO_INPUT_DEVICE_MIC, AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_STEREO, 22050),
            Base::E_INVALID_ARG);
  ASSERT_EQ(in.Prepare(AUDIO_INPUT_DEVICE_MIC, AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050), Base::E_SUCCESS);
  Base::ByteBuffer a, b;
  a.Construct(16384);
  b.Construct(16384);
  in.AddBuffer(&a);
  in.AddBuffer(&b);
  const std::vector<std::int16_t> first = Ramp(1000, 0);
  // Blocks are already queued here, so the 0 comes from the device not being started and not from
  // a lack of room.
  EXPECT_EQ(app.FeedMicrophone(first.data(), 1000), 0) << "nothing is taken before Start";
  ASSERT_EQ(in.Start(), Base::E_SUCCESS);
  EXPECT_EQ(in.GetState(), AUDIOIN_STATE_RECORDING);

  // 8192 samples fill a block; 20000 samples fill a and b, then there is no block: the rest is dropped.
  const std::vector<std::int16_t> speech = Ramp(20000, -10000);
  // The return value counts the samples read, not those stored: two blocks hold 16384, and the
  // other 3616 are lost although 20000 is returned.
  EXPECT_EQ(app.FeedMicrophone(speech.data(), 20000), 20000);
  ASSERT_EQ(log.blocks.size(), 2u);
  EXPECT_EQ(log.blocks[0], &a);
  EXPECT_EQ(log.blocks[1], &b);
  EXPECT_EQ(log.limits, (std::vector<int>{16384, 16384}));
  EXPECT_EQ(log.positions, (std::vector<int>{0, 0}));
  EXPECT_EQ(log.firstSamples, (std::vector<short>{-10000, -10000 + 8192}));
  // Little-endian bytes of the captured samples.
  EXPECT_EQ(a.GetPointer()[2], static_cast<Base::byte>((-9999) & 0xFF));
  // -9999 is 0xD8F1 in 16 bits, so the second sample has 0xF1 at byte 2 and 0xD8 at byte 3.
  EXPECT_EQ(a.GetPointer()[3], static_cast<Base::byte>(((-9999) >> 8) & 0xFF));

  // Re-queued blocks circulate; when the spoken sound ends, the partly filled block comes back with
  // the bytes captured, and the next samples go into the next block.
  in.AddBuffer(&a);
  in.AddBuffer(&b);
  app.FeedMicrophone(speech.data() + 5, 100);
  app.EndMicrophone();
  ASSERT_EQ(log.blocks.size(), 3u);
  EXPECT_EQ(log.blocks[2], &a);
  // The limit is in bytes: 100 samples of 2 bytes each.
  EXPECT_EQ(log.limits[2], 200);
  EXPECT_EQ(log.firstSamples[2], -10000 + 5);
  app.EndMicrophone();
  EXPECT_EQ(log.blocks.size(), 3u) << "an empty block is not handed back";

  // A partly filled block is not handed back at Stop.
  app.FeedMicrophone(speech.data(), 100);
  ASSERT_EQ(in.Stop(), Base::E_SUCCESS);
  EXPECT_NE(in.GetState(), AUDIOIN_STATE_RECORDING);
  // Events are delivered by pumping, so without this the unchanged count below would prove nothing
  // about what Stop queued.
  app.PumpUntilIdle();
  EXPECT_EQ(log.blocks.size(), 3u);
  // 9000 samples are more than the 8192 of one block, so a device that was still reading would
  // have filled one.
  EXPECT_EQ(app.FeedMicrophone(speech.data(), 9000), 0) << "stopped: the microphone is not read";
  ASSERT_EQ(in.Unprepare(), Base::E_SUCCESS);
  EXPECT_EQ(in.GetState(), AUDIOIN_STATE_UNPREPARED);
  EXPECT_FALSE(app.Host().CaptureOpen());
  // Prepared again for the next recording.
  EXPECT_EQ(in.Prepare(AUDIO_INPUT_DEVICE_MIC, AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050), Base::E_SUCCESS);
}

TEST_F(AudioTest, ResetDropsQueuedBlocksAndFilledBlocksNotYetDelivered) {
  InLog log;
  AudioIn in;
  in.Construct(log);
  in.Prepare(AUDIO_INPUT_DEVICE_MIC, AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050);
  Base::ByteBuffer a, b;
  a.Construct(16384);
  b.Construct(16384);
  in.AddBuffer(&a);
  in.AddBuffer(&b);
  in.Start();
  const std::vector<std::int16_t> speech = Ramp(8192, 0);
  // Feeding through the host leaves the filled event in the queue, which gives Reset something to
  // drop. The 8192 samples fill a exactly, and b stays queued and empty, so both kinds of block
  // are covered.
  app.Host().FeedMicrophone(speech.data(), 8192);  // a is full; its event is queued, not run
  in.Reset();
  in.Unprepare();
  app.PumpUntilIdle();
  EXPECT_TRUE(log.blocks.empty());
}

TEST_F(AudioTest, PlaybackEndsEachBlockInOrderAsTheVirtualClockPassesWithVolumeAsGain) {
  OutLog log(app.Host());
  AudioOut out;
  out.Construct(log);
  ASSERT_EQ(out.Prepare(AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050), Base::E_SUCCESS);
  EXPECT_EQ(out.GetVolume(), 50);
  EXPECT_EQ(out.SetVolume(101), Base::E_OUT_OF_RANGE);
  EXPECT_EQ(out.SetVolume(-1), Base::E_OUT_OF_RANGE);
  ASSERT_EQ(out.SetVolume(100), Base::E_SUCCESS);
  // Two 65536-byte blocks: 32768 samples each, 1486 ms of sound.
  Base::ByteBuffer one, two;
  one.Construct(65536);
  two.Construct(65536);
  // The blocks differ in sign and in period, so a sample heard later shows which block it came
  // from and at what offset.
  for (int i = 0; i < 32768; ++i) {
    one.SetShort(static_cast<short>(1000 + (i % 7)));
    two.SetShort(static_cast<short>(-2000 - (i % 5)));
  }
  // Writing the samples left the position at the end; rewinding makes the whole 65536 bytes
  // available to play.
  one.Rewind();
  two.Rewind();
  out.WriteBuffer(one);
  out.WriteBuffer(two);
  // At block 1's end: queue it again, and halve the volume, while block 2 plays.
  log.refill = [&] {
    one.Rewind();
    out.WriteBuffer(one);
    out.SetVolume(50);
    // The hook works once: later ends find it empty, so block 1 is queued a second time only and
    // the test sees three ends in all.
    log.refill = nullptr;
  };
  ASSERT_EQ(out.Start(), Base::E_SUCCESS);
  EXPECT_EQ(out.GetState(), AUDIOOUT_STATE_PLAYING);
  // 1480 ms is about 32634 samples, just short of the block's 32768; the next 10 ms takes the
  // total to about 32854 and past its end.
  app.Advance(1480);
  EXPECT_TRUE(log.endsAtSample.empty()) << "block 1 still playing";
  app.Advance(10);
  ASSERT_EQ(log.endsAtSample.size(), 1u);
  // Delivered within one 10 ms step (221 samples) after the block's last sample went out.
  EXPECT_GE(log.endsAtSample[0], 32768u);
  EXPECT_LE(log.endsAtSample[0], 32768u + 221);
  // The total is now 2980 ms, about 65709 samples, just past the 65536 of two blocks. The next
  // step reaches about 98563, past the 98304 of three.
  app.Advance(1490);
  ASSERT_EQ(log.endsAtSample.size(), 2u);
  app.Advance(1490);
  ASSERT_EQ(log.endsAtSample.size(), 3u);
  const std::vector<std::int16_t>& heard = app.Loudspeaker();
  ASSERT_GE(heard.size(), 3u * 32768);
  EXPECT_EQ(heard[5], 1005);
  // Volume 50 halves, toward zero, from the next samples sent.
  EXPECT_EQ(heard[32768 + 32767], static_cast<std::int16_t>((-2000 - (32767 % 5)) * 50 / 100));
  // The third block is block 1 again, starting at sample 65536. Its sample 3 is 1003, which is
  // heard as 501.
  EXPECT_EQ(heard[2 * 32768 + 3], static_cast<std::int16_t>(1003 / 2));
  // The queue ran dry: silence, still playing.
  app.Advance(100);
  EXPECT_EQ(heard.back(), 0);
  EXPECT_EQ(out.GetState(), AUDIOOUT_STATE_PLAYING);
  ASSERT_EQ(out.Stop(), Base::E_SUCCESS);
  EXPECT_EQ(out.GetState(), AUDIOOUT_STATE_STOPPED);
  const std::size_t stoppedAt = heard.size();
  app.Advance(1000);
  EXPECT_EQ(app.Loudspeaker().size(), stoppedAt) << "nothing is played while stopped";
}

TEST_F(AudioTest, ResetDropsTheQueueAndTheEndEventsStillPending) {
  OutLog log(app.Host());
  AudioOut out;
  out.Construct(log);
  out.Prepare(AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050);
  Base::ByteBuffer small, big;
  small.Construct(200);
  big.Construct(65536);
  out.WriteBuffer(small);
  out.WriteBuffer(big);
  out.Start();
  // 200 bytes are 100 samples, under 5 ms, while the big block lasts about 1486 ms. Moving the
  // host's clock directly leaves the end event of small undelivered.
  app.Host().AdvanceClock(20);  // small has ended (event queued), big is under way
  out.Stop();
  out.Reset();
  app.PumpUntilIdle();
  EXPECT_TRUE(log.endsAtSample.empty());
  out.Start();
  // 3000 ms is about twice the length of big, so a block that had survived Reset would have ended
  // by now.
  app.Advance(3000);
  EXPECT_TRUE(log.endsAtSample.empty()) << "nothing queued, nothing ends";
}

TEST_F(AudioTest, DevicesThatCannotBeOpenedFailWithoutReachingState2) {
  // Availability is withdrawn before Prepare, the call that opens the device and so the one that
  // reports the failure.
  app.Host().SetCaptureAvailable(false);
  app.Host().SetPlaybackAvailable(false);
  InLog inLog;
  OutLog outLog(app.Host());
  AudioIn in;
  AudioOut out;
  in.Construct(inLog);
  out.Construct(outLog);
  EXPECT_EQ(in.Prepare(AUDIO_INPUT_DEVICE_MIC, AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050),
            Base::E_DEVICE_UNAVAILABLE);
  EXPECT_EQ(out.Prepare(AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050), Base::E_DEVICE_UNAVAILABLE);
  Base::ByteBuffer block;
  block.Construct(16384);
  EXPECT_NE(in.AddBuffer(&block), Base::E_SUCCESS);
  EXPECT_NE(in.Start(), Base::E_SUCCESS);
  EXPECT_NE(out.WriteBuffer(block), Base::E_SUCCESS);
  EXPECT_NE(out.Start(), Base::E_SUCCESS);
  EXPECT_NE(in.GetState(), AUDIOIN_STATE_RECORDING);
  EXPECT_NE(out.GetState(), AUDIOOUT_STATE_PLAYING);
  // Volume can be set and read back without an open device.
  EXPECT_EQ(out.SetVolume(70), Base::E_SUCCESS);
  EXPECT_EQ(out.GetVolume(), 70);
  // Playback is still unavailable here, so E_INVALID_STATE shows that the missing Construct is
  // noticed before the device is tried.
  AudioOut unconstructed;
  EXPECT_EQ(unconstructed.Prepare(AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050), Base::E_INVALID_STATE);
}

TEST_F(AudioTest, DeletingADeviceDropsItsPendingEvents) {
  OutLog log(app.Host());
  {
    AudioOut out;
    out.Construct(log);
    out.Prepare(AUDIO_TYPE_PCM_S16_LE, AUDIO_CHANNEL_TYPE_MONO, 22050);
    Base::ByteBuffer tiny;
    // Two bytes are a single sample, so 10 ms of clock is ample to end the block and queue its
    // event before the scope destroys the device.
    tiny.Construct(2);
    out.WriteBuffer(tiny);
    out.Start();
    app.Host().AdvanceClock(10);
  }
  app.PumpUntilIdle();  // would touch the deleted device
  EXPECT_TRUE(log.endsAtSample.empty());
}

}  // namespace
