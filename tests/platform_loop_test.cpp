// The event loop, the lifecycle, timers and threads on the headless backend.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Osp/App/Application.h"
#include "Osp/Base/Runtime/ITimerEventListener.h"
#include "Osp/Base/Runtime/MainThread.h"
#include "Osp/Base/Runtime/Thread.h"
#include "Osp/Base/Runtime/Timer.h"
#include "Osp/System/PowerManager.h"
#include "Osp/Ui/Controls/Frame.h"
#include "platform/harness/HeadlessApp.h"
#include "support/HeadlessTestApp.h"

using namespace Osp;
using testing_support::TestApp;
using testing_support::TestLog;

namespace {

// Each test gets a freshly started application. TestLog() is reached through a free function and
// is shared by the tests, so it holds only what the current test's application wrote because SetUp
// empties it.
class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before Start, not after: Start itself already logs "app-init", "form-init" and
    // "draw", which the lifecycle test expects as its first three entries.
    TestLog().clear();
    ASSERT_EQ(app.Start(&TestApp::CreateInstance), Base::E_SUCCESS);
  }
  // Copies the entries from index `from` to the end. `from` must be a size taken earlier in the
  // same test, since a value beyond the present size would form an invalid iterator.
  std::vector<std::string> LogSince(std::size_t from) const {
    return std::vector<std::string>(TestLog().begin() + static_cast<std::ptrdiff_t>(from), TestLog().end());
  }
  harness::HeadlessApp app;
};

TEST_F(LoopTest, LifecycleRunsInOrderAndInitializingPrecedesEveryDrawAndEvent) {
  app.Tap(10, 20);
  app.Background();
  app.Foreground();
  app.Terminate();
  const std::vector<std::string> expected = {"app-init", "form-init", "draw", "press 10,20", "release 10,20",
                                             "background", "foreground", "app-term", "form-term",
                                             "form-deleted", "app-deleted"};
  EXPECT_EQ(TestLog(), expected);
}

// The post is queued after five redraw requests, yet it is logged first and a single "draw"
// follows. A draw per request, or one made while the queue still held work, would change this
// list.
TEST_F(LoopTest, RedrawRequestsCoalesceIntoOneDrawOnceTheQueueIsEmpty) {
  const std::size_t before = TestLog().size();
  for (int i = 0; i < 5; ++i) TestApp::Form()->RequestRedraw(true);
  Base::Runtime::MainThread::Post([] { TestLog().push_back("post"); });
  app.PumpUntilIdle();
  EXPECT_EQ(LogSince(before), (std::vector<std::string>{"post", "draw"}));
  // The frame the host shows is the form's new drawing.
  testing_support::TestFormColor() = 0xFF2050A0u;
  TestApp::Form()->RequestRedraw(true);
  app.PumpUntilIdle();
  EXPECT_EQ(app.PixelAt(120, 200), 0xFF2050A0u);
  // SetUp does not set this colour, so the test puts a fixed one back itself. The checks above are
  // EXPECTs, which let this line run even when they fail; an ASSERT there would return before it.
  testing_support::TestFormColor() = 0xFF104020u;
}

TEST_F(LoopTest, PostsFromAnotherThreadRunOnTheMainThreadInTheOrderPosted) {
  // Neither variable needs a lock: the poster only captures references, and the lambdas touch them
  // while the main thread pumps. Both must live until the pump has run every post.
  std::vector<int> seen;
  bool allOnMain = true;
  std::thread poster([&] {
    for (int i = 0; i < 1000; ++i)
      Base::Runtime::MainThread::Post([&seen, &allOnMain, i] {
        allOnMain = allOnMain && Base::Runtime::MainThread::IsMainThread();
        seen.push_back(i);
      });
  });
  // Joining first means that all 1000 posts are queued before the pump starts, so one pump is
  // enough.
  poster.join();
  app.PumpUntilIdle();
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_TRUE(allOnMain);
}

TEST_F(LoopTest, DiscardedPostsNeverRunAndPendingPostsDieWithTheApplication) {
  int owner = 0;
  int ran = 0;
  Base::Runtime::MainThread::Post([&ran] { ran += 1; }, &owner);
  Base::Runtime::MainThread::Post([&ran] { ran += 10; });
  // Drops only the post tagged with &owner, so `ran` becomes 10 and not 11.
  Base::Runtime::MainThread::DiscardPosts(&owner);
  app.PumpUntilIdle();
  EXPECT_EQ(ran, 10);
  // Left pending on purpose when the application ends. Had it survived into the next application,
  // the pump there would make `ran` 110.
  Base::Runtime::MainThread::Post([&ran] { ran += 100; });
  app.Terminate();
  harness::HeadlessApp next;
  ASSERT_EQ(next.Start(&TestApp::CreateInstance), Base::E_SUCCESS);
  next.PumpUntilIdle();
  EXPECT_EQ(ran, 10);
}

// Records which timer expired and the host's clock at that moment, so the tests compare exact
// virtual times. The host must outlive the log, which keeps a reference.
struct TimerLog : Base::Runtime::ITimerEventListener {
  explicit TimerLog(host::HeadlessHost& h) : host(h) {}
  void OnTimerExpired(Base::Runtime::Timer& timer) override {
    expiries.push_back(std::make_pair(&timer, host.NowMs()));
  }
  host::HeadlessHost& host;
  std::vector<std::pair<Base::Runtime::Timer*, std::int64_t>> expiries;
};

TEST_F(LoopTest, TimerExpiresOnceOnTheVirtualClockAndCancelStopsIt) {
  TimerLog log(app.Host());
  Base::Runtime::Timer a, b, c;
  ASSERT_EQ(a.Construct(log), Base::E_SUCCESS);
  b.Construct(log);
  c.Construct(log);
  const std::int64_t t0 = app.Host().NowMs();
  ASSERT_EQ(a.Start(1000), Base::E_SUCCESS);
  b.Start(500);
  c.Start(700);
  c.Cancel();
  // Stops 1 ms short of a's due time. Only b (500) has expired, as c (700) was cancelled, and its
  // recorded time is t0 + 500 rather than t0 + 999: the clock stands at the due time when the
  // expiry is delivered.
  app.Advance(999);
  ASSERT_EQ(log.expiries.size(), 1u);
  EXPECT_EQ(log.expiries[0].first, &b);
  EXPECT_EQ(log.expiries[0].second, t0 + 500);
  app.Advance(1);
  ASSERT_EQ(log.expiries.size(), 2u);
  EXPECT_EQ(log.expiries[1].first, &a);
  EXPECT_EQ(log.expiries[1].second, t0 + 1000);
  EXPECT_FALSE(a.IsArmed());
  app.Advance(5000);
  EXPECT_EQ(log.expiries.size(), 2u) << "one-shot: no second expiry, and the cancelled timer never fires";
}

TEST_F(LoopTest, CancelDropsAnExpiryThatIsDueButNotYetDeliveredAndRestartRearms) {
  TimerLog log(app.Host());
  Base::Runtime::Timer a;
  a.Construct(log);
  a.Start(100);
  // AdvanceClock moves the time without delivering anything, unlike app.Advance. That opens the
  // gap in which Cancel has to drop an expiry that is already due.
  app.Host().AdvanceClock(200);  // due, not yet delivered
  a.Cancel();
  app.PumpUntilIdle();
  EXPECT_TRUE(log.expiries.empty());
  const std::int64_t t0 = app.Host().NowMs();
  a.Start(300);
  app.Advance(100);
  // Started again at t0 + 100, so the due time moves from t0 + 300 to t0 + 400, and the first
  // start gives no expiry of its own.
  a.Start(300);  // re-armed from now
  app.Advance(1000);
  ASSERT_EQ(log.expiries.size(), 1u);
  EXPECT_EQ(log.expiries[0].second, t0 + 400);
  EXPECT_EQ(a.Start(-1), Base::E_INVALID_ARG);
  Base::Runtime::Timer unconstructed;
  EXPECT_EQ(unconstructed.Start(10), Base::E_INVALID_STATE);
}

TEST_F(LoopTest, TimersDueTogetherExpireInTheOrderStarted) {
  TimerLog log(app.Host());
  Base::Runtime::Timer a, b, c;
  a.Construct(log);
  b.Construct(log);
  c.Construct(log);
  // The start order c, a, b differs from the order of declaration and construction, so neither of
  // those could pass for it.
  c.Start(50);
  a.Start(50);
  b.Start(50);
  app.Host().AdvanceClock(60);
  app.PumpUntilIdle();
  ASSERT_EQ(log.expiries.size(), 3u);
  EXPECT_EQ(log.expiries[0].first, &c);
  EXPECT_EQ(log.expiries[1].first, &a);
  EXPECT_EQ(log.expiries[2].first, &b);
}

class CountingThread : public Base::Runtime::Thread {
 public:
  explicit CountingThread(bool start) : start_(start) {}
  bool OnStart() override {
    order.push_back("start");
    return start_;
  }
  Base::Object* Run() override {
    order.push_back("run");
    // The lambdas capture `this`, so the thread object must stay alive until the main thread has
    // run them.
    for (int i = 0; i < 3; ++i)
      Base::Runtime::MainThread::Post([this, i] { posts.push_back(i); });
    return nullptr;
  }
  void OnStop() override { order.push_back("stop"); }
  std::vector<std::string> order;  // written by the thread; read after Join
  std::vector<int> posts;          // main thread
 private:
  bool start_;
};

TEST_F(LoopTest, ThreadRunsItsHooksOnItsOwnThreadAndJoinWaitsForTheEnd) {
  CountingThread t(true);
  EXPECT_EQ(t.Start(), Base::E_INVALID_STATE) << "not constructed";
  ASSERT_EQ(t.Construct(Base::Runtime::THREAD_TYPE_WORKER, 65536, Base::Runtime::THREAD_PRIORITY_MID), Base::E_SUCCESS);
  ASSERT_EQ(t.Start(), Base::E_SUCCESS);
  // The thread may still be running or already be over here; a second Start is refused either way.
  EXPECT_EQ(t.Start(), Base::E_INVALID_STATE);
  ASSERT_TRUE(app.WaitForThreads(10000));
  EXPECT_EQ(t.Join(), Base::E_SUCCESS);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.order, (std::vector<std::string>{"start", "run", "stop"}));
  // There is no PumpUntilIdle before this check: the posts have to be run by the time the waits
  // above return.
  EXPECT_EQ(t.posts, (std::vector<int>{0, 1, 2}));

  CountingThread refused(false);
  refused.Construct();
  refused.Start();
  refused.Join();
  EXPECT_EQ(refused.order, (std::vector<std::string>{"start", "stop"})) << "OnStart false skips Run";
  EXPECT_EQ(CountingThread(true).Construct(Base::Runtime::THREAD_TYPE_EVENT_DRIVEN), Base::E_INVALID_ARG);
}

// A thread that posts, says so, and ends only once the test lets it.
class GatedThread : public Base::Runtime::Thread {
 public:
  Base::Object* Run() override {
    Base::Runtime::MainThread::Post([this] { ran.push_back(1); });
    Base::Runtime::MainThread::Post([this] { ran.push_back(2); });
    // Set after both posts, so a test that sees it true knows that both are queued.
    posted.store(true);
    while (!open.load()) std::this_thread::yield();
    return nullptr;
  }
  std::atomic<bool> posted{false}, open{false};
  std::vector<int> ran;  // main thread
};

TEST_F(LoopTest, WaitingForAThreadsEndIgnoresItsPostsAndMissesNoEnd) {
  host::HeadlessHost& host = app.Host();
  GatedThread t;
  ASSERT_EQ(t.Construct(), Base::E_SUCCESS);
  ASSERT_EQ(t.Start(), Base::E_SUCCESS);
  while (!t.posted.load()) std::this_thread::yield();
  EXPECT_FALSE(host.WaitForThreadEnd(30)) << "posts are no thread's end";
  EXPECT_EQ(Base::Runtime::Thread::GetRunningCount(), 1);
  // Only EXPECTs stand between the start and this store. A fatal assertion there would leave the
  // test while Run still spins.
  t.open.store(true);
  EXPECT_TRUE(host.WaitForThreadEnd(10000));
  EXPECT_EQ(Base::Runtime::Thread::GetRunningCount(), 0) << "counted off before the end is told";
  app.PumpUntilIdle();
  EXPECT_EQ(t.ran, (std::vector<int>{1, 2})) << "the posts waited in the queue, in order";
  EXPECT_EQ(t.Join(), Base::E_SUCCESS);

  // An end that comes before the wait begins is kept for it, and told once.
  GatedThread early;
  // Opened before the start, so Run ends without waiting for the test and Join can return.
  early.open.store(true);
  ASSERT_EQ(early.Construct(), Base::E_SUCCESS);
  ASSERT_EQ(early.Start(), Base::E_SUCCESS);
  EXPECT_EQ(early.Join(), Base::E_SUCCESS);
  EXPECT_TRUE(host.WaitForThreadEnd(10000));
  // The first wait used up the kept end, so a second one with no time to wait finds nothing.
  EXPECT_FALSE(host.WaitForThreadEnd(0));
  // Runs the posts of `early` while it still exists, since they write to its `ran`.
  app.PumpUntilIdle();
}

TEST_F(LoopTest, KeepScreenOnHoldsTheScreenSaverUntilReleasedOrTheEnd) {
  EXPECT_FALSE(app.Host().ScreenSaverHeld());
  System::PowerManager::KeepScreenOnState(true, false);
  EXPECT_TRUE(app.Host().ScreenSaverHeld());
  System::PowerManager::KeepScreenOnState(false, true);
  EXPECT_FALSE(app.Host().ScreenSaverHeld());
  System::PowerManager::KeepScreenOnState(true, false);
  // Ends with the screen still held, so the release has to come from the termination itself.
  app.Terminate();
  EXPECT_FALSE(app.Host().ScreenSaverHeld());
}

// A plain TEST, because the LoopTest fixture would already have installed a host and the first
// Execute must find none.
TEST(ApplicationTest, ExecuteRunsToTheEndAndRefusesWithoutAHost) {
  EXPECT_EQ(App::Application::Execute(&TestApp::CreateInstance, nullptr, App::APP_ATTR_NORMAL),
            Base::E_INVALID_STATE);
  harness::HeadlessApp holder;  // installs the headless host; not started
  TestLog().clear();
  // Closing the window, scripted before the run: Execute runs the whole lifecycle and returns.
  host::InputEvent quit;
  quit.type = host::InputType::Quit;
  holder.Host().InjectTouch(host::InputType::TouchPressed, 5, 6);
  // Injected after the touch and handled after it: the log shows "press 5,6" and then the end,
  // with no release and no "background".
  holder.Host().InjectInput(quit);
  EXPECT_EQ(App::Application::Execute(&TestApp::CreateInstance, nullptr, App::APP_ATTR_NORMAL), Base::E_SUCCESS);
  EXPECT_EQ(TestLog(), (std::vector<std::string>{"app-init", "form-init", "draw", "press 5,6", "app-term",
                                                 "form-term", "form-deleted", "app-deleted"}));
  EXPECT_EQ(App::Application::GetInstance(), nullptr);
}

}  // namespace
