// The live pipeline's timing rules, with the test as both devices: it calls the capture and playback
// callbacks itself, in the order a glitch would bring them, while the pipeline's own processing thread
// runs. What was played is compared slot by slot with the chain's offline output of what was captured.
//  - an underrun plays silence and drops as many late samples when they come with the ones due, so
//    every later sample keeps its slot; late samples that come at their usual pace play late, every
//    later one by the same amount;
//  - no more than maxWaitingBuffers buffers wait to be played: the oldest beyond are dropped;
//  - a captured block lost to a full ring becomes zeros, so every later sample keeps its slot;
//  - processed samples with no room in the playback ring are dropped and counted.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/live/LiveChain.h"
#include "app/live/LivePipeline.h"
#include "app/live/WavWriter.h"
#include "support/TempFolder.h"

namespace {

using Samples = std::vector<std::int16_t>;
constexpr int kBuffer = 256;

/// A tone that never crosses zero on a sample, so a silenced slot cannot pass for a played one.
Samples Tone(size_t n) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(12000.0 * std::sin(0.05 * static_cast<double>(i)) + 300.0);
  return s;
}

Samples ReadWav(const std::string& path) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  Samples s(static_cast<size_t>(info.frames));
  sf_read_short(f, s.data(), info.frames);
  sf_close(f);
  return s;
}

class LivePipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Make("live-pipeline"));
    ASSERT_TRUE(savedIn_.Open(folder_.Path() + "/in.wav", error_)) << error_;
    ASSERT_TRUE(savedOut_.Open(folder_.Path() + "/out.wav", error_)) << error_;
  }

  LivePipeline::Options Options() {
    LivePipeline::Options o;
    o.effect = LiveEffect::None;
    o.deviceBuffer = kBuffer;
    o.ringSeconds = 0.0;  // the smallest rings: 16384 samples each
    o.saveInput = &savedIn_;
    o.saveOutput = &savedOut_;
    return o;
  }

  void Capture(LivePipeline& p, const Samples& from, size_t& next, size_t blocks) {
    for (size_t b = 0; b < blocks; ++b, next += kBuffer) LivePipeline::CaptureCallback(&p, from.data() + next, kBuffer);
  }

  /// Waits until the processing thread has handed on `samples` samples (at most 5 s).
  static bool WaitProcessed(const LivePipeline& p, std::uint64_t samples) {
    for (int i = 0; i < 5000 && p.Counts().processed < samples; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return p.Counts().processed >= samples;
  }

  /// One playback callback; its samples are appended to `played`.
  static void Play(LivePipeline& p, Samples& played) {
    Samples block(kBuffer, -1);
    LivePipeline::PlaybackCallback(&p, block.data(), kBuffer);
    played.insert(played.end(), block.begin(), block.end());
  }

  /// Ends the input, plays until the pipeline is drained, stops it, closes the files.
  void Finish(LivePipeline& p, Samples& played) {
    p.EndOfInput();
    for (int i = 0; i < 1000 && !p.Drained(2); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Play(p, played);
    }
    ASSERT_TRUE(p.Drained(2));
    p.Stop();
    ASSERT_TRUE(savedIn_.Close());
    ASSERT_TRUE(savedOut_.Close());
  }

  TempFolder folder_;
  WavWriter savedIn_, savedOut_;
  std::string error_;
};

TEST_F(LivePipelineTest, AnUnderrunPlaysSilenceAndLaterSamplesKeepTheirSlots) {
  const Samples input = Tone(40 * kBuffer);
  const Samples offline = RenderLiveOffline(LiveEffect::None, kLiveDefaultVolume, {}, input);
  LivePipeline p(Options());
  p.Start();
  size_t next = 0;
  Samples played;
  Capture(p, input, next, 2);
  ASSERT_TRUE(WaitProcessed(p, 2 * kBuffer));
  // The start margin (a quarter of a buffer's time after the first processed samples) is waited out.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Play(p, played);  // slot 0: the start
  Play(p, played);
  Play(p, played);  // slots 512..767: nothing there yet
  Capture(p, input, next, 2);
  ASSERT_TRUE(WaitProcessed(p, 4 * kBuffer));
  Play(p, played);  // the late block 2 is dropped; block 3 plays in its own slots
  for (int i = 0; i < 36; ++i) {
    Capture(p, input, next, 1);
    ASSERT_TRUE(WaitProcessed(p, next));
    Play(p, played);
  }
  Finish(p, played);

  const LiveCounts counts = p.Counts();
  EXPECT_EQ(counts.underruns, 1u);
  EXPECT_EQ(counts.underrunSamples, static_cast<std::uint64_t>(kBuffer));
  EXPECT_EQ(counts.overruns, 0u);
  EXPECT_EQ(counts.startSlot, 0u);
  const Samples stream = ReadWav(folder_.Path() + "/out.wav");
  ASSERT_EQ(stream.size(), input.size());
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), played.begin())) << "--save-output is what was played";
  for (size_t t = 0; t < stream.size(); ++t) {
    const bool silenced = t >= 2 * kBuffer && t < 3 * kBuffer;
    ASSERT_EQ(stream[t], silenced ? 0 : offline[t]) << "slot " << t;
  }
  EXPECT_TRUE(ReadWav(folder_.Path() + "/in.wav") == input);
}

// The capture's clock falls one buffer behind for good: the late block is played (not dropped), and
// every later sample plays one buffer late. Later the capture runs ahead by more than the cap allows:
// the oldest waiting samples are dropped, and the rest play in order.
TEST_F(LivePipelineTest, LateSamplesAtTheirUsualPacePlayLateAndTheWaitIsCapped) {
  const Samples input = Tone(60 * kBuffer);
  const Samples offline = RenderLiveOffline(LiveEffect::None, kLiveDefaultVolume, {}, input);
  LivePipeline::Options options = Options();
  options.maxWaitingBuffers = 4;
  LivePipeline p(std::move(options));
  p.Start();
  size_t next = 0;
  Samples played;
  Capture(p, input, next, 1);
  ASSERT_TRUE(WaitProcessed(p, kBuffer));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Play(p, played);  // slot 0: block 0
  Play(p, played);  // slots 256..511: block 1 is late
  for (int i = 0; i < 20; ++i) {  // from now on each block comes one callback late
    Capture(p, input, next, 1);
    ASSERT_TRUE(WaitProcessed(p, next));
    Play(p, played);
  }
  Capture(p, input, next, 10);  // the capture runs ahead: 10 blocks at once
  ASSERT_TRUE(WaitProcessed(p, next));
  Play(p, played);  // takes one; of the 9 waiting, the 5 oldest go
  const LiveCounts ahead = p.Counts();
  EXPECT_EQ(ahead.overruns, 1u);
  EXPECT_EQ(ahead.overrunSamples, 5u * kBuffer);
  EXPECT_EQ(ahead.underruns, 1u);
  EXPECT_EQ(ahead.underrunSamples, static_cast<std::uint64_t>(kBuffer));
  Finish(p, played);

  const Samples stream = ReadWav(folder_.Path() + "/out.wav");
  Samples expected(offline.begin(), offline.begin() + kBuffer);  // block 0
  expected.insert(expected.end(), kBuffer, 0);                    // the underrun
  expected.insert(expected.end(), offline.begin() + kBuffer, offline.begin() + 22 * kBuffer);  // blocks 1..21
  expected.insert(expected.end(), offline.begin() + 27 * kBuffer, offline.begin() + 31 * kBuffer);  // 22..26 dropped
  EXPECT_TRUE(stream == expected) << stream.size() << " against " << expected.size();
}

TEST_F(LivePipelineTest, ALostCaptureBlockBecomesZerosAndLaterSamplesKeepTheirSlots) {
  const Samples input = Tone(80 * kBuffer);
  LivePipeline::Options options = Options();
  options.maxWaitingBuffers = 1000;  // the whole backlog may wait
  LivePipeline p(std::move(options));
  size_t next = 0;
  Samples played;
  // The processing thread is not running yet: 64 blocks fill the capture ring, the next 3 are lost.
  Capture(p, input, next, 67);
  p.Start();
  ASSERT_TRUE(WaitProcessed(p, 64 * kBuffer));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 0; i < 64; ++i) Play(p, played);
  for (int i = 0; i < 13; ++i) {
    Capture(p, input, next, 1);
    ASSERT_TRUE(WaitProcessed(p, next));
    Play(p, played);
  }
  Finish(p, played);

  const LiveCounts counts = p.Counts();
  EXPECT_EQ(counts.overruns, 1u);
  EXPECT_EQ(counts.overrunSamples, 3u * kBuffer);
  EXPECT_EQ(counts.underruns, 0u);
  Samples expected = input;
  std::fill(expected.begin() + 64 * kBuffer, expected.begin() + 67 * kBuffer, 0);
  const Samples saved = ReadWav(folder_.Path() + "/in.wav");
  EXPECT_TRUE(saved == expected) << "--save-input is the stream with zeros in the lost slots";
  EXPECT_TRUE(ReadWav(folder_.Path() + "/out.wav") == RenderLiveOffline(LiveEffect::None, 3, {}, expected));
}

TEST_F(LivePipelineTest, ProcessedSamplesWithNoRoomToPlayAreDroppedAndCounted) {
  const Samples input = Tone(66 * kBuffer);
  LivePipeline::Options options = Options();
  options.maxWaitingBuffers = 1000;  // only the ring's size limits what waits
  LivePipeline p(std::move(options));
  p.Start();
  size_t next = 0;
  // Nobody plays: 64 blocks fill the playback ring, the last 2 find no room.
  for (int i = 0; i < 66; ++i) {
    Capture(p, input, next, 1);
    ASSERT_TRUE(WaitProcessed(p, next));
  }
  const LiveCounts counts = p.Counts();
  EXPECT_EQ(counts.overruns, 1u);
  EXPECT_EQ(counts.overrunSamples, 2u * kBuffer);
  Samples played;
  Finish(p, played);
  const Samples stream = ReadWav(folder_.Path() + "/out.wav");
  Samples offline = RenderLiveOffline(LiveEffect::None, 3, {}, input);
  offline.resize(64 * kBuffer);
  EXPECT_TRUE(stream == offline);
}

}  // namespace
