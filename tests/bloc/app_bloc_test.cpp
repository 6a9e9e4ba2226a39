#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "bloc/service_client_flag.h"
#include "fake_navigator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <typeindex>

using namespace bloc;
using K = AppStateKind;

namespace {

struct View : core::navigation::ViewFactory {};
// Each call returns a new object, so two views can be told apart by identity.
ViewRef view() { return std::make_shared<View>(); }

// Builds a new call object each time, with ids derived from the argument: "m" gives "twc-m" and
// "c-m". Two calls made from the same id have equal fields but are different objects, which
// BadgeStatesCompareTheirCounts relies on.
CallRef call(const QString& id) {
  auto c = std::make_shared<AppCall>();
  c->id = id;
  c->orvixCallId = QStringLiteral("twc-") + id;
  c->contactId = QStringLiteral("c-") + id;
  c->remoteIdentity = QStringLiteral("+15550100");
  c->firstParticipantId = QStringLiteral("p1");
  c->firstParticipantNumber = QStringLiteral("+15550100");
  c->firstParticipantEntity = QStringLiteral("Contact");
  return c;
}

// Has the same number and participant id as the first participant of call(), so the two fit
// together in one event.
Participant someone() {
  return Participant(QStringLiteral("+15550100"), QStringLiteral("Ada"), QStringLiteral("Lovelace"),
                     QStringLiteral("(555) 010-0"), QStringLiteral("p1"), ParticipantTypeEnum::Contact);
}

struct Fixture : ::testing::Test {
  FakeNavigator router;
  BottomNavCubit tabs{CALLS};
  AppFeeds feeds;
  StandInConnectivity net;
  AppBlocPorts ports;
  // Declared after tabs, feeds and net, whose addresses make() passes to the bloc, so it is
  // destroyed before them.
  std::unique_ptr<AppBloc> app;
  std::vector<std::type_index> rebroadcast;
  std::vector<AppState> states;

  void SetUp() override {
    // Signed in by default, because call badges and deep links are ignored without it.
    ServiceClient::setLoggedIn(true);
    // Starts away from /dialpad, so a later check for that page proves that navigation took place.
    router.stack = {QStringLiteral("/calls")};
  }
  void TearDown() override {
    ServiceClient::setLoggedIn(false);
    // TearDown runs before the fixture's members are destroyed, so the global holders let go of
    // the bloc and the tabs while both still exist.
    nav::setHolders(nullptr, nullptr);
  }
  // Kept out of SetUp so that a test can fill in the ports, or set the connectivity, before the
  // bloc is built.
  void make() {
    app = std::make_unique<AppBloc>(ports, &tabs, &feeds, &net);
    nav::setHolders(app.get(), &tabs);
    QObject::connect(&app->stream(), &AppEventStream::event, [this](const AppEventEnvelope& e) {
      rebroadcast.push_back(e.type);
    });
    app->listen(app.get(), [this](const AppState& s) { states.push_back(s); });
  }
  // Sets the current state without going through a handler of the one under test.
  void start(AppStateKind kind, int vm, int msg, int missed, CallBadgeKind badge = CallBadgeKind::none) {
    // The counts are absolute values, not increments. They go in before the kind is chosen, so the
    // modal and online handlers have to carry the badge and counts over.
    app->add(AppStoreCallBadgeEvent{call(QStringLiteral("seed")), someone(), 1, badge});
    app->add(AppEventVoicemailUnreadCount{vm});
    app->add(AppEventMessageUnreadCount{msg});
    app->add(AppMissedCallCountUpdateEvent{missed});
    switch (kind) {
      case K::ShowModal: app->add(AppShowModalEvent{view()}); break;
      case K::OnlineMode: app->add(AppOnlineModeEvent{}); break;
      // Kinds other than ShowModal and OnlineMode get no event of their own here. Initial
      // therefore means the state as the badge and count events leave it.
      default: break;
    }
    // Drops what the preparation itself produced, so a test can expect exact numbers, such as two
    // states after two events.
    states.clear();
    rebroadcast.clear();
  }
  template <typename E>
  int rebroadcastCount() const {
    return static_cast<int>(std::count(rebroadcast.begin(), rebroadcast.end(), std::type_index(typeid(E))));
  }
};

}  // namespace

TEST_F(Fixture, HandlersCarryOrResetTheCommonFields) {
  make();
  // Any value other than none would do: a handler that resets the badge must leave something
  // different from it.
  const CallBadgeKind badge = CallBadgeKind::inbound;
  struct Case {
    const char* name;
    std::function<void(AppBloc&)> send;
    AppStateKind kind;
    bool keepsBadge;
  };
  const Case cases[] = {
      {"dismiss modal", [](AppBloc& a) { a.add(AppDismissModalEvent{true}); }, K::ReadyToDial, true},
      {"dismiss box", [](AppBloc& a) { a.add(AppDismissSlidingBoxEvent{}); }, K::ReadyToDial, false},
      {"on-dismiss box", [](AppBloc& a) { a.add(OnAppDismissSlidingBoxEvent{}); }, K::DismissSlidingBox, false},
      {"badge dismiss", [](AppBloc& a) { a.add(AppBadgeDismissDialogEvent{}); }, K::BadgeDismissDialog, false},
      {"participants", [](AppBloc& a) { a.add(AppShowSlidingParticipantsEvent{call("x")}); }, K::ShowParticipantsCall, true},
      {"keyboard", [](AppBloc& a) { a.add(AppShowSlidingBoxKeyboardEvent{call("x")}); }, K::ShowKeyboardCall, true},
      {"add2call", [](AppBloc& a) { a.add(AppShowAdd2CallSlidingBoxEvent{call("x")}); }, K::ShowAdd2Call, true},
      {"transfer", [](AppBloc& a) { a.add(AppShowTransferCallEvent{}); }, K::ShowTransferCall, true},
      {"ai", [](AppBloc& a) { a.add(AppShowAiAssistSlidingBoxEvent{"c", "r"}); }, K::ShowAiAssistCall, true},
      {"note", [](AppBloc& a) { a.add(AppShowNoteSlidingBoxEvent{"t", "p", "n", "e"}); }, K::ShowAddNote, true},
      {"audio", [](AppBloc& a) { a.add(AppShowAudioSettingSlidingBoxEvent{}); }, K::ShowAudioSetting, true},
      {"default contact", [](AppBloc& a) { a.add(OnAppShowSlidingDefaultContactSelectEvent{"1", "c", {}}); },
       K::ShowSelectDefaultContactCall, true},
      {"contact filter", [](AppBloc& a) { a.add(OnOpenContactFilterEvent{}); }, K::ShowSlidingBoxContact, false},
      {"team filter", [](AppBloc& a) { a.add(OnOpenTeamFilterEvent{}); }, K::ShowSlidingBoxTeam, false},
      {"import", [](AppBloc& a) { a.add(OnOpenImportContactEvent{}); }, K::ShowSlidingBoxImportContact, false},
      {"share", [](AppBloc& a) { a.add(OnOpenBulkContactSharingEvent{}); }, K::ShowSlidingBoxBulkContactSharing, false},
      {"online", [](AppBloc& a) { a.add(AppOnlineModeEvent{}); }, K::OnlineMode, true},
      {"offline", [](AppBloc& a) { a.add(AppOfflineModeEvent{}); }, K::OfflineMode, true},
      {"failed", [](AppBloc& a) { a.add(AppShowCallFailedEvent{"Please try again", call("x")}); }, K::ShowCallFailed, true},
  };
  for (const Case& c : cases) {
    // The cases share one bloc, so each is prepared afresh. The three counts differ from one
    // another, so a handler that swaps two of them is caught as well as one that drops them.
    start(K::Initial, 3, 4, 5, badge);
    c.send(*app);
    ASSERT_FALSE(states.empty()) << c.name;
    const AppState& s = app->state();
    EXPECT_EQ(s.kind, c.kind) << c.name;
    // Counts are carried by every handler (badges on the tabs never reset by a panel).
    EXPECT_EQ(s.common.voicemailUnreadCount, 3) << c.name;
    EXPECT_EQ(s.common.messageUnreadCount, 4) << c.name;
    EXPECT_EQ(s.common.missedCallCount, 5) << c.name;
    // Compares a comparison with a flag: where keepsBadge is false, the case passes only if the
    // badge is no longer inbound.
    EXPECT_EQ(s.common.callBadge == badge, c.keepsBadge) << c.name;
  }
}

// The same event leads to ReadyToDial in the table above. With a modal showing, it must emit no
// state at all, not even an equal one.
TEST_F(Fixture, DismissingABoxLeavesAModalInPlace) {
  make();
  start(K::ShowModal, 0, 0, 0);
  const AppState modal = app->state();
  app->add(AppDismissSlidingBoxEvent{});
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(app->state(), modal);
}

TEST_F(Fixture, CountsReEmitTheCurrentStateWithTheNewCount) {
  make();
  const CallBadgeKind badge = CallBadgeKind::outbound;
  for (AppStateKind kind : {K::ShowModal, K::OnlineMode}) {
    start(kind, 1, 1, 1, badge);
    // Kept to check that a count event passes on the same view and does not drop or rebuild it.
    const ViewRef modal = app->state().modal;
    app->add(AppEventVoicemailUnreadCount{7});
    app->add(AppMissedCallCountUpdateEvent{9});
    EXPECT_EQ(app->state().kind, kind);
    EXPECT_EQ(app->state().modal, modal);
    EXPECT_EQ(app->state().common.voicemailUnreadCount, 7);
    EXPECT_EQ(app->state().common.missedCallCount, 9);
    // Changing the other two counts must leave this one at the 1 given to start().
    EXPECT_EQ(app->state().common.messageUnreadCount, 1);
    EXPECT_EQ(app->state().common.callBadge, badge);
    EXPECT_EQ(states.size(), 2u);
  }
}

TEST_F(Fixture, BadgesNeedSignInAndAnotherTab) {
  make();
  const auto c = call(QStringLiteral("in"));
  Json data = someone().toJson();
  struct Case {
    bool signedIn;
    int tab;
    bool badge;
  };
  // One case shows the badge; each of the other two breaks a single condition, first the tab and
  // then the sign-in.
  for (const Case& k : {Case{true, CALLS, true}, Case{true, KEYPAD, false}, Case{false, CALLS, false}}) {
    // Runs while still signed in, before the case changes the flag, and takes the bloc out of what
    // the previous case left.
    start(K::Initial, 2, 2, 2);
    ServiceClient::setLoggedIn(k.signedIn);
    tabs.setIndex(k.tab);
    Q_EMIT feeds.callEvent(CallStreamEvent{CallStreamEvent::Kind::Inbound, c, data, 3});
    // Needs both the badge dialog and this very call, so a leftover dialog for another call does
    // not count as a badge.
    EXPECT_EQ(app->state().kind == K::BadgeDialog && app->state().call == c, k.badge) << k.tab << k.signedIn;
    if (k.badge) {
      // The 3 is the last field of the feed event, and the participant below is read back from its
      // JSON.
      EXPECT_EQ(app->state().callState, 3);
      EXPECT_EQ(app->state().participant->firstName, QStringLiteral("Ada"));
      EXPECT_EQ(app->state().common.messageUnreadCount, 2);
    }
  }
}

TEST_F(Fixture, CallEventsMapToAppEvents) {
  int last = 0;
  // Hands out a different call each time it is asked: ids "1", "2" and so on.
  ports.lastCall = [&] { return call(QString::number(++last)); };
  make();
  using CK = CallStreamEvent::Kind;
  struct Case {
    CK kind;
    // Compared as a whole, so an extra event, a missing one or a changed order fails the case.
    // Events that a handler adds in turn are listed too: opening AI assist leads to a request and
    // then its result.
    std::vector<std::type_index> expected;
  };
  const Case cases[] = {
      {CK::Inbound, {typeid(AppInboundCallEvent), typeid(AppShowInboundBadgeEvent)}},
      {CK::Outbound, {typeid(AppOutboundCallEvent), typeid(OnAppDismissSlidingBoxEvent)}},
      {CK::Failed, {typeid(AppBadgeDismissDialogEvent)}},
      {CK::Ended, {typeid(AppBadgeDismissDialogEvent)}},
      {CK::OpenTransfer, {typeid(AppShowTransferCallEvent)}},
      {CK::OpenAiAssist,
       {typeid(AppShowAiAssistSlidingBoxEvent), typeid(AppRequestHistoricalSummaryEvent),
        typeid(AppResultHistoricalSummaryEvent)}},
      {CK::OpenKeypad, {typeid(AppShowSlidingBoxKeyboardEvent)}},
      {CK::OpenAdd2Call, {typeid(AppShowAdd2CallSlidingBoxEvent)}},
      {CK::OpenParticipants, {typeid(AppShowSlidingParticipantsEvent)}},
      {CK::OpenNotePanel, {typeid(AppShowNoteSlidingBoxEvent)}},
      {CK::Other, {}},
  };
  const auto c = call(QStringLiteral("m"));
  for (const Case& k : cases) {
    // The outbound case goes to the dialpad, so the tab is put back each round and no case depends
    // on where an earlier one ended.
    tabs.setIndex(CALLS);
    rebroadcast.clear();
    Q_EMIT feeds.callEvent(CallStreamEvent{k.kind, c, someone().toJson(), 1});
    EXPECT_EQ(rebroadcast, k.expected) << static_cast<int>(k.kind);
  }
  // The note panel names the platform call id and the first participant.
  EXPECT_EQ(app->state().kind, K::ShowAddNote);
  // The last case, Other, adds no event, so the state is still the one from OpenNotePanel before
  // it. A new row after OpenNotePanel that changes the state would break these checks.
  EXPECT_EQ(app->state().platformCallId, QStringLiteral("twc-m"));
  EXPECT_EQ(app->state().participantNumber, QStringLiteral("+15550100"));
  EXPECT_EQ(router.location(), QStringLiteral("/dialpad"));  // the outbound call showed the keypad
}

TEST_F(Fixture, EveryEventIsReBroadcastOnce) {
  make();
  // No port is set, and this request must not produce a result of its own: the only result counted
  // below is the one added on the next line.
  app->add(AppRequestTranscriptionEvent{});
  app->add(AppResultTranscriptionEvent{});
  app->add(AppResultHistoricalSummaryEvent{});
  app->add(AppStartContactSyncEvent{});
  EXPECT_EQ(rebroadcastCount<AppRequestTranscriptionEvent>(), 1);
  EXPECT_EQ(rebroadcastCount<AppResultTranscriptionEvent>(), 1);
  EXPECT_EQ(rebroadcastCount<AppResultHistoricalSummaryEvent>(), 1);
  EXPECT_EQ(rebroadcastCount<AppStartContactSyncEvent>(), 1);
}

TEST_F(Fixture, OnlyInboundSmsRaiseTheUnreadCount) {
  make();
  // Both arguments must be true for a message to count, so only the first and the last of the four
  // signals do, taking the count from 0 to 2.
  Q_EMIT feeds.newSms(true, true);
  Q_EMIT feeds.newSms(true, false);  // the user's own message echoed back
  Q_EMIT feeds.newSms(false, true);  // empty
  Q_EMIT feeds.newSms(true, true);
  EXPECT_EQ(app->state().common.messageUnreadCount, 2);
}

TEST_F(Fixture, DeepLinksBeforeSignInAreDropped) {
  int handled = 0;
  ports.onDeepLink = [&](AppBloc&, const DeepLinkEvent&) { ++handled; };
  make();
  ServiceClient::setLoggedIn(false);
  Q_EMIT feeds.deepLink(AppRouteDeepLinkVoicemailEvent{});
  EXPECT_EQ(handled, 0);
  ServiceClient::setLoggedIn(true);
  Q_EMIT feeds.deepLink(AppRouteDeepLinkVoicemailEvent{});
  // One and not two: the link that came before sign-in is dropped, not kept and replayed
  // afterwards.
  EXPECT_EQ(handled, 1);
}

TEST_F(Fixture, ReadyToDialStartsCleanThenCountsThenOffline) {
  // This coroutine and the next finish without suspending, so the whole sequence runs inside add()
  // and the states can be checked right after it.
  ports.initializeSubscriptions = []() -> QCoro::Task<> { co_return; };
  ports.voicemailUnreadCount = []() -> QCoro::Task<int> { co_return 4; };
  ports.checkForNotificationBeforeNavigation = [] { return false; };
  AppBloc* given = nullptr;
  ports.giveToRegistrationManager = [&](AppBloc& a) { given = &a; };
  // Being offline is what brings the third state; it must be set before the event that checks the
  // connection.
  net.connected = false;
  make();
  // The nines and the inbound badge make the reset visible, since the first state must show zeros
  // and no badge.
  start(K::Initial, 9, 9, 9, CallBadgeKind::inbound);
  app->add(AppReadyToDialEvent{});
  // In order: a clean ReadyToDial, the same kind with the 4 from the voicemail query, then
  // OfflineMode, which still carries the 4.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].kind, K::ReadyToDial);
  EXPECT_EQ(states[0].common.voicemailUnreadCount, 0);
  EXPECT_EQ(states[0].common.missedCallCount, 0);
  EXPECT_EQ(states[0].common.callBadge, CallBadgeKind::none);
  EXPECT_EQ(states[1].kind, K::ReadyToDial);
  EXPECT_EQ(states[1].common.voicemailUnreadCount, 4);
  EXPECT_EQ(states[2].kind, K::OfflineMode);
  EXPECT_EQ(states[2].common.voicemailUnreadCount, 4);
  EXPECT_EQ(router.location(), QStringLiteral("/dialpad"));
  EXPECT_EQ(tabs.index(), KEYPAD);
  EXPECT_EQ(given, app.get());
  EXPECT_EQ(net.checks, 1);
}

TEST_F(Fixture, ReadyToDialKeepsTheCountWhenTheVoicemailQueryFails) {
  ports.voicemailUnreadCount = []() -> QCoro::Task<int> {
    throw std::runtime_error("down");
    // Not reached, but it makes the lambda a coroutine. The exception is then held in the task and
    // thrown where the task is awaited, not out of the call to the port.
    co_return 0;
  };
  make();
  app->add(AppReadyToDialEvent{});
  // The exception must not leave add(), and the bloc stays on the dial state with the count it
  // had, here 0.
  EXPECT_EQ(app->state().kind, K::ReadyToDial);
  EXPECT_EQ(app->state().common.voicemailUnreadCount, 0);
}

TEST_F(Fixture, SignOutGoesOnAfterAFailureAndLandsOnLogout) {
  bool cacheReset = false;
  bool started = true;
  ports.clearCallBlocStarted = [&] { started = false; };
  // Fails on purpose in the middle of signing out. The cache reset, the cleared flag and the
  // navigation below show that the other steps still run.
  ports.disposeSubscriptions = []() -> QCoro::Task<> {
    throw std::runtime_error("socket gone");
    co_return;
  };
  ports.resetGraphqlCache = [&] { cacheReset = true; };
  make();
  tabs.setIndex(CALLS);
  app->add(AppLogoutEvent{});
  EXPECT_TRUE(cacheReset);
  EXPECT_FALSE(started);
  EXPECT_EQ(router.location(), QStringLiteral("/logout"));
  EXPECT_EQ(tabs.index(), KEYPAD);
  // Signing out takes two events. The first cleans up and shows /logout; after this second one the
  // sign-in flag is off and the page is /login.
  app->add(AppLoggedOutCompleteEvent{});
  EXPECT_FALSE(ServiceClient::isLoggedIn());
  EXPECT_EQ(router.location(), QStringLiteral("/login"));
  app->add(AppLoggedInEvent{});
  EXPECT_TRUE(ServiceClient::isLoggedIn());
}

TEST_F(Fixture, ReadyStatesCompareByPageAndCountsNotPanel) {
  make();
  AppCommon a;
  // The two panels are different objects, so the equality below shows that the panel is left out
  // of the comparison.
  a.panel = view();
  AppCommon b;
  b.panel = view();
  const AppState x = AppState::make(K::ReadyToDial, a);
  const AppState y = AppState::make(K::ReadyToDial, b);
  EXPECT_EQ(x, y);
  // A state takes the page at the time it is built. x comes from before this move and z from after
  // it, with the same counts, so only the page sets them apart.
  router.go(QStringLiteral("/contacts"));
  const AppState z = AppState::make(K::ReadyToDial, b);
  EXPECT_NE(x, z);
  EXPECT_EQ(x, x);  // a state built earlier still equals itself after the page changed
  b.missedCallCount = 1;
  EXPECT_NE(z, AppState::make(K::ReadyToDial, b));
}

TEST_F(Fixture, BadgeStatesCompareTheirCounts) {
  AppCommon a;
  AppState x = AppState::make(K::BadgeDialog, a);
  x.call = call(QStringLiteral("b"));
  x.participant = someone();
  // The copy shares the call object with x, so the two are equal until a count changes.
  AppState y = x;
  EXPECT_EQ(x, y);
  y.common.messageUnreadCount = 2;
  EXPECT_NE(x, y);
  // Undoes the count change, so the next inequality can only come from the call.
  y = x;
  y.call = call(QStringLiteral("b"));  // another call object with the same fields
  EXPECT_NE(x, y);
}

TEST(AppBlocSummaries, DatedNewestFirstThenUndatedInArrivalOrder) {
  auto s = [](const char* id, const char* created) {
    entities::HistoricalSummary h;
    h.id = QString::fromUtf8(id);
    // Without a date the field stays unset, which is a different case from the unreadable date of
    // "bad".
    if (created) h.createdAt = QString::fromUtf8(created);
    return h;
  };
  std::vector<entities::HistoricalSummary> list = {
      s("u1", nullptr), s("a", "2024-01-01T10:00:00.000Z"), s("u2", nullptr), s("b", "2024-03-01T10:00:00.000Z"),
      s("bad", "yesterday"), s("c", "2024-02-01T10:00:00Z")};
  // The dates put b (March) before c (February) and a (January), with or without milliseconds.
  // "yesterday" cannot be read as a date, so "bad" joins the undated items, and these keep their
  // arrival order: u1, u2, bad.
  AppBloc::sortSummaries(list);
  QStringList ids;
  for (const auto& h : list) ids << *h.id;
  EXPECT_EQ(ids, (QStringList{"b", "c", "a", "u1", "u2", "bad"}));
}

TEST_F(Fixture, SummaryRequestBuildsTheFilterAndReportsErrors) {
  Json seen;
  bool fail = false;
  // For a user who is not an agent, the stored user id is expected in the filter's userIds.
  ports.isAgent = [] { return false; };
  ports.storedUserId = [] { return std::optional<QString>(QStringLiteral("u-1")); };
  ports.callSummaryList = [&](Json filter) -> QCoro::Task<Json> {
    seen = filter;
    // Read at each request, so the same port can succeed first and fail later without a new bloc.
    if (fail) throw std::runtime_error("boom");
    co_return Json::array({Json::object(), Json{{"id", "s1"}, {"createdAt", "2024-01-01T00:00:00Z"}}});
  };
  std::vector<AppEventEnvelope> results;
  make();
  // A second listener beside the fixture's own, which keeps only the types; here the contents of
  // the result event are needed.
  QObject::connect(&app->stream(), &AppEventStream::event, [&](const AppEventEnvelope& e) { results.push_back(e); });
  app->add(AppRequestHistoricalSummaryEvent{QStringLiteral("c9"), std::nullopt});
  EXPECT_EQ(seen["userIds"], Json::array({"u-1"}));
  EXPECT_EQ(seen["contactId"], "c9");
  // A phone number that was not given is left out of the filter altogether, not sent as null.
  EXPECT_FALSE(seen.contains("phoneNumber"));
  // The request itself is re-broadcast first and the result second, so the result is at index 1.
  ASSERT_EQ(results.size(), 2u);
  const auto* r = results[1].as<AppResultHistoricalSummaryEvent>();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->summaries.size(), 1u);  // the empty item is skipped
  // A failed request counts as no result, not as an error.
  fail = true;
  results.clear();
  app->add(AppRequestHistoricalSummaryEvent{});
  // A failure is still answered by a result event, with an empty list, so the number of events is
  // the same as on success.
  ASSERT_EQ(results.size(), 2u);
  ASSERT_TRUE(results[1].as<AppResultHistoricalSummaryEvent>());
  EXPECT_TRUE(results[1].as<AppResultHistoricalSummaryEvent>()->summaries.empty());
}
