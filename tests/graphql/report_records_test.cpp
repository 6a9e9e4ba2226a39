// Call and queue report pages with their filter inputs, call summaries and
// transcriptions.
#include "graphql/create_desk_phone_call_input.h"
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

namespace graphql {
namespace {

using testing::j;

// Pins how report, summary and transcription records convert between JSON and typed values. Most
// tests read a literal with fromJson, look at a few fields and compare toJson with the literal or
// with its normalised form; the input tests go one way, from C++ values to JSON. Across them an
// absent key becomes an empty optional and is not written back, while a value of the wrong type
// throws TypeError.
TEST(ReportPages, NullRowsStayAndAbsentKeysStayAbsent) {
  const char* in = R"({"items": [null, {"call_id": "c1"}], "totalCount": 7})";
  const auto calls = CallLogsListResult::fromJson(j(in));
  ASSERT_EQ(calls.items->size(), 2u);
  // A null row keeps its place as an empty optional, so the row after it stays at index 1.
  EXPECT_FALSE((*calls.items)[0].has_value());
  EXPECT_FALSE((*calls.items)[1]->is_missed_call.has_value());
  EXPECT_EQ(calls.totalCount, 7);
  // Equality shows both rules at once: the null row is written back as null, and the missing
  // is_missed_call does not turn into a null key.
  EXPECT_EQ(calls.toJson(), j(in));
  EXPECT_EQ(QueueLogsResult::fromJson(j(in)).toJson(), j(in));
  EXPECT_EQ(CallLogsListResult::fromJson(Json::object()).toJson(), Json::object());
}

TEST(ReportPages, RowsRoundTripWithSnakeCaseKeys) {
  const char* queueRow = R"({"id": "q", "interaction_id": "i", "is_missed_call": false, "wait_time": 3,
      "active_agents": ["a", null], "created_on": "2026-01-01 10:00:00", "recording_duration": 1.5, "category_name": "x"})";
  EXPECT_EQ(QueueLogs::fromJson(j(queueRow)).toJson(), j(queueRow));
  const auto page = QueueLogsResult::fromJson(j(R"({"errors": [null, {"code": "NOT_FOUND", "message": "m"}]})"));
  // Not an identity round trip: the code is read as a plain string and written as an object with a
  // "value" key. The null entry in the list is kept.
  EXPECT_EQ(page.toJson(), j(R"({"errors": [null, {"code": {"value": "NOT_FOUND"}, "message": "m"}]})"));
  // A mistyped key anywhere fails the whole page.
  EXPECT_THROW(CallLogsListResult::fromJson(j(R"({"items": [{"is_recorded": "true"}]})")), TypeError);
  // The type check reaches into list elements: null is allowed among active_agents, as above, but
  // a number is not.
  EXPECT_THROW(QueueLogsResult::fromJson(j(R"({"items": [{"active_agents": [1]}]})")), TypeError);
  EXPECT_THROW(CallLogsListResult::fromJson(j(R"({"totalCount": "7"})")), TypeError);
}

TEST(ReportInputs, BuildTheFilterMaps) {
  std::vector<QString> values{"u1"};
  const InputReportDimensionFilter dim({.dimension = "kestrelio_user_id", .values = values});
  // The filter took its own copy of the list, so this later change must not appear in the JSON
  // below.
  values.push_back("changed later");
  EXPECT_EQ(dim.toJson(), j(R"({"dimension": "kestrelio_user_id", "values": ["u1"]})"));
  const InputReportDimensionFilter search({.dimension = "like", .logical_op = "OUTER_AND", .values = {"bob"}});
  EXPECT_EQ(InputPagination({.rows = 100, .pgnum = 3}).toJson(), j(R"({"rows": 100, "pgnum": 3})"));

  // Leaves out label, from and to, which must then be missing from the JSON rather than null.
  const InputLogsFilterInput noWindow({.type = LogsType::call,
                                       .filter = InputReportFilter({.dimensionFilters = {dim, search}}),
                                       .pagination = InputPagination({.rows = 1, .pgnum = 1})});
  EXPECT_EQ(noWindow.toJson(), j(R"({"type": {"value": "call"},
      "filter": {"dimensionFilters": [{"dimension": "kestrelio_user_id", "values": ["u1"]},
                                      {"dimension": "like", "logical_op": "OUTER_AND", "values": ["bob"]}]},
      "pagination": {"rows": 1, "pgnum": 1}})"));
  EXPECT_FALSE(noWindow.label().has_value());
  EXPECT_FALSE(noWindow.from().has_value());

  const InputLogsFilterInput window({.type = LogsType::queue_call, .from = "2026-01-01T00:00:00.000Z",
                                     .to = "2026-01-02T00:00:00.000Z", .filter = InputReportFilter({.dimensionFilters = {}}),
                                     .pagination = InputPagination({.rows = 50, .pgnum = 2})});
  std::vector<std::string> keys;
  for (const auto& [k, v] : window.toJson().items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "from", "to", "filter", "pagination"}));
}

TEST(CallSummaryRecords, StatusDatesAndNestedParties) {
  // Status comes in wrapped form and direction as a plain string; both are accepted, and both are
  // written wrapped.
  const auto s = CallSummary::fromJson(j(R"({"status": {"value": "PENDING"}, "createdAt": "not a date",
      "contact": {"firstName": "Ann"}, "direction": "OUTBOUND", "duration": 61})"));
  EXPECT_EQ(s.status, CallSummaryStatus::PENDING);
  // A date that cannot be read does not throw. It becomes empty, and createdAt is then missing
  // from the output below.
  EXPECT_FALSE(s.createdAt.has_value());
  EXPECT_EQ(s.toJson(), j(R"({"status": {"value": "PENDING"}, "contact": {"firstName": "Ann"},
                              "direction": {"value": "OUTBOUND"}, "duration": 61})"));
  // A status outside the known values maps to Unknown, so a new one from the server does not fail
  // the record.
  EXPECT_EQ(CallSummary::fromJson(j(R"({"status": "DONE"})")).status, CallSummaryStatus::Unknown);
  const char* list = R"({"data": [null, {"summary": "s"}]})";
  EXPECT_EQ(CallSummaryListResult::fromJson(j(list)).toJson(), j(list));
}

TEST(CallSummaryFilter, DropsNullUserIdsAndKeepsAnEmptyList) {
  // Null ids are filtered out, not sent: two entries go in and one comes out.
  EXPECT_EQ(InputCallSummaryFilterInput({.phoneNumber = "+1", .userIds = {std::nullopt, "u"}}).toJson(),
            j(R"({"phoneNumber": "+1", "userIds": ["u"]})"));
  // An empty list is still written as [], which keeps it distinct from a key that is left out.
  EXPECT_EQ(InputCallSummaryFilterInput({.contactId = "c", .userIds = {}}).toJson(), j(R"({"contactId": "c", "userIds": []})"));
}

TEST(TranscriptionRecords, EnvelopeAndParagraphs) {
  const char* in = R"({"__typename": "MutationTranscriptionResult", "success": true,
      "value": {"cid": "c", "message": "ok", "paragraphs": [null, {"start": 0, "end": 1.5, "num_words": 2,
                "sentences": [{"text": "hi", "start": 0.5}]}]}})";
  const auto r = MutationTranscriptionResult::fromJson(j(in));
  // Index 1, because the null paragraph before it is kept.
  const auto& p = (*r.value->paragraphs)[1];
  EXPECT_EQ(p->num_words, 2);
  EXPECT_FALSE(TranscribedParagraph::fromJson(j(R"({"speaker": 1})")).sentences.has_value());
  Json expected = j(in);
  // Only this paragraph differs from the input: end is written ahead of start, start 0 becomes
  // 0.0, and a sentence's start precedes its text.
  expected["value"]["paragraphs"][1] = j(R"({"end": 1.5, "start": 0.0, "num_words": 2, "sentences": [{"start": 0.5, "text": "hi"}]})");
  EXPECT_EQ(r.toJson(), expected);
  EXPECT_FALSE(MutationTranscriptionResult::fromJson(j(R"({"__typename": "T", "success": false})")).value.has_value());
  // The cid alone does not make a transcription, so a missing required key throws instead of
  // leaving an empty field.
  EXPECT_THROW(Transcription::fromJson(j(R"({"cid": "c"})")), TypeError);
  // Stricter than the report pages, where a null in the errors list is kept.
  EXPECT_THROW(MutationTranscriptionResult::fromJson(j(R"({"__typename": "T", "success": true, "errors": [null]})")), TypeError);
  EXPECT_EQ(CallRecordingUrl::fromJson(j(R"({"url": "https://r"})")).toJson(), j(R"({"url": "https://r"})"));
}

TEST(DeskPhoneCreatedAt, CutsTheFractionToMilliseconds) {
  struct Case {
    Json in;
    std::optional<QString> out;
  };
  // Six fraction digits are cut to three. A text with no fraction or with a single digit passes
  // unchanged and is not padded, and a JSON null gives no text.
  const Case cases[] = {
      {Json("2026-01-01T10:00:00.123456Z"), QString("2026-01-01T10:00:00.123Z")},
      {Json("2026-01-01T10:00:00.123456+02:00"), QString("2026-01-01T10:00:00.123Z")},
      {Json("2026-01-01T10:00:00Z"), QString("2026-01-01T10:00:00Z")},
      {Json("2026-01-01T10:00:00.1Z"), QString("2026-01-01T10:00:00.1Z")},
      {Json(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(deskPhoneCreatedAtText(&c.in), c.out) << c.in.dump();
  // A null pointer gives the same result as a JSON null.
  EXPECT_EQ(deskPhoneCreatedAtText(nullptr), std::nullopt);
  const Json number(5);
  EXPECT_THROW(deskPhoneCreatedAtText(&number), TypeError);
}

}  // namespace
}  // namespace graphql
