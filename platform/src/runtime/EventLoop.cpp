/*
 * Queues work for the main thread in a ring and runs it there, drawing once nothing is left to
 * run. Posts from other threads enter under the mutex and wake the host; RunOne adds due timers
 * and one polled input event, then takes the oldest item and runs it unlocked. RunUntilIdle
 * repeats that and handles pending draws, and Run waits on the host between such rounds. Begin
 * installs the handlers before a run, and End empties the queue and timer list afterwards.
 */
#include "platform/src/runtime/EventLoop.h"

#include <algorithm>

#include "Osp/Base/Runtime/Timer.h"

namespace platform {

namespace {
constexpr std::size_t kInitialRing = 256;
}

EventLoop& EventLoop::Instance() {
  static EventLoop loop;
  return loop;
}

// The ring must never have size 0: slots are found modulo its size, and Grow doubles it. Until
// Begin is called, the thread that first used Instance counts as the main thread.
EventLoop::EventLoop() : ring_(kInitialRing) { mainThread_ = std::this_thread::get_id(); }

void EventLoop::Begin(InputHandler input, DrawHandler draw) {
  std::lock_guard<std::mutex> lock(mutex_);
  mainThread_ = std::this_thread::get_id();
  input_ = std::move(input);
  draw_ = std::move(draw);
  quit_ = false;
  formDrawPending_ = false;
  composePending_ = false;
}

void EventLoop::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Overwriting the slots frees what their callables captured; resetting the count alone would
  // keep it alive. The ring keeps its grown size.
  for (std::size_t i = 0; i < count_; ++i) ring_[(head_ + i) % ring_.size()] = Item();
  head_ = 0;
  count_ = 0;
  timers_.clear();
  input_ = nullptr;
  draw_ = nullptr;
  formDrawPending_ = false;
  composePending_ = false;
}

void EventLoop::Grow() {
  std::vector<Item> bigger(ring_.size() * 2);
  // Unrolls the ring so the oldest item lands in slot 0, which is why head_ is reset. With 256
  // slots and head_ 200, old slot 200 goes to 0 and old slot 0 goes to 56.
  for (std::size_t i = 0; i < count_; ++i) bigger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
  ring_.swap(bigger);
  head_ = 0;
}

void EventLoop::PushLocked(Item&& item) {
  if (count_ == ring_.size()) Grow();
  // Wraps past the end: with 256 slots, head_ 250 and 10 items, the new one goes to slot (250 +
  // 10) % 256 = 4.
  ring_[(head_ + count_) % ring_.size()] = std::move(item);
  ++count_;
}

void EventLoop::Wake() {
  if (host::Host* h = host::Host::Get()) h->Wake();
}

void EventLoop::Post(std::function<void()> call, const void* owner) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Item item;
    item.kind = Item::Call;
    item.call = std::move(call);
    item.owner = owner;
    PushLocked(std::move(item));
  }
  Wake();
}

void EventLoop::PostEvent(void (*fn)(void*, int), void* ctx, int arg, const void* owner) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == ring_.size()) Grow();
    // Filled in place, with no temporary Item. `call` needs no reset because RunOne and Discard
    // clear it when they empty a slot.
    Item& slot = ring_[(head_ + count_) % ring_.size()];
    slot.kind = Item::Event;
    slot.fn = fn;
    slot.ctx = ctx;
    slot.arg = arg;
    slot.owner = owner;
    ++count_;
  }
  Wake();
}

// Doesn't wake the host: the main thread calls this itself and goes on to drain the queue.
void EventLoop::PostInput(const host::InputEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  Item item;
  item.kind = Item::Input;
  item.input = event;
  PushLocked(std::move(item));
}

void EventLoop::Discard(const void* owner) {
  // Input items have a null owner, so a null tag would match and drop them too.
  if (!owner) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < count_; ++i) {
    Item& item = ring_[(head_ + i) % ring_.size()];
    if (item.kind != Item::Empty && item.owner == owner) {
      // Emptied in place rather than removed, so the other items keep their slots and order;
      // RunOne skips the gap.
      item.kind = Item::Empty;
      item.call = nullptr;
      item.owner = nullptr;
    }
  }
}

void EventLoop::ArmTimer(Osp::Base::Runtime::Timer* timer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end()) timers_.push_back(timer);
}

// Takes the timer off the armed list only. An expiry already in the queue remains until Discard is
// called with the timer as owner.
void EventLoop::DisarmTimer(Osp::Base::Runtime::Timer* timer) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

std::int64_t EventLoop::NextTimerDeadline() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t next = -1;
  for (const Osp::Base::Runtime::Timer* t : timers_)
    if (next < 0 || t->GetDeadline() < next) next = t->GetDeadline();
  return next;
}

// An expiry also disarms the timer, so it must be armed again to fire again. A deadline equal to
// `now` counts as due.
void EventLoop::TakeDueTimers() {
  host::Host* h = host::Host::Get();
  if (!h) return;
  const std::int64_t now = h->NowMs();
  std::lock_guard<std::mutex> lock(mutex_);
  if (timers_.empty()) return;
  // Due timers enter the queue by deadline, equal deadlines in the order they were started (the sort
  // below orders them; the partition need not be stable, and unlike a stable one it allocates nothing).
  std::vector<Osp::Base::Runtime::Timer*>::iterator due =
      std::partition(timers_.begin(), timers_.end(),
                            [now](const Osp::Base::Runtime::Timer* t) { return t->GetDeadline() > now; });
  std::sort(due, timers_.end(), [](const Osp::Base::Runtime::Timer* a, const Osp::Base::Runtime::Timer* b) {
    if (a->GetDeadline() != b->GetDeadline()) return a->GetDeadline() < b->GetDeadline();
    return a->GetStartSequence() < b->GetStartSequence();
  });
  for (std::vector<Osp::Base::Runtime::Timer*>::iterator it = due; it != timers_.end(); ++it) {
    Item item;
    item.kind = Item::TimerExpiry;
    item.ctx = *it;
    item.owner = *it;
    PushLocked(std::move(item));
  }
  // `due` is still valid here, since PushLocked changes ring_ and not timers_.
  timers_.erase(due, timers_.end());
}

bool EventLoop::RunOne() {
  TakeDueTimers();
  if (host::Host* h = host::Host::Get()) {
    host::InputEvent event;
    // Polled with a zero timeout and without holding mutex_, which PostInput takes.
    if (h->WaitEvent(event, 0)) PostInput(event);
  }
  Item item;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Skip what Discard emptied.
    while (count_ > 0 && ring_[head_].kind == Item::Empty) {
      head_ = (head_ + 1) % ring_.size();
      --count_;
    }
    if (count_ == 0) return false;
    item = std::move(ring_[head_]);
    ring_[head_].kind = Item::Empty;
    // A moved-from std::function has an unspecified value, so it is cleared explicitly before the
    // slot is reused.
    ring_[head_].call = nullptr;
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }
  // The lock is released by now, so a handler may post, discard or arm timers without deadlocking.
  switch (item.kind) {
    case Item::Call:
      if (item.call) item.call();
      break;
    case Item::Event:
      item.fn(item.ctx, item.arg);
      break;
    case Item::Input:
      if (input_) input_(item.input);
      break;
    case Item::TimerExpiry:
      static_cast<Osp::Base::Runtime::Timer*>(item.ctx)->Expire();
      break;
    case Item::Empty:
      break;
  }
  return true;
}

void EventLoop::RunUntilIdle() {
  for (;;) {
    while (RunOne()) {
    }
    if (!DrawPending()) return;
    const bool form = formDrawPending_;
    // Cleared before drawing, so a redraw requested by the draw itself is seen on the next pass.
    // They are cleared even when nothing is drawn, or this loop would never end.
    formDrawPending_ = false;
    composePending_ = false;
    if (draw_ && framesWanted_) draw_(form);
  }
}

void EventLoop::Run() {
  host::Host* h = host::Host::Get();
  while (!quit_) {
    RunUntilIdle();
    if (quit_ || !h) break;
    const std::int64_t next = NextTimerDeadline();
    int timeout = -1;
    // A deadline of 1500 at time 1200 waits 300 ms; an overdue one gives 0. With no timer armed,
    // -1 stays.
    if (next >= 0) timeout = static_cast<int>(std::max<std::int64_t>(0, next - h->NowMs()));
    host::InputEvent event;
    if (h->WaitEvent(event, timeout)) PostInput(event);
  }
}

void EventLoop::RequestQuit() {
  // Set before the wake, so that Run sees it when its wait ends. Items already queued still run,
  // because RunUntilIdle doesn't check it.
  quit_ = true;
  Wake();
}

bool EventLoop::IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

}  // namespace platform
