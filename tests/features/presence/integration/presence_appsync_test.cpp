// Presence against the GraphQL test server: user-1 signed in through the OpenID
// provider, the presence subscription of the real subscription manager, pushes
// published on presenceUpdated, and updateUserPresenceStatus accepting or refusing.
#include "features/presence/presentation/bloc/own_presence.h"
#include "features/presence/presentation/bloc/presence_bloc.h"

#include "../../../bloc/integration/user_session_fixture.h"
#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/media_player/media_player.h"

namespace usersession_test {
namespace {

using bloc::UserPresenceStatusEnum;
using U = UserPresenceStatusEnum;

// Runs the real subscription manager and PresenceBloc against the test server, with the signed-in
// user-1 as the session. Each test calls start() first: it builds the manager, then the bloc over
// it, then opens the subscriptions. After that, pushes travel from the server through the manager
// into the bloc's map and, for user-1, into the session state, while a chosen status goes the
// other way, through UserBlocPresence to the server. Delivery is asynchronous, so the tests poll
// with waitFor.
class PresenceAppSync : public UserSessionTest {
 protected:
  void TearDown() override {
    // The bloc holds a plain pointer to the manager, so it is closed and destroyed first. Both are
    // null if the test ended before start() built them.
    if (presenceBloc) presenceBloc->close();
    // Disposal is a coroutine; it has to finish before the manager is destroyed below.
    if (manager) QCoro::waitFor(manager->dispose());
    presenceBloc.reset();
    manager.reset();
    // The base goes last, because the bloc and the manager's ports use its userBloc and client.
    UserSessionTest::TearDown();
  }

  // Signs user-1 in, starts the subscriptions and the holder over them, and waits
  // until a probe push arrives: the feed is up.
  void start() {
    firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
    managers::SubscriptionManager::Ports ports;
    ports.openers = managers::serviceOpeners();
    ports.isLoggedIn = [] { return services::ServiceClient::isLoggedIn(); };
    ports.userId = [this] { return client->userId(); };
    ports.createPlayer = [] { return std::unique_ptr<media::MediaPlayer>(); };
    manager = std::make_unique<managers::SubscriptionManager>(std::move(ports));
    presence::PresenceBlocPorts p;
    p.subscriptions = manager.get();
    presenceBloc = std::make_unique<presence::PresenceBloc>(userBloc.get(), std::move(p));
    // The bloc already exists here, so it can hear the first push the feed delivers.
    QCoro::waitFor(manager->initializeSubscriptions());
    int n = 0;
    ASSERT_TRUE(waitFor([&] {
      // Each round publishes again, since one push sent before the feed is up might not arrive.
      // Rounds of 400 within 30000 allow about 75 probes. The probe user stays in the map
      // afterwards, so a test cannot expect an empty one.
      publish(QStringLiteral("probe"), "available");
      ++n;
      return waitFor([&] { return presenceBloc->state().presences.contains(QStringLiteral("probe")); }, 400);
    }, 30000)) << "the presence feed never delivered (" << n << " probes)";
  }
  void publish(const QString& userId, const char* status) {
    server->publish("presenceUpdated", Json{{"customerId", "customer-1"},
                                            {"userId", userId.toStdString()},
                                            {"id", "presence-" + userId.toStdString()},
                                            {"status", status}});
  }
  // Counts calls since the server started recording, so compare it with an earlier count.
  int presenceCalls() { return int(server->calls("updateUserPresenceStatus").size()); }

  std::unique_ptr<managers::SubscriptionManager> manager;
  std::unique_ptr<presence::PresenceBloc> presenceBloc;
};

TEST_F(PresenceAppSync, PushedColleaguesStatusesLandMappedAndTheLastOfABurstWins) {
  start();
  const struct {
    const char* user;
    const char* pushed;
    U held;
  } rows[] = {{"mate-2", "busy", U::BUSY}, {"mate-3", "offline", U::OFFLINE}, {"mate-4", "away", U::NONE},
              {"mate-5", "available", U::AVAILABLE}};
  for (const auto& r : rows) publish(QString::fromLatin1(r.user), r.pushed);
  // mate-5 is published last; with pushes handled in order, its entry means the other three have
  // landed too.
  ASSERT_TRUE(waitFor([&] { return presenceBloc->state().presences.contains(QStringLiteral("mate-5")); }));
  for (const auto& r : rows)
    EXPECT_EQ(presenceBloc->statusOf(QString::fromLatin1(r.user)), r.held) << r.user << " " << r.pushed;

  // A burst about one user: the last push decides.
  for (const char* s : {"offline", "available", "busy"}) publish(QStringLiteral("mate-6"), s);
  ASSERT_TRUE(waitFor([&] { return presenceBloc->statusOf(QStringLiteral("mate-6")) == U::BUSY; }));
  // Gives a late push of the burst time to overwrite BUSY before the second check.
  settle();
  EXPECT_EQ(presenceBloc->statusOf(QStringLiteral("mate-6")), U::BUSY);
  EXPECT_EQ(userBloc->state().presenceStatus, U::AVAILABLE) << "colleagues' pushes leave the own status alone";
}

TEST_F(PresenceAppSync, TheOwnPushChangesTheSessionWithoutAServerCall) {
  start();
  presence::UserBlocPresence own(userBloc.get());
  int changes = 0;
  QObject::connect(&own, &presence::OwnPresence::changed, [&](bool) { ++changes; });
  const int calls = presenceCalls();
  publish(QStringLiteral("user-1"), "busy");
  ASSERT_TRUE(waitFor([&] { return own.status() == U::BUSY; })) << states.join(u' ').toStdString();
  EXPECT_EQ(userBloc->state().presenceStatus, U::BUSY);
  EXPECT_EQ(presenceBloc->statusOf(QStringLiteral("user-1")), U::BUSY);
  publish(QStringLiteral("user-1"), "away");
  ASSERT_TRUE(waitFor([&] { return own.status() == U::NONE; }));
  settle();
  EXPECT_EQ(presenceCalls(), calls) << "a pushed own status is not sent back";
  // One change for busy and one for away; further session emissions are allowed.
  EXPECT_GE(changes, 2);
}

TEST_F(PresenceAppSync, AChosenStatusIsSetOnTheServerAndARefusalIsReported) {
  start();
  presence::UserBlocPresence own(userBloc.get());
  int refusals = 0;
  QObject::connect(&own, &presence::OwnPresence::refused, [&] { ++refusals; });
  own.choose(U::BUSY);
  ASSERT_TRUE(waitFor([&] { return own.status() == U::BUSY; }));
  EXPECT_EQ(server->received("updateUserPresenceStatus")["input"][0]["status"], "busy");
  EXPECT_EQ(refusals, 0);

  // The refusal is a normal answer whose success is false, not a failed request.
  server->setNext("updateUserPresenceStatus", Json{{"value", {{"success", false}}}});
  own.choose(U::AVAILABLE);
  ASSERT_TRUE(waitFor([&] { return refusals == 1; }));
  // BUSY was accepted above, so a wrongly applied choice would show here as AVAILABLE.
  EXPECT_EQ(own.status(), U::BUSY) << "refused: the old status stays";
}

}  // namespace
}  // namespace usersession_test
