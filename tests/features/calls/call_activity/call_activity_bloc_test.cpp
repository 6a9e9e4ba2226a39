// The call history's state holder over in-memory repositories on the virtual clock:
// the day window, the loads and first pages, the filter pills, the two searches,
// paging, the pushed call events with their delayed look-ups, the missed-call count,
// the ticks of a call in progress, reconnection and close.

#include "history_fakes.h"

#include "core/time/virtual_clock.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "loggers/log_output.h"
#include "sip/connectivity_source.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace call_activity;
using namespace call_activity::testing;

namespace {

// Drives CallActivityBloc and the filter beside it through events and checks what they push to
// listeners, what they hold and what they ask of the repositories. make() wires the state holder
// to fakes whose answers and request logs live in the shared worlds, and takes hold of the
// callback through which call events are fed. Time stands still until a test moves it: settle()
// runs work that is already due, advance() moves the clock and then settles. Events are added
// first, then the clock or queue is run, then the recorded pushes, states, counts and log lines
// are compared.
QStringList idsOf(const ListSnapshot<entities::Call>& list) {
  QStringList out;
  for (const auto& c : list) out << c.callId;
  return out;
}
QStringList idsOf(const std::vector<entities::Call>& list) {
  QStringList out;
  for (const auto& c : list) out << c.callId;
  return out;
}
// Queue calls are told apart by createdAtId, where the own calls above use callId.
QStringList keysOf(const ListSnapshot<entities::QueueCall>& list) {
  QStringList out;
  for (const auto& c : list) out << c.createdAtId;
  return out;
}

graphql::ExternalCallSubscription pushed(const QString& callId, const QString& user, graphql::CallStatus status,
                                         const QString& interaction = QString()) {
  graphql::ExternalCallSubscription e;
  e.callId = callId;
  e.userId = user;
  e.status = status;
  e.duration = 12;
  // The field stays unset for an ordinary call. Its presence is what makes a finished call be
  // looked up among the queue calls instead of the own ones.
  if (!interaction.isEmpty()) e.interactionId = interaction;
  return e;
}

// Members are declared in the order they depend on each other: the clock before its scope, and the
// filter and context before the state holder that is given pointers to them.
class History : public ::testing::Test {
 protected:
  // 5 March 2025, 14:00 local time.
  core::time::VirtualClock clock{core::DateTime::local(2025, 3, 5, 14).microsecondsSinceEpoch()};
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<CallWorld> world = std::make_shared<CallWorld>();
  std::shared_ptr<QueueWorld> queues = std::make_shared<QueueWorld>();
  sip::ManualConnectivitySource net;
  std::vector<int> missedCounts;
  // Two separate sources of the user. This one decides whether a pushed event is taken at all;
  // storedUser decides whether a missed call counts.
  std::optional<QString> me = QStringLiteral("u1");
  std::optional<QString> storedUser = QStringLiteral("u1");
  // Set by make() when the state holder subscribes. Calling it before make() would throw, as the
  // function is still empty.
  std::function<void(const graphql::ExternalCallSubscription&)> feed;
  QStringList screens;
  CallFilterBloc filter{[this](const QString& s) { screens << s; }};
  QObject context;
  std::unique_ptr<CallActivityBloc> bloc;
  std::vector<QStringList> pushes;
  std::vector<QStringList> queuePushes;
  std::vector<CallActivityState> states;
  QStringList lines;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { lines << l; }};

  void make() {
    CallActivityPorts ports;
    // The lambdas hold the worlds themselves, not the fixture's pointers. A test may therefore put
    // a new world in place and call make() again while the old state holder keeps the one it was
    // built with.
    auto w = world;
    auto q = queues;
    ports.callRepository = [w] { return std::make_shared<FakeCallRepository>(w); };
    ports.queueCallRepository = [q] { return std::make_shared<FakeQueueCallRepository>(q); };
    ports.connectivity = &net;
    ports.callEvents = [this](QObject*, std::function<void(const graphql::ExternalCallSubscription&)> fn) {
      feed = std::move(fn);
      return QMetaObject::Connection();
    };
    // These read the fixture at each call, so a test can change or clear the user after make().
    ports.userId = [this] { return ready<std::optional<QString>>(me); };
    ports.storedUserId = [this] { return storedUser; };
    ports.missedCallCount = [this](int n) { missedCounts.push_back(n); };
    bloc = std::make_unique<CallActivityBloc>(nullptr, &filter, ports);
    bloc->listenCalls(&context, [this](const ListSnapshot<entities::Call>& l) { pushes.push_back(idsOf(l)); });
    bloc->listenQueueCalls(&context, [this](const ListSnapshot<entities::QueueCall>& l) { queuePushes.push_back(keysOf(l)); });
    bloc->listen(&context, [this](const CallActivityState& s) { states.push_back(s); });
  }
  // Runs the queued stream starts and what they set off, without moving the clock.
  void settle() {
    // Work can pass from the Qt event queue to the clock and back, so the two are drained in turn.
    // Twenty rounds is a fixed bound, not a wait for idleness; a longer chain of steps would need
    // more.
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }
  // A timer due exactly at the end of the step fires within it. The tests use this to pin delays,
  // with 4999 ms showing nothing yet and 1 ms more showing the call.
  void advance(std::chrono::milliseconds d) {
    clock.advance(d);
    settle();
  }
  void TearDown() override {
    // The captured log is printed only when a check failed, since the sink otherwise keeps it off
    // the console.
    if (HasFailure()) std::fprintf(stderr, "console:\n%s\n", qPrintable(lines.join(u'\n')));
  }
  // The marker keeps "nothing was pushed" apart from "an empty list was pushed", which would
  // otherwise compare as equal.
  QStringList latest() const { return pushes.empty() ? QStringList{QStringLiteral("<none>")} : pushes.back(); }
  QStringList latestQueue() const { return queuePushes.empty() ? QStringList{QStringLiteral("<none>")} : queuePushes.back(); }
};

// Five calendar days counting today: from 14:00 on 5 March the window runs from the start of 1
// March to the last second of 5 March. Twelve hours later it is 02:00 on 6 March, and the window's
// end has not moved.
TEST_F(History, TheDayWindowCoversFiveDaysAndStaysPastMidnight) {
  make();
  EXPECT_EQ(bloc->callsDateFrom(), core::DateTime::local(2025, 3, 1, 0, 0, 0));
  EXPECT_EQ(bloc->callsDateTo(), core::DateTime::local(2025, 3, 5, 23, 59, 59));
  advance(std::chrono::hours(12));
  EXPECT_EQ(bloc->callsDateTo(), core::DateTime::local(2025, 3, 5, 23, 59, 59));
}

TEST_F(History, LoadShowsStoredCallsThenTheWindowThenTheFirstPages) {
  struct Row {
    const char* name;
    int windowCalls;
    // The undated page numbers asked for, in order. With one window call the list holds only a, b
    // and w0 when it is checked, so page 1 is asked for twice; with twelve it is past ten and once
    // is enough.
    std::vector<int> pagesAsked;
  };
  // Fewer than 10 calls held after the window: the first undated page is asked for
  // after the page and again after the trailing empty list.
  const Row rows[] = {{"few calls", 1, {1, 1}}, {"ten or more", 12, {1}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from a new world and empty pushes, so counts from the row before do not leak
    // in.
    world = std::make_shared<CallWorld>();
    pushes.clear();
    // The repeated a is there to show that a call is listed once.
    world->stored = {call("a"), call("b"), call("a")};
    for (int i = 0; i < r.windowCalls; ++i) world->windowPage.push_back(call(QStringLiteral("w%1").arg(i)));
    world->pages[1] = {call("p1"), call("p2")};
    make();
    bloc->add(LoadCallActivityEvent{});
    settle();
    EXPECT_EQ(world->windowPagesAsked, 1);
    EXPECT_EQ(world->pagesAsked, r.pagesAsked);
    ASSERT_GE(pushes.size(), 2u);
    EXPECT_EQ(pushes[0], (QStringList{"a", "b"})) << "the stored calls first, without repeats";
    // Searched for among all the pushes, because only the first one has a fixed place; how many
    // follow it depends on the row.
    EXPECT_TRUE(std::any_of(pushes.begin(), pushes.end(),
                            [](const QStringList& p) { return p.mid(0, 3) == QStringList{"a", "b", "w0"}; }))
        << "then the window's page after them";
    // The undated page joins what is held, so the list keeps what it showed before.
    const QStringList shown = latest();
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"a", "b", "w0"}));
    EXPECT_TRUE(shown.contains("p1") && shown.contains("p2"));
    EXPECT_TRUE(idsOf(bloc->heldCalls()).contains("p1"));
    // And a later push (the own-call toggle) still has it.
    bloc->add(CallActivitySelectedEvent{});
    settle();
    EXPECT_TRUE(latest().contains("p1"));
    EXPECT_EQ(bloc->state().kind, CallActivityState::Kind::update);
  }
}

// Holding is capped at kStoredHeld. The cap cuts the tail, so with 1200 stored calls s0 stays in
// front, and a pill that reads the stored calls again meets the same cap. The 700 queue calls are
// not cut.
TEST_F(History, ALoadOrAPillHoldsOnlyTheNewestStoredCalls) {
  for (int i = 0; i < 1200; ++i) world->stored.push_back(call(QStringLiteral("s%1").arg(i)));
  for (int i = 0; i < 700; ++i) queues->stored.push_back(queueCall(QStringLiteral("q%1").arg(i), QStringLiteral("Sales")));
  make();
  bloc->add(LoadCallActivityEvent{});
  bloc->add(LoadQueueCallActivityEvent{});
  settle();
  EXPECT_EQ(bloc->heldCalls().size(), CallActivityBloc::kStoredHeld);
  EXPECT_EQ(bloc->heldCalls().front().callId, "s0") << "the stored read comes newest first";
  EXPECT_EQ(bloc->heldQueueCalls().size(), 700u) << "one chunk of the fake brings them all";
  bloc->add(OnIncomingFilterEvent{});
  settle();
  EXPECT_EQ(bloc->heldCalls().size(), CallActivityBloc::kStoredHeld);
  EXPECT_EQ(latest().size(), qsizetype(CallActivityBloc::kStoredHeld));
}

// Missed wins over direction: a missed call is under neither Incoming nor Outgoing, and the Missed
// pill lists both directions. A call in progress appears under All alone. Of the four pills only
// Missed touches the count, once, setting it to 0.
TEST_F(History, EachPillShowsItsCallsAndMissedClearsTheCount) {
  world->stored = {call("in", "COMPLETED", "INBOUND"), call("out", "COMPLETED", "OUTBOUND"),
                   call("miss", "MISSED", "INBOUND"), call("missOut", "MISSED", "OUTBOUND"),
                   call("live", "IN_PROGRESS", "INBOUND")};
  make();
  struct Row {
    const char* name;
    std::function<void()> send;
    QStringList shown;
  };
  const Row rows[] = {
      {"incoming", [&] { bloc->add(OnIncomingFilterEvent{}); }, {"in"}},
      {"outgoing", [&] { bloc->add(OnOutgoingFilterEvent{}); }, {"out"}},
      {"missed", [&] { bloc->add(OnMissedFilterEvent{}); }, {"miss", "missOut"}},
      {"all", [&] { bloc->add(OnAllFilterEvent{}); }, {"in", "out", "miss", "missOut", "live"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.send();
    // The held list was just emptied: the state at once carries no calls.
    EXPECT_EQ(bloc->state().kind, CallActivityState::Kind::update);
    EXPECT_TRUE(bloc->state().calls.empty());
    settle();
    EXPECT_EQ(latest(), r.shown);
  }
  EXPECT_EQ(missedCounts, std::vector<int>{0});
}

// The number is stripped to digits and plus before matching, but the query is used as typed. So
// 0001 and +1555 are found in "+1 (555) 010-0001", while 555-010 and (555) are not. Patterns have
// no special meaning: .* and % match only the name that contains those characters.
TEST_F(History, TheSearchMatchesNamesInAnyCaseAndNumbersOnceCleaned) {
  const auto ada = call("ada", "COMPLETED", "INBOUND", "Ada Lovelace", "+1 (555) 010-0001");
  const auto grace = call("grace", "MISSED", "INBOUND", "Grace Hopper", "+15550100002");
  struct Row {
    const char* query;
    QStringList found;
  };
  // A name full of characters that mean something to patterns and queries.
  const auto odd = call("odd", "COMPLETED", "OUTBOUND", QString::fromUtf8("Desk (50%) .* \"Q\" O'Neil \xF0\x9F\x98\x80"), "600");
  // Kept in a variable that outlives the table, because the row stores only the pointer from
  // c_str().
  const std::string many(1000, 'x');
  const Row rows[] = {{"ada", {"ada"}},      {"LOVE", {"ada"}},           {"hopper", {"grace"}},
                      {"0001", {"ada"}},     {"+1555", {"ada", "grace"}}, {"555-010", {}},
                      {"(555)", {}},         {"e", {"ada", "grace", "odd"}},
                      {".*", {"odd"}},       {"(50%)", {"odd"}},          {"%", {"odd"}},
                      {"\"q\"", {"odd"}},    {"o'neil", {"odd"}},         {"\xF0\x9F\x98\x80", {"odd"}},
                      {"[a-z]", {}},         {many.c_str(), {}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.query);
    // Results keep the order of the list they were taken from, so the expected ids are written in
    // that order.
    EXPECT_EQ(idsOf(CallActivityBloc::filterCallsBySearchQuery(ListSnapshot<entities::Call>({ada, grace, odd}),
                                                               QString::fromUtf8(r.query))),
              r.found);
  }
  struct Clean {
    const char* in;
    const char* out;
  };
  for (const Clean& c : {Clean{"", ""}, Clean{" +1 (555) 010-0001 ", "+15550100001"}, Clean{"555.010", "555010"},
                         Clean{"ext 12", "12"}})
    EXPECT_EQ(CallActivityBloc::cleanPhone(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// Follows one search through its stages: a hit among held calls, a hit hidden by the pill, a miss
// that goes to the server, scrolling on, and clearing.
TEST_F(History, ALocalHitIsShownUnderThePillAndAMissAsksTheServer) {
  world->stored = {call("ada", "COMPLETED", "INBOUND", "Ada Lovelace", "+15550100001"),
                   call("grace", "MISSED", "INBOUND", "Grace Hopper", "+15550100002")};
  make();
  bloc->add(LoadCallActivityEvent{});
  settle();

  bloc->add(OnSearchEvent{QStringLiteral("ada")});
  // Checked without settle(): a search among held calls is answered before add() returns.
  EXPECT_EQ(latest(), QStringList{"ada"});
  EXPECT_EQ(idsOf(bloc->state().calls), QStringList{"ada"});
  EXPECT_TRUE(world->searches.empty());
  EXPECT_TRUE(lines.contains("CallActivityBloc: filteredResult: 1"));

  // Under the Missed pill a local hit is narrowed to missed calls.
  filter.add(OnMissedCallFilterEvent{});
  // The match is a completed call, so the Missed pill hides it. It still counts as a local hit:
  // the server is not asked, as the single request found after the next search shows.
  bloc->add(OnSearchEvent{QStringLiteral("ada")});
  EXPECT_TRUE(latest().isEmpty());

  // Nothing held matches: the next server page of the pill's kind, filtered here.
  world->searchPage = {call("zed", "MISSED", "INBOUND", "Zed Zulu", "+15550100009"),
                       call("zoe", "COMPLETED", "INBOUND", "Zoe Zulu", "+15550100008")};
  bloc->add(OnSearchEvent{QStringLiteral("zulu")});
  settle();
  ASSERT_EQ(world->searches.size(), 1u);
  // Search paging starts at 2 and moves to 3 after the answer. Of the two calls returned, zoe was
  // answered and falls to the Missed pill, leaving zed.
  EXPECT_EQ(world->searches[0], std::make_pair(CallFilterType::missed, 2));
  EXPECT_EQ(bloc->callsSearchPage(), 3);
  EXPECT_EQ(latest(), QStringList{"zed"});
  EXPECT_FALSE(idsOf(bloc->heldCalls()).contains("zed")) << "server hits are not held";

  // Scrolling while searching asks for the next search page, not a history page.
  const auto pagesBefore = world->pagesAsked;
  bloc->add(CallLoadMoreEvent{});
  settle();
  ASSERT_EQ(world->searches.size(), 2u);
  EXPECT_EQ(world->searches[1], std::make_pair(CallFilterType::missed, 3));
  EXPECT_EQ(world->pagesAsked, pagesBefore);

  // Clearing the search applies the pill again, reading the stored calls anew.
  missedCounts.clear();
  // An empty query ends the search. The Missed pill then acts as if it had been pressed again,
  // which is why it reports a count of 0 a second time.
  bloc->add(OnSearchEvent{QString()});
  settle();
  EXPECT_EQ(latest(), QStringList{"grace"});
  EXPECT_EQ(bloc->callFilter(), UICallFilterType::missed);
  EXPECT_EQ(missedCounts, std::vector<int>{0});
}

// The initial load has used page 1, so the first scroll asks for page 2. That page repeats a,
// which is joined only once.
TEST_F(History, ScrollingLoadsTheNextPageAndKeepsItUnderAnotherPill) {
  world->stored = {call("a")};
  world->pages[2] = {call("p1"), call("a")};
  world->pages[3] = {call("m1", "MISSED")};
  make();
  bloc->add(LoadCallActivityEvent{});
  settle();
  bloc->add(CallLoadMoreEvent{});
  settle();
  EXPECT_EQ(world->pagesAsked.back(), 2);
  EXPECT_EQ(bloc->callsPage(), 3);
  EXPECT_EQ(latest(), (QStringList{"a", "p1"}));

  // Under Missed the page is held but not shown.
  bloc->add(OnMissedFilterEvent{});
  settle();
  const auto shown = pushes.size();
  bloc->add(CallLoadMoreEvent{});
  settle();
  // Choosing a pill does not start the paging over: the page after 2 is 3, although the stored
  // calls were read anew in between.
  EXPECT_EQ(world->pagesAsked.back(), 3);
  EXPECT_TRUE(idsOf(bloc->heldCalls()).contains("m1"));
  // No push at all, even though m1 is itself a missed call that the pill would let through.
  EXPECT_EQ(pushes.size(), shown);

  // While the window page runs, scrolling asks for nothing.
  world->loadingMore = true;
  // The number of requests is noted first, so the check does not depend on how many pages were
  // loaded before.
  const auto asked = world->pagesAsked.size();
  bloc->add(CallLoadMoreEvent{});
  settle();
  EXPECT_EQ(world->pagesAsked.size(), asked);
}

// The fake fails two look-ups and answers the third. Counted from the end of the call they come at
// 5, 9 and 13 s, and only then does c9 join the list, in front of the older call.
TEST_F(History, APushedCallIsLookedUpFiveSecondsAfterItEndsAndPutInFront) {
  world->stored = {call("old")};
  entities::Call finished = call("c9", "COMPLETED", "OUTBOUND", "Ada", "+15550100001");
  world->lookupResults["c9"] = finished;
  world->lookupsUntilFound["c9"] = 2;
  make();
  bloc->add(LoadCallActivityEvent{});
  settle();

  feed(pushed("c9", "u1", graphql::CallStatus::PENDING));
  settle();
  ASSERT_EQ(bloc->pendingCalls().size(), 1u);
  feed(pushed("c9", "u1", graphql::CallStatus::IN_PROGRESS));
  settle();
  // The second event replaces the waiting entry for the same call instead of adding another, so
  // there is still one, with the new status.
  ASSERT_EQ(bloc->pendingCalls().size(), 1u);
  EXPECT_EQ(bloc->pendingCalls()[0].status, "IN_PROGRESS");
  feed(pushed("c9", "u1", graphql::CallStatus::COMPLETED));
  settle();
  EXPECT_TRUE(bloc->pendingCalls().empty());

  // Each delay is tested from both sides, one millisecond before it is due and then exactly when
  // it is.
  advance(std::chrono::milliseconds(4999));
  EXPECT_TRUE(world->lookups.empty()) << "no look-up before 5 s";
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(world->lookups.size(), 1u);
  advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(world->lookups.size(), 1u) << "4 s between look-ups";
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(world->lookups.size(), 2u);
  advance(std::chrono::seconds(4));
  EXPECT_EQ(world->lookups.size(), 3u);
  EXPECT_EQ(latest(), (QStringList{"c9", "old"}));
  EXPECT_TRUE(lines.contains("[ CallActivityBloc ] AddLastCallEvent: c9"));
  EXPECT_TRUE(missedCounts.empty());
}

// An interaction id sends the finished call down the queue path: it is looked up by i-77, not by
// its call id, after the same 5 s.
TEST_F(History, AFinishedQueueCallIsLookedUpByItsInteraction) {
  queues->stored = {queueCall("old", "Sales", true)};
  queues->lookupResults["i-77"] = queueCall("77", "Support");
  make();
  bloc->add(LoadQueueCallActivityEvent{});
  settle();
  bloc->add(OnQueueAbandonedFilterEvent{});
  feed(pushed("q77", "u1", graphql::CallStatus::PENDING, "i-77"));
  feed(pushed("q77", "u1", graphql::CallStatus::MISSED, "i-77"));
  settle();
  EXPECT_TRUE(lines.contains("[ CallActivityBloc ] AddLastQueueCallEvent: i-77"));
  EXPECT_TRUE(world->lookups.empty()) << "not looked up as an own call";
  advance(std::chrono::milliseconds(4999));
  EXPECT_TRUE(queues->lookups.empty());
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(queues->lookups, std::vector<QString>{"i-77"});
  EXPECT_EQ(bloc->heldQueueCalls().front().createdAtId, "77");
  // The pushed event said MISSED, but the list goes by the record that the look-up brought back,
  // and that one is not marked as abandoned. It is held in front all the same and appears under
  // All.
  EXPECT_EQ(latestQueue(), QStringList{"old"}) << "under Abandoned only the missed ones";
  bloc->add(OnQueueAllFilterEvent{});
  EXPECT_EQ(latestQueue(), (QStringList{"77", "old"}));
}

// The first event already ends the call, so there is no waiting entry to finish. The look-up is
// still arranged, with the same 5 s delay as for a call seen from its start.
TEST_F(History, ACallFirstSeenFinishedIsLookedUpAtOnce) {
  world->lookupResults["late"] = call("late", "MISSED", "INBOUND", "Ada", "+15550100001");
  make();
  bloc->add(LoadCallActivityEvent{});
  settle();
  feed(pushed("late", "u1", graphql::CallStatus::MISSED));
  settle();
  EXPECT_TRUE(bloc->pendingCalls().empty());
  advance(std::chrono::seconds(5));
  EXPECT_EQ(world->lookups, std::vector<QString>{"late"});
  EXPECT_EQ(latest(), QStringList{"late"});
  // A repeat of the same final event is looked up again but held once.
  feed(pushed("late", "u1", graphql::CallStatus::MISSED));
  advance(std::chrono::seconds(5));
  EXPECT_EQ(bloc->allCalls().size(), 1u);
}

// The tries come at 5, 9 and so on up to 41 s. The clock runs to 65 s, so an eleventh at 45 s
// would have been counted.
TEST_F(History, ALookUpGivesUpAfterTenTries) {
  make();
  feed(pushed("gone", "u1", graphql::CallStatus::PENDING));
  feed(pushed("gone", "u1", graphql::CallStatus::COMPLETED));
  settle();
  advance(std::chrono::seconds(5 + 10 * 4 + 20));
  EXPECT_EQ(world->lookups.size(), 10u);
  EXPECT_TRUE(bloc->heldCalls().empty());
}

// Two checks on two ids: the event's user must match the id from userId for the call to be kept,
// and the stored user must match as well for a missed call to raise the count.
TEST_F(History, PushedEventsOfOthersAreIgnoredAndOwnMissedCallsCount) {
  make();
  feed(pushed("x1", "u2", graphql::CallStatus::PENDING));
  settle();
  EXPECT_TRUE(bloc->pendingCalls().empty());
  EXPECT_TRUE(lines.contains("UserId not matching: u2 : u1"));

  struct Row {
    const char* name;
    std::optional<QString> stored;
    graphql::CallStatus end;
    std::vector<int> counts;
  };
  const Row rows[] = {
      {"own missed call", QStringLiteral("u1"), graphql::CallStatus::MISSED, {1}},
      {"another stored user", QStringLiteral("u9"), graphql::CallStatus::MISSED, {}},
      {"no stored user", std::nullopt, graphql::CallStatus::MISSED, {}},
      {"answered", QStringLiteral("u1"), graphql::CallStatus::COMPLETED, {}},
  };
  int n = 0;
  // The four rows run twice, once for calls first seen pending and once for calls whose first
  // event ends them, since both ways must count alike.
  for (const bool firstSeenFinished : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      SCOPED_TRACE(firstSeenFinished ? "first event ends the call" : "pending first");
      missedCounts.clear();
      storedUser = r.stored;
      // A new id each time, m1 to m8, so no call is taken for a repeat of an earlier one.
      const QString id = QStringLiteral("m%1").arg(++n);
      if (!firstSeenFinished) feed(pushed(id, "u1", graphql::CallStatus::PENDING));
      feed(pushed(id, "u1", r.end));
      settle();
      EXPECT_EQ(missedCounts, r.counts);
      EXPECT_TRUE(bloc->pendingCalls().empty()) << "a finished call is not parked";
    }
  }

  // Without a user id claim nothing is kept.
  me.reset();
  // The id was cleared after make(); it is asked for when an event comes, so the running state
  // holder notices.
  feed(pushed("y1", "u1", graphql::CallStatus::PENDING));
  settle();
  EXPECT_TRUE(lines.contains("User ID not found"));
}

TEST_F(History, AHeldCallInProgressTicksEverySecond) {
  world->stored = {call("live", "IN_PROGRESS")};
  make();
  bloc->add(LoadCallActivityEvent{});
  settle();
  // Counts every timer update since make(), so the checks compare differences and not totals.
  auto ticks = [this] {
    return std::count_if(states.begin(), states.end(),
                         [](const CallActivityState& s) { return s.kind == CallActivityState::Kind::timerUpdate; });
  };
  const auto first = ticks();
  // At least one update comes with the load itself, before the clock has moved. After that there
  // is one for each second.
  EXPECT_GE(first, 1);
  advance(std::chrono::seconds(3));
  EXPECT_EQ(ticks(), first + 3);

  // Nothing in progress any more: the timer keeps running but nothing is emitted.
  world->stored = {call("live", "COMPLETED")};
  // A second load takes the finished version of the call in place of the running one, which leaves
  // nothing in progress to report.
  bloc->add(LoadCallActivityEvent{});
  settle();
  const auto now = ticks();
  advance(std::chrono::seconds(3));
  EXPECT_EQ(ticks(), now);
}

// Matching is by prefix and ignores case. For SAL that gives "Sales line" and "sales backup" but
// not "Presales", where the letters stand later in the name.
TEST_F(History, TheQueueSearchMatchesOnlyTheStartOfTheQueueName) {
  queues->stored = {queueCall("1", "Sales line"), queueCall("2", "Support line", true), queueCall("3", "Presales"),
                    queueCall("4", "sales backup", true), queueCall("1", "Sales line")};
  make();
  bloc->add(LoadQueueCallActivityEvent{});
  settle();
  // The stored list has queue call 1 twice; the first push shows it once.
  EXPECT_EQ(queuePushes.front(), (QStringList{"1", "2", "3", "4"}));

  bloc->add(OnQueueCallSearchEvent{QStringLiteral("SAL")});
  EXPECT_EQ(latestQueue(), (QStringList{"1", "4"}));
  bloc->add(OnQueueAbandonedFilterEvent{});
  EXPECT_EQ(latestQueue(), (QStringList{"4"}));

  // Scrolling while searching asks the server for the next page of that kind.
  queues->searchPage = {queueCall("9", "Sales overflow", true), queueCall("8", "Billing")};
  bloc->add(QueueCallLoadMoreEvent{});
  settle();
  ASSERT_EQ(queues->searches.size(), 1u);
  // The request carries the pill's kind, the page and the query. Search pages start at 2 here as
  // well, and of the two calls returned Billing is dropped because it does not begin with the
  // query.
  EXPECT_EQ(queues->searches[0], std::make_tuple(QueueCallFilterType::abandoned, 2, QStringLiteral("SAL")));
  EXPECT_EQ(bloc->queueCallsSearchPage(), 3);
  EXPECT_EQ(latestQueue(), (QStringList{"1", "4", "9"}));

  bloc->add(OnQueueCallSearchEvent{QString()});
  settle();
  EXPECT_EQ(latestQueue(), (QStringList{"2", "4"})) << "cleared: the abandoned pill alone";
  bloc->add(OnQueueAllFilterEvent{});
  EXPECT_EQ(latestQueue(), (QStringList{"1", "2", "3", "4", "1"}));
}

// Going offline loads nothing, and neither does make() alone, so the single window request must
// come from the connection's return. Both kinds of call are fetched, without a load event from the
// test.
TEST_F(History, AReturningConnectionReloadsBothLists) {
  make();
  net.setOnline(false);
  settle();
  EXPECT_EQ(world->windowPagesAsked, 0);
  net.setOnline(true);
  settle();
  EXPECT_EQ(world->windowPagesAsked, 1);
  EXPECT_TRUE(lines.contains("CallActivityBloc: Connection status changed - has internet: true"));
  EXPECT_TRUE(lines.contains("CallActivityBloc: Fetching calls & queue calls"));
  EXPECT_FALSE(queues->pagesAsked.empty());
}

// Closing happens while a look-up is waiting for its 5 s. Its timer has to go with it: the clock
// runs on for 10 s, no look-up is made and no timer is left.
TEST_F(History, CloseStopsTheFeedsAndClosesTheSyncSources) {
  world->lookupResults["c1"] = call("c1");
  make();
  feed(pushed("c1", "u1", graphql::CallStatus::PENDING));
  feed(pushed("c1", "u1", graphql::CallStatus::COMPLETED));
  settle();
  bloc->close();
  // The worlds are shared and outlive the repositories made from them, so the counts can still be
  // read after close.
  EXPECT_EQ(world->disposed, 1);
  EXPECT_EQ(queues->disposed, 1);
  advance(std::chrono::seconds(10));
  EXPECT_TRUE(world->lookups.empty()) << "the waiting look-up ends with the state holder";
  EXPECT_EQ(clock.pendingTimers(), 0);
  // Destroying it after an explicit close must also work, and settle() then runs whatever was
  // queued with the object gone.
  bloc.reset();
  settle();
}

// The tab name has only two values and changes with Missed and All alone; Incoming moves the
// selection but leaves the name as it was.
TEST(CallFilter, MissedAndAllSetTheTabNameAndMissedReportsItsScreen) {
  QStringList screens;
  CallFilterBloc filter([&screens](const QString& s) { screens << s; });
  EXPECT_EQ(filter.state().kind, CallFilterState::Kind::initial);
  EXPECT_TRUE(filter.state().isAllSelected());
  EXPECT_EQ(filter.tabName(), "historyAllTab");
  filter.add(OnMissedCallFilterEvent{});
  EXPECT_EQ(filter.tabName(), "historyMissedTab");
  filter.add(OnIncomingCallFilterEvent{});
  EXPECT_EQ(filter.tabName(), "historyMissedTab") << "only All sets it back";
  EXPECT_TRUE(filter.state().isIncomingSelected());
  int changes = 0;
  QObject ctx;
  filter.listen(&ctx, [&changes](const CallFilterState&) { ++changes; });
  // The listener was added while Incoming was selected, so the first of these is a change and the
  // second is not. Both still report their screen, which with the one at the start makes three
  // reports against one change.
  filter.add(OnMissedCallFilterEvent{});
  filter.add(OnMissedCallFilterEvent{});
  EXPECT_EQ(changes, 1) << "the second Missed changes nothing";
  EXPECT_EQ(screens, (QStringList{"Missed", "Missed", "Missed"}));
  filter.add(OnAllCallFilterEvent{});
  EXPECT_EQ(filter.state().kind, CallFilterState::Kind::all);
  EXPECT_EQ(filter.tabName(), "historyAllTab");
}

}  // namespace
