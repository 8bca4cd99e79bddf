#pragma once
// The moving parts of `zanifon live` between the two devices:
//
//   capture callback --capture ring--> processing thread --playback ring--> playback callback
//                                         |   ^                                   |
//                                 save files  +----------- played ring -----------+
//
// The callbacks run on the devices' own threads and only copy samples to or from their ring, update
// counters kept as atomics and post a semaphore (which never blocks): they never allocate, lock or wait.
// The processing thread cuts the captured stream into whole shifter steps (kLiveStep), runs them
// through the LiveChain, writes the save files, and hands the result on.
//
// Timing. Every captured sample has a slot on the capture clock and, once the playback has started,
// every processed sample k is played in slot D + k of the playback stream, D fixed at the start:
//  - start: the playback plays silence (not counted as an underrun) until the first callback that
//    finds a whole device buffer of processed samples that were there for at least a quarter of a
//    device buffer's time; that callback is the played stream's slot 0. That time is the least margin
//    by which a processed block is ready before the callback that plays it, so that the callbacks'
//    jitter does not turn into underruns. (The command opens the playback half a buffer after the
//    capture, which gives that margin at once on drivers that start a device's clock when it opens.)
//  - underrun: a playback callback that finds fewer samples than it must play plays what there is,
//    then silence for the rest (one underrun, its samples counted), and owes the samples it could not
//    play. When the late samples come together with the ones due at a later callback (the processing
//    was held up and catches up), as many are dropped, so every later sample keeps its slot. When
//    they come at their usual pace, only late (the capture device's clock fell behind the playback's,
//    as two free-running clocks do, SDL's disk driver under load), dropping them would silence the
//    stream for good: they are played, every later sample one debt later, and the debt is let go.
//    Either way the later samples keep their timing against each other.
//  - the delay is capped: processed samples waiting beyond maxWaitingBuffers device buffers after a
//    callback has taken its own (the capture's clock ran ahead of the playback's) are dropped, the
//    oldest first: one overrun, its samples counted.
//  - overrun: a captured block that finds no room in the capture ring (the processing fell behind by
//    more than the ring holds) is lost; as many zeros take its place in the stream before the next
//    block that fits, so the samples after it keep their slots (a loss at the very end, with no block
//    after it, leaves no zeros). Processed samples that find no room in
//    the playback ring (the playback takes samples slower than the capture gives them) are dropped;
//    each run of drops is one overrun, its samples counted.
// The stream handed to the chain, zeros included, is what --save-input keeps; what the playback put
// into the device from slot 0 on, silences included and dropped samples not, is what --save-output
// keeps: with no underrun that is exactly the chain's output of the saved input, sample for sample.

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "app/live/LiveChain.h"
#include "app/live/SpscRing.h"
#include "app/live/WavWriter.h"

struct LiveCounts {
  std::uint64_t captured = 0;       ///< samples the capture device gave
  std::uint64_t processed = 0;      ///< samples run through the chain (lost ones as zeros included)
  std::uint64_t played = 0;         ///< samples of the played stream, from its slot 0
  std::uint64_t underruns = 0;      ///< playback callbacks short of samples
  std::uint64_t underrunSamples = 0;
  std::uint64_t overruns = 0;       ///< captured blocks lost, runs of processed samples dropped
  std::uint64_t overrunSamples = 0;
  std::uint64_t startSlot = 0;      ///< silent samples the device played before the played stream began
  std::uint64_t unsaved = 0;        ///< played samples --save-output could not keep (its ring was full)
};

class LivePipeline {
 public:
  struct Options {
    LiveEffect effect = LiveEffect::None;
    int volume = kLiveDefaultVolume;
    std::vector<double> carrier;
    /// The playback device's buffer, in samples: the start margin is a quarter of it.
    int deviceBuffer = 256;
    /// Device buffers of processed samples that may wait for the playback beyond the one it takes
    /// (93 ms with 256-sample buffers).
    int maxWaitingBuffers = 8;
    /// Seconds of sound each ring holds.
    double ringSeconds = 2.0;
    WavWriter* saveInput = nullptr;
    WavWriter* saveOutput = nullptr;
  };

  explicit LivePipeline(Options options);
  ~LivePipeline();
  LivePipeline(const LivePipeline&) = delete;
  LivePipeline& operator=(const LivePipeline&) = delete;

  /// The device callbacks (ZanifonLiveCaptureFn / ZanifonLivePlaybackFn), user = this pipeline. A
  /// capture call with count 0 is the end of a fed input, as EndOfInput.
  static void CaptureCallback(void* user, const std::int16_t* samples, int count);
  static void PlaybackCallback(void* user, std::int16_t* samples, int count);

  /// Starts the processing thread.
  void Start();
  /// No more capture callbacks will come (the capture device is closed): the processing thread runs
  /// the rest of the stream through, the last partial step too. Main thread.
  void EndOfInput();
  /// The playback has played every processed sample, and has since been called `tailCallbacks` more
  /// times (so the device has taken the last of them). Any thread.
  bool Drained(int tailCallbacks) const;
  /// Playback callbacks so far (a snapshot).
  std::uint64_t PlaybackCalls() const { return playbackCalls_.load(std::memory_order_acquire); }
  /// Stops the processing thread after it has saved what the playback played. Main thread, once the
  /// playback device is closed.
  void Stop();

  LiveCounts Counts() const;

 private:
  void OnCapture(const std::int16_t* samples, int count);
  void OnPlayback(std::int16_t* samples, int count);
  void Run();
  void SavePlayed();
  static std::int64_t NowNs();

  Options options_;
  LiveChain chain_;
  SpscRing<std::int16_t> captureRing_;
  SpscRing<std::int16_t> playbackRing_;
  SpscRing<std::int16_t> playedRing_;
  sem_t wake_;
  std::thread thread_;
  std::atomic<bool> inputEnded_{false};
  std::atomic<bool> quit_{false};
  /// Set by the processing thread after its last push, once inputEnded_ was seen.
  std::atomic<bool> processingDone_{false};

  // Written by the capture callback only.
  std::uint64_t pendingGap_ = 0;  ///< lost samples whose zeros are not in the ring yet
  std::atomic<std::uint64_t> captured_{0};
  std::atomic<std::uint64_t> captureOverruns_{0};
  std::atomic<std::uint64_t> captureLost_{0};

  // Written by the processing thread only.
  bool dropping_ = false;  ///< the last block did not fit whole into the playback ring
  std::atomic<std::uint64_t> processed_{0};
  std::atomic<std::uint64_t> dropRuns_{0};
  std::atomic<std::uint64_t> dropped_{0};
  /// When the first processed samples were handed to the playback (steady clock, ns; 0: not yet).
  std::atomic<std::int64_t> firstOutputNs_{0};
  std::unique_ptr<std::int16_t[]> in_;
  std::unique_ptr<std::int16_t[]> out_;
  std::unique_ptr<std::int16_t[]> saveBlock_;

  // Written by the playback callback only.
  std::atomic<std::uint64_t> playbackDrops_{0};
  std::atomic<std::uint64_t> playbackDropped_{0};
  bool started_ = false;
  bool finished_ = false;
  std::uint64_t debt_ = 0;  ///< samples owed for underruns: dropped as they come
  std::atomic<std::uint64_t> playbackCalls_{0};
  std::atomic<std::uint64_t> callsAtFinish_{0};
  std::atomic<bool> finishedFlag_{false};
  std::atomic<std::uint64_t> played_{0};
  std::atomic<std::uint64_t> startSlot_{0};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> underrunSamples_{0};
  std::atomic<std::uint64_t> savedLost_{0};
};
