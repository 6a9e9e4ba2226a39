// The rules every schema record shares: enumerations, envelopes and errors, strict
// reading, sparse writing, the date scalars and the request options.
#include "graphql/request_options.h"
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

namespace graphql {
namespace {

using testing::j;

// Pins down how schema records and enumerations read and write JSON. Most tests parse a literal
// with j, pass it to a fromJson reader and compare either the fields or the toJson output, so
// reading and writing are checked together. Refusals come in two kinds, FormatError and TypeError,
// and the tests keep them apart. formatErrorOf supports this by running a callable and returning
// its outcome as text. A FormatError gives its bare message, while another standard exception gets
// a prefix and so cannot match an expected message by accident.
template <class F>
std::string formatErrorOf(F&& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other error: ") + e.what();
  }
  return "no error";
}

// An enumeration arrives as plain text or as an object with a text "value", and extra keys in that
// object are ignored. Text that matches no member exactly gives Unknown instead of an exception,
// so a new server value does not stop a record from being read.
TEST(SchemaEnum, ReadsTextOrValueObjectAndFallsBackToUnknown) {
  struct Case {
    const char* json;
    ResultErrorCode expected;
  };
  const Case cases[] = {
      {R"("NOT_FOUND")", ResultErrorCode::NOT_FOUND},
      {R"({"value": "NOT_FOUND"})", ResultErrorCode::NOT_FOUND},
      {R"({"value": "BAD_REQUEST", "other": 1})", ResultErrorCode::BAD_REQUEST},
      {R"("not_found")", ResultErrorCode::Unknown},  // case matters
      {R"("")", ResultErrorCode::Unknown},
      {R"("Unknown")", ResultErrorCode::Unknown},
  };
  // The JSON text is streamed into the assertion because the line number is the same for each
  // table row.
  for (const auto& c : cases) {
    EXPECT_EQ(enumFromJson<ResultErrorCode>(j(c.json)), c.expected) << c.json;
  }
}

// The fallback to Unknown covers unrecognised text, not a wrong JSON kind. The message ends with
// the offending JSON, and null is refused too, which is what a record hands over when a required
// enumeration key is absent.
TEST(SchemaEnum, RejectsValuesThatAreNeitherTextNorObject) {
  EXPECT_EQ(formatErrorOf([] { enumFromJson<ResultErrorCode>(j("404")); }), "Invalid JSON for enum: 404");
  EXPECT_EQ(formatErrorOf([] { enumFromJson<ResultErrorCode>(j("true")); }), "Invalid JSON for enum: true");
  EXPECT_EQ(formatErrorOf([] { enumFromJson<ResultErrorCode>(Json()); }), "Invalid JSON for enum: null");
  // An object without a text "value" is a type error, not a format error.
  EXPECT_THROW(enumFromJson<ResultErrorCode>(j(R"({"code": "NOT_FOUND"})")), TypeError);
  EXPECT_THROW(enumFromJson<ResultErrorCode>(j(R"({"value": 3})")), TypeError);
}

// Writing uses the object form even when the value was read from plain text, so a round trip turns
// "NOT_FOUND" into {"value": "NOT_FOUND"}. enumText is a separate form that puts the type name
// before the member.
TEST(SchemaEnum, WritesValueObjectAndTextForm) {
  EXPECT_EQ(toJson(ResultErrorCode::NOT_FOUND), j(R"({"value": "NOT_FOUND"})"));
  EXPECT_EQ(toJson(CallMode::Unknown), j(R"({"value": "Unknown"})"));
  EXPECT_EQ(enumText(WeekDay::MONDAY), "WeekDay.MONDAY");
  EXPECT_EQ(enumText(CallDevice::softphone), "CallDevice.softphone");
  EXPECT_EQ(enumText(CallStatusV2::in_progress), "CallStatusV2.in_progress");
  // These readers take bare text and share the fallback: unmatched and empty text both give
  // Unknown.
  EXPECT_EQ(fromJsonDeviceType("yealink"), DeviceType::yealink);
  EXPECT_EQ(fromJsonDeviceType("Windows"), DeviceType::Unknown);
  EXPECT_EQ(fromJsonUserRole(""), UserRole::Unknown);
  EXPECT_EQ(fromJsonWeekDay("SUNDAY"), WeekDay::SUNDAY);
  EXPECT_EQ(fromJsonUserAvailabilityType("PENDING"), UserAvailabilityType::PENDING);
}

// Assigning an enumeration, a record, an input or a vector straight into a Json value must pick
// the matching encoder. Without it an enumeration could end up as its bare number.
TEST(SchemaEnum, EncodersThatMeetRecordsWriteTheirJsonForms) {
  Json out = Json::object();
  out["direction"] = CallDirection::OUTBOUND;
  out["page"] = VoicemailPage::fromJson(j(R"({"count": 2})"));
  out["input"] = InputPagination({.rows = 10, .pgnum = 1});
  out["list"] = std::vector<WeekDay>{WeekDay::FRIDAY};
  EXPECT_EQ(out, j(R"({"direction": {"value": "OUTBOUND"}, "page": {"count": 2}, "input": {"rows": 10, "pgnum": 1},
                       "list": [{"value": "FRIDAY"}]})"));
}

// The numeric values follow the schema order, so inserting or reordering members changes them.
// Unknown sits at the end, where it does not shift the others, and it counts in names: WeekDay has
// seven days plus Unknown, which makes 8.
TEST(SchemaEnum, MembersAreInSchemaOrderWithUnknownLast) {
  EXPECT_EQ(static_cast<int>(CallSummaryStatus::IN_PROGRESS), 0);
  EXPECT_EQ(static_cast<int>(CallStatus::PENDING), 0);
  EXPECT_EQ(EnumInfo<DeviceType>::names.back(), "Unknown");
  EXPECT_EQ(EnumInfo<UserAvailabilityType>::names.size(), 9u);
  EXPECT_EQ(EnumInfo<WeekDay>::names.size(), 8u);
}

// A null title reads like an absent one and its key is left out on writing, so the output has
// three keys where the input had four.
TEST(ResultErrorRecord, ReadsAndWritesSparsely) {
  const Json in = j(R"({"code": "RECORD_EXISTS", "message": "exists", "field": "email", "title": null})");
  const ResultError e = ResultError::fromJson(in);
  EXPECT_EQ(e.code, ResultErrorCode::RECORD_EXISTS);
  EXPECT_EQ(e.message, "exists");
  EXPECT_FALSE(e.title.has_value());
  EXPECT_EQ(e.toJson(), j(R"({"code": {"value": "RECORD_EXISTS"}, "message": "exists", "field": "email"})"));
}

// An absent code reaches the enumeration reader as null, hence that message. The two inputs below
// carry a valid code, so what fails there is the message field.
TEST(ResultErrorRecord, MissingCodeIsAFormatErrorAndMissingMessageATypeError) {
  EXPECT_EQ(formatErrorOf([] { ResultError::fromJson(j(R"({"message": "m"})")); }),
            "Invalid JSON for enum: null");
  EXPECT_THROW(ResultError::fromJson(j(R"({"code": "NOT_FOUND"})")), TypeError);
  EXPECT_THROW(ResultError::fromJson(j(R"({"code": "NOT_FOUND", "message": 5})")), TypeError);
}

// The absent value stays out of the output, while success is written even when it is false.
TEST(ResultEnvelope, WritesTypenameAndSuccessAlwaysAndTheRestWhenPresent) {
  const auto r = GenericStringValueResult::fromJson(j(R"({"__typename": "GenericStringValueResult", "success": false,
      "errors": [{"code": {"value": "BAD_REQUEST"}, "message": "no"}]})"));
  EXPECT_EQ(r.typeName, "GenericStringValueResult");
  EXPECT_FALSE(r.value.has_value());
  ASSERT_TRUE(r.errors.has_value());
  EXPECT_EQ(r.toJson(), j(R"({"__typename": "GenericStringValueResult", "success": false,
      "errors": [{"code": {"value": "BAD_REQUEST"}, "message": "no"}]})"));
  // These checks run at compile time. MutationUserResult stands outside the Result hierarchy, so
  // code written against Result cannot take it.
  static_assert(std::is_base_of_v<Result, GenericStringValueResult>);
  static_assert(std::is_base_of_v<Result, MutationCallRecordingDetails>);
  static_assert(!std::is_base_of_v<Result, MutationUserResult>);
}

// The errors list may be absent, but once present it must be a list without null items. The same
// goes for value: optional, yet text when given.
TEST(ResultEnvelope, RejectsBrokenEnvelopes) {
  const char* bad[] = {
      R"({"success": true})",                                         // no __typename
      R"({"__typename": "T"})",                                       // no success
      R"({"__typename": "T", "success": "yes"})",                     // success not a flag
      R"({"__typename": "T", "success": true, "errors": [null]})",    // null error item
      R"({"__typename": "T", "success": true, "errors": {}})",        // errors not a list
      R"({"__typename": "T", "success": true, "value": 3})",          // value not text
      R"([])",                                                        // not an object
  };
  for (const char* b : bad) {
    EXPECT_THROW(GenericStringValueResult::fromJson(j(b)), TypeError) << b;
  }
}

// The flag must be a JSON boolean; 1 is not converted to true.
TEST(GenericResultRecord, RequiresAFlag) {
  EXPECT_EQ(GenericResult::fromJson(j(R"({"success": true})")).toJson(), j(R"({"success": true})"));
  EXPECT_THROW(GenericResult::fromJson(j(R"({"success": null})")), TypeError);
  EXPECT_THROW(GenericResult::fromJson(j(R"({"success": 1})")), TypeError);
}

TEST(ScalarKinds, IntegersRejectFractionsAndRealsAcceptWholeNumbers) {
  // Whole numbers for reals: a back end may send 30 for 30.0.
  const auto row = CallLogs::fromJson(j(R"({"recording_duration": 30, "vmdrop_duration": 2.5, "duration": 7})"));
  EXPECT_EQ(row.recording_duration, 30.0);
  EXPECT_EQ(row.vmdrop_duration, 2.5);
  EXPECT_EQ(row.duration, 7);
  // A fraction is refused instead of being cut down to 7, and text holding digits is not parsed as
  // a number. The last two lines hold the same strictness for flags and for text.
  EXPECT_THROW(CallLogs::fromJson(j(R"({"duration": 7.5})")), TypeError);
  EXPECT_THROW(CallLogs::fromJson(j(R"({"duration": "7"})")), TypeError);
  EXPECT_THROW(CallLogs::fromJson(j(R"({"recording_duration": "30"})")), TypeError);
  EXPECT_THROW(CallLogs::fromJson(j(R"({"is_recorded": 1})")), TypeError);
  EXPECT_THROW(CallLogs::fromJson(j(R"({"call_id": 12})")), TypeError);
}

// An offset is subtracted to reach UTC: 07:06:07.5+02:00 becomes 05:06:07.500Z, and 00:30:00-05:00
// becomes 05:30:00.000Z. Text without an offset is taken as UTC, and output has exactly three
// decimals, so .123456 is written as .123.
TEST(DateScalars, WriteUtcWithZAndHonourOffsets) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"2026-03-04T05:06:07.123Z", "2026-03-04T05:06:07.123Z"},
      {"2026-03-04T05:06:07Z", "2026-03-04T05:06:07.000Z"},
      {"2026-03-04T07:06:07.5+02:00", "2026-03-04T05:06:07.500Z"},
      {"2026-03-04T00:30:00-05:00", "2026-03-04T05:30:00.000Z"},
      {"2026-03-04T05:06:07.123456Z", "2026-03-04T05:06:07.123Z"},
      {"2026-03-04T05:06:07", "2026-03-04T05:06:07.000Z"},
  };
  for (const auto& c : cases) {
    const auto d = scalars::dateTimeFromJson(Json(c.in));
    // ASSERT stops the test here, since the next lines dereference the optional.
    ASSERT_TRUE(d.has_value()) << c.in;
    EXPECT_TRUE(d->isUtc());
    EXPECT_EQ(scalars::dateTimeToJson(*d), Json(c.out)) << c.in;
  }
  // Unreadable dates give an empty optional instead of an exception. Month 13 and hour 25 are
  // refused, not rolled over into the next year or day.
  for (const char* bad : {"", "yesterday", "2026-13-01T00:00:00Z", "2026-03-04T25:00:00Z"}) {
    EXPECT_FALSE(scalars::dateTimeFromJson(Json(bad)).has_value()) << bad;
  }
  // A non-text value is also just empty, while text wrapped in a "value" object is read like the
  // bare text.
  EXPECT_FALSE(scalars::dateTimeFromJson(Json(5)).has_value());
  EXPECT_EQ(scalars::dateTimeFromJson(Json::parse(R"({"value": "2026-03-04T05:06:07Z"})")),
            scalars::dateTimeFromJson(Json("2026-03-04T05:06:07Z")));
}

TEST(DateScalars, DatesAndTimesReadBackWhatTheyWrite) {
  // A calendar day is local midnight, written as that instant in UTC.
  const auto date = scalars::dateFromJson(Json("2026-12-31"));
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(*date, core::DateTime::local(2026, 12, 31));
  EXPECT_EQ(scalars::dateTimeToJson(*date), Json(core::DateTime::local(2026, 12, 31).toUtc().toIso8601String().toStdString()));
  // The written text can name another day: at two hours ahead of UTC it is
  // 2026-12-30T22:00:00.000Z. Reading must therefore convert the instant back to local time
  // instead of taking the date part as it stands.
  EXPECT_EQ(scalars::dateFromJson(scalars::dateTimeToJson(*date)), date);
  EXPECT_FALSE(scalars::dateFromJson(Json("31/12/2026")).has_value());

  // A time text names no day, so the clock is replaced before any time is read, and a change of
  // day cannot upset the equality below. The clock is declared before its scope so that it
  // outlives it.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  const auto t = scalars::timeFromJson(Json("09:30:15.250+01:00"));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->hour(), 8);
  EXPECT_EQ(scalars::timeToJson(*t), Json("08:30:15.250Z"));
  EXPECT_EQ(scalars::timeFromJson(scalars::timeToJson(*t)), t);
  // Seconds may be left out and a time without an offset counts as UTC, but the hour needs two
  // digits, so 9:30 is refused.
  EXPECT_EQ(scalars::timeToJson(*scalars::timeFromJson(Json("23:59"))), Json("23:59:00.000Z"));
  EXPECT_FALSE(scalars::timeFromJson(Json("9:30")).has_value());
}

// copyWith replaces the document and variables and carries over the rest, including a policy that
// was not set. The source object stays as it was, so one set of options can serve several
// requests.
TEST(RequestOptionsRecord, CopyWithKeepsPoliciesAndTakesNewDocumentAndVariables) {
  CustomQueryOptions<CallLogsListResult> options;
  options.fetchPolicy = FetchPolicy::networkOnly;
  options.context = j(R"({"headers": {"x": "y"}})");
  const auto copy = options.copyWith("query Q { a }", j(R"({"id": "1"})"));
  EXPECT_EQ(copy.document, "query Q { a }");
  EXPECT_EQ(copy.variables, j(R"({"id": "1"})"));
  EXPECT_EQ(copy.fetchPolicy, FetchPolicy::networkOnly);
  EXPECT_FALSE(copy.errorPolicy.has_value());
  EXPECT_EQ(copy.context, options.context);
  EXPECT_TRUE(options.document.isEmpty());
  EXPECT_EQ(options.variables, Json::object());

  CustomMutationOptions<GenericResult> m;
  // Leaving out the variables gives an empty object, not null.
  EXPECT_EQ(m.copyWith("mutation M { a }").variables, Json::object());
}

}  // namespace
}  // namespace graphql
