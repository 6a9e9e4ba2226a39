#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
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
  auto a = core::time::singleShot(300ms, nullptr, [&] { fired.push_back({1, clock.nowMicros() - t0}); });
  auto b = core::time::singleShot(100ms, nullptr, [&] { fired.push_back({2, clock.nowMicros() - t0}); });
  auto c = core::time::singleShot(100ms, nullptr, [&] { fired.push_back({3, clock.nowMicros() - t0}); });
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
  auto t2 = core::time::singleShot(10ms, ctx, [&] { ++n; });
  delete ctx;
  clock.advance(1s);
  EXPECT_EQ(n, 0);
}

TEST_F(VirtualClockTest, TimerScheduledFromACallbackFiresInTheSameAdvanceWhenDue) {
  std::vector<int> order;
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
  clock.advance(999ms);
  EXPECT_TRUE(out.empty());
  clock.advance(1001ms);
  EXPECT_EQ(out, (std::vector<int>{2, 1}));
  EXPECT_TRUE(a.isReady());
}

TEST(SystemClockTest, SingleShotFiresOnTheEventLoopAndHandleCancels) {
  QEventLoop loop;
  bool fired = false, cancelled = false;
  auto c = core::time::singleShot(5ms, nullptr, [&] { cancelled = true; });
  c.cancel();
  auto t = core::time::singleShot(20ms, nullptr, [&] {
    fired = true;
    loop.quit();
  });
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
  int v = co_await alive(slowValue(100ms, 7));
  o->applied = v;  // never reached once the owner is gone
  *reachedEnd = true;
}
}  // namespace

TEST_F(VirtualClockTest, GuardEndsACoroutineWhoseOwnerDiedWhileSuspended) {
  bool reached = false;
  auto* o = new Owner;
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
