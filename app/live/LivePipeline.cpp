#include "app/live/LivePipeline.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

std::size_t RingSamples(double seconds) {
  const double n = seconds * kLiveRate;
  return n < 4 * LiveChain::kMaxBlock ? 4 * LiveChain::kMaxBlock : static_cast<std::size_t>(n);
}

}  // namespace

LivePipeline::LivePipeline(Options options)
    : options_(std::move(options)),
      chain_(options_.effect, options_.volume, options_.carrier),
      captureRing_(RingSamples(options_.ringSeconds)),
      playbackRing_(RingSamples(options_.ringSeconds)),
      // What was played waits here only until the processing thread's next round (at most 20 ms).
      playedRing_(RingSamples(options_.ringSeconds)),
      in_(new std::int16_t[LiveChain::kMaxBlock]),
      out_(new std::int16_t[LiveChain::kMaxBlock]),
      saveBlock_(new std::int16_t[LiveChain::kMaxBlock]) {
  sem_init(&wake_, 0, 0);
}

LivePipeline::~LivePipeline() {
  Stop();
  sem_destroy(&wake_);
}

std::int64_t LivePipeline::NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void LivePipeline::CaptureCallback(void* user, const std::int16_t* samples, int count) {
  static_cast<LivePipeline*>(user)->OnCapture(samples, count);
}

void LivePipeline::PlaybackCallback(void* user, std::int16_t* samples, int count) {
  static_cast<LivePipeline*>(user)->OnPlayback(samples, count);
}

void LivePipeline::OnCapture(const std::int16_t* samples, int count) {
  if (count <= 0) {
    // The fed input has ended: no more samples come, so the rest can be run through at once.
    inputEnded_.store(true, std::memory_order_release);
    sem_post(&wake_);
    return;
  }
  const std::size_t n = static_cast<std::size_t>(count);
  captured_.store(captured_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  std::size_t room = captureRing_.Room();
  if (pendingGap_ > 0 && room >= pendingGap_ + n) {
    captureRing_.Push(nullptr, pendingGap_);
    room -= pendingGap_;
    pendingGap_ = 0;
  }
  if (pendingGap_ == 0 && room >= n) {
    captureRing_.Push(samples, n);
  } else {
    // Lost: its zeros go in before the next block that fits.
    if (pendingGap_ == 0) captureOverruns_.fetch_add(1, std::memory_order_relaxed);
    pendingGap_ += n;
    captureLost_.fetch_add(n, std::memory_order_relaxed);
  }
  sem_post(&wake_);
}

void LivePipeline::OnPlayback(std::int16_t* samples, int count) {
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  // Read before the ring: when it says done, every sample it pushed is visible below.
  const bool done = processingDone_.load(std::memory_order_acquire);
  std::size_t avail = playbackRing_.Available();
  if (!started_ && !finished_) {
    const std::int64_t first = firstOutputNs_.load(std::memory_order_acquire);
    const std::int64_t margin = static_cast<std::int64_t>(options_.deviceBuffer) * 250000000 / kLiveRate;
    const bool ready = avail >= static_cast<std::size_t>(options_.deviceBuffer) && first != 0 &&
                       NowNs() - first >= margin;
    if (ready || (done && avail > 0)) {
      started_ = true;
      startSlot_.store(playbackCalls_.load(std::memory_order_relaxed) * n, std::memory_order_relaxed);
    } else if (done) {
      finished_ = true;  // nothing was ever processed: an empty played stream
    }
  }
  std::size_t take = 0;
  if (started_ && !finished_) {
    if (debt_ > 0 && avail > 0) {
      if (avail >= debt_ + n) {
        // The late samples came with the ones due now: they are dropped, and the stream is in its
        // slots again.
        playbackRing_.Pop(nullptr, static_cast<std::size_t>(debt_));
        avail -= static_cast<std::size_t>(debt_);
      }
      // Otherwise the samples come late at their usual pace (the capture's clock fell behind the
      // playback's): they play from here on, each later by the debt, which is let go.
      debt_ = 0;
    }
    take = avail < n ? avail : n;
    playbackRing_.Pop(samples, take);
    // The delay is capped: what waits beyond maxWaitingBuffers device buffers (the capture's clock
    // ran ahead of the playback's) is dropped, the oldest first.
    const std::size_t cap = static_cast<std::size_t>(options_.maxWaitingBuffers) * static_cast<std::size_t>(options_.deviceBuffer);
    if (avail - take > cap) {
      const std::size_t excess = avail - take - cap;
      playbackRing_.Pop(nullptr, excess);
      playbackDrops_.fetch_add(1, std::memory_order_relaxed);
      playbackDropped_.fetch_add(excess, std::memory_order_relaxed);
    }
  }
  std::memset(samples + take, 0, (n - take) * sizeof(std::int16_t));
  if (started_ && !finished_) {
    std::size_t stream = n;  // samples of this call that belong to the played stream
    if (take < n) {
      if (done && playbackRing_.Available() == 0) {
        // The end: everything processed has been played; the rest of this call is not part of it.
        finished_ = true;
        stream = take;
      } else {
        underruns_.fetch_add(1, std::memory_order_relaxed);
        underrunSamples_.fetch_add(n - take, std::memory_order_relaxed);
        debt_ += n - take;
      }
    }
    if (playedRing_.Room() >= stream) {
      playedRing_.Push(samples, stream);
    } else {
      savedLost_.fetch_add(stream, std::memory_order_relaxed);
    }
    played_.store(played_.load(std::memory_order_relaxed) + stream, std::memory_order_relaxed);
    sem_post(&wake_);
  }
  const std::uint64_t calls = playbackCalls_.load(std::memory_order_relaxed) + 1;
  if (finished_ && !finishedFlag_.load(std::memory_order_relaxed)) {
    callsAtFinish_.store(calls, std::memory_order_relaxed);
    finishedFlag_.store(true, std::memory_order_release);
  }
  playbackCalls_.store(calls, std::memory_order_release);
}

void LivePipeline::Start() {
  if (!thread_.joinable()) thread_ = std::thread(&LivePipeline::Run, this);
}

void LivePipeline::EndOfInput() {
  inputEnded_.store(true, std::memory_order_release);
  sem_post(&wake_);
}

bool LivePipeline::Drained(int tailCallbacks) const {
  if (!finishedFlag_.load(std::memory_order_acquire)) return false;
  return playbackCalls_.load(std::memory_order_acquire) >=
         callsAtFinish_.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(tailCallbacks);
}

void LivePipeline::Stop() {
  if (!thread_.joinable()) return;
  quit_.store(true, std::memory_order_release);
  sem_post(&wake_);
  thread_.join();
  SavePlayed();
}

void LivePipeline::SavePlayed() {
  for (std::size_t n; (n = playedRing_.Available()) > 0;) {
    const std::size_t run = n < static_cast<std::size_t>(LiveChain::kMaxBlock) ? n : LiveChain::kMaxBlock;
    playedRing_.Pop(saveBlock_.get(), run);
    if (options_.saveOutput) options_.saveOutput->Append(saveBlock_.get(), run);
  }
}

void LivePipeline::Run() {
  // Ahead of the ordinary threads where that is allowed (no error when not): the processing has to keep
  // up with the devices.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -10);
  for (;;) {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 20000000;
    if (until.tv_nsec >= 1000000000) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000;
    }
    while (sem_timedwait(&wake_, &until) != 0 && errno == EINTR) {
    }
    const bool quit = quit_.load(std::memory_order_acquire);
    // Read before the ring: once the input has ended, every captured sample is visible below.
    const bool ended = inputEnded_.load(std::memory_order_acquire);
    for (;;) {
      std::size_t avail = captureRing_.Available();
      std::size_t take = avail < static_cast<std::size_t>(LiveChain::kMaxBlock) ? avail : LiveChain::kMaxBlock;
      // Whole steps only, but for the stream's last call.
      if (!(ended && take == avail)) take -= take % kLiveStep;
      if (take == 0) break;
      captureRing_.Pop(in_.get(), take);
      if (options_.saveInput) options_.saveInput->Append(in_.get(), take);
      chain_.Process(in_.get(), out_.get(), static_cast<int>(take));
      const std::size_t room = playbackRing_.Room();
      const std::size_t fits = take < room ? take : room;
      playbackRing_.Push(out_.get(), fits);
      if (fits < take) {
        // One overrun for each run of drops: a run lasts until a block fits whole again.
        if (!dropping_) dropRuns_.fetch_add(1, std::memory_order_relaxed);
        dropped_.fetch_add(take - fits, std::memory_order_relaxed);
      }
      dropping_ = fits < take;
      if (fits > 0 && firstOutputNs_.load(std::memory_order_relaxed) == 0)
        firstOutputNs_.store(NowNs(), std::memory_order_release);
      // After the push: a count seen includes samples that are in the playback ring (or dropped).
      processed_.store(processed_.load(std::memory_order_relaxed) + take, std::memory_order_release);
    }
    if (ended && captureRing_.Available() == 0) processingDone_.store(true, std::memory_order_release);
    SavePlayed();
    if (quit) return;
  }
}

LiveCounts LivePipeline::Counts() const {
  LiveCounts c;
  c.captured = captured_.load(std::memory_order_acquire);
  c.processed = processed_.load(std::memory_order_acquire);
  c.played = played_.load(std::memory_order_acquire);
  c.underruns = underruns_.load(std::memory_order_acquire);
  c.underrunSamples = underrunSamples_.load(std::memory_order_acquire);
  c.overruns = captureOverruns_.load(std::memory_order_acquire) + dropRuns_.load(std::memory_order_acquire) +
               playbackDrops_.load(std::memory_order_acquire);
  c.overrunSamples = captureLost_.load(std::memory_order_acquire) + dropped_.load(std::memory_order_acquire) +
                     playbackDropped_.load(std::memory_order_acquire);
  c.startSlot = startSlot_.load(std::memory_order_acquire);
  c.unsaved = savedLost_.load(std::memory_order_acquire);
  return c;
}
