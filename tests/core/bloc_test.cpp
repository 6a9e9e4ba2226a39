/*
 * Checks how a Bloc runs its handlers and reports their failures, and how a Cubit emits states. An
 * event given to add() goes to the handler registered for its type, and the states that handler
 * emits reach the listeners. Handlers that sleep are resumed by clock.advance(), so their order
 * follows from due times and not from real delays. Errors and unhandled events go to the bloc's
 * overridable hooks, or to the process-wide error sink where these are not overridden.
 */
#include "core/bloc/bloc.h"
#include "core/bloc/cubit.h"
#include "core/coro/lifetime.h"
#include "core/log/error_log.h"
#include "core/time/virtual_clock.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct CounterState {
  int value = 0;
  QString note;
  bool operator==(const CounterState&) const = default;
};

struct Add {
  int by;
};
struct SlowSet {
  int value;
  core::time::Millis after;
};
struct Unknown {};

class CounterBloc : public core::bloc::Bloc<CounterState> {
 public:
  CounterBloc() : Bloc(CounterState{}) {
    on<Add>([this](const Add& e) { emit({state().value + e.by, state().note}); });
    // The event is taken by value so that it lives in the coroutine's frame across the sleep.
    on<SlowSet>([this](SlowSet e) -> QCoro::Task<> {
      // The guard is taken before the await, while the bloc is sure to exist. After the sleep it
      // is tested first, and since it is a local of the frame the test does not touch a bloc that
      // may be gone.
      auto alive = guard();
      co_await core::time::sleep(e.after);
      if (!alive) co_return;
      emit({e.value, QStringLiteral("slow")});
      ++completed;
    });
  }
  int completed = 0;
};

class Toggle : public core::bloc::Cubit<bool> {
 public:
  Toggle() : Cubit(false) {}
  void set(bool v) { emit(v); }
};

}  // namespace

class BlocTest : public ::testing::Test {
 protected:
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
};

TEST_F(BlocTest, HandlersInterleaveAtTheirAwaits) {
  CounterBloc b;
  QObject ctx;
  std::vector<CounterState> seen;
  b.listen(&ctx, [&](const CounterState& s) { seen.push_back(s); });
  // The listener is not given the initial state. Add emits 1 at once, the second SlowSet emits 20
  // at 100 ms and the first emits 10 at 300 ms, so the event added first finishes last.
  b.add(SlowSet{10, 300ms});
  b.add(SlowSet{20, 100ms});
  b.add(Add{1});  // runs at once, while both slow handlers are suspended
  clock.advance(1s);
  const std::vector<CounterState> expected{{1, {}}, {20, "slow"}, {10, "slow"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(b.completed, 2);
}

TEST_F(BlocTest, EqualStateEmitsNothing) {
  Toggle t;
  QObject ctx;
  int changes = 0;
  t.listen(&ctx, [&](bool) { ++changes; });
  // Equal to the initial state, so nothing is emitted; of the four calls just the change to true
  // and the change back count.
  t.set(false);
  t.set(true);
  t.set(true);
  t.set(false);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(t.state());
}

TEST_F(BlocTest, AfterCloseNothingIsEmittedAndSuspendedHandlersEnd) {
  CounterBloc b;
  QObject ctx;
  int changes = 0, closedSignals = 0;
  b.listen(&ctx, [&](const CounterState&) { ++changes; });
  QObject::connect(&b, &core::bloc::StateHolderBase::closed, &ctx, [&] { ++closedSignals; });
  b.add(SlowSet{5, 100ms});
  b.close();
  // Closing twice is allowed and signals once. The add that follows is ignored, not an error.
  b.close();
  b.add(Add{1});
  clock.advance(1s);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(b.completed, 0);
  EXPECT_EQ(closedSignals, 1);
  EXPECT_TRUE(b.isClosed());
}

TEST_F(BlocTest, DestroyedBlocDoesNotResumeItsHandlers) {
  auto* b = new CounterBloc;
  b->add(SlowSet{5, 100ms});
  delete b;
  clock.advance(1s);  // would touch freed memory under ASan if the handler resumed
  SUCCEED();
}

TEST_F(BlocTest, HandlerErrorsAreContainedAndUnknownEventsIgnored) {
  struct Boom {};
  struct ThrowingBloc : core::bloc::Bloc<int> {
    ThrowingBloc() : Bloc(0) {
      on<Boom>([](const Boom&) { throw std::runtime_error("boom"); });
    }
    std::vector<std::string> errors;
    void onError(const char* w) override { errors.emplace_back(w); }
    void onUnhandled(const char*) override { errors.emplace_back("unhandled"); }
  } b;
  b.add(Boom{});
  b.add(Unknown{});
  EXPECT_EQ(b.errors, (std::vector<std::string>{"boom", "unhandled"}));
}

namespace {

std::vector<QString>& sunk() {
  static std::vector<QString> lines;
  return lines;
}
void sinkLine(const QString& line) { sunk().push_back(line); }

// Routes core's error lines to this test for one case and gives them back after.
struct CapturedErrors {
  CapturedErrors() { sunk().clear(); }
  ~CapturedErrors() { core::setErrorSink(previous); }
  // This initialiser runs before the constructor's body, so the sink is swapped first and the
  // lines cleared after. It keeps the earlier sink for the destructor to restore.
  core::ErrorSink previous = core::setErrorSink(&sinkLine);
};

QCoro::Task<> failingTask() {
  co_await core::time::sleep(std::chrono::milliseconds(10));
  throw std::runtime_error("lost link");
}

}  // namespace

TEST_F(BlocTest, CoreErrorsGoThroughTheInstalledSink) {
  CapturedErrors captured;
  struct Boom {};
  struct ThrowingBloc : core::bloc::Bloc<int> {
    ThrowingBloc() : Bloc(0) {
      on<Boom>([](const Boom&) { throw std::runtime_error("boom"); });
    }
  } b;
  b.add(Boom{});
  b.add(Unknown{});
  // The first two lines come from the add calls; the third needs the clock to pass 10 ms, when the
  // task throws with nobody awaiting it. The label given here becomes part of the line.
  core::spawn(failingTask(), "refresh");
  clock.advance(20ms);
  ASSERT_EQ(sunk().size(), 3u);
  EXPECT_EQ(sunk()[0], QStringLiteral("Bloc: error boom"));
  EXPECT_TRUE(sunk()[1].startsWith(QStringLiteral("Bloc: no handler for "))) << sunk()[1].toStdString();
  EXPECT_EQ(sunk()[2], QStringLiteral("spawn: unhandled error in refresh: lost link"));
}
