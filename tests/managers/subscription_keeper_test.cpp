// Re-creating an ended feed after the randomised back-off, on the virtual clock.

#include "core/time/virtual_clock.h"
#include "managers/subscription/subscription_keeper.h"

#include <gtest/gtest.h>

using managers::SubscriptionKeeper;
using std::chrono::milliseconds;

namespace {

class FakeSubscription : public graphql::ClientSubscription {
 public:
  // The counter belongs to the fixture, so it can still be read after the keeper has released this
  // object.
  explicit FakeSubscription(int* cancels) : cancels_(cancels) {}
  void cancel() override { ++*cancels_; }
  // Sends an error and then the end, as one closing feed; the tests expect a single reopening from
  // the pair.
  void end() {
    graphql::OperationError e;
    e.message = QStringLiteral("closed");
    Q_EMIT error(e);
    Q_EMIT ended();
  }

 private:
  int* cancels_;
};

struct Fixture {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  // Plain pointers to objects the keeper owns. Earlier entries may already be released, so the
  // tests use only the last one and otherwise just the size.
  std::vector<FakeSubscription*> opened;
  bool allowed = true;
  int cancels = 0;
  // Declared last, so it is destroyed first, while the clock, the list and the flag its callbacks
  // use still exist.
  SubscriptionKeeper keeper{QStringLiteral("voicemail"),
                            [this] {
                              auto s = std::make_unique<FakeSubscription>(&cancels);
                              // The address is noted before ownership moves to the keeper, because
                              // s is empty afterwards.
                              opened.push_back(s.get());
                              return std::unique_ptr<graphql::ClientSubscription>(std::move(s));
                            },
                            [this] { return allowed; }};
};

TEST(SubscriptionKeeper, AnEndedFeedReopensAfterTheBackoffWhileAllowed) {
  Fixture f;
  f.keeper.setRandomSource([] { return 0.99; });
  f.keeper.start();
  ASSERT_EQ(f.opened.size(), 1u);
  // Attempt 1: floor(0.99 * 2 + 1) = 2 s; attempt 2: floor(0.99 * 4 + 1) = 4 s.
  f.opened.back()->end();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.keeper.retryScheduled());
  // Stops 1 ms short of the 2 s back-off, so the next single millisecond pins the exact moment of
  // reopening.
  f.clock.advance(milliseconds(1999));
  EXPECT_EQ(f.opened.size(), 1u);
  f.clock.advance(milliseconds(1));
  ASSERT_EQ(f.opened.size(), 2u);
  f.opened.back()->end();
  QCoreApplication::processEvents();
  f.clock.advance(milliseconds(3999));
  EXPECT_EQ(f.opened.size(), 2u);
  f.clock.advance(milliseconds(1));
  ASSERT_EQ(f.opened.size(), 3u);
  // An event resets the count.
  Q_EMIT f.opened.back()->eventReceived(graphql::Answer{Json::object(), std::nullopt});
  EXPECT_EQ(f.keeper.attempts(), 0);
}

TEST(SubscriptionKeeper, NothingReopensWhenNotAllowedOrStopped) {
  Fixture f;
  // The lowest draw gives the shortest back-off, so the 60 s waits below go well past any retry.
  f.keeper.setRandomSource([] { return 0.0; });
  f.keeper.start();
  f.allowed = false;  // signed out or offline
  f.opened.back()->end();
  QCoreApplication::processEvents();
  f.clock.advance(milliseconds(60'000));
  EXPECT_EQ(f.opened.size(), 1u);

  f.allowed = true;
  f.keeper.start();
  ASSERT_EQ(f.opened.size(), 2u);
  f.opened.back()->end();
  QCoreApplication::processEvents();
  // Makes sure a retry is really pending, otherwise the unchanged count after stop would prove
  // nothing.
  ASSERT_TRUE(f.keeper.retryScheduled());
  f.keeper.stop();
  f.clock.advance(milliseconds(60'000));
  EXPECT_EQ(f.opened.size(), 2u);
}

TEST(SubscriptionKeeper, StartCancelsWhatRuns) {
  Fixture f;
  f.keeper.start();
  f.keeper.start();  // the first one is cancelled (and released) before the second opens
  // Exactly one cancel means the first feed was cancelled and the second was left running.
  EXPECT_EQ(f.cancels, 1);
  EXPECT_EQ(f.opened.size(), 2u);
}

}  // namespace
