// Recording on the whole app: samples spoken into the headless microphone, the capture's conversion,
// filter and peak, the 30-second limit, the normalisation gains and the waveform strip.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "graphics/DrawingClass.h"
#include "graphics/WaveStrip.h"
#include "effects/dsp/PcmSample.h"
#include "effects/dsp/SrcBandPassFilter.h"
#include "effects/dsp/WorkerPool.h"
#include "support/FormFixture.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Media/AudioIn.h"

using Osp::Graphics::Canvas;
using Osp::Graphics::Color;
using Osp::Graphics::Point;
using Osp::Graphics::Rectangle;

namespace {

constexpr int kBlock = 8192;  // samples in one capture block

class RecordingTest : public FormFixture {
 protected:
  /// What the capture must store for these samples, from the filter's start-up state: the
  /// conversion with its clamp, the halving, the band-pass step; and the peak.
  static std::vector<double> Filtered(const std::vector<std::int16_t>& in, double& peak) {
    SrcBandPassFilter filter;
    InitSrcBandPassFilter(filter, 100.0, 5.0, 5000.0, 10.0);
    std::vector<double> out;
    peak = 0.0;
    for (std::int16_t s : in) {
      double x = (double)s / 32767.0;
      if (x < -1.0) x = -1.0;
      double z = SrcBandPassStep(filter, x * 0.5);
      peak = std::max(peak, std::fabs(z));
      out.push_back(z);
    }
    return out;
  }

  /// Ends a recording whose capture the test wrote itself, as if the microphone had delivered it.
  void EndWithCapture(const std::vector<double>& capture, double peak) {
    Command(ActionId::kRecord);
    ASSERT_TRUE(State().isRecording);
    Osp::Base::Buffer<double>& p = *State().capture;
    for (double v : capture) p.Set(v);
    State().peak = peak;
    Command(ActionId::kRecord);
    ASSERT_FALSE(State().isRecording);
  }

  /// The strip's background alone, as the sprite sheet gives it.
  static std::unique_ptr<Canvas> Background() {
    std::unique_ptr<Canvas> c(new Canvas());
    c->Construct(Rectangle(0, 0, 161, 77));
    DrawingClass drawing("/Res/sprite.png");
    drawing.FDrawSpriteToCanvasWOResize(c.get(), Rectangle(0, 0, 161, 77), Rectangle(272, 2, 161, 77));
    return c;
  }
  static std::uint32_t Pixel(const Canvas& c, int x, int y) {
    Color color;
    c.GetPixel(Point(x, y), color);
    return color.GetRGB32();
  }
};

TEST_F(RecordingTest, StoresFilteredSamplesAndNormalisesThemIntoBothBuffers) {
  // Full scale at both ends first: -32768 is clamped to -1.0 like -32767.
  std::vector<std::int16_t> in = Tone(2 * kBlock, 540.0, 30000.0);
  in[0] = -32768;
  in[1] = 32767;
  in[2] = -32768;
  in[3] = -32767;
  double peak = 0.0;
  std::vector<double> z = Filtered(in, peak);
  ASSERT_GT(peak, 0.2);
  ASSERT_LT(peak, 1.0);

  Record(in);
  EXPECT_DOUBLE_EQ(State().peak, peak);
  const double gain = 1.0 / peak;  // between 1 and 5 here
  std::vector<double> expected;
  for (double v : z) expected.push_back(v * gain * (double)0.8f);
  EXPECT_EQ(Samples(*State().recording), expected);
  EXPECT_EQ(Samples(*State().processed), expected);
  EXPECT_TRUE(State().hasRecording);
  EXPECT_TRUE(State().waveReady);
  EXPECT_FALSE(State().progressPopup->GetShowState());
  EXPECT_FALSE(App().Host().ScreenSaverHeld());
  EXPECT_EQ(State().audioIn->GetState(), Osp::Media::AUDIOIN_STATE_UNPREPARED);
}

TEST_F(RecordingTest, CountdownEndsAFullRecordingAtTheThirtyFirstTick) {
  Command(ActionId::kRecord);
  EXPECT_EQ(State().tickCount, 30);
  std::vector<std::int16_t> second = Tone(22050, 300.0, 10000.0);
  for (int s = 1; s <= 30; ++s) {
    App().FeedMicrophone(second.data(), static_cast<int>(second.size()));
    ASSERT_EQ(State().tickCount, 30 - s) << "after " << s << " s";
    ASSERT_TRUE(State().isRecording) << s;
  }
  // More than 30 s arrive before the tick that ends it; only 661500 samples are kept.
  App().FeedMicrophone(second.data(), 11025);
  EXPECT_TRUE(State().isRecording);
  EXPECT_EQ(State().capture->GetPosition(), 661500);
  App().Advance(600);
  EXPECT_FALSE(State().isRecording);
  EXPECT_TRUE(State().hasRecording);
  EXPECT_EQ(State().recording->GetLimit(), 661500);
  EXPECT_EQ(State().processed->GetLimit(), 661500);
}

// The gains and the strip for the peaks that decide them: the sound is raised at most 5 times, the
// strip always reaches its top edge (pixel (80, 0) with three samples), and a capture whose peak gives
// no finite display gain is drawn flat on the middle row.
TEST_F(RecordingTest, GainsAndStripFollowThePeak) {
  std::unique_ptr<Canvas> background = Background();
  const std::uint32_t white = 0xFFFFFFFFu;
  ASSERT_NE(Pixel(*background, 80, 0), white);
  const struct {
    double peak;
    double playGain;
    bool flat;
  } cases[] = {{0.25, 4.0, false}, {0.1, 5.0, false}, {1.0, 1.0, false}, {2.0, 1.0, false},
               {0.0, 5.0, true},   {1e-310, 5.0, true}};
  for (const auto& c : cases) {
    std::vector<double> capture = {c.peak, -c.peak / 2, c.peak / 4};
    EndWithCapture(capture, c.peak);
    std::vector<double> expected;
    for (double v : capture) expected.push_back(v * c.playGain * (double)0.8f);
    EXPECT_EQ(Samples(*State().recording), expected) << "peak " << c.peak;
    EXPECT_EQ(Samples(*State().processed), expected) << "peak " << c.peak;

    const Canvas& strip = *State().waveCanvas;
    if (c.flat) {
      for (int y = 0; y < 77; ++y)
        for (int x = 0; x < 161; ++x) {
          std::uint32_t want = y == 39 ? white : Pixel(*background, x, y);
          ASSERT_EQ(Pixel(strip, x, y), want) << "peak " << c.peak << " at " << x << "," << y;
        }
    } else if (c.peak <= 1.0) {
      EXPECT_EQ(Pixel(strip, 80, 0), white) << "peak " << c.peak;
    }
  }
}

// The scaling goes over a capture in parts that threads take side by side: every value and the strip
// come out the same for any number of threads, over a whole 30 s capture whose parts cross many pages.
TEST_F(RecordingTest, NormalisationIsTheSameOnAnyNumberOfThreads) {
  const int threadsBefore = dsp::WorkerCount();
  std::vector<double> capture;
  double peak = 0.0;
  for (int i = 0; i < 661500; ++i) {
    const double v = 0.4 * std::sin(i * 0.0031) * std::cos(i * 0.00017);
    capture.push_back(v);
    peak = std::max(peak, std::fabs(v));
  }
  const double gain = 1.0 / peak;  // between 1 and 5 here
  std::vector<double> expected;
  for (double v : capture) expected.push_back(v * gain * (double)0.8f);
  std::vector<std::uint32_t> firstStrip;
  for (int threads : {1, 2, 3, 8}) {
    dsp::SetWorkerCount(threads);
    EndWithCapture(capture, peak);
    EXPECT_EQ(Samples(*State().recording), expected) << threads << " threads";
    EXPECT_EQ(Samples(*State().processed), expected) << threads << " threads";
    std::vector<std::uint32_t> strip;
    for (int y = 0; y < 77; ++y)
      for (int x = 0; x < 161; ++x) strip.push_back(Pixel(*State().waveCanvas, x, y));
    if (firstStrip.empty()) firstStrip = strip;
    EXPECT_EQ(strip, firstStrip) << threads << " threads";
  }
  dsp::SetWorkerCount(threadsBefore);
}

// The strip of long captures against the rule taken sample by sample: each sample's row and column,
// a line to the first sample of each new column and a line over the rows of the column before it
// (none while a row of -1 stands for "no row yet"). The captures cross the pass's tiles, its parts
// and the progress bar's moves, on 1, 3 and 8 threads. Two have rows below the strip (a peak above 1
// by more than a row: the samples go one after another); one peaks just above 1, its rows all within
// the strip, the loudest in row 0, so its parts are placed side by side; the 30 s one is quiet.
TEST_F(RecordingTest, StripOfALongCaptureFollowsTheSampleBySampleRule) {
  const int m = 39, width = 161, height = 77;  // the strip: 161 x 77, its middle row 39
  auto reference = [&](const std::vector<double>& capture, double peak) {
    double displayGain = 1.0 / peak;
    if (displayGain < 1.0) displayGain = 1.0;
    const int n = static_cast<int>(capture.size());
    const double columnScale = n > 1 ? width / (n - 1.0) : 0.0;
    WaveStrip strip;
    strip.Begin();
    int lastX = 0, prevY = m, minY = -1, maxY = -1;
    for (int i = 0; i < n; ++i) {
      const int y = m + static_cast<int>(-(capture[static_cast<size_t>(i)] * displayGain) * m);
      const int x = static_cast<int>(i * columnScale);
      if (x > lastX) {
        strip.Line(Point(lastX, prevY), Point(x, y));
        if (minY >= 0 && maxY >= 0) strip.Line(Point(x, minY), Point(x, maxY));
        minY = maxY = -1;
        prevY = y;
        lastX = x;
      } else {
        if (minY == -1 || y < minY) minY = y;
        if (y > maxY) maxY = y;
      }
    }
    std::unique_ptr<Canvas> c(new Canvas());
    c->Construct(Rectangle(0, 0, width, height));
    DrawingClass drawing("/Res/sprite.png");
    strip.DrawPending(*c, drawing);
    return c;
  };
  const struct {
    int samples;
    double amplitude;
    int oddEvery;  // every so many samples one at 1.03, whose row is -1 when the peak is above 1
  } cases[] = {{50000, 0.6, 0}, {30001, 2.0, 0}, {24000, 1.5, 7}, {40000, 1.02, 0}, {661500, 0.3, 0}};
  const int threadsBefore = dsp::WorkerCount();
  for (const auto& c : cases) {
    std::vector<double> capture;
    double peak = 0.0;
    for (int i = 0; i < c.samples; ++i) {
      double v = c.amplitude * std::sin(i * 0.013) * std::sin(i * 0.00071);
      if (c.oddEvery && i % c.oddEvery == 3) v = 1.03;
      capture.push_back(v);
      peak = std::max(peak, std::fabs(v));
    }
    std::unique_ptr<Canvas> want = reference(capture, peak);
    for (int threads : {1, 3, 8}) {
      dsp::SetWorkerCount(threads);
      EndWithCapture(capture, peak);
      int differing = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) differing += Pixel(*State().waveCanvas, x, y) != Pixel(*want, x, y);
      EXPECT_EQ(differing, 0) << c.samples << " samples, amplitude " << c.amplitude << ", " << threads << " threads";
    }
  }
  dsp::SetWorkerCount(threadsBefore);
}

TEST_F(RecordingTest, OneSampleLiesInColumnZeroWithNoLine) {
  std::unique_ptr<Canvas> background = Background();
  EndWithCapture({0.3}, 0.3);
  for (int y = 0; y < 77; ++y)
    for (int x = 0; x < 161; ++x) ASSERT_EQ(Pixel(*State().waveCanvas, x, y), Pixel(*background, x, y)) << x << "," << y;
  EXPECT_EQ(State().recording->GetLimit(), 1);
}

TEST_F(RecordingTest, StoppedBeforeAnyBlockGivesAnEmptyRecording) {
  Record({});
  EXPECT_TRUE(State().hasRecording);
  EXPECT_EQ(State().processed->GetLimit(), 0);
  EXPECT_EQ(State().recording->GetLimit(), 0);
}

TEST_F(RecordingTest, ALoneLastByteOfABlockIsIgnored) {
  Command(ActionId::kRecord);
  Osp::Base::ByteBuffer block;
  block.Construct(5);
  block.SetShort(1000);
  block.SetShort(-1000);
  block.SetByte(0x7F);
  block.Rewind();
  Form().OnAudioInBufferIsFilled(&block);
  EXPECT_EQ(State().capture->GetPosition(), 2);
  Command(ActionId::kRecord);  // the device's queue (holding the block again) is dropped here
  EXPECT_EQ(State().recording->GetLimit(), 2);
}

// A block that meets the end of the 30 seconds: what fits is stored (filtered, peak measured), and the
// block stops just past the first sample that found no room and is not queued again; a block that
// fits whole is rewound for the device. Each case starts a fresh app, so the filter starts cleared.
TEST_F(RecordingTest, ABlockAtTheThirtySecondEndKeepsWhatFits) {
  const struct {
    int room;           // samples left in the capture
    int bytes;          // bytes in the block
    int blockPosition;  // where the block is left
    int stored;
  } cases[] = {{3, 10, 8, 3}, {5, 10, 0, 5}, {0, 8, 2, 0}, {1, 5, 4, 1}, {8, 5, 0, 2}};
  const std::vector<std::int16_t> in = {-32768, 20000, -12345, 32767, 777};
  for (const auto& c : cases) {
    StopApp();
    StartApp();
    Command(ActionId::kRecord);
    ASSERT_TRUE(State().isRecording);
    Osp::Base::Buffer<double>& p = *State().capture;
    const int start = p.GetCapacity() - c.room;
    p.SetPosition(start);
    Osp::Base::ByteBuffer block;
    block.Construct(c.bytes);
    for (std::int16_t s : in) block.SetShort(s);  // as many as fit
    if (block.HasRemaining()) block.SetByte(0x7F);
    block.SetPosition(c.bytes / 2);  // the handler starts from the block's first byte whatever its position
    Form().OnAudioInBufferIsFilled(&block);

    EXPECT_EQ(block.GetPosition(), c.blockPosition) << "room " << c.room << ", " << c.bytes << " bytes";
    EXPECT_EQ(block.GetLimit(), c.bytes);
    EXPECT_EQ(p.GetPosition(), start + c.stored) << "room " << c.room << ", " << c.bytes << " bytes";
    double peak = 0.0;
    std::vector<double> want = Filtered(std::vector<std::int16_t>(in.begin(), in.begin() + c.stored), peak);
    for (int i = 0; i < c.stored; ++i) {
      double got = 0.0;
      p.GetAt(start + i, got);
      EXPECT_EQ(got, want[static_cast<size_t>(i)]) << "room " << c.room << ", sample " << i;
    }
    EXPECT_EQ(State().peak, peak) << "room " << c.room;
    Command(ActionId::kRecord);  // the device's queue (perhaps holding the block again) is dropped here
  }
}

TEST_F(RecordingTest, NoMicrophoneSaysSoAndStaysIdle) {
  Record(Tone(kBlock, 440.0, 9000.0));
  const std::vector<double> earlier = Samples(*State().recording);
  Command(ActionId::kRobotVoice);
  ASSERT_TRUE(App().WaitForThreads());
  const std::vector<double> robot = Samples(*State().processed);
  ASSERT_NE(robot, earlier);

  App().Host().SetCaptureAvailable(false);
  MarkBoxes();
  Command(ActionId::kRecord);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].substr(0, 14), "No microphone|");
  EXPECT_GT(Boxes()[0].size(), 20u);
  EXPECT_FALSE(State().isRecording);
  EXPECT_FALSE(State().timer->IsArmed());
  EXPECT_FALSE(App().Host().ScreenSaverHeld());
  // The earlier take and its effect are all there.
  EXPECT_EQ(Samples(*State().recording), earlier);
  EXPECT_EQ(Samples(*State().processed), robot);
  EXPECT_EQ(State().effect, 3);

  // Nothing restarts by itself.
  MarkBoxes();
  App().Advance(65000);
  EXPECT_FALSE(State().isRecording);
  EXPECT_TRUE(Boxes().empty());
}

// A microphone that stops delivering leaves the device out of its recording state; the button and the
// countdown still end the recording.
TEST_F(RecordingTest, ARecordingCanBeEndedWhenTheDeviceStoppedByItself) {
  for (bool byCountdown : {false, true}) {
    Command(ActionId::kRecord);
    std::vector<std::int16_t> in = Tone(kBlock, 440.0, 9000.0);
    App().FeedMicrophone(in.data(), kBlock);
    State().audioIn->Stop();
    ASSERT_NE(State().audioIn->GetState(), Osp::Media::AUDIOIN_STATE_RECORDING);
    if (byCountdown) {
      App().Advance(31000);
    } else {
      Command(ActionId::kRecord);
    }
    EXPECT_FALSE(State().isRecording) << byCountdown;
    EXPECT_EQ(State().recording->GetLimit(), kBlock) << byCountdown;
    EXPECT_FALSE(State().timer->IsArmed()) << byCountdown;
  }
}

// A device event still on its way from a playback that was just stopped must not move the capture, and
// a capture block from a capture just abandoned must touch neither the capture nor the earlier sound.
TEST_F(RecordingTest, LeftoverDeviceEventsDoNotTouchTheCaptureOrTheEarlierSound) {
  SetSound(std::vector<double>(100000, 0.25));
  Command(ActionId::kPlay);
  App().Advance(300);
  Command(ActionId::kRecord);  // stops the playback, starts a capture
  ASSERT_TRUE(State().isRecording);
  Form().OnAudioOutBufferEndReached(*State().audioOut);
  std::vector<std::int16_t> in = Tone(kBlock, 440.0, 9000.0);
  App().FeedMicrophone(in.data(), kBlock);
  EXPECT_TRUE(App().Host().ScreenSaverHeld());
  Command(ActionId::kRecord);
  EXPECT_EQ(State().recording->GetLimit(), kBlock);
  std::vector<double> earlier = Samples(*State().processed);

  Command(ActionId::kRecord);
  App().FeedMicrophone(in.data(), kBlock);
  App().Background();
  Osp::Base::ByteBuffer block;
  block.Construct(2 * kBlock);
  while (block.GetRemaining() >= 2) block.SetShort(12000);
  block.Rewind();
  const int captured = State().capture->GetPosition();
  Form().OnAudioInBufferIsFilled(&block);
  EXPECT_EQ(Samples(*State().processed), earlier);
  EXPECT_EQ(State().processed->GetPosition(), kBlock);  // where the end of the first take left it
  EXPECT_EQ(State().capture->GetPosition(), captured);
}

}  // namespace
