// The recording feature's records through their JSON forms: what is read, what is
// written back, and when an answer counts as a success.

#include "features/dial/domain/call_recording/call_recording_details.h"

#include <gtest/gtest.h>

using namespace call_recording;

namespace {

// The texts are compared after parsing and dumping both sides, so spacing in the input does not
// count but the set of keys does. A missing key must not come back as null, and an empty error
// list must stay a list and not vanish.
TEST(CallRecordingDetailsJson, RoundTrips) {
  struct Row {
    const char* name;
    const char* json;
  };
  const Row rows[] = {
      {"success alone", R"({"success":false})"},
      {"every key",
       R"({"success":true,"errors":[{"code":"BAD_REQUEST","message":"m","details":"d","field":"f","section":"s","title":"t"}],)"
       R"("value":{"recordingId":"r","callId":"c","sipCallId":"s","stop":false,"start":true,"pause":false,"resume":true}})"},
      {"an error with the required keys only", R"({"success":false,"errors":[{"code":"NOT_FOUND","message":"gone"}]})"},
      {"an empty error list", R"({"success":true,"errors":[]})"},
      {"a recording with some keys", R"({"success":true,"value":{"callId":"c","pause":true}})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Json in = Json::parse(r.json);
    EXPECT_EQ(CallRecordingDetails::fromJson(in).toJson().dump(), in.dump());
  }
}

// A null flag is not read as false: "stop" disappears from the output instead of being written
// with a value. Of the whole recording only the call id remains.
TEST(CallRecordingDetailsJson, NullsReadAsAbsentAndAreNotWritten) {
  const Json in = Json::parse(
      R"({"success":true,"errors":null,"value":{"recordingId":null,"callId":"c","stop":null}})");
  const CallRecordingDetails d = CallRecordingDetails::fromJson(in);
  EXPECT_FALSE(d.errors);
  ASSERT_TRUE(d.value);
  EXPECT_FALSE(d.value->recordingId);
  EXPECT_EQ(d.value->callId, QStringLiteral("c"));
  EXPECT_EQ(d.toJson().dump(), R"({"success":true,"value":{"callId":"c"}})");
}

// Both forms end as the same plain text in memory, and writing uses the text form, so the map form
// does not survive a round trip.
TEST(CallRecordingDetailsJson, TheCodeReadsTheSameAsTextOrAsAnEnumerationMap) {
  const ResultError text = ResultError::fromJson(Json::parse(R"({"code":"BAD_REQUEST","message":"m"})"));
  const ResultError map = ResultError::fromJson(Json::parse(R"({"code":{"value":"BAD_REQUEST"},"message":"m"})"));
  EXPECT_EQ(text, map);
  EXPECT_EQ(map.code, QStringLiteral("BAD_REQUEST"));
  EXPECT_EQ(map.toJson().dump(), R"({"code":"BAD_REQUEST","message":"m"})");
}

// Values are not converted, so the text "true" is no boolean. An error needs both its code and its
// message, and one bad entry makes the whole record fail to read.
TEST(CallRecordingDetailsJson, MissingOrMistypedRequiredKeysDoNotRead) {
  for (const char* bad : {R"({})", R"({"success":"true"})", R"({"success":true,"errors":[{"message":"m"}]})",
                          R"({"success":true,"errors":[{"code":"X"}]})", R"({"success":true,"errors":["x"]})",
                          R"({"success":true,"value":{"stop":"no"}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(CallRecordingDetails::fromJson(Json::parse(bad)), std::exception);
  }
}

// Success takes both a true flag and no errors. An empty error list counts as none, while one
// error outweighs the true flag and the recording that came with it.
TEST(CallRecordingDetailsJson, AResultWithErrorsIsUnsuccessfulWhateverElseItHolds) {
  struct Row {
    const char* json;
    bool succeeded;
  };
  const Row rows[] = {
      {R"({"success":true})", true},
      {R"({"success":true,"errors":[]})", true},
      {R"({"success":false})", false},
      {R"({"success":true,"errors":[{"code":"NOT_FOUND","message":"m"}],"value":{"start":true}})", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    EXPECT_EQ(CallRecordingDetails::fromJson(Json::parse(r.json)).succeeded(), r.succeeded);
  }
}

}  // namespace
