#pragma once
// The sound chain of `zanifon live`, sample for sample the one the app applies to a recording, with
// the one change live use needs: a fixed gain where the app normalises the finished take.
//   1. the captured 16-bit sample s as PcmToSample(s) * 0.5, as the microphone's capture does;
//   2. the input band-pass filter (100 Hz, 5 kHz; SrcBandPassFilter.h), continuing over the stream;
//   3. times kLiveInputGain, then times 0.8f widened to double. The app raises a finished take by
//      1 / peak (1 to 5 times) and then 0.8f; live cannot see the peak of what is still to come, so it
//      takes the gain the app gives a take whose loudest sample reaches the microphone's full scale
//      (peak 0.5 after step 1): 2. Quieter speech comes out quieter than the app would make it;
//   4. the effect: none; high or low, the pitch shifter at 1.7 or 0.7 (frame 512, oversampling 4,
//      fed as float, delayed by 512 samples: the first 512 output samples are silent); robot, the
//      16-band vocoder over the carrier sound's first 2 seconds, looped (no delay);
//   5. SampleToPcm, then the app's volume level: times 15, 30, 50, 70 or 90 (levels 1 to 5), divided
//      by 100 in integer arithmetic, truncated toward zero, as the app's audio output does.
//
// The chain's state runs on from one Process call to the next, and every call but the last is a whole
// number of the shifter's steps (kLiveStep samples): then the output does not depend on how the
// stream was cut into calls, and equals RenderLiveOffline over the same input, sample for sample.
// The pitch shifter's arrays are module-level (velPitchShift.h): at most one LiveChain exists at a
// time in a process, and nothing else may use the shifter meanwhile.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class LiveEffect { None, High, Low, Robot };

/// "none", "high", "low", "robot"; false for any other name.
bool ParseLiveEffect(const std::string& name, LiveEffect& effect);
const char* LiveEffectName(LiveEffect effect);

constexpr int kLiveRate = 22050;
/// The pitch shifter's step: what a Process call's length is a multiple of, except the last call's.
constexpr int kLiveStep = 128;
/// Samples by which high and low are delayed (the shifter's frame); none and robot have no delay.
constexpr int kLiveShiftDelay = 512;
/// The fixed gain of step 3 (before 0.8f).
constexpr double kLiveInputGain = 2.0;
/// The app's output volume (per cent) of volume level 1 to 5.
constexpr int kLiveVolumePercent[5] = {15, 30, 50, 70, 90};
/// The level the app starts with.
constexpr int kLiveDefaultVolume = 3;
/// The samples of the carrier the robot voice uses: 2 seconds.
constexpr int kLiveCarrierSamples = 2 * kLiveRate;

/// The samples of effect's output that precede the first one made from the input.
int LiveEffectDelay(LiveEffect effect);

/// The robot voice's carrier file (headerless signed 16-bit little-endian mono at 22050 Hz) as the app
/// loads it: its first kLiveCarrierSamples samples as PcmToSample values, fewer when it is shorter. False
/// with the reason in `error` when it cannot be read; an empty file gives an empty carrier (a silent
/// robot voice, as in the app).
bool LoadLiveCarrier(const std::string& path, std::vector<double>& carrier, std::string& error);
/// The carrier file the app uses: carrier.raw in the program's resources.
std::string LiveCarrierPath();

class LiveChain {
 public:
  /// volume: level 1 to 5. carrier: used by robot only.
  LiveChain(LiveEffect effect, int volume, const std::vector<double>& carrier);
  ~LiveChain();
  LiveChain(const LiveChain&) = delete;
  LiveChain& operator=(const LiveChain&) = delete;

  /// The largest count one Process call takes.
  static constexpr int kMaxBlock = 4096;
  /// Runs count captured samples through the chain into out (count <= kMaxBlock; in and out may be the
  /// same). Allocates nothing, takes no lock and makes no system call.
  void Process(const std::int16_t* in, std::int16_t* out, int count);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The whole chain in one pass over `input`: the effect over all of it in a single call. The same
/// samples LiveChain gives for the same input cut into any blocks of whole steps. Constructs (and so
/// resets) the process's pitch shifter.
std::vector<std::int16_t> RenderLiveOffline(LiveEffect effect, int volume, const std::vector<double>& carrier,
                                            const std::vector<std::int16_t>& input);
