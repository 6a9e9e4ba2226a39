// Call events, desk-phone calls, live calls, call recording and their inputs.
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

namespace graphql {
namespace {

using testing::j;

// The event's own type name is the one key the reader insists on: without it, or with a number in
// its place, the read throws TypeError. The name is kept in typeName but left out of toJson(), so
// a written event cannot be read again unless the key is put back. An event with nothing else
// therefore writes an empty object.
TEST(CallEventRecord, OnlyTypenameIsRequiredAndItIsNeverWritten) {
  const auto e = ExternalCallSubscription::fromJson(j(R"({"__typename": "ExternalCall"})"));
  EXPECT_EQ(e.typeName, "ExternalCall");
  EXPECT_EQ(e.toJson(), Json::object());
  EXPECT_THROW(ExternalCallSubscription::fromJson(j(R"({"id": "x"})")), TypeError);
  EXPECT_THROW(ExternalCallSubscription::fromJson(j(R"({"__typename": 1})")), TypeError);
}

// The input gives its keys in a different order from the expected text, so the result shows the
// record's own order. The unknown key rogue is dropped on the way.
TEST(CallEventRecord, WritesPresentKeysInTableOrder) {
  const Json in = j(R"({"__typename": "ExternalCall", "queueMembersList": [null, {"userId": "m"}],
    "direction": "INBOUND", "id": "e1", "status": {"value": "MISSED"}, "recordingDuration": 12,
    "createdAt": "2026-01-01T12:00:00+01:00", "note": {"sessionId": "s", "notes": "n", "createdDateTime": "2026-01-01T00:00:00.000Z",
    "interactionType": "CallNotes", "contact": {"id": "c"}},
    "user": {"id": "u", "userSettings": {"callAndSmsLogsAccess": {"accessType": "SELF"}}},
    "monitorWhisperBarge": {"mode": "WHISPER", "action": "INIT"}, "selectedUsers": ["a", null], "rogue": 1})");
  const auto e = ExternalCallSubscription::fromJson(in);
  EXPECT_EQ(e.status, CallStatus::MISSED);
  EXPECT_EQ(e.recordingDuration, 12.0);
  // Enum values are read either as bare text or as {"value": ...} and are written in the wrapped
  // form, nested ones such as accessType too. The time 12:00 at +01:00 is written as 11:00 UTC
  // with three decimals. Null entries in queueMembersList and selectedUsers keep their places.
  EXPECT_EQ(e.toJson(), j(R"({"id": "e1", "status": {"value": "MISSED"}, "direction": {"value": "INBOUND"},
    "recordingDuration": 12.0, "note": {"sessionId": "s", "notes": "n", "interactionType": {"value": "CallNotes"},
    "createdDateTime": "2026-01-01T00:00:00.000Z", "contact": {"id": "c"}},
    "createdAt": "2026-01-01T11:00:00.000Z",
    "user": {"id": "u", "userSettings": {"callAndSmsLogsAccess": {"accessType": {"value": "SELF"}}}},
    "monitorWhisperBarge": {"mode": {"value": "WHISPER"}, "action": {"value": "INIT"}},
    "queueMembersList": [null, {"userId": "m"}], "selectedUsers": ["a", null]})"));
}

// An unfamiliar status text such as RINGING reads as Unknown, so a new state on the service's side
// does not lose the event. A value that is no text at all, such as 3, fails the read.
TEST(CallEventRecord, StatusRules) {
  struct Case {
    Json status;
    std::optional<CallStatus> expected;  // nothing: the read fails with the format error
  };
  const Case cases[] = {
      {Json("RINGING"), CallStatus::Unknown},
      {j(R"({"value": "MISSED"})"), CallStatus::MISSED},
      {Json("IN_PROGRESS"), CallStatus::IN_PROGRESS},
      {Json(3), std::nullopt},
  };
  for (const auto& c : cases) {
    // This base object reads without error by itself, so a throw in the loop comes from the status
    // put into it.
    Json in = j(R"({"__typename": "ExternalCall"})");
    in["status"] = c.status;
    if (c.expected) {
      EXPECT_EQ(ExternalCallSubscription::fromJson(in).status, c.expected) << c.status.dump();
    } else {
      // A wrong kind of status raises FormatError, whereas a wrong __typename raises TypeError;
      // code that catches one must not count on the other.
      EXPECT_THROW(ExternalCallSubscription::fromJson(in), FormatError);
    }
  }
}

// A note without createdDateTime gets the current time of the scoped clock. The exact comparison
// with nowMicros() works because the virtual clock stands still between the read and the check;
// with the system clock the two would differ. The last case shows that a nested contact without an
// id fails the whole note.
TEST(NoteRecord, RequiresSessionAndTextAndDefaultsTheTime) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  const Note n = Note::fromJson(j(R"({"sessionId": "s", "notes": "hello"})"));
  EXPECT_EQ(n.createdDateTime.microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_EQ(Note::fromJson(n.toJson()).createdDateTime.microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_THROW(Note::fromJson(j(R"({"notes": "hello"})")), TypeError);
  EXPECT_THROW(Note::fromJson(j(R"({"sessionId": "s"})")), TypeError);
  EXPECT_THROW(Note::fromJson(j(R"({"sessionId": "s", "notes": "n", "contact": {"firstName": "a"}})")), TypeError);
}

// Unlike the call event, this record holds status and direction as plain text, so they are written
// back as they came and without the {"value": ...} wrapper. The whole input returns unchanged,
// null list entry included, and no __typename is asked for. A duration given as text is refused,
// not converted.
TEST(DeskPhoneCallRecord, KeepsStatusAndDirectionAsText) {
  const char* in = R"({"id": "d", "status": "COMPLETED", "duration": 5, "direction": "outbound",
                       "user": {"role": "ADMIN"}, "selectedUsers": [null]})";
  const auto d = CreateDeskPhoneCallResult::fromJson(j(in));
  EXPECT_EQ(d.status, "COMPLETED");
  EXPECT_EQ(d.toJson(), j(in));
  EXPECT_THROW(CreateDeskPhoneCallResult::fromJson(j(R"({"duration": "5"})")), TypeError);
}

// An unset managerId is written as null, while unset callerId and callerIdName are left out. Both
// objects follow the same key order, and the mode is written wrapped. The getters give back what
// was passed in, with nothing for the null manager.
TEST(MWBInputRecord, HoldsKeysInOrderAndManagerEvenWhenNull) {
  const InputMWBInput stop({.managerId = std::nullopt, .destCallId = "c1", .mode = CallMode::BARGE});
  EXPECT_EQ(stop.toJson(), j(R"({"managerId": null, "destCallId": "c1", "mode": {"value": "BARGE"}})"));
  EXPECT_EQ(stop.destCallId(), "c1");
  EXPECT_FALSE(stop.managerId().has_value());
  const InputMWBInput start({.callerId = "+1", .callerIdName = "Bob", .managerId = "m", .destCallId = "c1",
                             .mode = CallMode::MONITOR});
  EXPECT_EQ(start.toJson(), j(R"({"callerId": "+1", "callerIdName": "Bob", "managerId": "m", "destCallId": "c1",
                                   "mode": {"value": "MONITOR"}})"));
}

// Here createdAt and dialledAt are kept as text, so "whenever" is accepted and no parser can
// refuse the call because of it.
TEST(LiveCallRecord, OnlyIdIsRequiredAndTimesStayText) {
  EXPECT_EQ(CallV2::fromJson(j(R"({"id": "c"})")).toJson(), j(R"({"id": "c"})"));
  const auto c = CallV2::fromJson(j(R"({"id": "c", "status": "IN_PROGRESS", "createdAt": "whenever", "recordingDuration": 12.5,
      "outboundCampaign": {"campaignId": 7, "dialledAt": "yesterday"}, "voicemailInfo": {"vmRecordingDuration": 3},
      "contactMapping": {"contactName": "n"}, "caller": {"__typename": "UserV2", "id": "u", "createdAt": "2026-01-01T00:00:00.000Z"},
      "queueMembersList": [null]})"));
  EXPECT_EQ(c.status, "IN_PROGRESS");
  EXPECT_EQ(c.createdAt, "whenever");
  EXPECT_EQ(c.outboundCampaign->campaignId, 7);
  EXPECT_EQ(c.voicemailInfo->vmRecordingDuration, 3.0);
  // The reader refuses a caller without __typename, so this second read also needs the nested
  // caller to be written with its type name, which the call event above does not do for itself.
  EXPECT_EQ(CallV2::fromJson(c.toJson()).toJson(), c.toJson());
  // One rule is broken per entry: no id, a fractional duration (recordingDuration may have one), a
  // campaign id as text, and a caller without its type name.
  const char* bad[] = {
      R"({"callId": "c"})",
      R"({"id": "c", "duration": 12.5})",
      R"({"id": "c", "outboundCampaign": {"campaignId": "7"}})",
      R"({"id": "c", "caller": {"id": "u"}})",
  };
  for (const char* b : bad) EXPECT_THROW(CallV2::fromJson(j(b)), TypeError) << b;
}

// A null item is kept as an empty optional, so positions in the page match the service's answer.
// An item that is present but has no id is not skipped: the whole page fails to read.
TEST(LiveCallsPage, NullItemsStayAndABadItemFailsThePage) {
  const char* in = R"({"items": [null, {"id": "c"}], "totalCount": 2})";
  const auto page = LiveCallsResult::fromJson(j(in));
  // A wrong size must end the test here, because the next line indexes the list.
  ASSERT_EQ(page.items->size(), 2u);
  EXPECT_FALSE((*page.items)[0].has_value());
  EXPECT_EQ(page.toJson(), j(in));
  EXPECT_THROW(LiveCallsResult::fromJson(j(R"({"items": [{"callId": "c"}]})")), TypeError);
}

// The envelope writes its __typename back, so its JSON returns unchanged. The fragment puts id
// first whatever the input order and wraps the direction, so bare "OUTBOUND" comes out as
// {"value": "OUTBOUND"}.
TEST(CallRecordingRecords, EnvelopeAndValueRoundTrip) {
  const char* in = R"({"__typename": "MutationCallRecordingDetails", "success": true,
                       "value": {"recordingId": "r", "callId": "c", "pause": true}})";
  EXPECT_EQ(MutationCallRecordingDetails::fromJson(j(in)).toJson(), j(in));
  EXPECT_EQ(CallIdFragment::fromJson(j(R"({"direction": "OUTBOUND", "id": "i"})")).toJson(),
            j(R"({"id": "i", "direction": {"value": "OUTBOUND"}})"));
}

// These inputs write some keys that the caller did not set. The page size is fixed at 100, so
// paging goes through offset alone: 0, 100, 200 and so on.
TEST(LiveCallInputs, FixedAndAlwaysWrittenKeys) {
  const InputLiveCallInput live({.status = {CallStatusV2::pending, std::nullopt, CallStatusV2::in_progress}, .offset = 0});
  // The empty entry between the two statuses is dropped, which leaves two in the list. An offset
  // of 0 is still written, and so is the empty status list in the next case.
  EXPECT_EQ(live.toJson(), j(R"({"status": [{"value": "pending"}, {"value": "in_progress"}], "limit": 100, "offset": 0})"));
  EXPECT_EQ(InputLiveCallInput({.search = "bob", .status = {}, .offset = 200}).toJson(),
            j(R"({"search": "bob", "status": [], "limit": 100, "offset": 200})"));

  EXPECT_EQ(InputCallHeaderInput({.direction = CallDirection::INBOUND, .orvixCallId = "o"}).toJson(),
            j(R"({"direction": {"value": "INBOUND"}, "orvixCallId": "o"})"));

  const InputCallRecordingInput rec({.callId = std::nullopt, .sipCallId = "sip"});
  // recordingId is written as empty text and callId as null although neither was given a value;
  // both keys stay in the request.
  EXPECT_EQ(rec.toJson(), j(R"({"recordingId": "", "callId": null, "sipCallId": "sip"})"));
  EXPECT_FALSE(rec.callId().has_value());

  const InputCreateDeskPhoneCallInput desk({.toNumber = "+1", .fromNumber = "+2", .contactId = std::nullopt, .contactName = "n"});
  // The origin is filled in by the input itself, and the missing contactId goes out as null. The
  // unset duration and createdAt leave no key behind, and their getters return nothing.
  EXPECT_EQ(desk.toJson(), j(R"({"toNumber": "+1", "fromNumber": "+2", "contactId": null, "contactName": "n",
                                  "origin": {"value": "softphone"}})"));
  EXPECT_FALSE(desk.duration().has_value());
  EXPECT_FALSE(desk.createdAt().has_value());
}

}  // namespace
}  // namespace graphql
