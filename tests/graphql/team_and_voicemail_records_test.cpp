// Teammates and teams, call categories and notes, the CRM connector, voicemail,
// SMS and presence.
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

namespace graphql {
namespace {

using testing::j;

// A teammate with no createdAt, no phone numbers and no optional lists. The tests below copy it
// and change or erase one key at a time, so a failure points at that key. Role and status are bare
// strings here, though records write them wrapped as {"value": ...}.
const char* kTeammate = R"({"id": "t", "firstName": "A", "lastName": "B", "active": true, "email": "e",
                            "role": "AGENT", "status": "ACTIVE", "extension": "12"})";

TEST(TeammateRecord, DefaultsAndEnumerationRules) {
  // The createdAt check below compares exact microseconds. It holds because the default time is
  // taken from this clock, which must not move between the read and the comparison.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  const Teammate t = Teammate::fromJson(j(kTeammate));
  const Json out = t.toJson();
  // A missing phoneNumbers becomes an empty list and is written, while teamIds and presence stay
  // absent and leave no key behind.
  EXPECT_EQ(out["phoneNumbers"], Json::array());
  EXPECT_FALSE(out.contains("teamIds"));
  EXPECT_FALSE(out.contains("presence"));
  EXPECT_EQ(Teammate::fromJson(out).createdAt.microsecondsSinceEpoch(), clock.nowMicros());

  struct Case {
    const char* key;
    Json value;
    const char* written;  // nullptr: the read fails
  };
  // Enumeration names match by exact case, and the right case differs per enumeration: status
  // knows PENDING in capitals, presence knows busy in small letters. A string that matches nothing
  // becomes Unknown instead of failing the read. The second case shows that the wrapped form is
  // accepted as input too.
  const Case cases[] = {
      {"status", Json("active"), R"({"value": "Unknown"})"},
      {"status", j(R"({"value": "PENDING"})"), R"({"value": "PENDING"})"},
      {"presence", Json("busy"), R"({"value": "busy"})"},
      {"presence", Json("BUSY"), R"({"value": "Unknown"})"},
  };
  for (const auto& c : cases) {
    Json in = j(kTeammate);
    in[c.key] = c.value;
    EXPECT_EQ(Teammate::fromJson(in).toJson()[c.key], j(c.written)) << c.key;
  }
  // A missing required enumeration raises FormatError, whereas a missing plain key in the next
  // loop raises TypeError. Code that catches one of them has to keep this split in mind.
  for (const char* key : {"status", "role"}) {
    Json in = j(kTeammate);
    in.erase(key);
    EXPECT_THROW(Teammate::fromJson(in), FormatError) << key;
  }
  for (const char* key : {"id", "active", "extension"}) {
    Json in = j(kTeammate);
    in.erase(key);
    EXPECT_THROW(Teammate::fromJson(in), TypeError) << key;
  }
  EXPECT_EQ(fromJsonUserStatus("SUCCESS"), UserStatus::SUCCESS);
}

TEST(TeamLists, PagesAndFilters) {
  // The two page types differ on a missing list: TeammateList fills in an empty items array and
  // writes it, while TeamListResult below leaves data out of the output.
  EXPECT_EQ(TeammateList::fromJson(j(R"({"totalCount": 0})")).toJson(), j(R"({"items": [], "totalCount": 0})"));
  // One null entry fails the whole page; it is neither skipped nor kept.
  EXPECT_THROW(TeammateList::fromJson(j(R"({"items": [null]})")), TypeError);
  EXPECT_EQ(TeamListResult::fromJson(j(R"({"totalCount": 4})")).toJson(), j(R"({"totalCount": 4})"));
  // An id and a name are not enough for a team here, although the teams nested in UserV2 are read
  // from just those two keys.
  EXPECT_THROW(TeamListResult::fromJson(j(R"({"data": [{"id": "t", "name": "n"}]})")), TypeError);
  EXPECT_EQ(InputUserFilterInput({.roles = std::vector<std::optional<UserRole>>{UserRole::AGENT, UserRole::SUPERVISOR}}).toJson(),
            j(R"({"roles": [{"value": "AGENT"}, {"value": "SUPERVISOR"}]})"));
  EXPECT_EQ(InputTeamFilterInput().toJson(), Json::object());
}

TEST(CategoryRecords, CategoryMessageAndNoteEnvelope) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  // Name is the one key this read cannot do without. A null createdBy counts as absent and is not
  // written back as null.
  const Category c = Category::fromJson(j(R"({"name": "Sales", "createdBy": null, "externalId": "x"})"));
  EXPECT_EQ(c.createdAt.microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_FALSE(c.toJson().contains("createdBy"));
  EXPECT_THROW(Category::fromJson(j(R"({"id": "c"})")), TypeError);

  EXPECT_EQ(CreateCallCategory::fromJson(j(R"({"Message": "done"})")).toJson(), j(R"({"Message": "done"})"));
  // The key is spelled with a capital M. The small-letter form is treated as an unknown key and
  // ignored, so the result is an empty object and not an error.
  EXPECT_EQ(CreateCallCategory::fromJson(j(R"({"message": "done"})")).toJson(), Json::object());
  const char* note = R"({"__typename": "MutationNoteResult", "success": true})";
  EXPECT_EQ(MutationNoteResult::fromJson(j(note)).toJson(), j(note));
}

TEST(CategoryInputs, KeysInOrderAndFixedInteraction) {
  const InputCallCategoryInput call({.call_id = "i1"});
  EXPECT_EQ(call.toJson(), j(R"({"call_id": "i1"})"));
  EXPECT_EQ(call.call_id(), "i1");
  EXPECT_EQ(InputQueueCategoryInput({.category_name = "c", .interaction_id = "i"}).toJson(),
            j(R"({"category_name": "c", "interaction_id": "i"})"));
  EXPECT_EQ(InputCategoryInput({.entity = "Lead"}).toJson(), j(R"({"entity": "Lead"})"));
  // An empty callCategory is written as an explicit null, unlike the unset fields of the inputs
  // above, which are left out. The empty subject is kept as "". No interactionType is passed in:
  // the class adds CallNotes itself.
  const InputCreateNoteInput n({.sessionId = "s", .callCategory = std::nullopt, .subject = "", .contactId = "c",
                                .notes = "hi", .participantPhoneNumber = "+1"});
  EXPECT_EQ(n.toJson(), j(R"({"sessionId": "s", "callCategory": null, "interactionType": {"value": "CallNotes"},
                              "subject": "", "contactId": "c", "notes": "hi", "participantPhoneNumber": "+1"})"));
  EXPECT_EQ(n.contactId(), "c");
}

TEST(ConnectorRecords, OptionalEverywhereAndNullFeaturesKept) {
  EXPECT_EQ(ConnectorData::fromJson(Json::object()).toJson(), Json::object());
  // Nulls inside features and configurations keep their places in the list. The value "yesterday"
  // survives because lastSyncDate is carried as text and not parsed as a time.
  const char* in = R"({"id": "x", "clientConfiguration": {"features": [null, {"name": "sync", "requestLimitPerDay": 500,
      "lastSyncDate": "yesterday", "configurations": [null, {"enabled": true}]}], "integrationName": "Vincere"}})";
  EXPECT_EQ(ConnectorData::fromJson(j(in)).toJson(), j(in));
  // Values are not converted: "yes" is no boolean, and 1.5 is refused as a whole number instead of
  // being cut to 1.
  EXPECT_THROW(ConnectorData::fromJson(j(R"({"clientConfiguration": {"enabled": "yes"}})")), TypeError);
  EXPECT_THROW(ClientConnectorFeature::fromJson(j(R"({"requestLimitPerDay": 1.5})")), TypeError);
}

TEST(VoicemailRecords, PagesItemsAndDefaults) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  EXPECT_EQ(VoicemailListResult::fromJson(j(R"({"unread": 2})")).toJson(), j(R"({"items": [], "unread": 2})"));
  const auto page = VoicemailListResult::fromJson(j(R"({"items": [{"__typename": "Voicemail", "id": "v", "userId": "u",
      "customerId": "c", "duration": 12, "createdAt": null, "contact": {"__typename": "Contact", "id": "k"},
      "contactMapping": {"contactName": "n"}}], "page": {"count": 1, "nextId": "n2"}})"));
  const Voicemail& v = page.items.at(0);
  EXPECT_EQ(v.createdAt.microsecondsSinceEpoch(), clock.nowMicros());
  const Json out = page.toJson();
  EXPECT_EQ(out["page"], j(R"({"count": 1, "nextId": "n2"})"));
  // The output now holds the createdAt that was null in the input, so it is compared with its own
  // second reading and not with the original text.
  EXPECT_EQ(VoicemailListResult::fromJson(out).toJson(), out);
  // In turn: an item without duration, a null item, and a page without count. Each one fails the
  // whole list.
  const char* bad[] = {
      R"({"items": [{"__typename": "Voicemail", "id": "v", "userId": "u", "customerId": "c"}]})",
      R"({"items": [null]})",
      R"({"page": {"nextId": "x"}})",
  };
  for (const char* b : bad) EXPECT_THROW(VoicemailListResult::fromJson(j(b)), TypeError) << b;
}

TEST(VoicemailRecords, SubscriptionRequiresButDropsTypename) {
  // __typename must be present on reading but is not written, so the output {"duration": 3} cannot
  // be read again; the same text is refused further down.
  EXPECT_EQ(VoicemailSubscription::fromJson(j(R"({"__typename": "Voicemail", "duration": 3})")).toJson(),
            j(R"({"duration": 3})"));
  // The recording's access key travels on the wire but not into logs.
  const auto withKey = VoicemailSubscription::fromJson(j(R"({"__typename": "V", "duration": 1, "accessKey": "k-123"})"));
  EXPECT_EQ(withKey.toJson()["accessKey"], "k-123");
  // The mask is eight asterisks for a five-character key, so it does not give away the length.
  EXPECT_EQ(withKey.toLogJson()["accessKey"], "********");
  EXPECT_THROW(VoicemailSubscription::fromJson(j(R"({"duration": 3})")), TypeError);
  EXPECT_THROW(VoicemailSubscription::fromJson(j(R"({"__typename": "V"})")), TypeError);
  // An unreadable createdAt gives no value here, where a Voicemail list item would take the
  // reading time.
  EXPECT_FALSE(VoicemailSubscription::fromJson(j(R"({"__typename": "V", "duration": 1, "createdAt": "?"})")).createdAt.has_value());
}

TEST(VoicemailRecords, EnvelopeLinkCountAndInput) {
  const char* result = R"({"__typename": "MutationVoicemailResult", "success": true, "id": "v1"})";
  const auto r = MutationVoicemailResult::fromJson(j(result));
  EXPECT_EQ(r.id, "v1");
  EXPECT_EQ(r.toJson(), j(result));
  // The id is taken from the key id alone; a value key is ignored and leaves it empty.
  EXPECT_FALSE(MutationVoicemailResult::fromJson(j(R"({"__typename": "M", "success": true, "value": "v1"})")).id.has_value());

  const auto link = VoicemailLinkFragment::fromJson(
      j(R"({"value": {"__typename": "VoicemailLink", "id": "v", "url": "https://x", "expiresAt": "2026-01-01T00:00:00Z"}})"));
  // Times are written with milliseconds even when the input had none.
  EXPECT_EQ(link.toJson()["value"]["expiresAt"], "2026-01-01T00:00:00.000Z");
  EXPECT_THROW(VoicemailLinkFragment::fromJson(Json::object()), TypeError);
  EXPECT_THROW(VoicemailLinkFragment::fromJson(j(R"({"value": {"__typename": "L", "id": "v"}})")), TypeError);

  EXPECT_EQ(UnreadCountResult::fromJson(Json::object()).toJson(), Json::object());
  EXPECT_FALSE(QueueVoicemailListResult::fromJson(j(R"({"voicemailData": null})")).voicemailData.has_value());
  EXPECT_EQ(InputUpdateVoicemailInput({.id = "v", .isRead = true}).toJson(), j(R"({"id": "v", "isRead": true})"));
}

TEST(SmsAndPresence, ReadAndWrite) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  // The three time-like fields follow different rules: createdAt is kept as text, time is read as
  // a time of day, and date becomes midnight UTC and is written as a full timestamp.
  const Sms s = Sms::fromJson(j(R"({"direction": {"value": "INBOUND"}, "createdAt": "as sent", "time": "10:15:00Z",
                                    "date": "2026-03-01", "messageCount": 2})"));
  EXPECT_EQ(s.direction, SmsDirection::INBOUND);
  const Json out = s.toJson();
  EXPECT_EQ(out["createdAt"], "as sent");
  EXPECT_EQ(out["time"], "10:15:00.000Z");
  EXPECT_EQ(out["date"], "2026-03-01T00:00:00.000Z");
  EXPECT_EQ(Sms::fromJson(out).toJson(), out);
  // An unknown direction and an unreadable time do not fail the read: the first becomes Unknown,
  // the second is dropped. A direction that is a number, as in the next check, does fail.
  EXPECT_EQ(Sms::fromJson(j(R"({"direction": "SIDEWAYS", "time": "noon"})")).toJson(), j(R"({"direction": {"value": "Unknown"}})"));
  EXPECT_THROW(Sms::fromJson(j(R"({"direction": 1})")), FormatError);

  EXPECT_EQ(ExternalPresenceSubscriptionFragment::fromJson(j(R"({"status": "BUSY"})")).status, UserPresenceStatusEnum::Unknown);
  EXPECT_EQ(UserPresenceStatus::fromJson(j(R"({"id": "u", "status": "away"})")).toJson(),
            j(R"({"id": "u", "status": {"value": "away"}})"));
  // The missing enumeration gives FormatError and the missing id gives TypeError, the same split
  // as for Teammate.
  EXPECT_THROW(UserPresenceStatus::fromJson(j(R"({"id": "u"})")), FormatError);
  EXPECT_THROW(UserPresenceStatus::fromJson(j(R"({"status": "away"})")), TypeError);
}

}  // namespace
}  // namespace graphql
