/*
 * Feeds notification texts to the lifecycle tracker without a bus and checks which state changes
 * reach its listeners. A text pushed into the fake notifier goes through the tracker to the
 * fixture's listener, which records it. Everything happens within the push call, so the tests
 * compare results right after it, with no event loop or waiting.
 */
#include <gtest/gtest.h>

#include "platform/sleep/desktop_app_lifecycle_tracker.h"

namespace {

using core::lifecycle::DesktopLifecycleState;
using desktop_sleep::DesktopAppLifecycleTracker;
using desktop_sleep::SleepNotifier;

class PushNotifier : public SleepNotifier {
 public:
  // The base class's signal is raised directly, as a real notifier would on a system event.
  void push(const QString& t) { Q_EMIT notification(t); }
};

struct Fixture {
  Fixture() {
    auto n = std::make_unique<PushNotifier>();
    // The plain pointer is taken before the move, because n is empty afterwards. The tracker then
    // holds the notifier, so the pointer is good only while the tracker lives.
    notifier = n.get();
    tracker = std::make_unique<DesktopAppLifecycleTracker>(std::move(n));
    // The listener captures this, so a Fixture must stay where it was built.
    tracker->addEventListener([this](DesktopLifecycleState s) { seen.push_back(s); });
  }
  PushNotifier* notifier;
  std::unique_ptr<DesktopAppLifecycleTracker> tracker;
  std::vector<DesktopLifecycleState> seen;
};

TEST(DesktopAppLifecycleTracker, NotificationsTable) {
  constexpr auto S = DesktopLifecycleState::sleep;
  constexpr auto A = DesktopLifecycleState::active;
  struct Case {
    const char* name;
    QStringList texts;
    std::vector<DesktopLifecycleState> notified;
    // The state after all texts. It can be set without any notification: ignored texts leave it
    // active, as it was at the start.
    DesktopLifecycleState current;
  };
  const Case cases[] = {
      {"two sleeps notify once", {"sleep", "sleep"}, {S}, S},
      {"first wake-up notifies though already active", {"woke_up"}, {A}, A},
      {"sleep then wake", {"sleep", "woke_up", "woke_up"}, {S, A}, A},
      {"terminate and unknown texts are ignored", {"terminate_app", "hibernate", "", "SLEEP"}, {}, A},
      {"sleep, terminate, sleep", {"sleep", "terminate_app", "sleep"}, {S}, S},
  };
  for (const auto& c : cases) {
    // Each row gets a new tracker, because the last state decides whether a text notifies. In the
    // third row the second woke_up adds nothing, yet a woke_up as the very first text does notify.
    Fixture f;
    for (const auto& t : c.texts) f.notifier->push(t);
    EXPECT_EQ(f.seen, c.notified) << c.name;
    EXPECT_EQ(f.tracker->currentDesktopState(), c.current) << c.name;
  }
}

TEST(DesktopAppLifecycleTracker, AbsentTextIsIgnored) {
  Fixture f;
  f.tracker->handleNotification(std::nullopt);
  EXPECT_TRUE(f.seen.empty());
}

TEST(DesktopAppLifecycleTracker, ListenersInOrderAndRemovableDuringANotification) {
  Fixture f;
  std::vector<int> order;
  // Filled in only after the first listener is registered, so that listener captures it by
  // reference and reads the real id when it runs.
  DesktopAppLifecycleTracker::ListenerId second = 0;
  f.tracker->addEventListener([&](DesktopLifecycleState) {
    order.push_back(1);
    // Removing the next one and adding another while being notified: the walk
    // goes over the list as it was when the change came.
    f.tracker->removeEventListener(second);
    f.tracker->addEventListener([&](DesktopLifecycleState) { order.push_back(9); });
  });
  second = f.tracker->addEventListener([&](DesktopLifecycleState) { order.push_back(2); });
  f.notifier->push(QStringLiteral("sleep"));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  order.clear();
  // The first listener now removes an id that is already gone, which must do no harm. The 9 added
  // during the first push runs, while the one added during this push does not run yet.
  f.notifier->push(QStringLiteral("woke_up"));
  EXPECT_EQ(order, (std::vector<int>{1, 9}));
  // The fixture's own listener, the first one and the two that push 9 make four; the second was
  // removed.
  EXPECT_EQ(f.tracker->listenerCount(), 4u);
}

TEST(DesktopAppLifecycleTracker, NoNotifierStaysActive) {
  DesktopAppLifecycleTracker t(nullptr);
  EXPECT_EQ(t.currentDesktopState(), DesktopLifecycleState::active);
  EXPECT_EQ(core::lifecycle::toString(DesktopLifecycleState::sleep), QStringLiteral("DesktopLifecycleState.sleep"));
}

}  // namespace
