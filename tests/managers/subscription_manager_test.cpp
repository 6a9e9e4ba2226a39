// The subscription manager on the virtual clock: set-up of the five kinds, the
// debounce and the ding, and the reactions to connectivity, sleep and the screen.

#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/media_player/media_player.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <map>

using managers::ScreenState;
using managers::ScreenStateNotifier;
using managers::SubscriptionManager;
using Kind = SubscriptionManager::Kind;
using std::chrono::milliseconds;

namespace {

Json j(const char* text) { return Json::parse(text); }

// One opened feed. The manager deletes the subscription object once it is
// cancelled or ended, so what the test reads lives beside it.
struct FeedState {
  std::function<void(std::optional<Json>)> push;
  bool cancelled = false;
  bool ended = false;
  QPointer<graphql::ClientSubscription> handle;
  void end() {
    ended = true;
    if (handle) Q_EMIT handle->ended();
  }
};

class FakeFeed : public graphql::ClientSubscription {
 public:
  explicit FakeFeed(std::shared_ptr<FeedState> s) : state(std::move(s)) {}
  void cancel() override { state->cancelled = true; }
  std::shared_ptr<FeedState> state;
};

class ManualSleep final : public core::lifecycle::SleepStateSource {
 public:
  core::lifecycle::DesktopLifecycleState currentDesktopState() const override { return state; }
  ListenerId addEventListener(Listener l) override {
    listeners.emplace(++next, std::move(l));
    return next;
  }
  void removeEventListener(ListenerId id) override { listeners.erase(id); }
  void set(core::lifecycle::DesktopLifecycleState s) {
    state = s;
    for (auto& [id, l] : listeners) l(s);
  }
  core::lifecycle::DesktopLifecycleState state = core::lifecycle::DesktopLifecycleState::active;
  std::map<ListenerId, Listener> listeners;
  ListenerId next = 0;
};

struct Fixture {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  QStringList log;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { log.append(l); }};
  sip::ManualConnectivitySource connectivity;
  ManualSleep sleep;
  ScreenStateNotifier screen;
  bool loggedIn = true;
  std::optional<QString> userId = QStringLiteral("user-1");
  std::map<Kind, std::vector<std::shared_ptr<FeedState>>> opened;  // every feed ever opened, by kind
  std::map<Kind, QString> failWith;               // set-ups that throw this text
  std::map<Kind, int> setupDelayMs;               // set-ups that wait this long first
  int players = 0;
  std::unique_ptr<SubscriptionManager> manager;
  // What the streams carried, as "kind:id".
  QStringList published;

  template <class T>
  SubscriptionManager::Opener<T> opener(Kind k) {
    return [this, k](std::function<void(const std::optional<T>&)> onEvent,
                     std::function<void(const graphql::OperationError&)> onError)
               -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
      (void)onError;
      if (setupDelayMs[k] > 0) co_await core::time::sleep(milliseconds(setupDelayMs[k]));
      if (!failWith[k].isEmpty()) throw std::runtime_error(failWith[k].toStdString());
      auto state = std::make_shared<FeedState>();
      state->push = [onEvent](std::optional<Json> record) {
        if (record && !record->contains("__typename")) (*record)["__typename"] = "Pushed";
        onEvent(record ? std::optional<T>(T::fromJson(*record)) : std::nullopt);
      };
      auto feed = std::make_unique<FakeFeed>(state);
      state->handle = feed.get();
      opened[k].push_back(state);
      co_return std::unique_ptr<graphql::ClientSubscription>(std::move(feed));
    };
  }

  Fixture() {
    SubscriptionManager::Ports ports;
    ports.openers.voicemail = opener<graphql::VoicemailSubscription>(Kind::voicemail);
    ports.openers.message = opener<graphql::Sms>(Kind::message);
    ports.openers.liveFeed = opener<graphql::ExternalCallSubscription>(Kind::liveFeed);
    ports.openers.presence = opener<graphql::ExternalPresenceSubscriptionFragment>(Kind::presence);
    ports.openers.deskPhone = opener<graphql::CreateDeskPhoneCallResult>(Kind::deskPhone);
    ports.connectivity = &connectivity;
    ports.sleep = &sleep;
    ports.screen = &screen;
    ports.isLoggedIn = [this] { return loggedIn; };
    ports.userId = [this]() -> QCoro::Task<std::optional<QString>> { co_return userId; };
    ports.createPlayer = [this]() -> std::unique_ptr<media::MediaPlayer> {
      ++players;
      return nullptr;  // counted; the failed open is logged, the event still goes on
    };
    manager = std::make_unique<SubscriptionManager>(std::move(ports));
    manager->setRandomSource([] { return 0.0; });  // every back-off: the 2 s floor
    QObject::connect(manager.get(), &SubscriptionManager::voicemailStream, [this](const auto& e) {
      published << QStringLiteral("voicemail:") + e.id.value_or(QString());
    });
    QObject::connect(manager.get(), &SubscriptionManager::messageStream, [this](const auto& e) {
      published << QStringLiteral("sms:") + e.messageId.value_or(QString()) + u':' + e.message.value_or(QString());
    });
    QObject::connect(manager.get(), &SubscriptionManager::liveFeedStream,
                     [this](const auto& e) { published << QStringLiteral("call:") + e.id.value_or(QString()); });
    QObject::connect(manager.get(), &SubscriptionManager::presenceStream,
                     [this](const auto& e) { published << QStringLiteral("presence:") + e.id.value_or(QString()); });
    QObject::connect(manager.get(), &SubscriptionManager::deskPhoneCallStream,
                     [this](const auto& e) { published << QStringLiteral("desk:") + e.id.value_or(QString()); });
  }

  void initialize() {
    core::spawn(manager->initializeSubscriptions(), "test");
    settle();
  }
  void settle() {
    QCoreApplication::processEvents();
    clock.flush();
  }
  void advance(int ms) { clock.advance(milliseconds(ms)); }
  FeedState* live(Kind k) {
    FeedState* found = nullptr;
    for (auto& f : opened[k])
      if (!f->cancelled && !f->ended) {
        EXPECT_EQ(found, nullptr) << "two live feeds of one kind";
        found = f.get();
      }
    return found;
  }
  int liveCount() {
    int n = 0;
    for (auto& [k, feeds] : opened)
      for (auto& f : feeds) n += (f->cancelled || f->ended) ? 0 : 1;
    return n;
  }
  int opens(Kind k) { return static_cast<int>(opened[k].size()); }
  int count(const QString& text) const {
    int n = 0;
    for (const QString& l : log) n += l.contains(text) ? 1 : 0;
    return n;
  }
  int dings() const { return count(QStringLiteral("[ SubscriptionManager ] Playing ding for notification ID: ")); }
};

Json voicemail(const char* id, const char* caller = "+15550001", int duration = 12) {
  Json v = j(R"({"userId":"user-1"})");
  v["id"] = id;
  v["callerId"] = caller;
  v["duration"] = duration;
  return v;
}
Json sms(const char* messageId, const char* text) {
  Json v = j(R"({"userId":"user-1","customerId":"customer-1"})");
  if (messageId) v["messageId"] = messageId;
  v["message"] = text;
  return v;
}
Json call(const char* id, const char* status, const char* user) {
  Json v = j(R"({"__typename":"ExternalCall"})");
  v["id"] = id;
  v["status"] = status;
  if (user) v["userId"] = user;
  return v;
}

TEST(SubscriptionManager, SetsUpTheFiveKindsOneAfterAnotherAndFansTheirEventsOut) {
  Fixture f;
  f.initialize();
  for (Kind k : {Kind::voicemail, Kind::message, Kind::liveFeed, Kind::presence, Kind::deskPhone})
    ASSERT_NE(f.live(k), nullptr) << int(k);
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: Initializing subscriptions...")), 1);
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: All subscriptions initialized. ")), 1);
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: Initializing Desktop lifecycle tracking")), 1);

  // Presence and desk phone go on at once; the three debounced kinds after 200 ms.
  f.live(Kind::presence)->push(j(R"({"id":"p1","status":"AVAILABLE"})"));
  f.live(Kind::deskPhone)->push(j(R"({"id":"d1"})"));
  f.live(Kind::voicemail)->push(voicemail("v1"));
  f.live(Kind::message)->push(sms("m1", "hello"));
  f.live(Kind::liveFeed)->push(call("c1", "IN_PROGRESS", "user-1"));
  EXPECT_EQ(f.published, (QStringList{"presence:p1", "desk:d1"}));
  f.advance(199);
  EXPECT_EQ(f.published.size(), 2);
  f.advance(1);
  EXPECT_EQ(f.published, (QStringList{"presence:p1", "desk:d1", "voicemail:v1", "sms:m1:hello", "call:c1"}));
  // A null event (what a signed-out subscription answers) is dropped.
  f.live(Kind::presence)->push(std::nullopt);
  f.advance(500);
  EXPECT_EQ(f.published.size(), 5);
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: Received new message")), 1);

  // Errors on a running feed are logged with the kind's prefix; the feed goes on.
  f.initialize();  // a second run cancels all five and sets them up again
  for (Kind k : {Kind::voicemail, Kind::message, Kind::liveFeed, Kind::presence, Kind::deskPhone})
    EXPECT_EQ(f.opens(k), 2);
  EXPECT_EQ(f.liveCount(), 5);
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: Initializing Desktop lifecycle tracking")), 1)
      << "listeners are installed once";
  EXPECT_EQ(f.sleep.listeners.size(), 1u);
}

TEST(SubscriptionManager, DebounceMergesRepeatsOnlyAndTheDingPlaysOncePerNotification) {
  Fixture f;
  f.initialize();
  // A voicemail delivered twice, more than 200 ms apart within one 10-second window:
  // published twice, one ding.
  f.clock.setNowMicros(1'700'000'000'000'000LL);
  f.live(Kind::voicemail)->push(voicemail("v1"));
  f.advance(300);
  f.live(Kind::voicemail)->push(voicemail("v1"));
  f.advance(300);
  EXPECT_EQ(f.published, (QStringList{"voicemail:v1", "voicemail:v1"}));
  EXPECT_EQ(f.dings(), 1);
  EXPECT_EQ(f.players, 1);
  // The player could not be made: logged, and the event went on all the same.
  EXPECT_EQ(f.count(QStringLiteral("[ SubscriptionManager ] Ding play error: no media player could be created")), 1);
  EXPECT_EQ(f.count(QStringLiteral("Skipping ding — already played for notificationId: user-1|+15550001|12|170000000")), 1);
  // After initializeSubscriptions the played set is empty: the repeat dings again.
  f.initialize();
  f.live(Kind::voicemail)->push(voicemail("v1"));
  f.advance(300);
  EXPECT_EQ(f.dings(), 2);

  // Three repeats of one SMS 100 ms apart: only the third, 200 ms after it came.
  f.published.clear();
  f.live(Kind::message)->push(sms("m1", "one"));
  f.advance(100);
  f.live(Kind::message)->push(sms("m1", "two"));
  f.advance(100);
  f.live(Kind::message)->push(sms("m1", "three"));
  f.advance(199);
  EXPECT_TRUE(f.published.isEmpty());
  f.advance(1);
  EXPECT_EQ(f.published, (QStringList{"sms:m1:three"}));
  // Distinct SMS 100 ms apart all go on, in order; an SMS without messageId goes on
  // with no ding and no "Skipping" line.
  f.published.clear();
  const int dingsBefore = f.dings();
  const int skipsBefore = f.count(QStringLiteral("Skipping ding"));
  f.live(Kind::message)->push(sms("m2", "a"));
  f.advance(100);
  f.live(Kind::message)->push(sms("m3", "b"));
  f.advance(100);
  f.live(Kind::message)->push(sms(nullptr, "c"));
  f.advance(500);
  EXPECT_EQ(f.published, (QStringList{"sms:m2:a", "sms:m3:b", "sms::c"}));
  EXPECT_EQ(f.dings(), dingsBefore + 2);
  EXPECT_EQ(f.count(QStringLiteral("Skipping ding")), skipsBefore);

  // Presence events are never merged.
  f.published.clear();
  f.live(Kind::presence)->push(j(R"({"id":"p1"})"));
  f.live(Kind::presence)->push(j(R"({"id":"p1"})"));
  EXPECT_EQ(f.published, (QStringList{"presence:p1", "presence:p1"}));
}

TEST(SubscriptionManager, MissedCallDingsOnlyForTheSignedInUser) {
  struct Case {
    const char* name;
    const char* status;
    const char* user;
    int dings;
  };
  const Case cases[] = {
      {"missed call of the signed-in user", "MISSED", "user-1", 1},
      {"missed call of another user", "MISSED", "user-2", 0},
      {"missed call with no user", "MISSED", nullptr, 0},
      {"another status of the signed-in user", "COMPLETED", "user-1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.initialize();
    f.live(Kind::liveFeed)->push(call("c1", c.status, c.user));
    f.advance(300);
    f.live(Kind::liveFeed)->push(call("c1", c.status, c.user));  // the same call again: one ding per call id
    f.advance(300);
    EXPECT_EQ(f.published, (QStringList{"call:c1", "call:c1"}));
    EXPECT_EQ(f.dings(), c.dings);
  }
  // No user id known when the feed was set up: no ding.
  Fixture f;
  f.userId.reset();
  f.initialize();
  f.live(Kind::liveFeed)->push(call("c1", "MISSED", "user-1"));
  f.advance(300);
  EXPECT_EQ(f.dings(), 0);
}

TEST(SubscriptionManager, OfflineHoldsBackAndOnlineSetsEveryKindUpAgain) {
  Fixture f;
  f.initialize();
  FeedState* before = f.live(Kind::voicemail);
  f.connectivity.setOnline(false);
  f.settle();
  EXPECT_EQ(f.count(QStringLiteral("[ SubscriptionManager ] internet lost pausing subscriptions network state: false")), 1);
  EXPECT_EQ(f.count(QStringLiteral("[ SubscriptionManager ] Subscriptions paused due to lost connectivity")), 1);
  // Held back: a paused feed delivers nothing.
  before->push(voicemail("v1"));
  f.advance(500);
  EXPECT_TRUE(f.published.isEmpty());
  // reconnectSubscriptions while offline only logs.
  core::spawn(f.manager->reconnectSubscriptions(), "test");
  f.settle();
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: reconnectSubscriptions internet lost All subscriptions not reconnected.")), 1);
  EXPECT_EQ(f.opens(Kind::voicemail), 1);
  // A feed that ends while offline is not reopened.
  f.live(Kind::presence)->end();
  f.settle();
  f.advance(60'000);
  EXPECT_EQ(f.opens(Kind::presence), 1);

  f.connectivity.setOnline(true);
  f.settle();
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: All subscriptions reconnected. ")), 1);
  for (Kind k : {Kind::voicemail, Kind::message, Kind::liveFeed, Kind::presence, Kind::deskPhone}) EXPECT_EQ(f.opens(k), 2);
  EXPECT_TRUE(before->cancelled);
  EXPECT_EQ(f.liveCount(), 5);
}

TEST(SubscriptionManager, WakeAfterSleepAndUnlockReconnect) {
  using S = core::lifecycle::DesktopLifecycleState;
  Fixture f;
  f.initialize();
  // A wake with no sleep before it does nothing.
  f.sleep.set(S::active);
  f.settle();
  EXPECT_EQ(f.opens(Kind::voicemail), 1);
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: DesktopLifecycleStates: active")), 1);
  // Sleep changes nothing; the wake holds back once and reconnects once.
  f.sleep.set(S::sleep);
  f.settle();
  EXPECT_TRUE(f.manager->wasAsleep());
  EXPECT_EQ(f.opens(Kind::voicemail), 1);
  f.sleep.set(S::active);
  f.settle();
  EXPECT_FALSE(f.manager->wasAsleep());
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: App is Active and wasAsleep: reconnecting subscriptions")), 1);
  EXPECT_EQ(f.count(QStringLiteral("Subscriptions paused due to lost connectivity")), 1);
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: All subscriptions reconnected. ")), 1);
  EXPECT_EQ(f.opens(Kind::voicemail), 2);
  EXPECT_EQ(f.liveCount(), 5);
  // Locking does nothing; every unlock reconnects.
  f.screen.report(ScreenState::locked);
  f.settle();
  EXPECT_EQ(f.opens(Kind::voicemail), 2);
  for (int i = 0; i < 2; ++i) {
    f.screen.report(ScreenState::unlocked);
    f.settle();
    f.screen.report(ScreenState::locked);
    f.settle();
  }
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: desktopScreenState: ScreenState.unlocked")), 2);
  EXPECT_EQ(f.opens(Kind::deskPhone), 4);
  EXPECT_EQ(f.liveCount(), 5);
}

TEST(SubscriptionManager, AFailingKindIsRetriedWhileTheOthersRun) {
  Fixture f;
  f.failWith[Kind::voicemail] = QStringLiteral("User ID not found");
  bool finished = false;
  core::spawn([](SubscriptionManager& m, bool& done) -> QCoro::Task<> {
    co_await m.initializeSubscriptions();
    done = true;
  }(*f.manager, finished), "test");
  f.settle();
  EXPECT_TRUE(finished) << "initializeSubscriptions completes whatever a kind does";
  EXPECT_EQ(f.count(QStringLiteral("SubscriptionManager: Voicemail subscription error: User ID not found")), 1);
  for (Kind k : {Kind::message, Kind::liveFeed, Kind::presence, Kind::deskPhone}) EXPECT_NE(f.live(k), nullptr);
  EXPECT_TRUE(f.manager->keeper(Kind::voicemail).retryScheduled());
  // Back-off at draw 0: 2 s each time.
  f.advance(1999);
  EXPECT_EQ(f.count(QStringLiteral("Voicemail subscription error: User ID not found")), 1);
  f.advance(1);
  EXPECT_EQ(f.count(QStringLiteral("Voicemail subscription error: User ID not found")), 2);
  f.failWith[Kind::voicemail].clear();
  f.advance(1999);
  EXPECT_EQ(f.live(Kind::voicemail), nullptr);
  f.advance(1);
  EXPECT_NE(f.live(Kind::voicemail), nullptr);
  // A feed whose socket ends is opened again after the back-off, afresh from 2 s.
  f.live(Kind::message)->end();
  f.settle();
  f.advance(2000);
  EXPECT_EQ(f.opens(Kind::message), 2);
  EXPECT_EQ(f.liveCount(), 5);
}

TEST(SubscriptionManager, OverlappingSetUpsLeaveOneFeedPerKind) {
  Fixture f;
  for (Kind k : {Kind::voicemail, Kind::message, Kind::liveFeed, Kind::presence, Kind::deskPhone}) f.setupDelayMs[k] = 50;
  f.initialize();
  f.advance(500);
  ASSERT_EQ(f.liveCount(), 5);
  // A wake's reconnection and a saved token's re-initialisation close together.
  core::spawn(f.manager->reconnectSubscriptions(), "wake");
  f.advance(20);
  core::spawn(f.manager->initializeSubscriptions(), "token");
  f.advance(20);
  core::spawn(f.manager->reconnectSubscriptions(), "unlock");
  f.advance(2000);
  EXPECT_EQ(f.liveCount(), 5);
  for (Kind k : {Kind::voicemail, Kind::message, Kind::liveFeed, Kind::presence, Kind::deskPhone}) {
    EXPECT_NE(f.live(k), nullptr);
    EXPECT_EQ(f.opens(k), 4);
  }
}

TEST(SubscriptionManager, SignedOutNothingIsSetUpOrPublishedAndDisposeStopsFollowingConnectivity) {
  Fixture f;
  f.initialize();
  f.live(Kind::voicemail)->push(voicemail("v1"));
  f.loggedIn = false;  // sign-out completed while the event was held
  f.advance(500);
  f.live(Kind::presence)->push(j(R"({"id":"p1"})"));
  EXPECT_TRUE(f.published.isEmpty());
  EXPECT_EQ(f.dings(), 0);

  core::spawn(f.manager->dispose(), "test");
  f.settle();
  EXPECT_EQ(f.liveCount(), 0);
  EXPECT_FALSE(f.manager->followsConnectivity());
  f.connectivity.setOnline(false);
  f.connectivity.setOnline(true);
  f.settle();
  EXPECT_EQ(f.count(QStringLiteral("internet lost pausing subscriptions")), 0);
  // An unlock still reconnects, but nothing is set up while signed out.
  f.screen.report(ScreenState::unlocked);
  f.settle();
  EXPECT_EQ(f.liveCount(), 0);
  EXPECT_EQ(f.opens(Kind::voicemail), 1);
  // The next sign-in sets everything up again.
  f.loggedIn = true;
  f.initialize();
  EXPECT_EQ(f.liveCount(), 5);
  EXPECT_TRUE(f.manager->followsConnectivity());
}

// A service member's raw feed read into records: a readable event, a null root
// field, an unreadable event and an error answer.
TEST(ServiceOpener, ReadsEachPushedAnswerIntoItsRecord) {
  class Raw : public graphql::ClientSubscription {
   public:
    void cancel() override {}
  };
  QPointer<Raw> raw;
  auto opener = managers::serviceOpener<graphql::VoicemailSubscription>(
      [&raw]() -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
        auto r = std::make_unique<Raw>();
        raw = r.get();
        co_return std::unique_ptr<graphql::ClientSubscription>(std::move(r));
      },
      "voicemailCreated");
  QStringList seen;
  auto handle = QCoro::waitFor(opener(
      [&](const std::optional<graphql::VoicemailSubscription>& v) {
        seen << (v ? QStringLiteral("event ") + v->id.value_or(QString()) : QStringLiteral("null"));
      },
      [&](const graphql::OperationError& e) { seen << QStringLiteral("error %1").arg(int(e.kind)); }));
  ASSERT_TRUE(raw);
  const auto answer = [](const char* data) { return graphql::Answer{Json::parse(data), std::nullopt}; };
  Q_EMIT raw->eventReceived(answer(R"({"voicemailCreated":{"__typename":"V","id":"v1","duration":3}})"));
  Q_EMIT raw->eventReceived(answer(R"({"voicemailCreated":null})"));
  Q_EMIT raw->eventReceived(answer(R"({"voicemailCreated":{"__typename":"V","id":"v2","duration":"long"}})"));
  graphql::OperationError failure;
  failure.kind = graphql::OperationError::Kind::graphql;
  Q_EMIT raw->eventReceived(graphql::Answer{std::nullopt, failure});
  Q_EMIT raw->error(failure);
  const QString reading = QString::number(int(graphql::OperationError::Kind::reading));
  const QString gql = QString::number(int(graphql::OperationError::Kind::graphql));
  EXPECT_EQ(seen, (QStringList{"event v1", "null", "error " + reading, "error " + gql, "error " + gql}));
}

// The ding on a real player (into the null audio output): the packaged sound
// opens, plays to its end and the player is let go.
TEST(SubscriptionManager, TheDingPlaysTheNotificationSoundAndReleasesItsPlayer) {
  Fixture f;
  int made = 0;
  // Rebuilt with a player port that makes real players.
  SubscriptionManager::Ports ports;
  ports.openers.voicemail = f.opener<graphql::VoicemailSubscription>(Kind::voicemail);
  ports.isLoggedIn = [] { return true; };
  ports.createPlayer = [&made] {
    ++made;
    return KqMediaPlayer::createMediaPlayer({QStringLiteral("null"), {}, {}});
  };
  SubscriptionManager manager(std::move(ports));
  core::spawn(manager.initializeSubscriptions(), "test");
  f.settle();
  ASSERT_NE(f.live(Kind::voicemail), nullptr);
  f.live(Kind::voicemail)->push(voicemail("v1"));
  f.advance(200);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(manager.playersSounding(), 1);
  QElapsedTimer t;
  t.start();
  while (manager.playersSounding() > 0 && t.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(manager.playersSounding(), 0) << "released once the sound ended";
  EXPECT_EQ(f.count(QStringLiteral("Ding play error")), 0) << f.log.join(u'\n').toStdString();
}

}  // namespace
