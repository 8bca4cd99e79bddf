#pragma once
// The one main-thread event queue. Posts (from any thread), due timer expiries and host input run one
// at a time, in the order they entered the queue. Redraw requests are coalesced: the current form is
// drawn once the queue has drained. The queue is a ring that grows only when full, so a steady stream
// of device events allocates nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/Host.h"

namespace Osp { namespace Base { namespace Runtime { class Timer; } } }

namespace platform {

class EventLoop {
 public:
  /// Runs an input event on the main thread.
  using InputHandler = std::function<void(const host::InputEvent&)>;
  /// Draws the current form (when `form` is set) and composes and presents the screen.
  using DrawHandler = std::function<void(bool form)>;

  static EventLoop& Instance();

  /// Makes the calling thread the main thread and clears every leftover of a previous run.
  void Begin(InputHandler input, DrawHandler draw);
  /// Drops every pending post, timer and request; the loop no longer has handlers.
  void End();

  /// Any thread; never waits for the call.
  void Post(std::function<void()> call, const void* owner);
  /// Any thread; allocation-free while the ring has room. `fn(ctx, arg)` runs on the main thread.
  void PostEvent(void (*fn)(void*, int), void* ctx, int arg, const void* owner);
  /// Main thread: drops the pending posts tagged `owner`.
  void Discard(const void* owner);
  /// Puts an input event at the end of the queue (main thread).
  void PostInput(const host::InputEvent& event);

  void ArmTimer(Osp::Base::Runtime::Timer* timer);
  void DisarmTimer(Osp::Base::Runtime::Timer* timer);
  /// The earliest deadline of an armed timer on the host clock, or -1.
  std::int64_t NextTimerDeadline() const;

  void RequestFormDraw() { formDrawPending_ = true; }
  void RequestCompose() { composePending_ = true; }
  bool DrawPending() const { return formDrawPending_ || composePending_; }

  /// Whether anybody looks at the screen (default: yes). When nobody does, a pending draw is dropped
  /// instead of run, and Screen::PresentNow presents nothing: no form is drawn, nothing composed, no
  /// text rendered. Drawing changes no state of the application, so everything else runs the same.
  /// Kept across Begin and End; the headless harness sets it for a run that takes no snapshot.
  void SetFramesWanted(bool wanted) { framesWanted_ = wanted; }
  bool FramesWanted() const { return framesWanted_; }

  /// Takes due timers and one polled input event into the queue, then runs the queue's head. False
  /// when nothing was there to run.
  bool RunOne();
  /// RunOne until nothing runs, then the pending draw (dropped when no frames are wanted); repeated
  /// until both are done. No time passes.
  void RunUntilIdle();
  /// Runs until quit: idle waits on the host until the next timer deadline or a wake.
  void Run();
  void RequestQuit();
  bool QuitRequested() const { return quit_; }

  bool IsMainThread() const;

 private:
  struct Item {
    enum Kind { Empty, Call, Event, Input, TimerExpiry } kind = Empty;
    std::function<void()> call;
    void (*fn)(void*, int) = nullptr;
    void* ctx = nullptr;
    int arg = 0;
    const void* owner = nullptr;
    host::InputEvent input;
  };

  EventLoop();
  /// Locked: makes room for one more item.
  void Grow();
  void PushLocked(Item&& item);
  void TakeDueTimers();
  void Wake();

  mutable std::mutex mutex_;
  std::vector<Item> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::vector<Osp::Base::Runtime::Timer*> timers_;
  std::uint64_t timerSequence_ = 0;
  InputHandler input_;
  DrawHandler draw_;
  bool formDrawPending_ = false;
  bool composePending_ = false;
  bool framesWanted_ = true;
  std::atomic<bool> quit_{false};
  std::thread::id mainThread_;
};

}  // namespace platform
