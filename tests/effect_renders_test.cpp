// The two render loops: their events and progress percents, block handling, the carrier loading (odd,
// empty, missing, over-long files, the clamp), and bit-for-bit agreement with the plain loops.

#include <gtest/gtest.h>

#include <vector>

#include "effects/io/CarrierSound.h"
#include "effects/render/EffectRenders.h"
#include "support/EffectFixtures.h"
#include "support/RenderFixtures.h"
#include "support/ReferenceRenders.h"
#include "support/SpeechSignal.h"
#include "effects/dsp/velPitchShift.h"

namespace {

using effects_test::Contents;
using effects_test::MakeBuffer;
using effects_test::RecordingListener;
using effects_test::RenderEvent;

std::vector<RenderEvent> Progress(const std::vector<RenderEvent>& events) {
  std::vector<RenderEvent> progress;
  for (const RenderEvent& e : events)
    if (e.event == 2) progress.push_back(e);
  return progress;
}

void ExpectFraming(const std::vector<RenderEvent>& events, const char* name) {
  ASSERT_GE(events.size(), 2u) << name;
  EXPECT_EQ(events.front(), (RenderEvent{1, 0, 100})) << name;
  EXPECT_EQ(events.back(), (RenderEvent{4, 0, 0})) << name;
  for (size_t i = 1; i + 1 < events.size(); i++) {
    EXPECT_EQ(events[i].event, 2) << name << " event " << i;
    EXPECT_EQ(events[i].maximum, 0) << name << " event " << i;
  }
}

class Renders : public ::testing::Test {
 protected:
  // Renders the first `samples` of the speech signal; `positions` gets processed's position at each event.
  std::vector<RenderEvent> Pitch(int samples, float factor = 1.7f) {
    auto recording = MakeBuffer(std::vector<double>(speech::SpeechSignal().begin(),
                                                    speech::SpeechSignal().begin() + samples), 661500);
    processed = MakeBuffer(std::vector<double>((size_t)samples, 9.0), 661500);
    RecordingListener listener;
    listener.watched = processed.get();
    RenderPitchShift(shifter, factor, 16384, *recording, *processed, shiftIn.data(), shiftOut.data(), listener);
    EXPECT_EQ(processed->GetPosition(), samples);
    positions = listener.positions;
    return listener.events;
  }
  std::vector<RenderEvent> Robo(int samples, Osp::Base::ByteBuffer* carrierFile) {
    auto recording = MakeBuffer(std::vector<double>(speech::SpeechSignal().begin(),
                                                    speech::SpeechSignal().begin() + samples), 661500);
    processed = MakeBuffer(std::vector<double>((size_t)samples, 9.0), 661500);
    RecordingListener listener;
    listener.watched = processed.get();
    RenderRoboVoice(22050, 16384, carrierFile, *recording, *processed, listener);
    EXPECT_EQ(processed->GetPosition(), samples);
    positions = listener.positions;
    return listener.events;
  }

  velPitchShift shifter{512, 4, 22050.0f};
  std::vector<float> shiftIn = std::vector<float>(16384), shiftOut = std::vector<float>(16384);
  std::unique_ptr<Osp::Base::Buffer<double>> processed;
  std::vector<int> positions;
};

TEST_F(Renders, ProgressEvents) {
  std::vector<unsigned char> bytes = effects_test::CarrierFileBytes();
  ASSERT_EQ(bytes.size(), 88200u) << "res/carrier.raw";
  auto carrier = effects_test::MakeByteBuffer(bytes);
  // percents of the progress events, and how many samples processed held when each was sent.
  struct Case { const char* name; bool robot; int samples; std::vector<int> percents, written; } cases[] = {
      {"pitch 0", false, 0, {}, {}},
      {"pitch 100", false, 100, {}, {}},
      {"pitch 16384", false, 16384, {99}, {0}},
      {"pitch 20000", false, 20000, {81}, {0}},
      {"robot 0", true, 0, {}, {}},
      {"robot 16384", true, 16384, {}, {}},
      {"robot 16385", true, 16385, {99}, {16384}},
      {"robot 16386", true, 16386, {99}, {16384}}};
  for (const Case& c : cases) {
    carrier->Rewind();
    std::vector<RenderEvent> events = c.robot ? Robo(c.samples, carrier.get()) : Pitch(c.samples);
    ExpectFraming(events, c.name);
    std::vector<int> percents;
    for (const RenderEvent& e : Progress(events)) percents.push_back(e.value);
    EXPECT_EQ(percents, c.percents) << c.name;
    std::vector<int> written(positions.begin() + 1, positions.end() - 1);
    EXPECT_EQ(written, c.written) << c.name;
  }
}

TEST_F(Renders, FullRecordingSendsFortyProgressEvents) {
  auto carrier = effects_test::MakeByteBuffer(effects_test::CarrierFileBytes());
  for (bool robot : {false, true}) {
    std::vector<RenderEvent> events = robot ? Robo(661500, carrier.get()) : Pitch(661500);
    const char* name = robot ? "robot" : "pitch";
    ExpectFraming(events, name);
    std::vector<RenderEvent> progress = Progress(events);
    ASSERT_EQ(progress.size(), 40u) << name;
    EXPECT_EQ(progress[0].value, 2) << name;
    EXPECT_EQ(progress[1].value, 4) << name;
    EXPECT_EQ(progress[2].value, 7) << name;
    EXPECT_EQ(progress[3].value, 9) << name;
    for (size_t i = 0; i < progress.size(); i++) {
      // The k-th event reports (int)(float(n) * float(100 / 661500)) for its sample count n.
      int n = robot ? (int)(i + 1) * 16385 - 1 : (int)(i + 1) * 16384 - 1;
      float scale = (float)(100.0 / 661500.0);
      EXPECT_EQ(progress[i].value, (int)((float)n * scale)) << name << " event " << i;
    }
    if (!robot) {
      EXPECT_EQ(progress.back().value, 99);
    }
  }
}

TEST_F(Renders, PartialLastBlockAndDelay) {
  Pitch(20000);  // the last 3616 samples go through a partial block
  std::vector<double> out = Contents(*processed);
  ASSERT_EQ(out.size(), 20000u);
  for (size_t i = 0; i < 128; i++) ASSERT_EQ(out[i], 0.0) << "sample " << i;
  EXPECT_NE(out[19999], 9.0);
  // A second render starts with the first render's last 512 input samples in its first 512 outputs.
  Pitch(16384);
  std::vector<double> second = Contents(*processed);
  double energy = 0;
  for (size_t i = 0; i < 512; i++) energy += second[i] * second[i];
  EXPECT_GT(energy, 0.0);
}

// A `processed` that ends before the recording does takes the render's first samples up to its limit
// and drops the rest, in whole blocks and in the partial last one, for both renders.
TEST_F(Renders, AShorterProcessedKeepsWhatFits) {
  auto carrier = effects_test::MakeByteBuffer(effects_test::CarrierFileBytes());
  for (bool robot : {false, true}) {
    carrier->Rewind();
    if (robot) Robo(40000, carrier.get()); else Pitch(40000);
    const std::vector<double> full = Contents(*processed);
    for (int limit : {17000, 16384, 16385, 39999, 0}) {
      velPitchShift fresh(512, 4, 22050.0f);
      auto recording = MakeBuffer(std::vector<double>(speech::SpeechSignal().begin(),
                                                      speech::SpeechSignal().begin() + 40000), 661500);
      auto shorter = MakeBuffer(std::vector<double>((size_t)limit, 9.0), 661500);
      RecordingListener listener;
      carrier->Rewind();
      if (robot)
        RenderRoboVoice(22050, 16384, carrier.get(), *recording, *shorter, listener);
      else
        RenderPitchShift(fresh, 1.7f, 16384, *recording, *shorter, shiftIn.data(), shiftOut.data(), listener);
      const std::string name = std::string(robot ? "robot" : "pitch") + ", limit " + std::to_string(limit);
      EXPECT_EQ(shorter->GetPosition(), limit) << name;
      EXPECT_EQ(recording->GetPosition(), 40000) << name;
      EXPECT_EQ(Contents(*shorter), std::vector<double>(full.begin(), full.begin() + limit)) << name;
    }
  }
}

TEST_F(Renders, CarrierFiles) {
  // Bytes of a carrier file: a lone trailing byte is ignored; -32768 is clamped to -1.0.
  struct Case { const char* name; std::vector<unsigned char> bytes; std::vector<double> samples; } cases[] = {
      {"empty", {}, {}},
      {"one byte", {0x12}, {}},
      {"odd length", {0xFF, 0x7F, 0x00, 0x80, 0x01}, {1.0, -1.0}},
      {"even length", {0x01, 0x00, 0xFF, 0xFF}, {1 / 32767.0, -1 / 32767.0}}};
  for (const Case& c : cases) {
    auto file = effects_test::MakeByteBuffer(c.bytes);
    Osp::Base::Buffer<double> carrier;
    carrier.Construct(44100);
    LoadCarrierSound(*file, carrier);
    EXPECT_EQ(carrier.GetPosition(), 0) << c.name;
    EXPECT_EQ(Contents(carrier), c.samples) << c.name;
  }
  // Longer than 2 s: only the first 44100 samples are used.
  std::vector<unsigned char> longFile(2 * 50000, 0x01);
  auto file = effects_test::MakeByteBuffer(longFile);
  Osp::Base::Buffer<double> carrier;
  carrier.Construct(44100);
  LoadCarrierSound(*file, carrier);
  EXPECT_EQ(carrier.GetLimit(), 44100);
}

TEST_F(Renders, RobotWithoutUsableCarrierIsSilent) {
  struct Case { const char* name; std::vector<unsigned char> bytes; bool missing; } cases[] = {
      {"missing file", {}, true}, {"empty file", {}, false}, {"one byte", {0x40}, false}};
  for (const Case& c : cases) {
    auto file = effects_test::MakeByteBuffer(c.bytes);
    std::vector<RenderEvent> events = Robo(20000, c.missing ? nullptr : file.get());
    ExpectFraming(events, c.name);
    EXPECT_EQ(Progress(events).size(), 1u) << c.name;
    std::vector<double> out = Contents(*processed);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 0.0) << c.name << " sample " << i;
  }
}

TEST_F(Renders, RobotCarrierOf500SamplesRepeats) {
  // A 1000-byte carrier (500 samples) is used again from its first sample at the 501st sample: the
  // render equals the plain loop, and equals a render with those 500 samples written out twice.
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 500; i++) {
    int16_t s = (int16_t)((i % 100) * 600 - 30000);
    bytes.push_back((unsigned char)(s & 0xFF));
    bytes.push_back((unsigned char)((s >> 8) & 0xFF));
  }
  auto file = effects_test::MakeByteBuffer(bytes);
  std::vector<double> voice = speech::MakeSpeechSignal(30000, 77);
  std::vector<double> plain = reference::RoboRender(bytes, voice);
  auto recording = MakeBuffer(voice);
  processed = MakeBuffer(std::vector<double>(voice.size()));
  RecordingListener listener;
  RenderRoboVoice(22050, 16384, file.get(), *recording, *processed, listener);
  EXPECT_EQ(effects_test::FirstBitDifference(Contents(*processed), plain), -1);
  // The same render with the carrier's first 500 samples written out twice gives the same output.
  std::vector<unsigned char> twice = bytes;
  twice.insert(twice.end(), bytes.begin(), bytes.end());
  auto fileTwice = effects_test::MakeByteBuffer(twice);
  auto again = MakeBuffer(std::vector<double>(voice.size()));
  recording->Rewind();
  RenderRoboVoice(22050, 16384, fileTwice.get(), *recording, *again, listener);
  EXPECT_EQ(effects_test::FirstBitDifference(Contents(*again), Contents(*processed)), -1);
}

TEST_F(Renders, RobotBitForBitWithPlainLoop) {
  std::vector<unsigned char> bytes = effects_test::CarrierFileBytes();
  auto file = effects_test::MakeByteBuffer(bytes);
  std::vector<double> voice(speech::SpeechSignal().begin(), speech::SpeechSignal().begin() + 200000);
  Robo(200000, file.get());
  EXPECT_EQ(effects_test::FirstBitDifference(Contents(*processed), reference::RoboRender(bytes, voice)), -1);
}

}  // namespace
