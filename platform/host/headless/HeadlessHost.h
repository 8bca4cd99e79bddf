#pragma once
// Headless backend: a real driver with a virtual clock, scripted input, an in-memory microphone and
// loudspeaker and a framebuffer. Used by the tests and `zanifon render`.
//
// - Time moves only when the caller advances it (AdvanceClock) or when the framework waits with a
//   time-out (WaitEvent with timeoutMs > 0 and nothing to deliver: the clock jumps by the time-out, as
//   if nobody did anything meanwhile).
// - Input is injected; WaitEvent delivers it in order.
// - The microphone hands the caller's samples to the capture sink while capture runs (dropped
//   otherwise); the loudspeaker pulls kAudioRate samples per second of virtual time while playback
//   runs and keeps every sample it pulled.
// - Message boxes are recorded; an answer policy may inject the answer when a box appears.
// - Frames are wanted at scale 1 unless the caller asks for another (SetScreenScale), as a window of
//   that scale would; the last frame is kept at the scale it was presented at.
// Not done: no window, no real audio, no text input method.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/Host.h"

namespace host {

class HeadlessHost : public Host {
 public:
  struct ShownMessageBox {
    std::string title;
    std::string text;
    std::int64_t shownAtMs;
  };
  /// What happens when a message box appears: nothing (it closes at its time-out), or Enter / Escape
  /// is injected at once.
  enum class BoxAnswer { TimeOut, Enter, Escape };

  HeadlessHost();
  ~HeadlessHost() override;

  // ---- driving (main thread unless noted) ----
  /// Moves the virtual clock; the loudspeaker pulls the samples of that time, in pieces of at most
  /// 512 samples.
  void AdvanceClock(std::int64_t ms);
  /// Any thread.
  void InjectInput(const InputEvent& event);
  void InjectTouch(InputType type, int x, int y);
  void InjectKey(int key);  ///< pressed, then released
  void InjectText(const std::string& utf8);
  /// Hands samples to the capture sink in pieces of at most 512 while capture runs; returns how many
  /// were taken (0 when capture is not running).
  int FeedMicrophone(const std::int16_t* samples, int count);
  /// The fed sound is over: the microphone hands back its partly filled block.
  void EndMicrophoneInput();
  /// Waits in real time for a Wake (a post from another thread, a thread's end), at most `ms`.
  void WaitForWake(int ms);
  /// Waits in real time until a platform thread has ended since the last such wait, at most `ms`;
  /// true when one has. Posts from other threads stay queued without ending it: a harness waiting for
  /// a worker thread then takes no core from it at each of its notifications.
  bool WaitForThreadEnd(int ms);
  /// Frames are wanted at `scale` (1 to 8) from now on: a ScaleChanged event is injected when it
  /// differs from the scale wanted so far, as a window resized to that scale sends one.
  void SetScreenScale(int scale);

  void SetBoxAnswer(BoxAnswer answer) { boxAnswer_ = answer; }
  /// Called when a box appears (after it is recorded); may inject input. Replaces the policy.
  void SetBoxHandler(std::function<void(const ShownMessageBox&)> handler) { boxHandler_ = std::move(handler); }
  /// Devices that cannot be opened, for failure paths.
  void SetCaptureAvailable(bool available) { captureAvailable_ = available; }
  void SetPlaybackAvailable(bool available) { playbackAvailable_ = available; }

  // ---- observing ----
  /// The last presented frame (black at scale 1 before the first), kScreenWidth * FrameScale() x
  /// kScreenHeight * FrameScale() pixels.
  const std::vector<std::uint32_t>& Frame() const;
  int FrameScale() const { return frameScale_; }
  int PresentCount() const { return presentCount_; }
  const std::vector<std::int16_t>& Loudspeaker() const { return speaker_; }
  void ClearLoudspeaker() { speaker_.clear(); }
  const std::vector<ShownMessageBox>& MessageBoxes() const { return boxes_; }
  bool TextInputOn() const { return textInput_; }
  bool ScreenSaverHeld() const { return screenSaverHeld_; }
  bool CaptureRunning() const { return captureRunning_; }
  bool PlaybackRunning() const { return playbackRunning_; }
  bool CaptureOpen() const { return captureSink_ != nullptr; }
  bool PlaybackOpen() const { return playbackSource_ != nullptr; }

  // ---- Host ----
  bool WaitEvent(InputEvent& event, int timeoutMs) override;
  void Wake() override;
  void ThreadEnded() override;
  std::int64_t NowMs() override;
  int ScreenScale() override { return screenScale_; }
  using Host::Present;
  void Present(const std::uint32_t* pixels, int scale) override;
  void SetTextInput(bool on) override { textInput_ = on; }
  void SetScreenSaverHeld(bool held) override { screenSaverHeld_ = held; }
  void NoteMessageBox(const char* title, const char* text) override;
  bool OpenCapture(AudioCaptureSink& sink) override;
  void StartCapture() override { captureRunning_ = true; }
  void StopCapture() override { captureRunning_ = false; }
  void CloseCapture() override;
  bool OpenPlayback(AudioPlaybackSource& source) override;
  void StartPlayback() override { playbackRunning_ = true; }
  void StopPlayback() override { playbackRunning_ = false; }
  void ClosePlayback() override;

 private:
  static constexpr int kPiece = 512;

  std::mutex mutex_;
  std::condition_variable wakeCv_;
  std::deque<InputEvent> input_;
  bool woken_ = false;
  bool threadEnded_ = false;  ///< under mutex_; see WaitForThreadEnd
  std::condition_variable threadEndCv_;  ///< told of threads' ends only, not of posts
  std::int64_t nowMs_ = 0;  ///< written on the main thread only; read under the lock elsewhere

  /// Empty until a frame is presented or looked at: a run that draws nothing never fills it.
  mutable std::vector<std::uint32_t> frame_;
  int frameScale_ = 1;
  int screenScale_ = 1;
  int presentCount_ = 0;
  bool textInput_ = false;
  bool screenSaverHeld_ = false;

  std::vector<ShownMessageBox> boxes_;
  BoxAnswer boxAnswer_ = BoxAnswer::TimeOut;
  std::function<void(const ShownMessageBox&)> boxHandler_;

  AudioCaptureSink* captureSink_ = nullptr;
  bool captureRunning_ = false;
  bool captureAvailable_ = true;
  AudioPlaybackSource* playbackSource_ = nullptr;
  bool playbackRunning_ = false;
  bool playbackAvailable_ = true;
  /// Virtual milliseconds of playback so far and the samples pulled for them.
  std::int64_t playedMs_ = 0;
  std::int64_t pulled_ = 0;
  std::int16_t piece_[kPiece] = {};
  std::vector<std::int16_t> speaker_;
};

}  // namespace host
