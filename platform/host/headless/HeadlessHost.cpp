/*
 * Simulates the machine in memory: a virtual clock, an input queue, sound devices and a screen
 * that keeps the last frame. Injected input waits in the queue until WaitEvent hands it out; when
 * nothing waits, WaitEvent turns its time-out into virtual time, and that passing time is what
 * pulls samples from the playback source. The mutex guards the clock, the queue and the wake
 * flags, which other threads may touch; the devices, the frame and the message box list are used
 * without it and belong to the main thread.
 */
#include "platform/host/headless/HeadlessHost.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace host {

HeadlessHost::HeadlessHost() {
  speaker_.reserve(static_cast<std::size_t>(kAudioRate) * 40);
}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::AdvanceClock(std::int64_t ms) {
  if (ms <= 0) return;
  {
    // Released before the source is pulled: the mutex is not recursive, so a callback that calls
    // NowMs or Wake would otherwise deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    nowMs_ += ms;
  }
  if (!playbackRunning_ || !playbackSource_) return;
  playedMs_ += ms;
  // Worked out from the total played time, so that rounding does not add up: 10 ms gives 220
  // samples, 20 ms gives 441, and the second step therefore pulls 221.
  const std::int64_t due = playedMs_ * kAudioRate / 1000;
  // The state is tested again for each piece because OnPull may stop or close the playback.
  while (pulled_ < due && playbackRunning_ && playbackSource_) {
    const int n = static_cast<int>(std::min<std::int64_t>(kPiece, due - pulled_));
    playbackSource_->OnPull(piece_, n);
    speaker_.insert(speaker_.end(), piece_, piece_ + n);
    pulled_ += n;
  }
}

void HeadlessHost::InjectInput(const InputEvent& event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    input_.push_back(event);
  }
  wakeCv_.notify_all();
}

void HeadlessHost::InjectTouch(InputType type, int x, int y) {
  InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  InjectInput(e);
}

void HeadlessHost::InjectKey(int key) {
  InputEvent e;
  e.type = InputType::KeyPressed;
  e.key = key;
  InjectInput(e);
  e.type = InputType::KeyReleased;
  InjectInput(e);
}

void HeadlessHost::InjectText(const std::string& utf8) {
  // In events of whole characters, as a text input method delivers them.
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t end = i + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    InputEvent e;
    e.type = InputType::Text;
    // At most 31 bytes are copied into the zeroed array, which keeps the terminating NUL.
    const std::size_t n = std::min<std::size_t>(end - i, sizeof(e.text) - 1);
    std::memcpy(e.text, utf8.data() + i, n);
    InjectInput(e);
    i = end;
  }
}

int HeadlessHost::FeedMicrophone(const std::int16_t* samples, int count) {
  if (!captureRunning_ || !captureSink_) return 0;
  int done = 0;
  // A sink may stop the capture from within OnCaptured; the count returned then falls short of
  // `count`.
  while (done < count && captureRunning_ && captureSink_) {
    const int n = std::min(kPiece, count - done);
    captureSink_->OnCaptured(samples + done, n);
    done += n;
  }
  return done;
}

void HeadlessHost::EndMicrophoneInput() {
  if (captureRunning_ && captureSink_) captureSink_->OnCaptureEnded();
}

void HeadlessHost::WaitForWake(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits in real time and leaves the virtual clock alone; input that ends the wait stays queued
  // for WaitEvent.
  wakeCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return woken_ || !input_.empty(); });
  woken_ = false;
}

bool HeadlessHost::WaitEvent(InputEvent& event, int timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Input goes before a wake. The flag stays set meanwhile, so the first call that finds the
    // queue empty returns false without letting time pass.
    if (!input_.empty()) {
      event = input_.front();
      input_.pop_front();
      return true;
    }
    if (woken_) {
      woken_ = false;
      return false;
    }
    if (timeoutMs < 0) {
      // Nothing scripted and no time-out: only another thread can bring something.
      wakeCv_.wait(lock, [this] { return woken_ || !input_.empty(); });
      if (!input_.empty()) {
        event = input_.front();
        input_.pop_front();
        return true;
      }
      woken_ = false;
      return false;
    }
  }
  // Outside the block above because AdvanceClock takes the same mutex. The whole time-out passes
  // at once, without sleeping.
  if (timeoutMs > 0) AdvanceClock(timeoutMs);
  return false;
}

bool HeadlessHost::WaitForThreadEnd(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool ended = threadEndCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return threadEnded_; });
  threadEnded_ = false;
  return ended;
}

void HeadlessHost::ThreadEnded() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Two flags, since WaitForThreadEnd must not return for an ordinary Wake. Ends are not
    // counted: two before a wait satisfy just one.
    threadEnded_ = true;
    woken_ = true;
  }
  threadEndCv_.notify_all();
  wakeCv_.notify_all();
}

void HeadlessHost::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  wakeCv_.notify_all();
}

std::int64_t HeadlessHost::NowMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return nowMs_;
}

void HeadlessHost::SetScreenScale(int scale) {
  scale = std::clamp(scale, 1, 8);
  if (scale == screenScale_) return;
  screenScale_ = scale;
  InputEvent e;
  e.type = InputType::ScaleChanged;
  InjectInput(e);
}

const std::vector<std::uint32_t>& HeadlessHost::Frame() const {
  // Before the first Present the screen reads as opaque black at scale 1.
  if (frame_.empty()) frame_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u);
  return frame_;
}

void HeadlessHost::Present(const std::uint32_t* pixels, int scale) {
  if (scale < 1) return;
  // Sized once per scale; a frame of the scale kept so far reuses the memory.
  frame_.resize(static_cast<std::size_t>(kScreenWidth) * scale * kScreenHeight * scale);
  frameScale_ = scale;
  std::memcpy(frame_.data(), pixels, frame_.size() * sizeof(std::uint32_t));
  ++presentCount_;
}

void HeadlessHost::NoteMessageBox(const char* title, const char* text) {
  boxes_.push_back(ShownMessageBox{title, text, NowMs()});
  if (boxHandler_) {
    boxHandler_(boxes_.back());
    return;
  }
  // The key is only queued here; the box receives it through a later WaitEvent.
  if (boxAnswer_ == BoxAnswer::Enter) InjectKey(kKeyEnter);
  else if (boxAnswer_ == BoxAnswer::Escape) InjectKey(kKeyEscape);
}

bool HeadlessHost::OpenCapture(AudioCaptureSink& sink) {
  // One sink at a time: a second open fails until CloseCapture.
  if (!captureAvailable_ || captureSink_) return false;
  captureSink_ = &sink;
  captureRunning_ = false;
  return true;
}

void HeadlessHost::CloseCapture() {
  captureRunning_ = false;
  captureSink_ = nullptr;
}

bool HeadlessHost::OpenPlayback(AudioPlaybackSource& source) {
  if (!playbackAvailable_ || playbackSource_) return false;
  playbackSource_ = &source;
  playbackRunning_ = false;
  return true;
}

void HeadlessHost::ClosePlayback() {
  playbackRunning_ = false;
  playbackSource_ = nullptr;
}

}  // namespace host
