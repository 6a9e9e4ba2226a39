// Every query against the GraphQL test server over real HTTP: the document and
// variables are accepted, the seed answer is read into its records, and the
// server's error, null, partial and oversize answers give the outcomes the
// operations promise.

#include "../operations/recording_client.h"
#include "appsync_test_server.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <functional>

using namespace graphql;
using graphql::testing::AppSyncTestServer;
using graphql::testing::await;
using graphql::testing::HttpTestClient;

// The suite also runs through the program's own client (tests/services/integration).
#ifndef KQ_ROUND_TRIP_CLIENT
#define KQ_ROUND_TRIP_CLIENT HttpTestClient
#endif

namespace {

// The asJson overloads bring every kind of query result, a record, an optional or a list, to one
// Json type, so that a single table can hold all the calls.
template <class R>
Json asJson(const R& r) {
  return r.toJson();
}
// An unset optional becomes a null Json, which the test over all queries refuses.
template <class R>
Json asJson(const std::optional<R>& r) {
  return r ? asJson(*r) : Json();
}
// Keeps the order of the items; an empty list becomes [] and not null, so it counts as an answer.
template <class R>
Json asJson(const std::vector<R>& items) {
  Json out = Json::array();
  for (const R& r : items) out.push_back(asJson(r));
  return out;
}
// Blocks until the query has finished and gives its result as JSON. The task is moved on because a
// QCoro task cannot be copied. A failed operation throws out of here to the caller.
template <class T>
Json run(QCoro::Task<T> task) {
  return asJson(await(std::move(task)));
}

// Shared by the callLogs and queueLogs rows: logs of type call, narrowed to one user through a
// dimension filter, page 1 with 100 rows.
InputLogsFilterInput logsInput() {
  return InputLogsFilterInput({.type = LogsType::call,
                               .filter = InputReportFilter({.dimensionFilters = {InputReportDimensionFilter(
                                                                {.dimension = QStringLiteral("kestrelio_user_id"),
                                                                 .values = {QStringLiteral("u1")}})}}),
                               .pagination = InputPagination({.rows = 100, .pgnum = 1})});
}

// One query of the table: the name used in failure messages, the call that runs it, and a text
// searched for in the dumped result.
struct Row {
  const char* name;
  std::function<Json()> call;
  const char* seedText;  // a value of the seed answer that the read result must hold
};

// Builds the table without sending anything; a query starts only when its row's call is invoked.
// The search texts include their JSON quotes, so most match a complete string value, and "count":1
// relies on dump() writing no space after the colon.
std::vector<Row> rows() {
  using std::nullopt;
  namespace f = fieldmaps;
  // The lambdas that use this id capture it by value, because they are called after this function
  // has returned and its locals are gone.
  const QString id = QStringLiteral("x1");
  return {
      {"callLogs", [] { return run(Query::callLogs(logsInput())); }, "\"contact_name text\""},
      {"queueLogs", [] { return run(Query::queueLogs(logsInput())); }, "\"csvData text\""},
      {"queueVoicemails", [=] { return run(Query::queueVoicemails(id, f::queueVoicemails())); }, "\"transcriptions text\""},
      {"callSummary", [=] { return run(Query::callSummary(id, nullopt, true)); }, "\"paragraphs text\""},
      {"callSummaryList",
       [] { return run(Query::callSummaryList(InputCallSummaryFilterInput({.userIds = {QStringLiteral("u1")}}))); },
       "\"kestrelioUserId text\""},
      {"getCallRecordingUrl", [=] { return run(Query::getCallRecordingUrl(id)); }, "\"url text\""},
      {"findNoteBySessionId", [=] { return run(Query::findNoteBySessionId(id)); }, "\"notes text\""},
      {"categories", [] { return run(Query::categories(nullopt, f::categories())); }, "\"externalId text\""},
      {"liveCalls",
       [] {
         // Two statuses travel in one filter, so this row also covers a list of enum values inside
         // an input.
         return run(Query::liveCalls(
             InputLiveCallInput({.status = {CallStatusV2::pending, CallStatusV2::in_progress}, .offset = 0}),
             f::liveCalls()));
       },
       "\"teamName text\""},
      {"myCallBySipOrOrvixCallId",
       [] {
         return run(Query::myCallBySipOrOrvixCallId(
             InputCallHeaderInput({.direction = CallDirection::OUTBOUND, .orvixCallId = QStringLiteral("o1"),
                                   .sipCallId = QStringLiteral("s1")}),
             f::callIdData()));
       },
       "\"sipCallId text\""},
      {"company", [] { return run(Query::company()); }, "\"timezone text\""},
      {"user", [=] { return run(Query::user(id, f::signedInUser())); }, "\"restrictionSet text\""},
      {"userPresenceStatus", [] { return run(Query::userPresenceStatus(QStringList{QStringLiteral("u1")})); },
       "\"available\""},
      {"usersList", [] { return run(Query::usersList(nullopt, 0, 1000, f::teammates())); }, "\"routingLocationName text\""},
      {"teams", [] { return run(Query::teams(InputTeamFilterInput())); }, "\"name text\""},
      {"team", [=] { return run(Query::team(id)); }, "\"name text\""},
      {"clientConnector", [=] { return run(Query::clientConnector(id)); }, "\"integrationName text\""},
      {"getCrmSettings", [] { return run(Query::getCrmSettings()); }, "\"url text\""},
      {"contact", [=] { return run(Query::contact(id)); }, "\"clientConnectorId text\""},
      {"contactsByPhoneNumber", [] { return run(Query::contactsByPhoneNumber(QStringLiteral("+15550100"), 0)); },
       "\"externalContactId text\""},
      {"contacts", [] { return run(Query::contacts(QStringLiteral("An \"odd\"\nname ✓"))); }, "\"e164number text\""},
      {"contactsWithFilter", [] { return run(Query::contactsWithFilter(nullopt, 10, 0, nullopt)); }, "\"zipCode text\""},
      {"contactTypeById", [=] { return run(Query::contactTypeById(id, f::contactType())); }, "\"type text\""},
      {"getContactEntities", [] { return run(Query::getContactEntities(f::contactEntities())); }, "\"entities text\""},
      {"contactMapByIds", [] { return run(Query::contactMapByIds(QStringList{QStringLiteral("c1")}, f::contactMap())); },
       "\"contactName text\""},
      {"voicemails", [] { return run(Query::voicemails(nullopt, 20, f::voicemailPage())); }, "\"nextId text\""},
      {"getUnreadVoicemailCount", [] { return run(Query::getUnreadVoicemailCount()); }, "\"count\":1"},  // the one seed voicemail, unread
      {"listUserVoiceMailDrop",
       [] {
         return run(Query::listUserVoiceMailDrop(
             InputListUserVoiceMailDropInput({.userId = QStringLiteral("u1"), .teamIdList = {QStringLiteral("t1")}})));
       },
       "\"vdRefKey text\""},
      {"fetchVoiceMailDrop",
       [] {
         return run(Query::fetchVoiceMailDrop(InputFetchVoiceMailDropInput({.vdRefKey = QStringLiteral("v1")}),
                                              f::voicemailDrop()));
       },
       "\"storageUrl text\""},
      {"getSoundFile",
       [] { return run(Query::getSoundFile(InputGetSoundFile({.userId = QStringLiteral("u1")}), f::soundFile())); },
       "\"storageUrl text\""},
      {"campaigns", [] { return run(Query::campaigns(nullopt, 0, f::campaignPage())); }, "\"campaignName text\""},
      {"campaignCallList",
       [] { return run(Query::campaignCallList(InputCampaignCallListFilterInput({}), QStringLiteral("c1"), 0, f::campaignCalls())); },
       "\"contactPrimaryNumber text\""},
      {"campaignUpcomingCallContacts",
       [] { return run(Query::campaignUpcomingCallContacts(QStringLiteral("c1"), 0, f::upcomingContacts())); },
       "\"lastAssignedAgentId text\""},
      {"userLocations", [] { return run(Query::userLocations(InputUserLocationsFilterInput())); }, "\"+14155550101\""},
      {"searchSuggestions",
       [] { return run(Query::searchSuggestions(QStringLiteral("1 Main St"), QStringList{QStringLiteral("USA")})); },
       "\"place-100-main\""},
      {"place", [] { return run(Query::place(QStringLiteral("p1"))); }, "\"SubMunicipality text\""},
  };
}

// Same arrangement as for the mutations, one server for the suite and a new client per test, but
// this client also gets the realtime address, which the subscription tests need.
class AppSyncRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new AppSyncTestServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // Runs before each test, so a server that has stopped is reported by this message and not by a
  // confusing failure inside a query.
  void SetUp() override { ASSERT_TRUE(server && server->ok()) << "the GraphQL test server is not running"; }

  static AppSyncTestServer* server;
  // Declared ahead of the scope that points to it, so the override is gone before the client is
  // destroyed. Both addresses fall back to empty ones when there is no server, as this runs before
  // SetUp can check it.
  KQ_ROUND_TRIP_CLIENT client{server ? server->graphqlUrl() : QUrl(), server ? server->realtimeUrl() : QUrl()};
  ScopedClientOverride scope{&client};
};

AppSyncTestServer* AppSyncRoundTrip::server = nullptr;

TEST_F(AppSyncRoundTrip, EveryQueryIsAcceptedAndItsSeedAnswerRead) {
  const auto all = rows();
  // Has to be changed together with the table, so a row cannot disappear unnoticed.
  ASSERT_EQ(all.size(), 36u);
  for (const Row& row : all) {
    // Catching inside the loop reports a throwing query under its name and lets the remaining rows
    // run. A null result is stricter: ASSERT_FALSE leaves the whole test at that row.
    try {
      const Json got = row.call();
      ASSERT_FALSE(got.is_null()) << row.name;
      EXPECT_NE(got.dump().find(row.seedText), std::string::npos) << row.name << ": " << got.dump();
    } catch (const std::exception& e) {
      ADD_FAILURE() << row.name << ": " << e.what();
    }
  }
  // Texts with quotes, line breaks and any Unicode travel as variables only.
  bool sawOddText = false;
  // Looks through the requests that this test's client has sent for the one from the contacts row,
  // whose text holds quotes, a line break and a check mark.
  for (const Json& body : client.sentBodies) {
    if (body["variables"].contains("text") && body["variables"]["text"] == "An \"odd\"\nname ✓") {
      sawOddText = true;
      // The word "odd" occurs in the search text, so finding it in the query document would mean
      // that the text had been pasted into the document.
      EXPECT_EQ(body["query"].get<std::string>().find("odd"), std::string::npos);
    }
  }
  // Without this the loop would also pass if no request carried the text at all.
  EXPECT_TRUE(sawOddText);
}

TEST_F(AppSyncRoundTrip, ServerErrorsAndNullsGiveThePromisedOutcomes) {
  // Reduces an operation to a short text: "ok", the first GraphQL error's message, "reading" or
  // "other". value(0) gives a default item when the error list is empty, so a failure without
  // errors yields an empty message and no out-of-range access.
  auto kindOf = [](const std::function<void()>& f) -> QString {
    try {
      f();
      return QStringLiteral("ok");
    } catch (const OperationFailure& e) {
      switch (e.kind()) {
        case OperationError::Kind::graphql: return QStringLiteral("graphql: ") + e.error().errors.value(0).message;
        case OperationError::Kind::reading: return QStringLiteral("reading");
        default: return QStringLiteral("other");
      }
    }
  };
  // An error: the operation fails with the server's message.
  server->setNext("contact", "error");
  // Each special answer is set under the query's name immediately before the call that should
  // receive it.
  EXPECT_EQ(kindOf([] { (void)await(Query::contact(QStringLiteral("c"))); }), "graphql: contact failed on purpose");
  // Partial data: fails with the errors, the data is not read.
  server->setNext("company", "partial");
  EXPECT_EQ(kindOf([] { (void)await(Query::company()); }), "graphql: company partly failed on purpose");
  // Null: optional gives nothing, list an empty list; a non-null field is the server's error.
  server->setNext("contact", "null");
  // The same null from the server has three outcomes, depending on the declared result: an unset
  // optional here, an empty list for userLocations, and a failure for the unread count.
  EXPECT_FALSE(await(Query::contact(QStringLiteral("c"))).has_value());
  server->setNext("userLocations", "null");
  EXPECT_TRUE(await(Query::userLocations(InputUserLocationsFilterInput())).empty());
  server->setNext("getUnreadVoicemailCount", "null");
  EXPECT_TRUE(kindOf([] { (void)await(Query::getUnreadVoicemailCount()); }).startsWith(QStringLiteral("graphql: ")));
  // A page longer than asked is read whole.
  server->setNext("contacts", "oversize");
  // Neither query cuts the list down: all five contacts come through, in the second case although
  // the call passes 1.
  EXPECT_EQ(await(Query::contacts(QStringLiteral("a"))).size(), 5u);
  server->setNext("contactsWithFilter", "oversize");
  EXPECT_EQ(await(Query::contactsWithFilter(std::nullopt, 1, 0, std::nullopt)).contacts.size(), 5u);
  // A required key of the record missing: a reading error naming the item.
  server->setNext("userPresenceStatus", Json{{"value", Json::array({Json{{"id", "a"}, {"status", "away"}},
                                                                    Json{{"id", "b"}}})}});
  // Written out instead of using kindOf, because two kinds of failure are accepted here and only a
  // normal return is wrong.
  try {
    (void)await(Query::userPresenceStatus(QStringList{QStringLiteral("a")}));
    ADD_FAILURE() << "read without its status";
  } catch (const OperationFailure& e) {
    // The server itself refuses a null for the non-null status, or we do.
    EXPECT_TRUE(e.kind() == OperationError::Kind::graphql || e.kind() == OperationError::Kind::reading) << e.what();
  }
  // Back to the seed afterwards.
  EXPECT_TRUE(await(Query::contact(QStringLiteral("c"))).has_value());
}

// Runs the event loop until `done` holds or 20 s pass.
bool waitFor(const std::function<bool()>& done) {
  // The limit keeps a missing event from hanging the suite; the caller then sees false and can say
  // what it was waiting for.
  QDeadlineTimer deadline(20000);
  while (!done() && !deadline.hasExpired()) {
    // Network replies and pushed messages are delivered by the Qt event loop, so it has to run
    // while the test waits. Each round is limited to 50 ms so that the condition is checked again
    // soon.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // Asks once more instead of returning false, so a condition that came true in the last round
  // still counts.
  return done();
}

TEST_F(AppSyncRoundTrip, EverySubscriptionIsAcceptedAndItsPushedEventRead) {
  // One subscription of the table. The set keys go along with the publish call and must agree with
  // the argument given to the subscription, for example customerId "c1" on both sides.
  struct Sub {
    const char* field;
    std::function<std::unique_ptr<ClientSubscription>(std::function<void(Json)>, std::function<void(OperationError)>)>
        listen;
    Json set;               // the keys the subscription's argument matches
    const char* seedText;   // a value of the pushed event the read record must hold
  };
  // Hides the record type of a stream, so subscriptions with different records fit into one
  // vector. The stream is captured by value because the one passed in is a temporary, and a null
  // event is handed on as a null Json.
  auto on = [](const auto& stream) {
    return [stream](std::function<void(Json)> ev, std::function<void(OperationError)> er) {
      // The event handler is copied into the inner lambda, since events arrive after listen has
      // returned.
      return stream.listen([ev](const auto& v) { ev(v ? v->toJson() : Json()); }, er);
    };
  };
  const std::vector<Sub> subs = {
      {"callCreated", on(Subscription::callCreated(QStringLiteral("c1"))), {{"customerId", "c1"}}, "\"queueName text\""},
      {"deskphoneCallCreated", on(Subscription::deskphoneCallCreated(QStringLiteral("c1"))), {{"customerId", "c1"}},
       "\"calleePhoneNumber text\""},
      {"presenceUpdated", on(Subscription::presenceUpdated(QStringLiteral("c1"))), {{"customerId", "c1"}},
       "\"actionMessage text\""},
      {"voicemailCreated", on(Subscription::voicemailCreated(QStringLiteral("u1"))), {{"userId", "u1"}},
       "\"storageId text\""},
      {"smsCreated", on(Subscription::smsCreated(QStringLiteral("u1"), fieldmaps::smsCreated())), {{"userId", "u1"}},
       "\"conversationId text\""},
  };
  for (const Sub& sub : subs) {
    // New lists for every subscription, so the count further down covers this one alone. They are
    // declared before the handle, which is therefore destroyed first; its callbacks write to them
    // by reference.
    std::vector<Json> events;
    std::vector<OperationError> errors;
    auto handle = sub.listen([&](Json e) { events.push_back(std::move(e)); },
                             [&](OperationError e) { errors.push_back(std::move(e)); });
    // Publishing has to wait until the newest subscription has started, otherwise the event could
    // go out with nobody listening. An error also ends the wait, and the next check then reports
    // its text instead of a timeout.
    ASSERT_TRUE(waitFor([&] { return client.opened.back()->started() || !errors.empty(); }))
        << sub.field << ": not started";
    ASSERT_TRUE(errors.empty()) << sub.field << ": " << errors[0].text().toStdString();
    server->publish(sub.field, sub.set);
    // Waits for either outcome, so a refused event is shown with its message at once and does not
    // use up the full time.
    ASSERT_TRUE(waitFor([&] { return !events.empty() || !errors.empty(); })) << sub.field << ": no event";
    // Exactly one event is expected for one publish; a duplicate fails here, and so does an error
    // without an event.
    ASSERT_EQ(events.size(), 1u) << sub.field << ": " << (errors.empty() ? "" : errors[0].text().toStdString());
    EXPECT_NE(events[0].dump().find(sub.seedText), std::string::npos) << sub.field << ": " << events[0].dump();
    // Ends this subscription before the next one is opened.
    handle->cancel();
  }
}

TEST_F(AppSyncRoundTrip, AFaultyPushIsAnErrorEventAndTheStreamGoesOn) {
  std::vector<QString> seen;
  auto handle = Subscription::voicemailCreated(QStringLiteral("u1"))
                    .listen([&](const std::optional<VoicemailSubscription>& v) {
                              // Events and errors go into the same list, so their order can be
                              // checked as well as their content.
                              seen.push_back(v ? QStringLiteral("duration %1").arg(v->duration) : QStringLiteral("null"));
                            },
                            [&](const OperationError& e) { seen.push_back(QStringLiteral("error ") + e.text()); });
  // Both pushes depend on the subscription being active, hence the wait before the first.
  ASSERT_TRUE(waitFor([&] { return client.opened.back()->started(); }));
  server->publish("voicemailCreated", {{"userId", "u1"}, {"duration", nullptr}});  // the server refuses the null
  // A valid event right after the faulty one shows that the error did not end the subscription.
  server->publish("voicemailCreated", {{"userId", "u1"}, {"duration", 12}});
  // Waits for two entries of any kind. The checks below then need the error first and "duration
  // 12" second.
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
  EXPECT_TRUE(seen[0].startsWith(QStringLiteral("error "))) << seen[0].toStdString();
  EXPECT_EQ(seen[1], QStringLiteral("duration 12"));
  handle->cancel();
}

}  // namespace
