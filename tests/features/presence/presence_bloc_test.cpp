// PresenceBloc over scripted sides: the pushed records (as the presence stream emits
// them), the lists the colleague list hands over, the own push handed to the session,
// and the colleague screens' view of the map.
#include "features/presence/presentation/bloc/presence_bloc.h"

#include <gtest/gtest.h>

#include "app_storage/storage_console.h"
#include "managers/subscription/subscription_manager.h"

namespace presence {
namespace {

using bloc::UserPresenceStatusEnum;
using G = graphql::UserPresenceStatusEnum;
using U = UserPresenceStatusEnum;

// Feeds PresenceBloc by hand, without a server: pushed records are emitted on the manager's
// presenceStream, and lists go in through add() or the source the colleague screens use. Both end
// in one map of user id to status, which the tests read back through statusOf() and state(). The
// fixture also records what the bloc hands to the session and counts its emissions. Everything
// runs synchronously, so results are checked right after the call, without waiting.
graphql::ExternalPresenceSubscriptionFragment pushed(std::optional<QString> userId, std::optional<G> status) {
  graphql::ExternalPresenceSubscriptionFragment f;
  // Read before userId is moved from on the next line. A record without a user still gets an id,
  // "presence-none", while its userId stays unset.
  f.id = QStringLiteral("presence-") + userId.value_or(QStringLiteral("none"));
  f.userId = std::move(userId);
  f.status = status;
  return f;
}

// In a list the record's id is itself the user id and becomes the map key; a pushed record carries
// the user in a separate field.
graphql::UserPresenceStatus listed(const QString& id, G status) {
  graphql::UserPresenceStatus r;
  r.id = id;
  r.status = status;
  return r;
}

class PresenceBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PresenceBlocPorts ports;
    // Read through the fixture at each call, so a test can sign the user out midway by resetting
    // ownId.
    ports.storedUserId = [this] { return ownId; };
    ports.updateOwnPresence = [this](G s) { ownPushes.push_back(s); };
    ports.subscriptions = &manager;
    // There is no session bloc here; the two ports above stand in for it.
    presenceBloc = std::make_unique<PresenceBloc>(nullptr, std::move(ports));
    // Counts changes only: the exact totals in the tests rely on the initial state not being
    // reported.
    presenceBloc->listen(presenceBloc.get(), [this](const PresenceState&) { ++emitted; });
    QObject::connect(&presenceBloc->source(), &contacts::PresenceSource::changed, [this] { ++changed; });
  }
  void push(std::optional<QString> userId, std::optional<G> status) {
    // A direct emit runs the connected handlers before push() returns.
    Q_EMIT manager.presenceStream(pushed(std::move(userId), status));
  }

  // Declared before presenceBloc and therefore destroyed after it, as the bloc keeps a plain
  // pointer to it.
  managers::SubscriptionManager manager{managers::SubscriptionManager::Ports{}};
  app_storage::console::Capture console;
  std::optional<QString> ownId = QStringLiteral("me");
  std::vector<G> ownPushes;
  std::unique_ptr<PresenceBloc> presenceBloc;
  int emitted = 0;
  int changed = 0;
};

// The one mapping, as the dots show it.
TEST(PresenceMapping, EveryServerValue) {
  const struct {
    G server;
    U shown;
  } rows[] = {{G::available, U::AVAILABLE}, {G::busy, U::BUSY}, {G::offline, U::OFFLINE}, {G::away, U::NONE},
              {G::Unknown, U::NONE}};
  for (const auto& r : rows) EXPECT_EQ(PresenceBloc::mapped(r.server), r.shown) << graphql::enumName(r.server);
  // The numbers are pinned too, so reordering the enumerators fails here.
  EXPECT_EQ(int(U::AVAILABLE), 0);
  EXPECT_EQ(int(U::BUSY), 1);
}

TEST_F(PresenceBlocTest, APushedStatusLandsMappedAndIsShownOnTheConsole) {
  // Each row differs from the one before. A repeated status would emit nothing and break the
  // counts of 4 below.
  const struct {
    G pushed;
    U held;
  } rows[] = {{G::busy, U::BUSY}, {G::available, U::AVAILABLE}, {G::away, U::NONE}, {G::offline, U::OFFLINE}};
  for (const auto& r : rows) {
    push(QStringLiteral("mate-1"), r.pushed);
    EXPECT_EQ(presenceBloc->statusOf(QStringLiteral("mate-1")), r.held) << graphql::enumName(r.pushed);
    EXPECT_EQ(presenceBloc->source().statusOf(QStringLiteral("mate-1")), teammateStatus(r.held));
  }
  EXPECT_EQ(emitted, 4);
  EXPECT_EQ(changed, 4);
  EXPECT_TRUE(console.lines().contains(QStringLiteral("[PresenceBloc] Received: mate-1 -> busy")))
      << console.lines().join(u'\n').toStdString();
  EXPECT_TRUE(ownPushes.empty()) << "a colleague's push is not the session's";
}

TEST_F(PresenceBlocTest, RecordsWithoutUserOrStatusChangeNothing) {
  push(std::nullopt, G::busy);
  // An empty string in a set optional, unlike the unset one above; both count as no user.
  push(QString(), G::busy);
  push(QStringLiteral("mate-1"), std::nullopt);
  EXPECT_TRUE(presenceBloc->state().presences.isEmpty());
  EXPECT_EQ(emitted, 0);
  EXPECT_EQ(presenceBloc->statusOf(QStringLiteral("mate-1")), U::NONE) << "an unknown user reads as NONE";
  EXPECT_FALSE(presenceBloc->source().statusOf(QStringLiteral("mate-1")));
}

TEST_F(PresenceBlocTest, TheOwnPushGoesToTheSessionAndIntoTheMap) {
  push(QStringLiteral("me"), G::busy);
  ASSERT_EQ(ownPushes.size(), 1u);
  EXPECT_EQ(ownPushes[0], G::busy);
  EXPECT_EQ(presenceBloc->statusOf(QStringLiteral("me")), U::BUSY);
  // The session hears the raw value: it maps it itself (away: NONE).
  push(QStringLiteral("me"), G::away);
  ASSERT_EQ(ownPushes.size(), 2u);
  EXPECT_EQ(ownPushes[1], G::away);
  // Signed out (no stored user): nothing goes to the session.
  ownId.reset();
  push(QStringLiteral("me"), G::available);
  EXPECT_EQ(ownPushes.size(), 2u);
  EXPECT_EQ(presenceBloc->statusOf(QStringLiteral("me")), U::AVAILABLE);
}

TEST_F(PresenceBlocTest, ListsMergeInOrderAndAnEmptyOrUnchangedListEmitsNothing) {
  push(QStringLiteral("kept"), G::busy);
  const int before = emitted;
  // Traced: a becomes AVAILABLE, b NONE, then a OFFLINE, and the empty id is skipped. With "kept"
  // that makes three entries.
  presenceBloc->add(UpdatePresenceList{{listed(QStringLiteral("a"), G::available), listed(QStringLiteral("b"), G::away),
                                        listed(QStringLiteral("a"), G::offline), listed(QString(), G::busy)}});
  EXPECT_EQ(emitted, before + 1) << "one list, one state";
  const auto& map = presenceBloc->state().presences;
  EXPECT_EQ(map.size(), 3) << "the record without an id is left out";
  EXPECT_EQ(map.value(QStringLiteral("a")), U::OFFLINE) << "a later record of the same id wins";
  // A missing key would read as the zero enumerator, AVAILABLE, so NONE shows that b has an entry
  // of its own.
  EXPECT_EQ(map.value(QStringLiteral("b")), U::NONE);
  EXPECT_EQ(map.value(QStringLiteral("kept")), U::BUSY) << "entries are replaced, never removed";

  // Three inputs that change nothing follow: an empty list, a's held status again, and a repeated
  // push. None may emit.
  const PresenceState held = presenceBloc->state();
  presenceBloc->add(UpdatePresenceList{});
  presenceBloc->add(UpdatePresenceList{{listed(QStringLiteral("a"), G::offline)}});
  push(QStringLiteral("kept"), G::busy);
  EXPECT_EQ(emitted, before + 1);
  EXPECT_EQ(presenceBloc->state(), held);
  EXPECT_EQ(ownPushes.size(), 0u);
}

TEST_F(PresenceBlocTest, AHeldStateKeepsItsMapWhenLaterChangesArrive) {
  presenceBloc->add(UpdatePresenceList{{listed(QStringLiteral("a"), G::available)}});
  // A copy taken before the push; the bloc must not write into a map that an earlier state still
  // shows.
  const PresenceState snapshot = presenceBloc->state();
  push(QStringLiteral("a"), G::busy);
  EXPECT_EQ(snapshot.presences.value(QStringLiteral("a")), U::AVAILABLE);
  EXPECT_EQ(presenceBloc->statusOf(QStringLiteral("a")), U::BUSY);
}

TEST_F(PresenceBlocTest, TheColleagueScreensListsGoThroughTheBloc) {
  presenceBloc->source().updatePresenceList({listed(QStringLiteral("a"), G::busy)});
  EXPECT_EQ(presenceBloc->statusOf(QStringLiteral("a")), U::BUSY);
  EXPECT_EQ(changed, 1);
}

TEST_F(PresenceBlocTest, AfterCloseThePresenceStreamIsNoLongerHeard) {
  presenceBloc->close();
  // Drops earlier lines, so an empty console proves the push was not even received, rather than
  // received and ignored.
  console.clear();
  push(QStringLiteral("a"), G::busy);
  EXPECT_TRUE(presenceBloc->state().presences.isEmpty());
  EXPECT_TRUE(console.lines().isEmpty()) << "the stream is no longer followed";
}

TEST_F(PresenceBlocTest, ClearEmptiesTheMapForTheNextUser) {
  push(QStringLiteral("a"), G::busy);
  presenceBloc->clear();
  EXPECT_TRUE(presenceBloc->state().presences.isEmpty());
  // One change for the push and one for the clearing, which tells the screens to read again.
  EXPECT_EQ(changed, 2);
}

}  // namespace
}  // namespace presence
