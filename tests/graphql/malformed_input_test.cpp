// Whatever the back end sends, a reader either gives a record or fails with one of
// the two schema errors; nothing else escapes to the operation that reads.
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

namespace graphql {
namespace {

using testing::j;

// Values chosen to miss what a reader expects in type, range or shape: null, a negative number,
// the largest unsigned 64-bit integer (too big for a signed one), a fraction, a date-shaped string
// with month 13, a cut-off time, a list of mixed elements and objects without the expected keys.
const Json kReplacements[] = {Json(), Json(true), Json(-7), Json(18446744073709551615ULL), Json(2.5), Json(""),
                              Json("2026-13-45T99:99:99.9999999+99:99"), Json("12:"), Json::array(),
                              j(R"([null, 1, "x", {}])"), Json::object(), j(R"({"value": 3})")};

// Every member of a document, at every depth, in document order.
void members(Json& v, std::vector<Json*>& out) {
  // Scalars match neither branch and end the recursion. The root itself is not collected, so for
  // {"a": [1, 2]} the result is three pointers: the list, 1 and 2. They point into v and hold only
  // while its structure is unchanged.
  if (v.is_object()) {
    for (auto& [k, m] : v.items()) {
      out.push_back(&m);
      members(m, out);
    }
  } else if (v.is_array()) {
    for (auto& m : v) {
      out.push_back(&m);
      members(m, out);
    }
  }
}

// Replaces each member, at every depth, by each odd value in turn and reads the result.
template <class R>
void readsOrFailsCleanly(const Json& sample) {
  // This copy serves just to count the members; the pointers used for writing come from the fresh
  // copies below.
  Json doc = sample;
  std::vector<Json*> slots;
  members(doc, slots);
  for (size_t i = 0; i < slots.size(); ++i) {
    for (const Json& r : kReplacements) {
      // A new copy per replacement, because overwriting a member destroys everything beneath it.
      // Equal copies are walked in the same order, so index i names the same member in each of
      // them.
      Json mutated = sample;
      std::vector<Json*> mslots;
      members(mutated, mslots);
      *mslots[i] = r;
      // Writing the record back is inside the try as well: a value the reader accepts must not
      // make toJson() or toLogJson() throw something else.
      try {
        const R rec = R::fromJson(mutated);
        (void)rec.toJson();
        (void)rec.toLogJson();
      } catch (const TypeError&) {
      } catch (const FormatError&) {
      } catch (const std::exception& e) {
        // Reached by exceptions other than the two schema errors, whose handlers come first. The
        // message carries the whole altered document so that the case can be repeated by hand.
        ADD_FAILURE() << typeid(R).name() << ": " << e.what() << " for " << mutated.dump();
      }
    }
  }
}

// Only members present in a sample get replaced, so a field added to a reader is covered once it
// is added here too. Lists hold at least one element, otherwise the element's reader would never
// run.
TEST(MalformedInput, EveryReaderFailsOnlyWithSchemaErrors) {
  readsOrFailsCleanly<User>(j(R"({"__typename": "User", "id": "u", "firstName": "a", "lastName": "b", "email": "e",
      "role": "AGENT", "extension": "1", "image": {"url": "u"}, "createdAt": "2026-01-01T00:00:00Z",
      "phoneNumbers": [{"id": "p", "active": true, "number": "1", "routingType": "QUEUE", "updatedAt": "2026-01-01T00:00:00Z"}],
      "credentials": [{"password": "x", "urls": ["a"]}], "sipCredentials": {"username": "u", "password": "p"},
      "userSettings": {"callSummary": {"enabled": true}, "smsNumbers": ["1"], "callAndSmsLogsAccess": {"userIds": ["a"]}},
      "teams": [{"__typename": "Team", "id": "t", "name": "n"}], "supervisedTeamIds": ["t"],
      "product": {"smsAllowance": {"national": {"phoneNumberPrefixes": ["44"]}}}})"));
  // The caller nests teams, a bundle and an availability with time slots, which takes the
  // replacements several levels down.
  readsOrFailsCleanly<LiveCallsResult>(j(R"({"items": [{"id": "c", "duration": 1, "recordingDuration": 1.5,
      "direction": "INBOUND", "note": {"sessionId": "s", "notes": "n"}, "outboundCampaign": {"campaignId": 1},
      "caller": {"__typename": "UserV2", "id": "u", "teams": [{"id": "t"}], "bundle": {"__typename": "B", "id": "b",
      "name": "n", "sent": 1, "total": 2, "expiresAt": "2026-01-01"}, "availability": {"availability": "AWAY",
      "timeSlots": [{"fromTime": "10:00", "weekDays": ["MONDAY"]}]}}, "queueMembersList": [{"userId": "m"}]}], "totalCount": 1})"));
  readsOrFailsCleanly<ExternalCallSubscription>(j(R"({"__typename": "ExternalCall", "status": "MISSED", "answeredAt": "2026-01-01T00:00:00Z",
      "user": {"userSettings": {"role": "ADMIN"}}, "monitorWhisperBarge": {"mode": "BARGE"}, "selectedUsers": ["a"]})"));
  readsOrFailsCleanly<CallLogsListResult>(j(R"({"items": [{"call_id": "c", "duration": 1, "is_recorded": true,
      "recording_duration": 2}], "totalCount": 1, "errors": [{"code": "NOT_FOUND", "message": "m"}]})"));
  readsOrFailsCleanly<MutationTranscriptionResult>(j(R"({"__typename": "T", "success": true, "value": {"cid": "c",
      "message": "m", "paragraphs": [{"start": 1, "sentences": [{"text": "t"}]}]}})"));
  readsOrFailsCleanly<VoicemailListResult>(j(R"({"items": [{"__typename": "V", "id": "v", "userId": "u", "customerId": "c",
      "duration": 1, "contact": {"__typename": "C", "id": "k", "phones": [{"number": "1"}], "address": {"city": "c"}}}],
      "page": {"count": 1}})"));
  readsOrFailsCleanly<Company>(j(R"({"name": "A", "timezone": "UTC", "settings": {"alwaysForward": {"enabled": true, "type": "TEAM"},
      "soundNotifications": {"missedCalls": true, "voicemails": true, "messages": true}}})"));
  readsOrFailsCleanly<SearchSuggestionResponse>(j(R"({"Summary": {"Text": "t", "MaxResults": 1, "DataSource": "d"},
      "Results": [{"Text": "t", "PlaceId": "p"}]})"));
  // Date and time are separate strings here, so the malformed date and the cut-off "12:" each meet
  // both parsers.
  readsOrFailsCleanly<Sms>(j(R"({"direction": "INBOUND", "time": "10:00:00Z", "date": "2026-01-01", "messageCount": 1})"));
}

}  // namespace
}  // namespace graphql
