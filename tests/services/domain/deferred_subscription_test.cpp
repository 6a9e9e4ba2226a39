// The handle that opens once a task gave the subscription: events pass through, a
// failed opening is one error then the end (after the holder connected), and a
// cancel before the opening leaves nothing open and nothing reported.

#include "core/time/virtual_clock.h"
#include "services/service_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using graphql::Answer;
using graphql::ClientSubscription;
using graphql::OperationError;

namespace {

// Plays the subscription that an opening yields: push() emits an event by hand, and cancel() only
// records that it was called, so a test can tell whether the handle passed a cancel down.
class FakeSubscription final : public ClientSubscription {
 public:
  explicit FakeSubscription(bool* cancelled) : cancelled_(cancelled) {}
  void cancel() override { *cancelled_ = true; }
  void push(int n) { Q_EMIT eventReceived(Answer{Json{{"n", n}}, std::nullopt}); }

 private:
  // Points at a flag in the test body, so the result can still be read after the fake is gone; the
  // flag must outlive the fake.
  bool* cancelled_;
};

// Keeps the three signals as one ordered list of text. Its lambdas hold this without a context
// object, so a Seen is declared before the handle it watches and outlives it.
struct Seen {
  QStringList log;
  void attach(ClientSubscription* s) {
    QObject::connect(s, &ClientSubscription::eventReceived,
                     [this](const Answer& a) { log << QStringLiteral("event %1").arg((*a.data)["n"].get<int>()); });
    QObject::connect(s, &ClientSubscription::error, [this](const OperationError& e) { log << "error " + e.message; });
    QObject::connect(s, &ClientSubscription::ended, [this] { log << QStringLiteral("end"); });
  }
};

void turn() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The task owns the subscription and gives it away by co_return; made gets a bare pointer that is
// good only while the receiver keeps the object.
QCoro::Task<std::unique_ptr<ClientSubscription>> openLater(FakeSubscription** made, bool* cancelled) {
  co_await core::time::sleep(std::chrono::milliseconds(100));
  auto s = std::make_unique<FakeSubscription>(cancelled);
  *made = s.get();
  co_return s;
}

QCoro::Task<std::unique_ptr<ClientSubscription>> failAtOnce() {
  // Thrown before any suspension. The co_return below, though not reached, makes this a coroutine,
  // so the exception is held in the task instead of reaching the caller.
  throw std::runtime_error("User ID not found");
  co_return std::unique_ptr<ClientSubscription>();
}

TEST(DeferredSubscription, PassesEventsOnAndReportsAFailedOpeningAfterTheHolderConnected) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  FakeSubscription* made = nullptr;
  bool cancelled = false;
  Seen seen;
  auto handle = services::deferredSubscription(openLater(&made, &cancelled));
  seen.attach(handle.get());
  turn();
  clock.advance(std::chrono::milliseconds(100));
  turn();
  ASSERT_TRUE(made);
  made->push(1);
  made->push(2);
  EXPECT_EQ(seen.log, (QStringList{"event 1", "event 2"}));
  handle->cancel();
  EXPECT_TRUE(cancelled);

  Seen failed;
  auto refused = services::deferredSubscription(failAtOnce());
  failed.attach(refused.get());  // connected after the failure happened
  turn();
  EXPECT_EQ(failed.log, (QStringList{"error User ID not found", "end"}));
}

TEST(DeferredSubscription, ACancelBeforeTheOpeningLeavesNothingOpen) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  FakeSubscription* made = nullptr;
  bool cancelled = false;
  Seen seen;
  auto handle = services::deferredSubscription(openLater(&made, &cancelled));
  seen.attach(handle.get());
  turn();
  handle->cancel();
  clock.advance(std::chrono::milliseconds(100));
  turn();
  // made is only compared with null, since the cancelled subscription may already be destroyed.
  ASSERT_TRUE(made) << "the opening ran to its end";
  EXPECT_TRUE(cancelled) << "and what it opened was cancelled at once";
  EXPECT_TRUE(seen.log.isEmpty()) << seen.log.join(u',').toStdString();

  // The handle dropped before the opening finished: the opening is cancelled too.
  made = nullptr;
  cancelled = false;
  {
    // Leaving the inner block destroys the handle at 0 of the 100 ms, with the opening still
    // asleep.
    auto dropped = services::deferredSubscription(openLater(&made, &cancelled));
    turn();
  }
  clock.advance(std::chrono::milliseconds(100));
  turn();
  ASSERT_TRUE(made);
  EXPECT_TRUE(cancelled);
}

}  // namespace
