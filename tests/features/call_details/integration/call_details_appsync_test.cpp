// The call details data against the GraphQL test server: the report look-ups with their
// filters as the server receives them (deep-link ids as variables only), the signed-in
// gate, the summaries, the recording link, the transcription and the note.

#include "../../../services/support/service_fixture.h"
#include "features/call_details/data/call_details_remote_datasource.h"
#include "features/call_details/data/call_details_repository_impl.h"
#include "utils/user_locale_provider.h"

using namespace services::testing;
using namespace call_details;

namespace {

// Starts from the server's seed row, so fields the tests do not care about are still filled. The
// row's own id differs from user_call_data_id, which lets a test see which of the two ends up as
// the call's id.
Json callRow(const std::string& ucd, const std::string& callId, const std::string& name) {
  Json r = seed("query", "callLogs")["items"][0];
  r["id"] = "log-" + ucd;
  r["user_call_data_id"] = ucd;
  r["call_id"] = callId;
  r["kestrelio_user_id"] = "u1";
  r["contact_name"] = name;
  r["contact_number"] = "+12125550100";
  r["direction"] = "INBOUND";
  r["is_missed_call"] = false;
  r["call_type"] = "external";
  r["created_on"] = "2025-03-04T10:00:00.000Z";
  r["answered_on"] = "2025-03-04T10:00:05.000Z";
  return r;
}

// Has no user_call_data_id, so the interaction id is what identifies the row. The missed flag is
// what later shows as the status MISSED.
Json queueRow(const std::string& interaction, bool missed) {
  Json r = seed("query", "queueLogs")["items"][0];
  r["id"] = "q-" + interaction;
  r["user_call_data_id"] = nullptr;
  r["interaction_id"] = interaction;
  r["queue_name"] = "Support";
  r["is_missed_call"] = missed;
  r["created_on"] = "2025-03-04T11:00:00.000Z";
  return r;
}

// Wraps rows as a successful report answer, with totalCount taken from the number of rows. An
// empty vector gives an empty list, which stands for a look-up that found nothing.
Json page(const std::vector<Json>& rows) {
  const Json items(rows);
  return {{"value", {{"items", items}, {"csvData", nullptr}, {"totalCount", items.size()}, {"errors", Json::array()}}}};
}

// Builds one expected filter. Without op the logical_op key is absent, not null, because the
// comparisons are exact and the first filter of a request carries none.
Json dim(const std::string& name, const std::string& value, const char* op = nullptr) {
  Json f = {{"dimension", name}};
  if (op) f["logical_op"] = op;
  f["values"] = {value};
  return f;
}

// Runs the data source and the repository on top of it against the test server. Tests script the
// next answer, await the call, then check both the result and the input that the server received.
class CallDetailsAppSync : public ServiceAppSync {
 protected:
  int requests(const char* field) { return int(server->calls(field).size()); }
  // Reads the filters of the latest request for the field, so call it before another request for
  // the same field is sent.
  Json filters(const char* field) { return server->received(field)["input"]["filter"]["dimensionFilters"]; }

  // Fixed here so the machine's own locale plays no part. It is declared before the scoped
  // provider that refers to it.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  std::shared_ptr<CallDetailsRemoteDatasourceImpl> remote = std::make_shared<CallDetailsRemoteDatasourceImpl>();
  CallDetailsRepositoryImpl repository{remote};
};

TEST_F(CallDetailsAppSync, SignedOutSendsNothing) {
  // Counted before and compared afterwards, so requests the server may have received earlier do
  // not matter.
  const int calls = requests("callLogs");
  const int queues = requests("queueLogs");
  services::ServiceClient::setLoggedIn(false);
  CallDetailsArguments own;
  own.id = QStringLiteral("ucd-1");
  CallDetailsArguments queue;
  queue.isQueueCall = true;
  queue.callData = entities::QueueCall{};
  EXPECT_FALSE(await(remote->getCallDetails(own)));
  EXPECT_FALSE(await(remote->getCallDetails(queue)));
  EXPECT_FALSE(await(remote->isCallDetailsAccessibleByUser(QStringLiteral("ucd-1"))));
  EXPECT_FALSE(await(remote->isQueueCallDetailsAccessibleByUser(QStringLiteral("ucd-1"))));
  EXPECT_EQ(requests("callLogs"), calls);
  EXPECT_EQ(requests("queueLogs"), queues);
}

TEST_F(CallDetailsAppSync, DeepLinkLookUpsJoinTheirFiltersByOrAndCarryTheIdAsAVariable) {
  // Quotes, braces and letters outside ASCII would break the query if the id were pasted into its
  // text. The filter check below wants exactly this string back, which holds when it travels as a
  // variable.
  const std::string id = "sess-\"quoted\" } { é ✓";
  server->setNext("callLogs", page({callRow("ucd-9", id, "Echo test")}));
  const auto own = await(remote->isCallDetailsAccessibleByUser(QString::fromStdString(id)));
  ASSERT_TRUE(own);
  // The call's id is the id of the log row, not the user_call_data_id that the look-up may have
  // matched.
  EXPECT_EQ(own->id, QStringLiteral("log-ucd-9"));
  EXPECT_EQ(filters("callLogs"), Json::array({dim("user_call_data_id", id), dim("call_id", id, "OR")}));
  // One row is enough, as the question is only whether a matching call exists.
  EXPECT_EQ(server->received("callLogs")["input"]["pagination"], (Json{{"rows", 1}, {"pgnum", 1}}));
  EXPECT_EQ(server->received("callLogs")["input"]["type"], "call");

  server->setNext("queueLogs", page({queueRow("int-9", true)}));
  const auto queue = await(remote->isQueueCallDetailsAccessibleByUser(QStringLiteral("int-9")));
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->interactionId, QStringLiteral("int-9"));
  EXPECT_EQ(queue->status, QStringLiteral("MISSED"));
  // A queue link may carry any of three ids, so the look-up tries all of them. The OR sits on the
  // second and third filter and joins each to what comes before it.
  EXPECT_EQ(filters("queueLogs"), Json::array({dim("user_call_data_id", "int-9"), dim("call_id", "int-9", "OR"),
                                                dim("interaction_id", "int-9", "OR")}));
  // No row: no access.
  server->setNext("callLogs", page({}));
  EXPECT_FALSE(await(remote->isCallDetailsAccessibleByUser(QStringLiteral("other"))));
  // A failed look-up counts as no access: the caller gets no call and no exception.
  server->setNext("queueLogs", {{"error", "boom"}});
  EXPECT_FALSE(await(remote->isQueueCallDetailsAccessibleByUser(QStringLiteral("other"))));
}

TEST_F(CallDetailsAppSync, CallDetailsOfAQueueCallAskOnlyByItsInteractionId) {
  server->setNext("queueLogs", page({queueRow("int-5", false)}));
  CallDetailsArguments a;
  // Set to a value that must not appear in the request. For a queue call only the interaction id
  // of callData is used.
  a.id = QStringLiteral("not-this-one");
  a.isQueueCall = true;
  entities::QueueCall q;
  q.interactionId = QStringLiteral("int-5");
  a.callData = q;
  const auto call = await(remote->getCallDetails(a));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->interactionId, QStringLiteral("int-5"));
  EXPECT_EQ(filters("queueLogs"), Json::array({dim("interaction_id", "int-5")}));

  server->setNext("callLogs", page({callRow("ucd-3", "sess-3", "Echo test")}));
  CallDetailsArguments own;
  own.id = QStringLiteral("ucd-3");
  const auto ownCall = await(remote->getCallDetails(own));
  ASSERT_TRUE(ownCall);
  EXPECT_EQ(ownCall->calleeName, QStringLiteral("Echo test"));
  // Unlike the deep-link look-up, this asks by user_call_data_id alone, without the alternative on
  // call_id.
  EXPECT_EQ(filters("callLogs"), Json::array({dim("user_call_data_id", "ucd-3")}));
}

TEST_F(CallDetailsAppSync, NoNoteGivesAnEmptyNoteOfThatSession) {
  server->setNext("findNoteBySessionId", "null");
  // A missing note is not passed on as missing. The repository returns an empty note that already
  // carries the session id it was asked for.
  const entities::Note none = await(repository.getCallNotes(QStringLiteral("sess-1")));
  EXPECT_EQ(none.sessionId, QStringLiteral("sess-1"));
  EXPECT_TRUE(none.notes.isEmpty());
  Json note = seed("query", "findNoteBySessionId");
  note["sessionId"] = "sess-2";
  note["notes"] = "Wants a call back on Monday.";
  note["createdDateTime"] = "2025-03-04T10:00:00.000Z";
  server->setNext("findNoteBySessionId", {{"value", note}});
  const entities::Note found = await(repository.getCallNotes(QStringLiteral("sess-2")));
  EXPECT_EQ(found.notes, QStringLiteral("Wants a call back on Monday."));
  EXPECT_EQ(server->received("findNoteBySessionId")["sessionId"], "sess-2");
  // A failure gives an empty note too, so callers of getCallNotes() cannot tell it from a session
  // without a note.
  server->setNext("findNoteBySessionId", "error");
  EXPECT_TRUE(await(repository.getCallNotes(QStringLiteral("sess-3"))).notes.isEmpty());
}

TEST_F(CallDetailsAppSync, Summaries) {
  Json summary = seed("query", "callSummary");
  summary["status"] = "COMPLETED";
  summary["summary"] = "They agreed on a date.";
  // The paragraphs travel as a string that itself holds JSON and are parsed in a step of their
  // own. That is why a broken string, as tried further down, leaves the status and summary usable.
  summary["paragraphs"] = R"([{"start":0,"end":1,"speaker":0,"num_words":2,"sentences":[{"text":"Hello there"}]}])";
  server->setNext("callSummary", {{"value", summary}});
  const auto s = await(remote->getCallSummary(SummaryRequest{QStringLiteral("ucd-1"), QStringLiteral("c-1"), false}));
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.status->value, QStringLiteral("COMPLETED"));
  EXPECT_EQ(s.summary, QStringLiteral("They agreed on a date."));
  ASSERT_EQ(s.paragraphs.size(), 1u);
  // Compares the complete variables, so an extra or missing one fails the test. A checkStatus of
  // false is sent as false and not dropped.
  EXPECT_EQ(server->received("callSummary"), (Json{{"id", "ucd-1"}, {"contactId", "c-1"}, {"checkStatus", false}}));
  // Paragraphs that are not a list cost only the paragraphs.
  summary["paragraphs"] = "{not a list";
  server->setNext("callSummary", {{"value", summary}});
  const auto noParagraphs = await(remote->getCallSummary(SummaryRequest{QStringLiteral("ucd-1"), std::nullopt, std::nullopt}));
  EXPECT_EQ(noParagraphs.summary, QStringLiteral("They agreed on a date."));
  EXPECT_TRUE(noParagraphs.paragraphs.empty());
  // None and a failure reach the caller.
  server->setNext("callSummary", "null");
  // Here no summary counts as a failure, just like an error. getHistoricalSummary() differs: it
  // turns an error into an empty list.
  EXPECT_FALSE(failureOf(remote->getCallSummary(SummaryRequest{QStringLiteral("ucd-1"), std::nullopt, std::nullopt})).isEmpty());
  server->setNext("callSummary", "error");
  EXPECT_FALSE(failureOf(remote->getCallSummary(SummaryRequest{QStringLiteral("ucd-1"), std::nullopt, std::nullopt})).isEmpty());

  Json dated = seed("query", "callSummaryList")["data"][0];
  dated["status"] = "COMPLETED";
  dated["createdAt"] = "2025-03-04T10:00:00.000Z";
  Json undated = dated;
  undated.erase("createdAt");
  // The null in the middle keeps its place and becomes a summary with no status, so three items go
  // in and three come out in the same order.
  server->setNext("callSummaryList", {{"value", {{"data", Json::array({dated, nullptr, undated})}}}});
  const auto list = await(remote->getHistoricalSummary(SummaryFilter{QStringLiteral("c-1"), QStringLiteral("+12125550100"), std::nullopt}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].status->value, QStringLiteral("COMPLETED"));
  // Checks the text up to the seconds only, which leaves the form of the fraction and zone open.
  EXPECT_TRUE(list[0].createdAt.value_or(QString()).startsWith(QStringLiteral("2025-03-04T10:00:00")));
  EXPECT_FALSE(list[1].status);
  EXPECT_FALSE(list[2].createdAt);
  EXPECT_TRUE(list[0].paragraphs.empty());
  // An agent's filter carries no user id; a supervisor's carries theirs.
  const Json sent = server->received("callSummaryList")["filter"];
  EXPECT_EQ(sent["contactId"], "c-1");
  // Without a user id the key is still sent, with an empty list as its value.
  EXPECT_EQ(sent["userIds"], Json::array());
  (void)await(remote->getHistoricalSummary(SummaryFilter{std::nullopt, std::nullopt, QStringLiteral("u1")}));
  EXPECT_EQ(server->received("callSummaryList")["filter"]["userIds"], Json::array({"u1"}));
  server->setNext("callSummaryList", "error");
  EXPECT_TRUE(await(remote->getHistoricalSummary(SummaryFilter{})).empty());
}

TEST_F(CallDetailsAppSync, RecordingLinkAndTranscription) {
  // Three answers for three calls in a row, used in this order: none, a link, an error.
  server->setNextAnswers("getCallRecordingUrl", Json::array({"null", {{"value", {{"url", "https://rec.test/1.wav"}}}},
                                                            {{"error", "NOT_FOUND"}}}));
  EXPECT_FALSE(await(remote->getCallRecordingUrl(QStringLiteral("ucd-1"))));
  EXPECT_EQ(await(remote->getCallRecordingUrl(QStringLiteral("ucd-1"))), QStringLiteral("https://rec.test/1.wav"));
  EXPECT_EQ(server->received("getCallRecordingUrl")["callId"], "ucd-1");
  // The error gives no link, just as the null answer did, but it also prints the line checked
  // next.
  EXPECT_FALSE(await(remote->getCallRecordingUrl(QStringLiteral("ucd-1"))));
  EXPECT_TRUE(printedStartingWith(QStringLiteral("get call recording error ")));

  const auto seeded = await(remote->getTranscription(QStringLiteral("ucd-1")));
  // There are three levels that can be missing: the answer, its value and the paragraphs. Each is
  // checked before the next is read.
  ASSERT_TRUE(seeded && seeded->value && seeded->value->paragraphs);
  EXPECT_FALSE(seeded->value->paragraphs->empty());
  // The variable is spelled callID here, while the recording link above uses callId. The two must
  // not be made alike on one side only.
  EXPECT_EQ(server->received("transcribe")["callID"], "ucd-1");
  server->setNext("transcribe", "null");
  // A null answer gives no result at all, not a result with an empty value inside.
  EXPECT_FALSE(await(remote->getTranscription(QStringLiteral("ucd-1"))));
}

}  // namespace
