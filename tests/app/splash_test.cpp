/*
 * Drives the start-up token check and the purple overlay on a virtual clock, so limits of several
 * seconds pass at once and can be probed to the millisecond. The token check gets its answers from
 * coroutine lambdas put into a TokenPort, and a Gate keeps such a coroutine suspended for as long
 * as a test wants. Results are read from the decided signal and from captured console lines. The
 * clock has to be installed before the object under test is made or started.
 */
#include "app/root_view.h"
#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QStringList>

using app::SplashDecision;
using app::TokenPort;

namespace {

// Both constants are in microseconds: 30 * kMinute is 1,800,000,000, while the clock is advanced
// in milliseconds.
constexpr qint64 kNow = 1'700'000'000'000'000LL;
constexpr qint64 kMinute = 60'000'000LL;

// A task that finishes only when the test says so (or never).
struct Gate {
  // Holds one coroutine at most; a second wait before the release would overwrite the first
  // handle, which then could not be resumed.
  std::optional<std::coroutine_handle<>> waiter;
  bool open = false;
  void release() {
    open = true;
    // The handle is taken out before resuming, so a second release cannot resume the same
    // coroutine again. As open is already true, a coroutine that waits once more passes straight
    // through.
    if (waiter) std::exchange(waiter, std::nullopt)->resume();
  }
  auto wait() {
    // The awaiter points back at the gate, so the gate must outlive each coroutine suspended on
    // it.
    struct A {
      Gate* g;
      bool await_ready() const { return g->open; }
      void await_suspend(std::coroutine_handle<> h) { g->waiter = h; }
      void await_resume() {}
    };
    return A{this};
  }
};

struct Case {
  const char* name;
  std::optional<qint64> leftMicros;  // none: no token
  bool loadHangs;
  int refresh;  // 0 false, 1 true, 2 throws, 3 hangs
  SplashDecision::Outcome outcome;
  const char* line;        // a line that must be logged
  const char* absentLine;  // a line that must not be logged
};

}  // namespace

TEST(Splash, TokenCheckCases) {
  // Whole minutes are what count. 29:59 is 1,799,000,000 microseconds, which gives 29 and a
  // refresh; 30:00 gives 30 and none. That row's refresh would answer false, so reaching the
  // keypad shows it was not asked. Five minutes past expiry is reported as 0, not as a negative
  // number.
  const Case cases[] = {
      {"no token", std::nullopt, false, 1, SplashDecision::Outcome::Login, "Startup: No token → LOGIN", nullptr},
      {"29:59 refreshes", 30 * kMinute - 1'000'000, false, 1, SplashDecision::Outcome::Keypad,
       "Startup: ⏳ Token expiry → 29m left", "Startup: Auth OK"},
      {"30:00 does not", 30 * kMinute, false, 0, SplashDecision::Outcome::Keypad, "Startup: Auth OK → Navigating to KEYPAD",
       "Startup: Refreshing token..."},
      {"expired is 0", -5 * kMinute, false, 1, SplashDecision::Outcome::Keypad, "Startup: ⏳ Token expiry → 0m left",
       nullptr},
      {"refresh false", 10 * kMinute, false, 0, SplashDecision::Outcome::Login, "Startup: Refresh FAILED → LOGIN",
       "Startup: Refresh FAILED → refresh"},
      {"refresh throws", 10 * kMinute, false, 2, SplashDecision::Outcome::Login, "Startup: Refresh FAILED → refresh down",
       nullptr},
      {"refresh hangs", 10 * kMinute, false, 3, SplashDecision::Outcome::Login,
       "Startup: Refresh TIMEOUT (0:00:05.000000)", nullptr},
      {"load hangs", 90 * kMinute, true, 1, SplashDecision::Outcome::Login, "Startup: Token load TIMEOUT (0:00:05.000000)",
       "Startup: Auth OK"},
  };
  for (const Case& c : cases) {
    core::time::VirtualClock clock(kNow);
    core::time::ScopedClock scoped(clock);
    QStringList console;
    loggers::ScopedConsoleSink sink([&](const QString& l) { console << l; });
    Gate never;
    TokenPort port;
    port.loadToken = [&]() -> QCoro::Task<std::optional<qint64>> {
      if (c.loadHangs) co_await never.wait();
      if (!c.leftMicros) co_return std::nullopt;
      co_return kNow + *c.leftMicros;
    };
    port.forceRefreshToken = [&]() -> QCoro::Task<bool> {
      // Thrown inside a coroutine, the exception is kept in the task and reaches whoever awaits
      // it, not the code that merely calls the port.
      if (c.refresh == 2) throw std::runtime_error("refresh down");
      if (c.refresh == 3) co_await never.wait();
      co_return c.refresh == 1;
    };
    SplashDecision d(port);
    std::vector<SplashDecision::Outcome> outcomes;
    QObject::connect(&d, &SplashDecision::decided, [&](SplashDecision::Outcome o) { outcomes.push_back(o); });
    d.start();
    // The first two steps end exactly on the five-second limit. The third adds room for a second
    // limit of the same length, so a late extra decision would also be counted below.
    clock.advance(core::time::Millis(4999));
    clock.advance(core::time::Millis(1));
    clock.advance(core::time::Millis(5000));
    ASSERT_EQ(outcomes.size(), 1u) << c.name;
    EXPECT_EQ(outcomes[0], c.outcome) << c.name;
    const QString joined = console.join(u'\n');
    EXPECT_EQ(joined.count(QString::fromUtf8(c.line)), 1) << c.name << "\n" << joined.toStdString();
    // A refresh that answers false is a plain failure: one line, no error line.
    if (c.refresh == 0 && c.leftMicros && *c.leftMicros < 30 * kMinute) {
      // The phrase is counted without its ending, so a second failure line with different wording
      // would raise the count to 2.
      EXPECT_EQ(joined.count(QStringLiteral("Refresh FAILED")), 1) << c.name;
    }
    if (c.absentLine) {
      EXPECT_FALSE(joined.contains(QString::fromUtf8(c.absentLine))) << c.name;
    }
    // The resumed lambda still refers to this round's locals, so the release has to come before
    // they go out of scope. In rows where nothing hung there is no waiter and this resumes
    // nothing.
    never.release();  // let the hung task end now that nobody waits for it
  }
}

TEST(Splash, NothingNavigatesAfterTheSplashIsGone) {
  core::time::VirtualClock clock(kNow);
  core::time::ScopedClock scoped(clock);
  Gate gate;
  TokenPort port;
  port.loadToken = [&]() -> QCoro::Task<std::optional<qint64>> {
    co_await gate.wait();
    co_return kNow + 90 * kMinute;
  };
  int decided = 0;
  {
    auto* d = new SplashDecision(port);
    QObject::connect(d, &SplashDecision::decided, [&] { ++decided; });
    d->start();
    // Unmounting comes before the release, so the load completes with 90 minutes left, normally a
    // keypad decision, while the splash no longer wants one.
    d->unmount();
    gate.release();
    delete d;
  }
  // Six seconds also carries the clock past the five-second load limit, so a leftover time-out
  // would have had its chance to fire.
  clock.advance(core::time::Millis(6000));
  EXPECT_EQ(decided, 0);
}

TEST(PurpleOverlay, SlidesInThenShowsItsContentASecondLater) {
  core::time::VirtualClock clock(kNow);
  core::time::ScopedClock scoped(clock);
  // With the second flag false there is no slide and no delay: the content is there without the
  // clock moving.
  std::unique_ptr<app::KestrelioPurpleOverlay> still(app::kestrelioPurpleOverlay(true, false));
  EXPECT_TRUE(still->contentShown());
  EXPECT_EQ(still->slideOffset(), 0.0);

  std::unique_ptr<app::KestrelioPurpleOverlay> cover(app::kestrelioPurpleOverlay(true, true));
  cover->resize(400, 700);
  // The offset runs from 1.0 to 0.0 in 300 ms, and the content's one-second wait starts after
  // that. It is still hidden at 300 + 999 = 1299 ms and shown at 1300.
  EXPECT_EQ(cover->slideOffset(), 1.0);
  EXPECT_FALSE(cover->contentShown());
  clock.advance(core::time::Millis(300));
  EXPECT_EQ(cover->slideOffset(), 0.0);
  clock.advance(core::time::Millis(999));
  EXPECT_FALSE(cover->contentShown());
  clock.advance(core::time::Millis(1));
  EXPECT_TRUE(cover->contentShown());
  // Gone before the second is up: nothing runs afterwards.
  std::unique_ptr<app::KestrelioPurpleOverlay> shortLived(app::kestrelioPurpleOverlay(true, true));
  // 500 ms lies after the slide but inside the wait for the content, so the overlay is destroyed
  // with that step still pending.
  clock.advance(core::time::Millis(500));
  shortLived.reset();
  clock.advance(core::time::Millis(2000));
}
