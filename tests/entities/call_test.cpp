// The call-history record: predicates, readings, JSON form, copies and equality.
#include "entities/call.h"

#include <gtest/gtest.h>

#include <QSet>
#include <unordered_set>

#include "../utils/qstring_printer.h"
#include "utils/formatter.h"

namespace entities {
namespace {

// A null pointer becomes an absent value while "" becomes a present, empty one; the rows below
// rely on that difference.
std::optional<QString> opt(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// A completed inbound external call with no names, numbers or durations, so each test adds only
// the fields it is about.
Call base() {
  Call c;
  c.callId = "c1";
  c.id = "r1";
  c.typeName = "ExternalCall";
  c.status = "COMPLETED";
  c.direction = "INBOUND";
  c.createdAt = core::DateTime::utc(2024, 5, 1, 10, 20, 30, 123);
  return c;
}

// Status, direction and type name are compared with case, so the all lower-case row matches none
// of them. A queue call is recognized by a non-empty interactionId, not by its type name: a single
// space is enough, while "" and an absent id are not.
TEST(CallPredicates, EachComparesOneFieldExactly) {
  struct Row {
    const char* status;
    const char* direction;
    const char* typeName;
    const char* interactionId;
    bool missed, inbound, outbound, internal, external, queue, inProgress, completed;
  };
  const Row rows[] = {
      {"MISSED", "INBOUND", "ExternalCall", nullptr, true, true, false, false, true, false, false, false},
      {"COMPLETED", "OUTBOUND", "InternalCall", "", false, false, true, true, false, false, false, true},
      {"IN_PROGRESS", "", "queueLogs", "i-9", false, false, false, false, false, true, true, false},
      {"missed", "inbound", "externalCall", " ", false, false, false, false, false, true, false, false},
      {"", "Unknown", "", nullptr, false, false, false, false, false, false, false, false},
  };
  for (const Row& r : rows) {
    Call c = base();
    c.status = r.status;
    c.direction = r.direction;
    c.typeName = r.typeName;
    c.interactionId = opt(r.interactionId);
    // The expectations below do not say which row they belong to; the trace adds it to a failure.
    SCOPED_TRACE(std::string(r.status) + "/" + r.direction + "/" + r.typeName);
    EXPECT_EQ(c.isMissed(), r.missed);
    EXPECT_EQ(c.isInbound(), r.inbound);
    EXPECT_EQ(c.isOutbound(), r.outbound);
    EXPECT_EQ(c.isInternalCall(), r.internal);
    EXPECT_EQ(c.isExternalCall(), r.external);
    EXPECT_EQ(c.isQueueCall(), r.queue);
    EXPECT_EQ(c.isInProgress(), r.inProgress);
    EXPECT_EQ(c.isCompleted(), r.completed);
  }
}

// Two ways lead to true. A device kind of "deskphone", in any case, counts for an outbound call
// only, so the same kind inbound is false. Certain makers count in any case and whatever the
// direction, even with the device kind absent; the other phone types in the rows do not.
TEST(CallPredicates, DeskPhoneByDeviceKindMakerAndDirection) {
  struct Row {
    const char* deviceType;
    const char* phoneType;
    const char* direction;
    bool expected;
  };
  const Row rows[] = {
      {"DeskPhone", nullptr, "OUTBOUND", true},  {"deskphone", nullptr, "INBOUND", false},
      {"softphone", "Yealink", "INBOUND", true}, {"softphone", "cisco", "OUTBOUND", false},
      {"SoftPhone", nullptr, "OUTBOUND", false}, {"deskphone", "POLYCOM", "INBOUND", true},
      {nullptr, "polycom", "", true},            {nullptr, nullptr, "OUTBOUND", false},
      {"mobile", "android", "OUTBOUND", false},
  };
  for (const Row& r : rows) {
    Call c = base();
    c.deviceType = opt(r.deviceType);
    c.phoneType = opt(r.phoneType);
    c.direction = r.direction;
    EXPECT_EQ(c.isDeviceTypeDeskPhone(), r.expected)
        << (r.deviceType ? r.deviceType : "-") << " " << (r.phoneType ? r.phoneType : "-") << " " << r.direction;
  }
}

// Without a first name the result is absent, even when a last name is there; without a last name
// it is one letter. Upper-casing also covers letters outside ASCII, as "élodie" and "ünal" give
// "ÉÜ".
TEST(CallReadings, InitialsOfEachPartyNeedAFirstName) {
  struct Row {
    const char* first;
    const char* last;
    const char* expected;
  };
  const Row rows[] = {{"ann", "lee", "AL"}, {"ann", nullptr, "A"}, {"ann", "", "A"},
                      {"", "lee", nullptr}, {nullptr, "lee", nullptr}, {"élodie", "ünal", "ÉÜ"}};
  for (const Row& r : rows) {
    Call c = base();
    // All three parties get the same names, so each row checks that the three readings follow one
    // rule.
    c.callerFirstName = c.calleeFirstName = c.callUserFirstName = opt(r.first);
    c.callerLastName = c.calleeLastName = c.callUserLastName = opt(r.last);
    EXPECT_EQ(c.callerInitials(), opt(r.expected));
    EXPECT_EQ(c.calleeInitials(), opt(r.expected));
    EXPECT_EQ(c.callUserInitials(), opt(r.expected));
  }
}

// The name is cut at each single space and only the first two pieces are used. "Mary Ann Smith"
// loses its third word, the second piece of "Ann  Lee" is the empty text between the two spaces,
// and " Lee" has an empty first piece. An empty or absent name gives "Unknown".
TEST(CallReadings, ContactNameShowsOneWordNamesAndUnknownOnlyWithoutName) {
  struct Row {
    const char* name;
    const char* first;
    const char* last;
  };
  const Row rows[] = {
      {"Mary Ann Smith", "Mary", "Ann"}, {"Smith", "Smith", ""}, {"Ann  Lee", "Ann", ""},
      {" Lee", "", "Lee"},              {"", "Unknown", ""},    {nullptr, "Unknown", ""},
  };
  for (const Row& r : rows) {
    Call c = base();
    c.contactMapping = queue_call::ContactMapping{"id", opt(r.name)};
    EXPECT_EQ(c.getContactName(), (NameParts{r.first, r.last})) << (r.name ? r.name : "<absent>");
  }
  // A call with no contact mapping at all reads the same as a mapping without a name.
  EXPECT_EQ(base().getContactName(), (NameParts{"Unknown", ""}));
}

// Both inbound and outbound calls take the callee's name; only a call without either direction
// falls back to the caller. As with the contact name, a third word is dropped and an absent name
// gives "Unknown".
TEST(CallReadings, TeammateNameIsTheCalleeForADirectedCallElseTheCaller) {
  Call c = base();
  c.calleeName = "Bob";
  c.callerName = "Carl Dunn";
  EXPECT_EQ(c.parseTeammateName(), (NameParts{"Bob", ""}));
  c.direction = "OUTBOUND";
  c.calleeName = "Bob Ray Jr";
  EXPECT_EQ(c.parseTeammateName(), (NameParts{"Bob", "Ray"}));
  c.direction = "";
  EXPECT_EQ(c.parseTeammateName(), (NameParts{"Carl", "Dunn"}));
  c.callerName.reset();
  EXPECT_EQ(c.parseTeammateName(), (NameParts{"Unknown", ""}));
}

TEST(CallReadings, UserAndCalleeNamePairs) {
  Call c = base();
  c.callUserFirstName = "Ann";
  c.callUserExtension = "204";
  c.calleeFirstName = "Bo";
  c.calleeLastName = "Li";
  const CallUser u = c.user();
  // The base call has no user id, so the pair carries an absent one, not an empty text.
  EXPECT_FALSE(u.id);
  EXPECT_EQ(u.extension, opt("204"));
  EXPECT_EQ(u.fullName(), "Ann");
  EXPECT_EQ(c.callee().fullName(), "Bo Li");
  EXPECT_FALSE(c.callee().extension);
  EXPECT_EQ(CallUser{}.fullName(), "");
  // A last name alone comes without a leading space.
  EXPECT_EQ((CallUser{std::nullopt, std::nullopt, "Li", std::nullopt}).fullName(), "Li");
}

// Halves go up: 59.5 becomes 60 seconds and shows as 01m:00s, while 59.4 stays at 59. Minutes do
// not carry over into hours: 3724.7 rounds to 3725, which is 62 * 60 + 5, shown as 62m:05s.
TEST(CallReadings, DurationRoundsToTheNearestSecondForDisplay) {
  struct Row {
    Number value;
    qint64 seconds;
    const char* shown;
  };
  const Row rows[] = {{59.6, 60, "01m:00s"}, {59.4, 59, "00m:59s"}, {59.5, 60, "01m:00s"},
                      {qint64(75), 75, "01m:15s"}, {0.2, 0, "00m:00s"}, {3724.7, 3725, "62m:05s"}};
  for (const Row& r : rows) {
    Call c = base();
    c.duration = r.value;
    c.recordingDuration = r.value.toDouble();
    // Stops the test when the value is absent, since it is dereferenced for the display text
    // below.
    ASSERT_EQ(c.durationSeconds(), r.seconds) << r.value.toDouble();
    EXPECT_EQ(c.recordingDurationSeconds(), r.seconds) << r.value.toDouble();
    EXPECT_EQ(utils::Formatter::convertToMinutesSeconds(double(*c.durationSeconds())), r.shown);
  }
  // An absent duration stays absent and is not read as 0 seconds.
  EXPECT_FALSE(base().durationSeconds());
  EXPECT_FALSE(base().recordingDurationSeconds());
}

TEST(CallJson, WritesAllKeysInFieldOrderWithNulls) {
  Call c = base();
  c.duration = qint64(42);
  c.recordingDuration = 12.5;
  c.contactMapping = queue_call::ContactMapping{"k1", std::nullopt};
  // Replaces the base time with one that has microseconds, so that all six digits show in the
  // written text: 123 and 456 give .123456.
  c.createdAt = core::DateTime::utc(2024, 5, 1, 10, 20, 30, 123, 456);
  const Json j = c.toJson();
  // The order and the spelling are both part of the form, "caleeExtension" included. A new field
  // needs its key here at the place where toJson writes it.
  const std::vector<std::string> keys = {
      "callId", "id", "typeName", "status", "userId", "isRecorded", "direction", "duration", "recordingDuration",
      "transcribedText", "createdAt", "answeredAt", "contactMapping", "contactId", "contactName", "callerPhoneNumber",
      "callerExtension", "callerFirstName", "callerLastName", "callUserName", "callUserId", "callUserFirstName",
      "callUserLastName", "callUserExtension", "callerName", "calleePhoneNumber", "calleeName", "calleeFirstName",
      "calleeLastName", "caleeExtension", "queueName", "queueNumber", "interactionId", "deviceType", "phoneType",
      "voicemailInfoVoicemailMessageId", "voicemailInfoStorageId", "voicemailInfoCallbackNumber",
      "voicemailInfoCallerName", "voicemailInfoCallerNumber", "voicemailInfoDuration", "voicemailInfoTranscription",
      "voicemailInfoCreatedAt", "vmRecordingUrl", "vmTranscriptions", "categoryId", "category", "createdAtId",
      "isSpeakerEnabled", "isSpeakerFromApp", "isCallConfirmed", "hasPendingMuteToggle", "pendingMuteValue",
      "callIsMuted"};
  std::vector<std::string> written;
  for (const auto& [k, v] : j.items()) written.push_back(k);
  EXPECT_EQ(written, keys);
  EXPECT_EQ(j["duration"], Json(42));
  // Json compares numbers by value, so the line above would also pass for 42.0; this one makes
  // sure a whole duration is written without a fraction.
  EXPECT_TRUE(j["duration"].is_number_integer());
  EXPECT_EQ(j["recordingDuration"], Json(12.5));
  EXPECT_EQ(j["createdAt"], "2024-05-01T10:20:30.123456Z");
  EXPECT_EQ(j["contactMapping"], Json::parse(R"({"contactId":"k1","contactName":null})"));
  // Unset fields keep their key and are written as null, unlike the user's JSON form, which drops
  // many of them.
  EXPECT_TRUE(j["userId"].is_null());
  EXPECT_TRUE(j["voicemailInfoCreatedAt"].is_null());
  // These flags are never null: left alone, they are written as false.
  for (const char* flag : {"isSpeakerEnabled", "isSpeakerFromApp", "isCallConfirmed", "hasPendingMuteToggle",
                           "pendingMuteValue", "callIsMuted"}) {
    EXPECT_EQ(j[flag], false) << flag;
  }
  c.createdAt.reset();
  EXPECT_TRUE(c.toJson()["createdAt"].is_null());
}

// A copy takes the given fields from the argument and the others from the call, apart from
// callerExtension and callIsMuted, which go back to absent and false. Code that needs those two
// must set them again on the copy.
TEST(CallCopy, KeepsEveryFieldNotGivenAndClearsTheUnsetOnes) {
  Call c = base();
  c.contactId = "k";
  c.contactName = "Kay";
  c.answeredAt = "2024-05-01T10:21:00.000Z";
  c.duration = qint64(7);
  c.callerExtension = "99";  // has no producer: a copy drops it
  c.callIsMuted = true;
  const Call copy = c.copyWith({.vmTranscriptions = "hello"});
  EXPECT_EQ(copy.vmTranscriptions, opt("hello"));
  EXPECT_EQ(copy.contactId, opt("k"));
  EXPECT_EQ(copy.contactName, opt("Kay"));
  EXPECT_EQ(copy.answeredAt, c.answeredAt);
  EXPECT_EQ(copy.duration, c.duration);
  EXPECT_FALSE(copy.callerExtension);
  EXPECT_FALSE(copy.callIsMuted);

  const auto later = core::DateTime::utc(2024, 5, 2);
  // Designated initializers have to follow the order in which the argument's fields are declared,
  // so a new one cannot simply be added at the end.
  const Call changed = c.copyWith({.answeredAt = "x", .createdAt = later, .duration = 9.5, .status = "MISSED"});
  EXPECT_EQ(changed.answeredAt, opt("x"));
  EXPECT_EQ(changed.createdAt, later);
  EXPECT_EQ(changed.duration, Number(9.5));
  EXPECT_TRUE(changed.isMissed());
  EXPECT_EQ(changed.vmTranscriptions, c.vmTranscriptions);
}

// The whole number 60 and the real 60.0 are equal, so their hashes must agree as well; otherwise
// the set would hold two calls where it should hold one. The speaker flag differs on purpose and
// is ignored.
TEST(CallEquality, OverThePropsWithoutTheFlagsAndNumbersByValue) {
  Call a = base();
  Call b = base();
  a.duration = qint64(60);
  b.duration = 60.0;
  b.isSpeakerEnabled = true;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  std::unordered_set<Call> set{a, b};
  EXPECT_EQ(set.size(), 1u);

  struct Change {
    const char* what;
    void (*apply)(Call&);
  };
  // Each row changes one field that equality must notice. The zone row keeps the same instant and
  // changes only whether the time is marked local, which is enough to make the calls differ.
  const Change changes[] = {
      {"contact name", [](Call& c) { c.contactMapping = queue_call::ContactMapping{"k", "Ann"}; }},
      {"createdAtId", [](Call& c) { c.createdAtId = "1"; }},
      {"createdAt zone flag", [](Call& c) { c.createdAt = c.createdAt->toLocal(); }},
      {"duration", [](Call& c) { c.duration = 60.5; }},
      {"recording", [](Call& c) { c.isRecorded = true; }},
      {"caleeExtension", [](Call& c) { c.caleeExtension = "1"; }},
  };
  for (const Change& ch : changes) {
    // A fresh copy for each row, so no change carries over to the next.
    Call other = a;
    ch.apply(other);
    EXPECT_NE(a, other) << ch.what;
  }
}

TEST(CallText, NamesThePartiesThatArePresent) {
  Call c = base();
  // Parties without a name are left out altogether, while the two phone numbers are always
  // printed, as null when absent.
  EXPECT_EQ(c.toString(),
            "Call{id: r1, callId: c1, status: COMPLETED, direction: INBOUND, callerPhone: null, calleePhone: null}");
  // Each party prints as first name, last name and initials in brackets. The caller has no last
  // name, which leaves two spaces before (A). The callee's first name is present but empty, so the
  // party is listed with blanks and null initials. The call user has no first name, which prints
  // as null, and callUserName does not stand in for it.
  c.callerFirstName = "ann";
  c.calleeFirstName = "";
  c.callUserName = "Bo Li";
  c.callUserLastName = "Li";
  c.callerPhoneNumber = "+1";
  c.calleePhoneNumber = "204";
  EXPECT_EQ(c.toString(),
            "Call{id: r1, callId: c1, status: COMPLETED, direction: INBOUND, caller: ann  (A), callee:   (null), "
            "callUser: null Li (null), callerPhone: +1, calleePhone: 204}");
}

}  // namespace
}  // namespace entities
