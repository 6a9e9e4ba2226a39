/*
 * Checks timers, sleeping coroutines and lifetime guards, mostly on a virtual clock that moves
 * just when a test advances it. Installing that clock through ScopedClock makes the free functions
 * singleShot, repeating and sleep use it, so due times can be checked to the microsecond. The
 * tests on the system clock run a real event loop with a second timer that ends it. Throughout, a
 * timer lives as long as its handle, unless it is detached, and no longer than its context object.
 */
#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using core::time::VirtualClock;

class VirtualClockTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  core::time::ScopedClock scoped{clock};
};

TEST_F(VirtualClockTest, FiresDueTimersInDueOrderWithTiesInScheduleOrder) {
  std::vector<std::pair<int, qint64>> fired;
  const qint64 t0 = clock.nowMicros();
  // The handles are kept in locals because dropping one cancels its timer. Inside a callback the
  // clock shows that timer's own due time, so the 100 ms ones record 100,000 and not the 300,000
  // that the advance ends on.
  auto a = core::time::singleShot(300ms, nullptr, [&] { fired.push_back({1, clock.nowMicros() - t0}); });
  auto b = core::time::singleShot(100ms, nullptr, [&] { fired.push_back({2, clock.nowMicros() - t0}); });
  auto c = core::time::singleShot(100ms, nullptr, [&] { fired.push_back({3, clock.nowMicros() - t0}); });
  // Due one millisecond past the advance, so it must still be pending afterwards.
  auto d = core::time::singleShot(301ms, nullptr, [&] { fired.push_back({4, clock.nowMicros() - t0}); });
  clock.advance(300ms);
  const std::vector<std::pair<int, qint64>> expected{{2, 100'000}, {3, 100'000}, {1, 300'000}};
  EXPECT_EQ(fired, expected);
  EXPECT_TRUE(d.isActive());
  EXPECT_FALSE(a.isActive());
  EXPECT_EQ(clock.nowMicros() - t0, 300'000);
}

TEST_F(VirtualClockTest, RepeatingTimerFiresEveryIntervalUntilCancelled) {
  int n = 0;
  auto t = core::time::repeating(500ms, nullptr, [&] { ++n; });
  // Firings fall at 500, 1000 and 1500 ms, which makes three; the next millisecond reaches 2000
  // and brings the fourth.
  clock.advance(1999ms);
  EXPECT_EQ(n, 3);
  clock.advance(1ms);
  EXPECT_EQ(n, 4);
  t.cancel();
  clock.advance(5s);
  EXPECT_EQ(n, 4);
}

TEST_F(VirtualClockTest, DroppingTheHandleOrTheContextStopsTheTimer) {
  int n = 0;
  { auto t = core::time::singleShot(10ms, nullptr, [&] { ++n; }); }
  auto* ctx = new QObject;
  // Here the handle stays alive, so it is the deleted context alone that stops the timer.
  auto t2 = core::time::singleShot(10ms, ctx, [&] { ++n; });
  delete ctx;
  clock.advance(1s);
  EXPECT_EQ(n, 0);
}

TEST_F(VirtualClockTest, TimerScheduledFromACallbackFiresInTheSameAdvanceWhenDue) {
  std::vector<int> order;
  // Declared outside the callback, since a handle local to it would cancel the new timer on
  // return. That timer is set at 100 ms and due at 150, still inside the advance to 200.
  core::time::Timer inner;
  auto outer = core::time::singleShot(100ms, nullptr, [&] {
    order.push_back(1);
    inner = core::time::singleShot(50ms, nullptr, [&] { order.push_back(2); });
  });
  clock.advance(200ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(VirtualClockTest, CallbackMayCancelItsOwnRepeatingTimer) {
  int n = 0;
  core::time::Timer t;
  t = core::time::repeating(10ms, nullptr, [&] {
    // Cancels on the second firing, at 20 ms; the advance to 100 ms would otherwise bring ten.
    if (++n == 2) t.cancel();
  });
  clock.advance(100ms);
  EXPECT_EQ(n, 2);
}

namespace {
QCoro::Task<> sleeper(std::vector<int>& out, int id, core::time::Millis d) {
  co_await core::time::sleep(d);
  out.push_back(id);
}
}  // namespace

TEST_F(VirtualClockTest, SleepResumesCoroutinesWhenTheirTimeComes) {
  std::vector<int> out;
  auto a = sleeper(out, 1, 2s);
  auto b = sleeper(out, 2, 1s);
  // One millisecond short of the first due time. The 1001 ms that follow bring the total to
  // exactly 2 s, which is enough for both sleepers.
  clock.advance(999ms);
  EXPECT_TRUE(out.empty());
  clock.advance(1001ms);
  EXPECT_EQ(out, (std::vector<int>{2, 1}));
  EXPECT_TRUE(a.isReady());
}

TEST(SystemClockTest, SingleShotFiresOnTheEventLoopAndHandleCancels) {
  QEventLoop loop;
  bool fired = false, cancelled = false;
  // Due before the timer that ends the loop, so if cancel() did not work it would have had time to
  // fire.
  auto c = core::time::singleShot(5ms, nullptr, [&] { cancelled = true; });
  c.cancel();
  auto t = core::time::singleShot(20ms, nullptr, [&] {
    fired = true;
    loop.quit();
  });
  // An upper limit: if the timer under test never fires, the loop ends after five seconds and the
  // check fails instead of hanging.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(fired);
  EXPECT_FALSE(cancelled);
  EXPECT_FALSE(t.isActive());
}

namespace {
struct Owner {
  core::Lifetime lifetime;
  int applied = 0;
};

QCoro::Task<int> slowValue(core::time::Millis d, int v) {
  co_await core::time::sleep(d);
  co_return v;
}

QCoro::Task<> refresh(Owner* o, bool* reachedEnd) {
  auto alive = o->lifetime.guard();
  // alive() wraps the awaited task and ends the coroutine at this point if the owner died in the
  // meantime, so o is not touched again.
  int v = co_await alive(slowValue(100ms, 7));
  o->applied = v;  // never reached once the owner is gone
  *reachedEnd = true;
}
}  // namespace

TEST_F(VirtualClockTest, GuardEndsACoroutineWhoseOwnerDiedWhileSuspended) {
  bool reached = false;
  auto* o = new Owner;
  // QCoro tasks start at once, so refresh has taken its guard and is asleep before the owner is
  // deleted on the next line.
  core::spawn(refresh(o, &reached));
  delete o;
  clock.advance(1s);
  EXPECT_FALSE(reached);

  Owner live;
  core::spawn(refresh(&live, &reached));
  clock.advance(1s);
  EXPECT_TRUE(reached);
  EXPECT_EQ(live.applied, 7);
}

// A timer's callback that owns the handle of its own timer, on the system clock: the
// handle, the callback and the timer's state must each be freed once, whichever way
// the timer ends (its context destroyed before it fires, cancelled or dropped from
// inside its own callback, a repeating one stopping itself). Run under the sanitizers,
// a second free or a use after free is reported here.
TEST(SystemClockTest, ACallbackOwningItsOwnHandleEndsOnceHoweverItStops) {
  enum class End { contextGone, cancelInCallback, dropInCallback, repeatingCancels };
  struct Case {
    const char* name;
    End end;
  };
  const Case cases[] = {{"context destroyed before it fires", End::contextGone},
                        {"cancelled from its own callback", End::cancelInCallback},
                        {"last handle dropped from its own callback", End::dropInCallback},
                        {"repeating timer cancels itself", End::repeatingCancels}};
  for (const Case& c : cases) {
    auto context = std::make_unique<QObject>();
    auto handle = std::make_shared<core::time::Timer>();
    int calls = 0;
    // Observes the handle without keeping it alive, to show at the end that the cycle was broken.
    std::weak_ptr<core::time::Timer> watch = handle;
    // The callback holds the handle, the handle holds the timer, the timer holds the
    // callback: the cycle the loopback listener's read limit had.
    std::function<void()> fn = [handle, &calls, &c]() mutable {
      ++calls;
      if (c.end == End::cancelInCallback || c.end == End::repeatingCancels) handle->cancel();
      // Assigning an empty timer drops the running timer's handle in the middle of its own
      // callback, so the callable must survive until it returns.
      if (c.end == End::dropInCallback) *handle = core::time::Timer();
    };
    const bool repeat = c.end == End::repeatingCancels;
    *handle = core::time::systemClock().schedule(5ms, repeat, context.get(), std::move(fn));
    // The test lets go of its own copy, which leaves the one captured by the callback to keep the
    // handle alive. From here just the end of the timer can free it.
    handle.reset();
    // Happens before the loop runs, so the timer can't have fired and no call is expected.
    if (c.end == End::contextGone) context.reset();
    QEventLoop loop;
    // Sixty milliseconds leave room for several 5 ms periods, so a repeating timer that failed to
    // stop would show more than one call.
    QTimer::singleShot(60, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(calls, c.end == End::contextGone ? 0 : 1) << c.name;
    EXPECT_TRUE(watch.expired()) << c.name << ": the handle was not freed";
  }
}

// A timer nobody cancels runs detached from any handle: once, and not when its
// context is gone first; on both clocks.
TEST(ClockTest, ADetachedSingleShotRunsOnceWithoutAHandle) {
  for (const bool virtualClock : {false, true}) {
    SCOPED_TRACE(virtualClock ? "virtual clock" : "system clock");
    // Both are optional so that the system pass installs nothing. The scope is declared after the
    // clock and so is destroyed before it at the end of each pass.
    std::optional<VirtualClock> vc;
    std::optional<core::time::ScopedClock> scoped;
    if (virtualClock) {
      vc.emplace();
      scoped.emplace(*vc);
    }
    int ran = 0, orphaned = 0;
    auto tracked = std::make_shared<int>(0);
    std::weak_ptr<int> watch = tracked;
    // Without detach() the temporary handle would die at the end of this statement and cancel the
    // timer. The callback holds a copy of tracked, so once the test drops its own, watch expires
    // when the callback is destroyed.
    core::time::singleShot(5ms, nullptr, [&ran, tracked] { ++ran; }).detach();
    tracked.reset();
    auto context = std::make_unique<QObject>();
    core::time::singleShot(5ms, context.get(), [&orphaned] { ++orphaned; }).detach();
    context.reset();
    if (vc) {
      vc->advance(10ms);
    } else {
      QEventLoop loop;
      QTimer::singleShot(60, &loop, &QEventLoop::quit);
      loop.exec();
    }
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(orphaned, 0);
    EXPECT_TRUE(watch.expired()) << "the callback was let go after it ran";
  }
}
