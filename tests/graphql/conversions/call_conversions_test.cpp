// Call-history records, list models and live-feed entries made from call events and
// report rows.
#include "graphql/conversions/call_conversions.h"

#include <gtest/gtest.h>

#include "../../utils/qstring_printer.h"
#include "core/time/virtual_clock.h"
#include "graphql/conversions/live_feed.h"
#include "utils/phone_number_formatter.h"
#include "utils/user_locale_provider.h"

namespace conversions {
namespace {

using utils::PhoneNumberFormatter;

// A null pointer gives an absent value, and "" gives one that is present but empty. The
// conversions treat these two differently, so the expectations below depend on the distinction.
std::optional<QString> opt(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// Phone number formatting depends on the locale and missing times fall back to the clock, so both
// are fixed for the tests. The order of the members matters: they are built from top to bottom, so
// the locale and the clock exist before the scopes that use them, and the scopes end first.
class CallConversions : public ::testing::Test {
 protected:
  utils::FixedUserLocale locale_{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scoped_{locale_};
  core::time::VirtualClock clock_;
  core::time::ScopedClock clockScope_{clock_};
};

graphql::ExternalCallSubscription event(const char* json) {
  return graphql::ExternalCallSubscription::fromJson(Json::parse(json));
}

// For this outbound call the local side is the caller and the remote side the callee. An empty
// text counts as missing, so callerName "" gives way to localCallerIdName and calleePhoneNumber ""
// to remoteCallerIdNumber.
TEST_F(CallConversions, EventNamesNumbersAndStates) {
  const auto c = fromExternalCallSubscription(event(R"({"__typename": "ExternalCall", "id": "e1", "callId": "c1",
    "userId": "u1", "status": "IN_PROGRESS", "direction": {"value": "OUTBOUND"}, "duration": 42, "recorded": true,
    "createdAt": "2024-05-01T10:20:30.123Z", "answeredAt": "2024-05-01T10:20:35.000Z",
    "callerName": "", "localCallerIdName": "Jo Ann Lee", "localCallerIdNumber": "+14155550100",
    "remoteCallerIdName": "Bob", "calleePhoneNumber": "", "remoteCallerIdNumber": "204",
    "contactId": "k1", "contactName": "Bob Ray", "queueNumber": "+14155550111",
    "user": {"firstName": "Ann", "lastName": "Lee", "extension": "101"}})"));
  EXPECT_EQ(c.typeName, "ExternalCall");
  EXPECT_EQ(c.status, "IN_PROGRESS");
  EXPECT_TRUE(c.isInProgress());
  EXPECT_TRUE(c.isOutbound());
  EXPECT_TRUE(c.isRecorded);
  EXPECT_EQ(c.duration, entities::Number(qint64(42)));
  EXPECT_EQ(c.createdAt, core::DateTime::utc(2024, 5, 1, 10, 20, 30, 123));
  EXPECT_EQ(c.answeredAt, opt("2024-05-01T10:20:35.000Z"));
  EXPECT_EQ(c.callerName, opt("Jo Ann Lee"));
  // Names are split at spaces and the first two words are used: "Jo Ann Lee" gives "Jo" and "Ann",
  // and "Lee" is in neither part. The single word "Bob" leaves the last name absent, not empty.
  EXPECT_EQ(c.callerFirstName, opt("Jo"));
  EXPECT_EQ(c.callerLastName, opt("Ann"));
  // The remote caller ID name is preferred to contactName, which is "Bob Ray" here. The contact
  // name still goes into contactMapping.
  EXPECT_EQ(c.calleeName, opt("Bob"));
  EXPECT_EQ(c.calleeFirstName, opt("Bob"));
  EXPECT_FALSE(c.calleeLastName);
  EXPECT_EQ(c.callerPhoneNumber, opt("+14155550100"));
  EXPECT_EQ(c.calleePhoneNumber, opt("204"));
  EXPECT_EQ(c.contactMapping, (queue_call::ContactMapping{"k1", "Bob Ray"}));
  EXPECT_EQ(c.queueNumber, opt("+14155550111"));  // taken as given
  EXPECT_EQ(c.callUserName, opt("Ann Lee"));
  EXPECT_EQ(c.callUserId, opt("u1"));
  EXPECT_EQ(c.callUserExtension, opt("101"));
  EXPECT_EQ(c.callUserInitials(), opt("AL"));
}

// With no usable name on either side both become "Unavailable", but the first and last names stay
// absent, so the placeholder is not split into name parts. A missing status or direction becomes
// empty text and none of the state checks holds.
TEST_F(CallConversions, EventFallbacks) {
  clock_.setNowMicros(core::DateTime::utc(2026, 1, 2, 3, 4, 5).microsecondsSinceEpoch());
  const auto bare = fromExternalCallSubscription(event(R"({"__typename": "InternalCall", "callerName": "",
    "localCallerIdName": ""})"));
  EXPECT_EQ(bare.callerName, opt("Unavailable"));
  EXPECT_FALSE(bare.callerFirstName);
  EXPECT_FALSE(bare.callerLastName);
  EXPECT_EQ(bare.calleeName, opt("Unavailable"));
  EXPECT_EQ(bare.status, "");
  EXPECT_EQ(bare.direction, "");
  EXPECT_FALSE(bare.isMissed() || bare.isCompleted() || bare.isInProgress());
  EXPECT_EQ(bare.callId, "");
  // Without createdAt the record takes the clock's current time, expressed in local time. That is
  // why the clock is set at the start of the test.
  EXPECT_EQ(bare.createdAt, core::DateTime::utc(2026, 1, 2, 3, 4, 5).toLocal());
  EXPECT_FALSE(bare.answeredAt);
  EXPECT_FALSE(bare.contactMapping);
  EXPECT_FALSE(bare.callUserName);

  // An empty user object is not the same as no user: the caller's name becomes the user's empty
  // name and not "Unavailable". The callee takes contactName as its last resort. A status the enum
  // does not know arrives as the text "Unknown", whereas a missing one stays empty.
  const auto nameless = fromExternalCallSubscription(event(R"({"__typename": "X", "user": {},
    "status": "ON_HOLD", "contactName": "Solo"})"));
  EXPECT_EQ(nameless.callerName, opt(""));
  EXPECT_EQ(nameless.callUserName, opt(""));
  EXPECT_EQ(nameless.callerFirstName, opt(""));
  EXPECT_FALSE(nameless.callerLastName);
  EXPECT_EQ(nameless.calleeName, opt("Solo"));
  EXPECT_EQ(nameless.status, "Unknown");
  EXPECT_FALSE(nameless.contactMapping);  // needs both id and name
}

graphql::CallLogs callRow(const char* json) { return graphql::CallLogs::fromJson(Json::parse(json)); }

// Report rows carry times without a zone. They are read as UTC and the model then holds them as
// local text, so the same instant has to survive two conversions. Text that cannot be read, such
// as "soon", leaves the time absent; the clock is not used in its place.
TEST_F(CallConversions, CallLogRowTimesAreReadAsUtcAndStayAbsentWhenUnreadable) {
  struct Row {
    const char* createdOn;  // nullptr: key missing
    const char* answeredOn;
    std::optional<core::DateTime> created;
    std::optional<core::DateTime> answered;
  };
  // Builds the expected instants on one fixed date from seconds, milliseconds and microseconds.
  // The row ending in 30.123456 is t(30, 123, 456), and 35.5 is t(35, 500, 0).
  const auto t = [](int s, int ms, int us) { return core::DateTime::utc(2024, 5, 1, 10, 20, s, ms, us); };
  const Row rows[] = {
      {"2024-05-01 10:20:30.123000", "2024-05-01 10:20:35.000", t(30, 123, 0), t(35, 0, 0)},
      {"2024-05-01 10:20:30.123456", "2024-05-01 10:20:35", t(30, 123, 456), t(35, 0, 0)},
      {"2024-05-01 10:20:30.000", nullptr, t(30, 0, 0), std::nullopt},
      {"2024-05-01 10:20:30", "soon", t(30, 0, 0), std::nullopt},
      {nullptr, "2024-05-01 10:20:35.5", std::nullopt, t(35, 500, 0)},
  };
  for (const Row& r : rows) {
    Json j = Json::object();
    if (r.createdOn) j["created_on"] = r.createdOn;
    if (r.answeredOn) j["answered_on"] = r.answeredOn;
    const models::CallModel m = toCallModel(graphql::CallLogs::fromJson(j));
    SCOPED_TRACE(j.dump());
    // The model's text depends on the time zone of the machine, so it is parsed again and compared
    // as an instant, not as text.
    const auto read = [](const std::optional<QString>& s) {
      return s ? core::DateTime::tryParse(*s) : std::optional<core::DateTime>();
    };
    // Presence is checked with ASSERT because the code below dereferences the optionals on the
    // strength of the table alone.
    ASSERT_EQ(m.createdAt.has_value(), r.created.has_value());
    ASSERT_EQ(m.answeredAt.has_value(), r.answered.has_value());
    if (r.created) {
      EXPECT_EQ(read(m.createdAt)->microsecondsSinceEpoch(), r.created->microsecondsSinceEpoch());
      EXPECT_FALSE(m.createdAt->endsWith(u'Z'));  // local plain form
    }
    if (r.answered) {
      EXPECT_EQ(read(m.answeredAt)->microsecondsSinceEpoch(), r.answered->microsecondsSinceEpoch());
    }
    // The entity is made from the model's local text, so this checks that the instant,
    // microseconds included, is not shifted a second time.
    const entities::Call c = m.toEntity();
    EXPECT_EQ(c.createdAt.has_value(), r.created.has_value());
    if (r.created) {
      EXPECT_EQ(c.createdAt->microsecondsSinceEpoch(), r.created->microsecondsSinceEpoch());
    }
  }
}

// The row has no status of its own: is_missed_call makes it MISSED, and otherwise it is COMPLETED.
// The direction is put into capitals. Without an id key the model takes user_call_data_id.
// contact_name stands twice in the row with the same value, so the result does not depend on which
// one the parser keeps.
TEST_F(CallConversions, CallLogRowFields) {
  const auto m = toCallModel(callRow(R"({"user_call_data_id": "d1", "call_id": "c1", "call_type": "external",
    "is_missed_call": true, "kestrelio_user_id": "u1", "is_recorded": true, "direction": "inbound", "duration": 61,
    "recording_duration": 12.5, "user_number": "+14155550100", "user_name": "Ann", "contact_number": "+14155550123",
    "contact_name": "Bob", "device_type": "deskphone", "contact_name": "Bob", "category_id": "cat", "category_name": "Sales"})"));
  EXPECT_EQ(m.id, "d1");
  EXPECT_EQ(m.typeName, "ExternalCall");
  EXPECT_EQ(m.status, "MISSED");
  EXPECT_EQ(m.direction, "INBOUND");
  // The expected numbers come from the formatter itself, so the test follows its output for the
  // fixed locale. Event conversion, by contrast, leaves numbers as they were given.
  EXPECT_EQ(m.callerPhoneNumber, PhoneNumberFormatter::formatPhoneNumber("+14155550100"));
  EXPECT_EQ(m.calleePhoneNumber, PhoneNumberFormatter::formatPhoneNumber("+14155550123"));
  EXPECT_EQ(m.phoneType, opt("deskphone"));
  // A contact name alone is enough for a mapping here, with an empty contact id. Event conversion
  // makes no mapping unless it has both.
  EXPECT_EQ(m.contactMapping, (call_model::ContactMapping{"", "Bob"}));
  const Json j = m.toJson();
  // The count includes keys whose value is null, such as user. Adding or removing a written field
  // changes this number.
  EXPECT_EQ(j.size(), 26u);
  EXPECT_EQ(j["__typename"], "ExternalCall");
  EXPECT_TRUE(j["user"].is_null());
  EXPECT_EQ(j["contactMapping"], Json::parse(R"({"contactId": "", "contactName": "Bob"})"));

  const entities::Call c = m.toEntity();
  EXPECT_EQ(c.id, "d1");
  EXPECT_TRUE(c.isRecorded);
  EXPECT_EQ(c.duration, entities::Number(qint64(61)));
  EXPECT_EQ(c.callerName, opt("Ann"));
  EXPECT_EQ(c.category, opt("Sales"));
  EXPECT_EQ(c.contactMapping, (queue_call::ContactMapping{"", "Bob"}));
  // The empty id stays inside the mapping; the entity's own contactId is absent, not empty.
  EXPECT_FALSE(c.contactId);

  // The call type is compared with its case: "external" gives ExternalCall, but "External" falls
  // to InternalCall. When both ids are present, id is preferred to user_call_data_id. Missing
  // phone numbers become empty text.
  const auto internal = toCallModel(callRow(R"({"id": "i1", "user_call_data_id": "d1", "call_type": "External"})"));
  EXPECT_EQ(internal.id, "i1");
  EXPECT_EQ(internal.typeName, "InternalCall");
  EXPECT_EQ(internal.status, "COMPLETED");
  EXPECT_EQ(internal.direction, "");
  EXPECT_FALSE(internal.contactMapping);
  EXPECT_EQ(internal.callerPhoneNumber, "");

  // The missing csvData is written as null and keeps its key.
  const models::CallListResult page{{m, internal}, std::nullopt, 2};
  const Json pj = page.toJson();
  EXPECT_EQ(pj["items"].size(), 2u);
  EXPECT_TRUE(pj["csvData"].is_null());
  EXPECT_EQ(pj["totalCount"], 2);
}

graphql::QueueLogs queueRow(const char* json) { return graphql::QueueLogs::fromJson(Json::parse(json)); }

// A queue call is identified by createdAtId, the creation time in microseconds followed by the
// interaction id. For 2024-05-01 10:20:30 UTC and "ix" this is "1714558830000000ix", with or
// without ".000" in the row. If the time is missing or unreadable the key is just "ix". Using the
// current time instead would give the same row a new key at each sync and so a second record.
TEST_F(CallConversions, QueueRowTimesAndKeyDependOnTheRowAlone) {
  struct Row {
    const char* createdOn;
    std::optional<core::DateTime> created;
  };
  const Row rows[] = {
      {"2024-05-01 10:20:30", core::DateTime::utc(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01 10:20:30.000", core::DateTime::utc(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01 10:20:30.123456", core::DateTime::utc(2024, 5, 1, 10, 20, 30, 123, 456)},
      {"30/05/2024", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Row& r : rows) {
    Json j = Json::parse(R"({"interaction_id": "ix"})");
    if (r.createdOn) j["created_on"] = r.createdOn;
    SCOPED_TRACE(j.dump());
    const auto row = graphql::QueueLogs::fromJson(j);
    const auto first = toQueueCallModel(row).toEntity();
    clock_.advance(std::chrono::seconds(90));  // a later sync of the same row
    const auto again = toQueueCallModel(row).toEntity();
    // The call-history form of the row must carry the same key as the queue form, so that both can
    // be matched to one interaction.
    const auto call = queueCallToCall(row);
    EXPECT_EQ(first.createdAtId, again.createdAtId);
    EXPECT_EQ(first, again);
    EXPECT_EQ(call.createdAtId, opt(first.createdAtId.toUtf8().constData()));
    if (r.created) {
      EXPECT_EQ(first.createdAtId, QString::number(r.created->microsecondsSinceEpoch()) + "ix");
      EXPECT_EQ(first.createdAt, r.created->toLocal());
      EXPECT_EQ(call.createdAt, r.created->toLocal());
    } else {
      EXPECT_EQ(first.createdAtId, "ix");
      EXPECT_FALSE(first.createdAt);
      EXPECT_FALSE(call.createdAt);
    }
  }
}

// Several readings choose between two keys. dequeue_time (12) is preferred to wait_time (30), and
// the wait is 0 when both are missing. The id is interaction_id or, without it, user_call_data_id.
TEST_F(CallConversions, QueueRowModelReadingsAndRecord) {
  const auto m = toQueueCallModel(queueRow(R"({"interaction_id": "ix", "queue_id": "q", "queue_name": "Support",
    "queue_number": "+14155550111", "is_missed_call": true, "wait_time": 30, "dequeue_time": 12,
    "user_name": "", "user_number": "+14155550100", "contact_name": "Bob", "contact_number": "+14155550123",
    "duration": 75, "kestrelio_user_id": "u1", "recording_duration": 4.5,
    "created_on": "2024-05-01 10:20:30", "answered_on": "2024-05-01 10:20:42.000"})"));
  EXPECT_EQ(m.id, opt("ix"));
  EXPECT_EQ(m.waitTime, 12);
  EXPECT_EQ(m.queueNumber, PhoneNumberFormatter::formatPhoneNumber("+14155550111"));
  EXPECT_EQ(m.contactMapping, (queue_call::ContactMapping{"", "Bob"}));
  // The answered time is used here, not the creation time of 10:20:30. The text is kept as it came
  // and a Z is added, which marks it as UTC; a row with neither time leaves the field absent.
  EXPECT_EQ(m.dateTime, opt("2024-05-01 10:20:42.000Z"));
  // An empty agent name is shown as "Unknown", and the entity takes the same text as agentName.
  EXPECT_EQ(m.getCallerName(), "Unknown");
  EXPECT_EQ(m.getCalleeName(), "Bob");
  EXPECT_EQ(m.getContactId(), "");
  EXPECT_EQ(m.toJson().size(), 27u);

  const entities::QueueCall q = m.toEntity();
  EXPECT_TRUE(q.isMissed());
  EXPECT_EQ(q.agentName, opt("Unknown"));
  EXPECT_EQ(q.agentNumber, PhoneNumberFormatter::formatPhoneNumber("+14155550100"));
  EXPECT_EQ(q.contactNumber, PhoneNumberFormatter::formatPhoneNumber("+14155550123"));
  // In this entity a missing contact id is present but empty, while the entity made from a
  // call-log row leaves it absent.
  EXPECT_EQ(q.contactId, opt(""));
  EXPECT_EQ(q.length, 75);
  EXPECT_EQ(q.recordingDuration, 4.5);

  // Without is_missed_call the call counts as completed, and without a contact name there is no
  // mapping.
  const auto plain = toQueueCallModel(queueRow(R"({"wait_time": 30, "user_call_data_id": "d"})"));
  EXPECT_EQ(plain.waitTime, 30);
  EXPECT_EQ(plain.id, opt("d"));
  EXPECT_FALSE(plain.contactMapping);
  EXPECT_EQ(plain.status, "COMPLETED");
  EXPECT_FALSE(plain.dateTime);
  EXPECT_EQ(toQueueCallModel(queueRow("{}")).waitTime, 0);
  EXPECT_FALSE(toQueueCallModel(queueRow("{}")).id);
}

// One row is converted twice, with just the missed flag changed. In an answered call the agent is
// the caller and the contact the callee. In a missed call the contact takes the caller's place,
// name and number together. The direction is INBOUND although the row does not state one.
TEST_F(CallConversions, QueueRowAsCallHistoryRecord) {
  // This text is a format string whose %s takes the missed flag. A percent sign added to the data
  // would have to be doubled.
  const char* row = R"({"interaction_id": "ix", "call_id": "c", "user_name": "Agent A", "user_number": "201",
    "contact_name": "Bob", "contact_number": "+14155550123", "contact_id": "k", "queue_number": "+14155550111",
    "device_type": "softphone", "vmdrop_duration": 12, "vm_storage_url": "s3://vm", "is_missed_call": %s})";
  const auto answered = queueCallToCall(queueRow(QString::asprintf(row, "false").toUtf8().constData()));
  EXPECT_EQ(answered.typeName, "queueLogs");
  EXPECT_EQ(answered.direction, "INBOUND");
  EXPECT_EQ(answered.status, "COMPLETED");
  EXPECT_EQ(answered.callerName, opt("Agent A"));
  EXPECT_EQ(answered.callerPhoneNumber, opt("201"));
  EXPECT_EQ(answered.calleeName, opt("Bob"));
  EXPECT_EQ(answered.queueNumber, opt("+14155550111"));
  // The whole number 12 becomes "12.0", the same form that realText gives.
  EXPECT_EQ(answered.voicemailInfoDuration, opt("12.0"));
  EXPECT_EQ(answered.vmRecordingUrl, opt("s3://vm"));
  EXPECT_EQ(answered.phoneType, opt("softphone"));
  EXPECT_TRUE(answered.isQueueCall());
  // A one-word name gives an empty last name here, not an absent one.
  EXPECT_EQ(answered.getContactName(), (entities::NameParts{"Bob", ""}));

  const auto missed = queueCallToCall(queueRow(QString::asprintf(row, "true").toUtf8().constData()));
  EXPECT_TRUE(missed.isMissed());
  EXPECT_EQ(missed.callerName, opt("Bob"));
  EXPECT_EQ(missed.callerPhoneNumber, opt("+14155550123"));

  // An empty row still converts. Its id and key are empty texts, so such rows cannot be told apart
  // by their key.
  const auto bare = queueCallToCall(queueRow("{}"));
  EXPECT_FALSE(bare.voicemailInfoDuration);
  EXPECT_EQ(bare.id, "");
  EXPECT_EQ(bare.createdAtId, opt(""));
}

// The text has just as many digits as are needed to read the same double again: 0.1 stays "0.1",
// while a third needs sixteen digits. A whole number gets ".0", so it still looks like a real
// number.
TEST(RealText, ShortestRoundTripWithAPointForWholeNumbers) {
  EXPECT_EQ(realText(12), "12.0");
  EXPECT_EQ(realText(12.5), "12.5");
  EXPECT_EQ(realText(0.1), "0.1");
  EXPECT_EQ(realText(1.0 / 3), "0.3333333333333333");
}

// The feed entry trims names ("  Bob Ray  " becomes "Bob Ray") and formats phone numbers, the
// queue number included, which event conversion to a call record leaves as given. An empty
// callerPhoneNumber is replaced by the local number, although this call is inbound.
TEST_F(CallConversions, LiveFeedFromAnEventAndBack) {
  const auto e = event(R"({"__typename": "ExternalCall", "id": "e", "callId": "c", "status": "COMPLETED",
    "direction": "INBOUND", "calleeName": "  Bob Ray  ", "callerPhoneNumber": "", "localCallerIdNumber": "+14155550100",
    "queueNumber": "+14155550111", "answeredAt": "2024-05-01T10:20:35.250Z", "duration": 5,
    "monitorWhisperBarge": {"managerId": "m", "mode": "BARGE"}})");
  // The clock is set after the event was read and before it is converted. The expected createdAt
  // therefore shows that the missing time is filled in by the conversion, not by the reader.
  clock_.setNowMicros(core::DateTime::utc(2026, 1, 1).microsecondsSinceEpoch());
  const graphql::LiveFeed f = toLiveFeed(e);
  EXPECT_EQ(f.callerName, opt("Unavailable"));
  EXPECT_EQ(f.calleeName, opt("Bob Ray"));
  EXPECT_EQ(f.callerPhoneNumber, PhoneNumberFormatter::formatPhoneNumber("+14155550100"));
  EXPECT_EQ(f.calleePhoneNumber, "");
  EXPECT_EQ(f.queueNumber, PhoneNumberFormatter::formatPhoneNumber("+14155550111"));
  EXPECT_EQ(f.createdAt, core::DateTime::utc(2026, 1, 1).toLocal());
  ASSERT_TRUE(f.monitorWhisperBarge);
  EXPECT_EQ(f.monitorWhisperBarge->mode, QStringLiteral("BARGE"));
  EXPECT_EQ(f.monitorWhisperBarge->managerId, QStringLiteral("m"));
  EXPECT_FALSE(f.contactId);

  // The event had no contact, so a copy is given an id and a name to test the way back to a call
  // record. The unchanged entry gives a call without a mapping.
  graphql::LiveFeed withContact = f;
  withContact.contactId = "k";
  withContact.contactName = "Bob Ray";
  const entities::Call c = toCall(withContact);
  EXPECT_EQ(c.typeName, "ExternalCall");
  EXPECT_EQ(c.answeredAt, opt("2024-05-01T10:20:35.250Z"));
  EXPECT_EQ(c.contactMapping, (queue_call::ContactMapping{"k", "Bob Ray"}));
  EXPECT_EQ(c.calleeName, opt("Bob Ray"));
  EXPECT_EQ(c.duration, entities::Number(qint64(5)));
  EXPECT_FALSE(toCall(f).contactMapping);
  // An entry with nothing set must convert as well, and its missing answer time stays absent.
  EXPECT_FALSE(toCall(graphql::LiveFeed{}).answeredAt);
}

}  // namespace
}  // namespace conversions
