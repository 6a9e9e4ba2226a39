// The call history against the GraphQL test server, with the calls and queue-calls
// databases on the real object store in a temporary home: the report requests as
// the server receives them, the failures read as no page, and the history state
// holder filling both databases and both list streams after sign-in.

#include "../../../../services/support/service_fixture.h"
#include "app_storage/app_storage.h"
#include "core/time/virtual_clock.h"
#include "app_storage/realm_storage/calls/models/r_call.h"
#include "features/calls/call_activity/data/data_sources/local/local_datasource.h"
#include "features/calls/call_activity/data/data_sources/remote/queue_call_remote_datasource.h"
#include "features/calls/call_activity/data/data_sources/remote/remote_datasource.h"
#include "features/calls/call_activity/data/repositories/call_repository_impl.h"
#include "features/calls/call_activity/data/services/call_service.h"
#include "features/calls/call_activity/data/services/queue_call_service.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "platform/secure_storage/key_store.h"
#include "temp_home.h"
#include "utils/user_locale_provider.h"

#include <set>

using namespace services::testing;
using namespace call_activity;

namespace {

// Starts from the seed's first call log, so fields not set here keep the seed's values.
// callRow("w1", ...) has call_id "w1" and id "log-w1"; two rows with the same id therefore
// describe the same call.
Json callRow(const std::string& id, const std::string& name, bool missed, const std::string& direction = "INBOUND") {
  Json r = seed("query", "callLogs")["items"][0];
  r["id"] = "log-" + id;
  r["call_id"] = id;
  r["kestrelio_user_id"] = "u1";
  r["contact_name"] = name;
  r["contact_number"] = "+12125550100";
  r["direction"] = direction;
  r["is_missed_call"] = missed;
  r["call_type"] = "external";
  r["created_on"] = "2025-03-04T10:00:00.000Z";
  // A missed call has a null answered_on; an answered one was picked up five seconds after
  // created_on.
  r["answered_on"] = missed ? Json() : Json("2025-03-04T10:00:05.000Z");
  return r;
}

// Leaves the direction as the seed has it. queueRow("i1", ...) has interaction_id "i1" and id
// "q-i1".
Json queueRow(const std::string& interaction, const std::string& queue, bool missed) {
  Json r = seed("query", "queueLogs")["items"][0];
  r["id"] = "q-" + interaction;
  r["interaction_id"] = interaction;
  r["queue_name"] = queue;
  r["is_missed_call"] = missed;
  r["created_on"] = "2025-03-04T11:00:00.000Z";
  return r;
}

Json page(const std::vector<Json>& rows) {
  // Parentheses turn the rows themselves into the JSON array; braces could wrap them in one array
  // more. No rows give an empty array and a totalCount of 0.
  const Json items(rows);
  return {{"value", {{"items", items}, {"csvData", nullptr}, {"totalCount", items.size()}, {"errors", Json::array()}}}};
}

// Without an operator the logical_op key is left out, not set to null: whole inputs are compared,
// and a null key would make them differ.
Json userFilter(const char* logicalOp = nullptr) {
  Json f = {{"dimension", "kestrelio_user_id"}};
  if (logicalOp) f["logical_op"] = logicalOp;
  f["values"] = {"u1"};
  return f;
}
Json dim(const char* name, const char* value, const char* logicalOp = nullptr) {
  Json f = {{"dimension", name}};
  if (logicalOp) f["logical_op"] = logicalOp;
  f["values"] = {value};
  return f;
}
// `from` and `to` are likewise absent when not given. The filters form a JSON array, so their
// order is part of what a test expects.
Json input(const char* type, const std::vector<Json>& filters, int rows, int pgnum, const char* from = nullptr,
           const char* to = nullptr) {
  Json i = {{"type", type}};
  if (from) i["from"] = from;
  if (to) i["to"] = to;
  i["filter"] = {{"dimensionFilters", Json(filters)}};
  i["pagination"] = {{"rows", rows}, {"pgnum", pgnum}};
  return {{"input", i}};
}

// Puts the databases under a temporary home and makes `storage` the scoped instance for the length
// of each test. The base fixture supplies the server, the tokens and the log lines that the tests
// read.
class HistoryAppSync : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    // The key store is set before the databases are created, and the scoped instance follows once
    // they exist.
    storage.setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    await(storage.createDatabases());
    scoped = std::make_unique<app_storage::AppStorage::ScopedInstance>(storage);
  }
  void TearDown() override {
    scoped.reset();
    // The connection check belongs to the class, not to an object, so one set by a test would stay
    // in force for the tests after it unless cleared here.
    QueueRemoteDataSourceImpl::setConnectionCheck({});
    ServiceAppSync::TearDown();
  }
  // A set hides duplicates, so tests that care whether a call was stored twice also check count().
  std::set<QString> storedCallIds() const {
    std::set<QString> ids;
    for (const auto& r : storage.getCalls().list()) ids.insert(r.callId());
    return ids;
  }
  // Counts all requests the server has recorded for the field, so tests take the number first and
  // compare against it later.
  int requests(const char* field) { return int(server->calls(field).size()); }

  // The report's numbers are shown in the user's country's form.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  // Members are destroyed in reverse order: the scoped instance before the storage, the storage
  // before its temporary home, and the locale provider before the locale it refers to. Keep the
  // declarations in this order.
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  kqtest::TempHome home;
  app_storage::AppStorage storage;
  std::unique_ptr<app_storage::AppStorage::ScopedInstance> scoped;
};

TEST_F(HistoryAppSync, EachRequestCarriesTheUserItsFiltersAndItsPage) {
  // The window is built in local time, and the expected strings below carry the same clock digits
  // with a Z.
  const auto from = core::DateTime::local(2025, 3, 1, 0, 0, 0);
  const auto to = core::DateTime::local(2025, 3, 5, 23, 59, 59);
  struct Row {
    const char* name;
    const char* field;
    std::function<void()> send;
    Json expected;
  };
  // Pages without a window ask for 500 rows, window pages and searches for 100, single look-ups
  // for 1. In the queue rows the user filter carries OR, while narrowing conditions such as the
  // search text or the interaction id carry OUTER_AND; each must stand at the position shown.
  const Row rows[] = {
      {"page without a window", "callLogs", [] { (void)await(CallService().syncCalls(3)); },
       input("call", {userFilter()}, 500, 3)},
      {"window page", "callLogs", [&] { (void)await(CallService().syncCalls(1, from, to)); },
       input("call", {userFilter()}, 100, 1, "2025-03-01T00:00:00.000Z", "2025-03-05T23:59:59.000Z")},
      {"missed search", "callLogs", [] { (void)await(CallService().searchCalls(CallFilterType::missed, 2)); },
       input("call", {userFilter(), dim("is_missed_call", "1"), dim("direction", "inbound")}, 100, 2)},
      {"outgoing search", "callLogs", [] { (void)await(CallService().searchCalls(CallFilterType::outgoing, 4)); },
       input("call", {userFilter(), dim("direction", "outbound")}, 100, 4)},
      {"one call", "callLogs", [] { (void)await(CallService().fetchCall(QStringLiteral("c7"))); },
       input("call", {userFilter(), dim("call_id", "c7")}, 1, 1)},
      {"queue page", "queueLogs", [] { (void)await(QueueCallService().syncQueueCalls(2)); },
       input("queue_call", {userFilter("OR"), dim("active_agents", "u1"), dim("is_missed_call", "1")}, 500, 2)},
      {"abandoned queue search", "queueLogs",
       [] { (void)await(QueueCallService().searchQueueCalls(QueueCallFilterType::abandoned, 2, QStringLiteral("sal"))); },
       input("queue_call",
             {dim("like", "sal", "OUTER_AND"), userFilter("OR"), dim("active_agents", "u1"), dim("is_missed_call", "1"),
              dim("direction", "inbound", "OUTER_AND")},
             100, 2)},
      {"one queue call", "queueLogs", [] { (void)await(QueueCallService().fetchQueueCall(QStringLiteral("i9"))); },
       input("queue_call",
             {userFilter("OR"), dim("interaction_id", "i9", "OUTER_AND"), dim("active_agents", "u1"), dim("is_missed_call", "1")},
             1, 1)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.send();
    EXPECT_EQ(server->received(r.field), r.expected) << server->received(r.field).dump();
  }
  // The line belongs to the "queue page" row: offset 2 and limit 500 are its values, and the dates
  // read null because it gave none.
  EXPECT_TRUE(printed(QStringLiteral(
      "QueueCallService: QueueCalls PageOffset: 2, dateFrom: null, dateTo: null, limit: 500, count: 1")))
      << lines.join(u'\n').toStdString();
}

// Goes through the ways to end up without a page: signed out, no user in the token, a server
// error, an empty page and, for the queue history, no connection. The first two must also leave
// the request count as it was.
TEST_F(HistoryAppSync, NothingIsSentSignedOutOrWithoutAUserAndAFailureIsNoPage) {
  const int before = requests("callLogs");
  services::ServiceClient::setLoggedIn(false);
  EXPECT_FALSE(await(CallService().syncCalls(1)));
  EXPECT_FALSE(await(QueueCallService().syncQueueCalls(1)));
  services::ServiceClient::setLoggedIn(true);
  EXPECT_EQ(requests("callLogs"), before);

  tokens.token = makeJwt({{"customerId", "c1"}});
  // The remembered user id has to go as well, or it could stand in for the one the new token
  // lacks.
  services::ServiceClient::forgetLastUserId();
  EXPECT_FALSE(await(CallService().fetchCall(QStringLiteral("c1"))));
  EXPECT_TRUE(printed(QStringLiteral("User ID not found")));
  EXPECT_EQ(requests("callLogs"), before);
  // Restores a token with a user, so that the next cases reach the server and fail there instead
  // of before sending.
  tokens.token = makeJwt({{"userId", "u1"}, {"customerId", "c1"}});

  server->setNext("callLogs", "error");
  EXPECT_FALSE(await(CallService().syncCalls(1)));
  EXPECT_TRUE(printed(QStringLiteral("Error loading calls for user")));
  server->setNext("callLogs", page({}));
  EXPECT_FALSE(await(CallService().syncCalls(1))) << "an empty page is no page";

  // Offline, the queue history sends nothing; the own calls still try.
  QueueRemoteDataSourceImpl::setConnectionCheck([] { return false; });
  const int queueBefore = requests("queueLogs");
  QueueRemoteDataSourceImpl queue;
  std::vector<std::vector<entities::QueueCall>> got;
  bool done = false;
  // Offline, the stream still gives one empty list and then ends, so a listener waiting for the
  // end is not left hanging. The returned subscription is dropped here, and the events arrive all
  // the same.
  queue.syncQueueCalls(100, 1).listen([&got](const auto& l) { got.push_back(l); }, [&done] { done = true; });
  ASSERT_TRUE(waitFor([&] { return done; }));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].empty());
  EXPECT_EQ(requests("queueLogs"), queueBefore);
}

TEST_F(HistoryAppSync, AContactsTypeAndAQueueVoicemailsTranscriptionAreLookedUp) {
  RemoteDataSourceImpl remote(&storage);
  Json contact = seed("query", "contactTypeById");
  contact["type"] = "CRM";
  server->setNext("contactTypeById", {{"value", contact}});
  EXPECT_EQ(await(remote.fetchContactType(QStringLiteral("k1"))), "CRM");
  EXPECT_EQ(server->received("contactTypeById"), (Json{{"id", "k1"}}));
  // (Default options: a second look-up of k1 may come from the client's cache.)
  server->setNext("contactTypeById", "error");
  // A failed look-up reads as an empty type, the same answer a closed source gives below.
  EXPECT_EQ(await(remote.fetchContactType(QStringLiteral("k2"))), "");
  remote.markAsClosed();
  const int before = requests("contactTypeById");
  EXPECT_EQ(await(remote.fetchContactType(QStringLiteral("k3"))), "") << "a closed source sends nothing";
  EXPECT_EQ(requests("contactTypeById"), before);

  // The request is for "i1" in each row; only the answer changes. A transcription comes back only
  // if the answer names an interaction and its text is not empty.
  struct Row {
    const char* name;
    Json interaction;
    Json text;
    std::optional<QString> expected;
  };
  const Row rows[] = {{"with a transcription", "i1", "Please call back", QStringLiteral("Please call back")},
                      {"empty transcription", "i1", "", std::nullopt},
                      {"no interaction", "", "Please call back", std::nullopt}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Json v = seed("query", "queueVoicemails");
    v["interactionId"] = r.interaction;
    v["voicemailData"]["transcriptions"] = r.text;
    server->setNext("queueVoicemails", {{"value", v}});
    EXPECT_EQ(await(QueueCallService().fetchQueueVoicemail(QStringLiteral("i1"))), r.expected);
  }
  server->setNext("queueVoicemails", "error");
  EXPECT_FALSE(await(QueueCallService().fetchQueueVoicemail(QStringLiteral("i1"))));
}

TEST_F(HistoryAppSync, AFoundCallIsStoredAndReplacesItsOlderCopy) {
  // makeStack is given no storage, yet its calls land in `storage`, which the fixture has made the
  // scoped instance.
  auto repository = CallRepositoryImpl::makeStack();
  server->setNext("callLogs", page({}));
  EXPECT_FALSE(await(repository->fetchCall(QStringLiteral("unknown"))));
  // A look-up that finds nothing must not leave a record behind.
  EXPECT_TRUE(storedCallIds().empty());
  server->setNext("callLogs", page({callRow("c1", "Ada Lovelace", true)}));
  ASSERT_TRUE(await(repository->fetchCall(QStringLiteral("c1"))));
  // Same call id and log id as before, but a new name and no longer missed, so the one remaining
  // record shows which copy won.
  server->setNext("callLogs", page({callRow("c1", "Ada King", false)}));
  ASSERT_TRUE(await(repository->fetchCall(QStringLiteral("c1"))));
  ASSERT_EQ(storage.getCalls().count(), 1);
  const auto stored = storage.getCalls().first();
  EXPECT_EQ(stored.calleeName(), "Ada King");
  EXPECT_EQ(stored.status(), "COMPLETED");
}

// Reads the store through the local data source in four situations: empty, right after a save,
// with readers that cancel, and behind a long write.
TEST_F(HistoryAppSync, StoredCallsAreReadInChunksOfAHundred) {
  LocalDataSourceImpl local(&storage);
  // Runs one complete read and returns the chunk sizes in order of arrival; it pumps the event
  // loop until the stream ends.
  auto chunkSizes = [&local] {
    std::vector<std::size_t> sizes;
    bool done = false;
    local.getCalls().listen([&sizes](const auto& chunk) { sizes.push_back(chunk.size()); }, [&done] { done = true; });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return sizes;
  };
  EXPECT_TRUE(chunkSizes().empty()) << "nothing stored: no chunk at all";
  // Completed inbound calls "<prefix><i>", a minute apart from `first`.
  auto completedCalls = [](const QString& prefix, int count, core::DateTime first) {
    std::vector<app_storage::RCall> out;
    for (int i = 0; i < count; ++i) {
      entities::Call c;
      c.callId = prefix + QString::number(i);
      c.id = prefix + QStringLiteral("log") + QString::number(i);
      c.status = QStringLiteral("COMPLETED");
      c.direction = QStringLiteral("INBOUND");
      // Creation times rise with the index, so in a newest-first read the highest index comes
      // first.
      c.createdAt = first.add(std::chrono::minutes(i));
      out.push_back(app_storage::RCall::fromEntity(c));
    }
    return out;
  };
  std::vector<app_storage::RCall> records = completedCalls(QStringLiteral("c"), 250, core::DateTime::utc(2025, 1, 1));
  // Committed on a worker; a read given after the save still sees the whole page.
  auto saved = local.saveCalls(records);
  EXPECT_EQ(chunkSizes(), (std::vector<std::size_t>{100, 100, 50}));
  await(std::move(saved));

  // Newest first; a reader that cancels after its first chunk gets no more.
  std::vector<QString> firsts;
  bool done = false;
  // The callback needs the subscription that listen only returns afterwards, so both share a
  // pointer filled in by the assignment. It relies on no chunk being delivered inside listen
  // itself, when there would be nothing to cancel yet.
  auto reading = std::make_shared<StreamSubscription>();
  int otherChunks = 0;
  auto stream = local.getCalls();
  *reading = stream.listen(
      [&firsts, reading](const auto& chunk) {
        firsts.push_back(chunk.front().callId);
        reading->cancel();
      },
      [&done] { done = true; });
  // A second listener on the same stream, cancelled before the event loop runs, must not get a
  // single chunk.
  auto watcher = stream.listen([&otherChunks](const auto&) { ++otherChunks; });
  watcher.cancel();
  ASSERT_TRUE(waitFor([&] { return !firsts.empty(); }));
  // The condition is never true, so the loop simply runs for 200 ms and gives unwanted chunks time
  // to arrive before the checks.
  waitFor([] { return false; }, 200);
  // One entry means nothing followed the cancel; it is c249 because that call, 249 minutes after
  // the first, is the newest of the 250.
  EXPECT_EQ(firsts, std::vector<QString>{"c249"});
  EXPECT_EQ(otherChunks, 0);

  // Behind a long write of older calls, a read waits for it and for the page after it.
  std::vector<app_storage::RCall> older = completedCalls(QStringLiteral("old"), 3000, core::DateTime::utc(2024, 1, 1));
  auto longWrite = storage.saveCallsOffLoop(std::move(older));
  // Given while the long write may still be running; the read below must wait for both.
  auto page = local.saveCalls(completedCalls(QStringLiteral("new"), 1, core::DateTime::utc(2025, 2, 1)));
  std::size_t total = 0;
  QString first;
  bool read = false;
  local.getCalls().listen(
      [&](const auto& chunk) {
        if (first.isEmpty()) first = chunk.front().callId;
        total += chunk.size();
      },
      [&read] { read = true; });
  ASSERT_TRUE(waitFor([&] { return read; }, 20000));
  // 3000 old calls, the 250 from before and the new one make 3251. new0, dated February 2025, is
  // later than all the others and so leads the first chunk.
  EXPECT_EQ(total, 3251u);
  EXPECT_EQ(first, "new0");
  await(std::move(longWrite));
  await(std::move(page));
}

TEST_F(HistoryAppSync, AUsersPushedCallIsFetchedFiveSecondsAfterItEndsStoredAndShownFirst) {
  // The virtual clock is installed before the bloc is made, so the five-second delay moves only
  // when the test advances it.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  CallFilterBloc filter([](const QString&) {});
  CallActivityPorts ports;
  // Receives the handler the bloc registers, so calling feed(...) acts as a pushed event. The bloc
  // must have asked for the events by then, since calling an empty std::function throws.
  std::function<void(const graphql::ExternalCallSubscription&)> feed;
  ports.callEvents = [&feed](QObject*, std::function<void(const graphql::ExternalCallSubscription&)> fn) {
    feed = std::move(fn);
    return QMetaObject::Connection();
  };
  std::vector<int> missed;
  ports.missedCallCount = [&missed](int n) { missed.push_back(n); };
  // The user id comes from the client's token, the stored user from the database.
  CallActivityBloc bloc(nullptr, &filter, ports);
  QObject context;
  QStringList shown;
  bloc.listenCalls(&context, [&shown](const ListSnapshot<entities::Call>& l) {
    // Cleared on each push, so `shown` holds the latest list and not a history of them.
    shown.clear();
    for (const auto& c : l) shown << c.callId;
  });
  // Every event carries call id "pc1", so the later MISSED ends the very call that PENDING opened.
  auto event = [](const char* user, graphql::CallStatus status) {
    graphql::ExternalCallSubscription e;
    e.callId = QStringLiteral("pc1");
    e.userId = QString::fromLatin1(user);
    e.status = status;
    return e;
  };
  // Another user's event is only logged; waiting for the log line shows it was handled before the
  // user's own events follow.
  feed(event("u2", graphql::CallStatus::PENDING));
  ASSERT_TRUE(waitFor([&] { return printed(QStringLiteral("UserId not matching: u2 : u1")); }));
  feed(event("u1", graphql::CallStatus::PENDING));
  ASSERT_TRUE(waitFor([&] { return bloc.pendingCalls().size() == 1; }));
  // Ending the call takes it off the pending list and starts the five-second wait for its look-up.
  feed(event("u1", graphql::CallStatus::MISSED));
  ASSERT_TRUE(waitFor([&] { return bloc.pendingCalls().empty(); }));
  EXPECT_TRUE(missed.empty()) << "no stored user: no count";

  server->setNext("callLogs", page({callRow("pc1", "Ada Lovelace", true)}));
  const int before = requests("callLogs");
  // 4999 ms stops one short of the delay, and the single millisecond added later completes the
  // 5000.
  clock.advance(std::chrono::milliseconds(4999));
  waitFor([] { return false; }, 500);  // a request sent now would have arrived
  EXPECT_EQ(requests("callLogs"), before) << "no look-up before 5 s";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return storedCallIds().count(QStringLiteral("pc1")) == 1; })) << lines.join(u'\n').toStdString();
  ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
  EXPECT_EQ(shown.front(), "pc1");
  EXPECT_EQ(server->received("callLogs"), input("call", {userFilter(), dim("call_id", "pc1")}, 1, 1));
}

// Follows one start from empty databases to merged lists, then a second start that has only the
// databases to show.
TEST_F(HistoryAppSync, AfterSignInTheHistoryLandsInBothDatabasesAndOnBothStreams) {
  // Answers are used up in request order: the window's page, then the undated one. The third
  // repeats the second, so it adds no call and the total stays at w1, w2 and p1.
  server->setNextAnswers("callLogs", Json::array({page({callRow("w1", "Ada Lovelace", false), callRow("w2", "Grace Hopper", true)}),
                                                  page({callRow("p1", "Alan Turing", false, "OUTBOUND"), callRow("w1", "Ada Lovelace", false)}),
                                                  page({callRow("p1", "Alan Turing", false, "OUTBOUND"), callRow("w1", "Ada Lovelace", false)})}));
  server->setNextAnswers("queueLogs", Json::array({page({queueRow("i1", "Sales line", false), queueRow("i2", "Support line", true)}),
                                                   page({queueRow("i3", "Sales line", false)}),
                                                   page({queueRow("i3", "Sales line", false)})}));
  // Also serves as the index of this test's first request in the server's full list of calls.
  const int callsBefore = requests("callLogs");
  CallFilterBloc filter([](const QString&) {});
  CallActivityPorts ports;
  ports.callEvents = [](QObject*, std::function<void(const graphql::ExternalCallSubscription&)>) {
    return QMetaObject::Connection();
  };
  ports.missedCallCount = [](int) {};
  auto bloc = std::make_unique<CallActivityBloc>(nullptr, &filter, ports);
  QObject context;
  // Each push is kept, so the intermediate lists can be checked as well as the final one.
  std::vector<QStringList> callPushes, queuePushes;
  bloc->listenCalls(&context, [&](const ListSnapshot<entities::Call>& l) {
    QStringList ids;
    for (const auto& c : l) ids << c.callId;
    callPushes.push_back(ids);
  });
  bloc->listenQueueCalls(&context, [&](const ListSnapshot<entities::QueueCall>& l) {
    QStringList names;
    for (const auto& c : l) names << c.interactionId;
    queuePushes.push_back(names);
  });
  // The events are added after both listeners are in place, so no early list is missed.
  bloc->add(LoadCallActivityEvent{});
  bloc->add(LoadQueueCallActivityEvent{});

  ASSERT_TRUE(waitFor([&] { return storage.getCalls().count() == 3 && storage.getQueueCalls().count() == 3; }))
      << storage.getCalls().count() << " calls, " << storage.getQueueCalls().count() << " queue calls";
  // Waited for separately, because the first two answers already bring the stored count to 3.
  ASSERT_TRUE(waitFor([&] { return requests("callLogs") == callsBefore + 3; }));
  EXPECT_EQ(storedCallIds(), (std::set<QString>{"w1", "w2", "p1"}));
  const auto calls = server->calls("callLogs");
  // The window's request goes out first, with 100 rows and dates; the undated one follows with 500
  // rows and none.
  EXPECT_EQ(calls[callsBefore]["input"]["pagination"], (Json{{"rows", 100}, {"pgnum", 1}}));
  EXPECT_TRUE(calls[callsBefore]["input"].contains("from"));
  EXPECT_EQ(calls[callsBefore + 1]["input"]["pagination"], (Json{{"rows", 500}, {"pgnum", 1}}));
  EXPECT_FALSE(calls[callsBefore + 1]["input"].contains("from"));

  // The stored forms keep what the rows said.
  bool sawMissed = false;
  for (const auto& r : storage.getCalls().list())
    if (r.callId() == u"w2") sawMissed = r.status() == u"MISSED" && r.calleeName() == u"Grace Hopper";
  EXPECT_TRUE(sawMissed);

  // Looks for an exact list, order included, among all pushes, and does not say when it came.
  const auto has = [](const std::vector<QStringList>& pushes, const QStringList& ids) {
    return std::any_of(pushes.begin(), pushes.end(), [&ids](const QStringList& p) { return p == ids; });
  };
  // Writes the pushes as "[w1,w2] [w1,w2,p1]" for the failure message.
  const auto said = [](const std::vector<QStringList>& pushes) {
    QStringList out;
    for (const auto& p : pushes) out << u'[' + p.join(u',') + u']';
    return out.join(u' ').toStdString();
  };
  // The undated first page is added to the held list (its w1 once), not pushed alone.
  ASSERT_TRUE(waitFor([&] { return has(callPushes, {"w1", "w2", "p1"}) && has(queuePushes, {"i1", "i2", "i3"}); }))
      << "calls " << said(callPushes) << ", queue calls " << said(queuePushes);
  EXPECT_TRUE(has(callPushes, {"w1", "w2"})) << "the window's page";
  EXPECT_TRUE(has(queuePushes, {"i1", "i2"}));
  EXPECT_EQ(bloc->state().kind, CallActivityState::Kind::update);
  // The first bloc is closed before another starts over the same databases.
  bloc->close();

  // A later start shows the stored history first, even with the server failing.
  server->setNextAnswers("callLogs", Json::array({"error", "error", "error"}));
  server->setNextAnswers("queueLogs", Json::array({"error", "error", "error"}));
  callPushes.clear();
  auto again = std::make_unique<CallActivityBloc>(nullptr, &filter, ports);
  // Records only the length of each list. With every prepared answer an error, a first push of 3
  // can only come from the stored calls.
  again->listenCalls(&context, [&](const ListSnapshot<entities::Call>& l) { callPushes.push_back({QString::number(l.size())}); });
  again->add(LoadCallActivityEvent{});
  ASSERT_TRUE(waitFor([&] { return !callPushes.empty(); }));
  EXPECT_EQ(callPushes.front(), QStringList{"3"});
}

}  // namespace
