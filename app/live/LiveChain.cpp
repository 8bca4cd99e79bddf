/*
 * Turns 16-bit voice samples into the chosen effect at the chosen volume. LiveChain does it block
 * by block, keeping filter, shifter, vocoder and carrier between calls; RenderLiveOffline does it
 * in one pass with fresh local objects. Both send each sample through InputStep, the effect and
 * OutputStep, so a change to one path's effect code has to be made in the other to keep their
 * results equal. The robot effect needs a carrier, which the caller loads beforehand with
 * LoadLiveCarrier.
 */
#include "app/live/LiveChain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "effects/dsp/MyVocoderClass.h"
#include "effects/dsp/PcmSample.h"
#include "effects/dsp/SrcBandPassFilter.h"
#include "effects/dsp/velPitchShift.h"
#include "Osp/Base/Buffer.h"
#include "Osp/Io/Storage.h"

namespace {

// 0.8f widened to double (0.800000011920929): the level of every recording the app keeps.
const double kLevel = static_cast<double>(0.8f);

// Anything but High gets the low factor, so it is called only for High and Low.
float PitchFactor(LiveEffect effect) { return effect == LiveEffect::High ? 1.7f : 0.7f; }

/// Steps 1 to 3 for one captured sample.
inline double InputStep(SrcBandPassFilter& filter, std::int16_t s) {
  // Each call moves the filter's state on, so every sample must pass exactly once and in stream
  // order.
  const double z = SrcBandPassStep(filter, PcmToSample(s) * 0.5);
  // A filtered value of 0.5 leaves as 0.5 * 2 * 0.8, about 0.8.
  return z * kLiveInputGain * kLevel;
}

/// Step 5 for one effect output sample; percent from kLiveVolumePercent.
inline std::int16_t OutputStep(double d, int percent) {
  // Multiplies in 32 bits before dividing: 32767 * 90 is 2949030, which gives 29490. With percent
  // at most 90 the result fits 16 bits again.
  return static_cast<std::int16_t>(static_cast<std::int32_t>(SampleToPcm(d)) * percent / 100);
}

// The single place for the filter's settings, shared by the live and the offline path.
void InitBandPass(SrcBandPassFilter& filter) { InitSrcBandPassFilter(filter, 100.0, 5.0, 5000.0, 10.0); }

/// The carrier as the app holds it: a buffer of kLiveCarrierSamples, flipped to the samples loaded.
void FillCarrier(const std::vector<double>& samples, Osp::Base::Buffer<double>& carrier) {
  carrier.Construct(kLiveCarrierSamples);
  for (size_t i = 0; i < samples.size() && carrier.HasRemaining(); ++i) carrier.Set(samples[i]);
  // Sets the limit to the number of samples loaded: after a carrier of 1000 samples, the unfilled
  // rest of the buffer is not read.
  carrier.Flip();
  carrier.Rewind();
}

// Levels outside 1 to 5 are clamped, which keeps the index in range: 0 gives 15, 3 gives 50 and 9
// gives 90.
int Percent(int volume) {
  if (volume < 1) volume = 1;
  if (volume > 5) volume = 5;
  return kLiveVolumePercent[volume - 1];
}

}  // namespace

// The match is exact and case-sensitive; effect is left untouched when no name fits.
bool ParseLiveEffect(const std::string& name, LiveEffect& effect) {
  static const struct {
    const char* name;
    LiveEffect effect;
  } kNames[] = {{"none", LiveEffect::None}, {"high", LiveEffect::High}, {"low", LiveEffect::Low},
                {"robot", LiveEffect::Robot}};
  for (const auto& entry : kNames)
    if (name == entry.name) {
      effect = entry.effect;
      return true;
    }
  return false;
}

const char* LiveEffectName(LiveEffect effect) {
  switch (effect) {
    case LiveEffect::None: return "none";
    case LiveEffect::High: return "high";
    case LiveEffect::Low: return "low";
    case LiveEffect::Robot: return "robot";
  }
  // Reached only by a value that is none of the four enumerators.
  return "none";
}

int LiveEffectDelay(LiveEffect effect) {
  return effect == LiveEffect::High || effect == LiveEffect::Low ? kLiveShiftDelay : 0;
}

std::string LiveCarrierPath() { return Osp::Io::Storage::ResourceDir() + "/carrier.raw"; }

bool LoadLiveCarrier(const std::string& path, std::vector<double>& carrier, std::string& error) {
  // Cleared first, so a failed load leaves an empty carrier and not an earlier one.
  carrier.clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Two bytes for each of 44100 samples, 88200 in all; whatever a longer file holds beyond that is
  // not read.
  unsigned char bytes[2 * kLiveCarrierSamples];
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  // A short count alone may just be the end of the file, so the error flag decides, and it must be
  // read before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = path + ": can't be read";
    return false;
  }
  // A lone trailing byte is not a sample.
  for (size_t i = 0; i + 1 < got; i += 2)
    carrier.push_back(PcmToSample(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)))));
  return true;
}

// Holds all that must last between Process calls. shifter is set only for High and Low, vocoder
// only for Robot; Process uses them unchecked, relying on the effect staying as constructed.
struct LiveChain::State {
  LiveEffect effect;
  int percent;
  SrcBandPassFilter bandPass;
  std::unique_ptr<velPitchShift> shifter;
  std::unique_ptr<MyVocoderClass> vocoder;
  Osp::Base::Buffer<double> carrier;
  // Sized to the largest block, so that Process needs no allocation.
  float shiftIn[kMaxBlock];
  float shiftOut[kMaxBlock];
};

LiveChain::LiveChain(LiveEffect effect, int volume, const std::vector<double>& carrier) : state_(new State()) {
  State& s = *state_;
  s.effect = effect;
  s.percent = Percent(volume);
  InitBandPass(s.bandPass);
  // Frame 512 with oversampling 4 gives steps of 512 / 4 = 128 samples, which is kLiveStep.
  // RenderLiveOffline must use the same arguments.
  if (effect == LiveEffect::High || effect == LiveEffect::Low) s.shifter.reset(new velPitchShift(512, 4, 22050.0f));
  if (effect == LiveEffect::Robot) {
    s.vocoder.reset(new MyVocoderClass());
    s.vocoder->Init();
    FillCarrier(carrier, s.carrier);
  }
}

LiveChain::~LiveChain() = default;

void LiveChain::Process(const std::int16_t* in, std::int16_t* out, int count) {
  State& s = *state_;
  if (count <= 0) return;
  // Samples past the limit are neither read nor written, so callers must split longer input
  // themselves.
  if (count > kMaxBlock) count = kMaxBlock;
  switch (s.effect) {
    case LiveEffect::None:
      for (int i = 0; i < count; ++i) out[i] = OutputStep(InputStep(s.bandPass, in[i]), s.percent);
      break;
    case LiveEffect::High:
    case LiveEffect::Low:
      // The whole block is read into shiftIn before out is written, which lets in and out be the
      // same array.
      for (int i = 0; i < count; ++i) s.shiftIn[i] = static_cast<float>(InputStep(s.bandPass, in[i]));
      s.shifter->Action(PitchFactor(s.effect), count, s.shiftIn, s.shiftOut);
      for (int i = 0; i < count; ++i) out[i] = OutputStep(static_cast<double>(s.shiftOut[i]), s.percent);
      break;
    case LiveEffect::Robot:
      for (int i = 0; i < count; ++i)
        out[i] = OutputStep(s.vocoder->Feed(&s.carrier, InputStep(s.bandPass, in[i])), s.percent);
      break;
  }
}

std::vector<std::int16_t> RenderLiveOffline(LiveEffect effect, int volume, const std::vector<double>& carrier,
                                            const std::vector<std::int16_t>& input) {
  const int percent = Percent(volume);
  const size_t n = input.size();
  std::vector<std::int16_t> output(n);
  SrcBandPassFilter bandPass;
  InitBandPass(bandPass);
  switch (effect) {
    case LiveEffect::None:
      for (size_t i = 0; i < n; ++i) output[i] = OutputStep(InputStep(bandPass, input[i]), percent);
      break;
    case LiveEffect::High:
    case LiveEffect::Low: {
      velPitchShift shifter(512, 4, 22050.0f);
      // The shifter gets the whole input in one call, so these buffers are as long as the input
      // and not limited to kMaxBlock.
      std::vector<float> in(n), out(n);
      for (size_t i = 0; i < n; ++i) in[i] = static_cast<float>(InputStep(bandPass, input[i]));
      shifter.Action(PitchFactor(effect), static_cast<long>(n), in.data(), out.data());
      for (size_t i = 0; i < n; ++i) output[i] = OutputStep(static_cast<double>(out[i]), percent);
      break;
    }
    case LiveEffect::Robot: {
      MyVocoderClass vocoder;
      vocoder.Init();
      Osp::Base::Buffer<double> buffer;
      FillCarrier(carrier, buffer);
      for (size_t i = 0; i < n; ++i) output[i] = OutputStep(vocoder.Feed(&buffer, InputStep(bandPass, input[i])), percent);
      break;
    }
  }
  // As long as the input, with nothing trimmed: for high and low, the 512 samples of delay are
  // still at the front.
  return output;
}
