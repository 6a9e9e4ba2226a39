// The live-feed entries made from live-calls items and pushed desk-phone call events,
// the monitor/whisper/barge input of an entry, and the card's time texts.

#include "core/time/virtual_clock.h"
#include "features/calls/live_feed/data/live_feed_data_layer.h"
#include "features/calls/live_feed/data/live_feed_makers.h"
#include "features/calls/live_feed/domain/call_duration_format.h"
#include "utils/user_locale_provider.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

using namespace live_feed;

// Checks, on a clock that stands still, the pure conversions behind the live feed. Raw JSON is
// parsed into a live-calls item by the helper below and then turned into a feed entry, whose
// names, numbers, role and times are compared with tables of expected values. Desk-phone events
// and monitor/whisper/barge requests are built directly as structs and converted the same way. The
// fixture pins both locale and time, so formatted numbers and "now" come out the same on each run.
graphql::CallV2 item(const Json& j) { return graphql::CallV2::fromJson(j); }

// Member order matters here: each scoped guard is built from the member above it, and C++ destroys
// members in reverse, so a guard is gone before the locale or clock it was given.
class LiveFeedMakers : public ::testing::Test {
 protected:
  utils::FixedUserLocale locale_{QStringLiteral("en-GB")};
  utils::ScopedUserLocaleProvider scoped_{locale_};
  // 2026-01-02 03:04:05 UTC
  core::time::VirtualClock clock_{1767323045000000LL};
  core::time::ScopedClock scopedClock_{clock_};
};

// The caller and callee blocks carry extensions, while only the user block carries a role. The
// first name under "user" is padded with spaces; the external rows expect plain "Ada", so a name
// taken from there has to be trimmed.
const Json kUsers = Json::parse(R"({
  "caller": {"__typename": "UserV2", "id": "u1", "firstName": "Ada", "lastName": "Lovelace", "extension": "201"},
  "callee": {"__typename": "UserV2", "id": "u2", "firstName": "Alan", "lastName": "Turing", "extension": "202"},
  "user": {"__typename": "UserV2", "id": "u1", "firstName": "  Ada ", "lastName": "Lovelace", "role": "SUPERVISOR"}
})");

// Works on its own copy of the item and writes the three user blocks over it, so a row's own
// "caller", "callee" or "user" key would be replaced.
Json withUsers(Json j) {
  for (auto& [k, v] : kUsers.items()) j[k] = v;
  return j;
}

// An entry's caller side is the agent's side, not who dialled, so inbound items swap the parties.
// In "external in" the caller number is the item's calleePhoneNumber, ending 0003, and Carol, who
// rang, becomes the callee. Internal calls show last names and "Ext:" numbers, external ones the
// agent's first name.
TEST_F(LiveFeedMakers, NamesAndNumbersByCallTypeDirectionAndQueue) {
  struct Case {
    const char* what;
    Json json;
    QString callerName, callerNumber, calleeName, calleeNumber;
    // Filled only in the queue row: there the queue's 300 takes the caller's place, and the
    // displaced extension 202 is kept here without its "Ext: " prefix.
    std::optional<QString> queueCallerIdNumber;
    // Three outcomes are kept apart: no value when the item has no user block, an empty string for
    // internal and other call types, and the user's role for external calls.
    std::optional<QString> userRole;
    QString typeName;
  };
  const Case cases[] = {
      {"internal in", withUsers({{"id", "1"}, {"callType", "internal"}, {"direction", "INBOUND"}}), "Turing", "Ext: 202",
       "Lovelace", "Ext: 201", std::nullopt, "", "InternalCall"},
      {"internal in, queue",
       withUsers({{"id", "2"}, {"callType", "internal"}, {"direction", "INBOUND"}, {"interactionId", "q1"},
                  {"queueNumber", "300"}, {"remoteCallerIdNumber", "203"}}),
       "Turing", "Ext: 300", "Lovelace", "Ext: 203", QStringLiteral("202"), "", "InternalCall"},
      {"internal out", withUsers({{"id", "3"}, {"callType", "internal"}, {"direction", "OUTBOUND"}}), "Lovelace", "Ext: 201",
       "Turing", "Ext: 202", std::nullopt, "", "InternalCall"},
      {"external out, contact mapped",
       withUsers({{"id", "4"}, {"callType", "external"}, {"direction", "OUTBOUND"}, {"callerPhoneNumber", "+442079460000"},
                  {"calleePhoneNumber", "+442079460001"}, {"calleeName", "Bob"},
                  {"contactMapping", {{"contactName", "Bob Mapped"}}}}),
       "Ada", "+44 207 946 0000", "Bob Mapped", "+44 207 946 0001", std::nullopt, QStringLiteral("SUPERVISOR"),
       "ExternalCall"},
      {"external in",
       withUsers({{"id", "5"}, {"callType", "external"}, {"direction", "INBOUND"}, {"callerPhoneNumber", "+442079460002"},
                  {"calleePhoneNumber", "+442079460003"}, {"callerName", "Carol"}}),
       "Ada", "+44 207 946 0003", "Carol", "+44 207 946 0002", std::nullopt, QStringLiteral("SUPERVISOR"), "ExternalCall"},
      {"external in, no names",
       Json({{"id", "6"}, {"callType", "external"}, {"direction", "INBOUND"}}), "", "", "Unavailable", "",
       std::nullopt, std::nullopt, "ExternalCall"},
      {"other call type", withUsers({{"id", "7"}, {"callType", "conference"}, {"direction", "INBOUND"}}), "", "", "",
       "", std::nullopt, "", "liveCalls"},
  };
  for (const auto& c : cases) {
    const entities::LiveFeed f = liveFeedFromLiveCall(item(c.json));
    EXPECT_EQ(f.callerName, c.callerName) << c.what;
    EXPECT_EQ(f.callerPhoneNumber, c.callerNumber) << c.what;
    EXPECT_EQ(f.calleeName, c.calleeName) << c.what;
    EXPECT_EQ(f.calleePhoneNumber, c.calleeNumber) << c.what;
    EXPECT_EQ(f.queueCallerIdNumber, c.queueCallerIdNumber) << c.what;
    EXPECT_EQ(f.userRole, c.userRole) << c.what;
    EXPECT_EQ(f.typeName, c.typeName) << c.what;
  }
}

// Without a callType nothing of the item is kept: the second input's id "x" and status "PENDING"
// must both vanish, leaving the same kind of placeholder as no item at all.
TEST_F(LiveFeedMakers, ItemsWithoutCallTypeArePlaceholdersWithRandomIds) {
  const entities::LiveFeed a = liveFeedFromLiveCall(std::nullopt);
  const entities::LiveFeed b = liveFeedFromLiveCall(item({{"id", "x"}, {"status", "PENDING"}}));
  for (const auto& f : {a, b}) {
    // The version check proves a random UUID and also rules out an unparsable id, which would give
    // a null UUID.
    EXPECT_EQ(QUuid::fromString(f.id).version(), QUuid::Random);
    EXPECT_EQ(QUuid::fromString(f.callId).version(), QUuid::Random);
    EXPECT_NE(f.id, f.callId);
    EXPECT_TRUE(f.status.isEmpty());
    EXPECT_TRUE(f.direction.isEmpty());
    EXPECT_TRUE(f.typeName.isEmpty());
    EXPECT_FALSE(f.callerName);
    EXPECT_FALSE(f.answeredAt);
    // Equality to the microsecond is possible only because the virtual clock does not move unless
    // a test advances it.
    EXPECT_EQ(f.createdAt.microsecondsSinceEpoch(), clock_.nowMicros());
  }
  EXPECT_NE(a.callId, b.callId);
}

TEST_F(LiveFeedMakers, TimesAreRepairedAndMissingOrUnreadableOnesAreNow) {
  // Both texts have a space instead of the "T" and no zone; they must be read as UTC, and the
  // six-digit fraction .250000 must come out as 250 milliseconds.
  const entities::LiveFeed f = liveFeedFromLiveCall(item({{"id", "1"}, {"callType", "external"}, {"status", "IN_PROGRESS"},
                                                          {"createdAt", "2026-01-02 03:00:00"},
                                                          {"answeredAt", "2026-01-02 03:01:00.250000"}}));
  EXPECT_EQ(f.createdAt.microsecondsSinceEpoch(), core::DateTime::utc(2026, 1, 2, 3, 0, 0).microsecondsSinceEpoch());
  ASSERT_TRUE(f.answeredAt);
  EXPECT_EQ(f.answeredAt->microsecondsSinceEpoch(), core::DateTime::utc(2026, 1, 2, 3, 1, 0, 250).microsecondsSinceEpoch());
  const qint64 now = clock_.nowMicros();
  const entities::LiveFeed g = liveFeedFromLiveCall(
      item({{"id", "2"}, {"callType", "external"}, {"status", "IN_PROGRESS"}, {"createdAt", "yesterday-ish"}}));
  // An unreadable createdAt does not reject the item; the entry is still made and counts from now.
  EXPECT_EQ(g.createdAt.microsecondsSinceEpoch(), now);
  ASSERT_TRUE(g.answeredAt);  // an in-progress item without answeredAt talks from now
  EXPECT_EQ(g.answeredAt->microsecondsSinceEpoch(), now);
}

TEST_F(LiveFeedMakers, TheRestIsCopiedAndMarkupStaysText) {
  const entities::LiveFeed f = liveFeedFromLiveCall(
      item(withUsers({{"id", "9"}, {"callId", "c9"}, {"callType", "external"}, {"status", "PENDING"},
                      {"direction", "OUTBOUND"}, {"recorded", true}, {"duration", 12}, {"userId", "u1"},
                      {"queueName", "Sales"}, {"queueNumber", "+442079460009"}, {"interactionId", "i9"},
                      {"deviceType", "softphone"}, {"phoneType", "yealink"}, {"calleeName", "<b>Bob</b>"}})));
  EXPECT_EQ(f.id, QStringLiteral("9"));
  EXPECT_EQ(f.callId, QStringLiteral("c9"));
  EXPECT_EQ(f.status, QStringLiteral("PENDING"));
  EXPECT_EQ(f.direction, QStringLiteral("OUTBOUND"));
  EXPECT_TRUE(f.recorded);
  EXPECT_EQ(f.duration, 12);
  EXPECT_EQ(f.userId, QStringLiteral("u1"));
  // Phone numbers are the exception to plain copying: the queue number is regrouped for display,
  // like the caller's and callee's.
  EXPECT_EQ(f.queueNumber, QStringLiteral("+44 207 946 0009"));
  EXPECT_EQ(f.interactionId, QStringLiteral("i9"));
  EXPECT_EQ(f.phoneType, QStringLiteral("yealink"));
  EXPECT_EQ(f.calleeName, QStringLiteral("<b>Bob</b>"));
  // Fields the item does not carry stay unset rather than becoming empty strings.
  EXPECT_FALSE(f.contactId);
  EXPECT_FALSE(f.campaignId);
  EXPECT_FALSE(f.accessType);
}

// The event sets neither status nor direction, so the PENDING and OUTBOUND expected below are the
// maker's defaults.
TEST_F(LiveFeedMakers, DeskPhoneEventsDefaultToAPendingOutboundCall) {
  graphql::CreateDeskPhoneCallResult e;
  e.callId = QStringLiteral("d1");
  e.callerPhoneNumber = QStringLiteral("+442079460010");
  // With both a remote caller id and a callee number present, the remote one wins: the entry's
  // callee number ends in 0011, not 0012.
  e.remoteCallerIdNumber = QStringLiteral("+442079460011");
  e.calleePhoneNumber = QStringLiteral("+442079460012");
  e.localCallerIdName = QStringLiteral("Me");
  e.userId = QStringLiteral("u1");
  e.deviceType = QStringLiteral("deskphone");
  const entities::LiveFeed f = liveFeedFromDeskPhoneCall(e);
  // A null and an empty QString compare equal, so this accepts either; the call is identified by
  // callId alone.
  EXPECT_EQ(f.id, QString());
  EXPECT_EQ(f.callId, QStringLiteral("d1"));
  EXPECT_EQ(f.status, QStringLiteral("PENDING"));
  EXPECT_EQ(f.direction, QStringLiteral("OUTBOUND"));
  EXPECT_EQ(f.callerPhoneNumber, QStringLiteral("+44 207 946 0010"));
  EXPECT_EQ(f.calleePhoneNumber, QStringLiteral("+44 207 946 0011"));
  EXPECT_EQ(f.callerName, QStringLiteral("Me"));
  EXPECT_TRUE(f.isDeviceTypeDeskPhone());
  EXPECT_EQ(f.createdAt.microsecondsSinceEpoch(), clock_.nowMicros());
}

// The interaction id decides which number is sent as caller id: with one, the queue caller id if
// present, otherwise the caller's phone number.
TEST_F(LiveFeedMakers, MonitorWhisperBargeInput) {
  entities::LiveFeed queue;
  queue.callId = QStringLiteral("c1");
  queue.interactionId = QStringLiteral("i1");
  queue.callerPhoneNumber = QStringLiteral("300");
  queue.callerName = QStringLiteral("Queue Member");
  queue.queueCallerIdNumber = QStringLiteral("202");
  // Keeps queueCallerIdNumber 202 while losing the interaction id, so the expected 300 shows that
  // the number alone does not make it a queue call.
  entities::LiveFeed plain = queue;
  plain.interactionId.reset();
  entities::LiveFeed queueWithout = queue;
  queueWithout.queueCallerIdNumber.reset();
  struct Case {
    const char* what;
    entities::LiveFeed f;
    QString mwbType;
    std::optional<QString> callerId;
    graphql::CallMode mode;
  };
  // Labels match by exact case, and one that is not recognised falls back to MONITOR, as "barge"
  // does in the last row.
  const Case cases[] = {
      {"queue", queue, "Monitor", QStringLiteral("202"), graphql::CallMode::MONITOR},
      {"queue without its number", queueWithout, "Whisper", QStringLiteral("300"), graphql::CallMode::WHISPER},
      {"not a queue", plain, "Barge", QStringLiteral("300"), graphql::CallMode::BARGE},
      {"unknown label", plain, "Unknown", QStringLiteral("300"), graphql::CallMode::MONITOR},
      {"lower case", plain, "barge", QStringLiteral("300"), graphql::CallMode::MONITOR},
  };
  for (const auto& c : cases) {
    const MWBRequest r = mwbRequestFor(c.f, c.mwbType, QStringLiteral("m1"));
    EXPECT_EQ(r.callerId, c.callerId) << c.what;
    EXPECT_EQ(r.mode, c.mode) << c.what;
    EXPECT_EQ(r.destCallId, QStringLiteral("c1")) << c.what;
    EXPECT_EQ(r.callerIdName, QStringLiteral("Queue Member")) << c.what;
    EXPECT_EQ(r.managerId, QStringLiteral("m1")) << c.what;
  }
  // An empty manager id is treated like a missing one, so the request never carries an empty
  // string.
  EXPECT_FALSE(mwbRequestFor(plain, "Monitor", QString()).managerId);
  EXPECT_FALSE(mwbRequestFor(plain, "Monitor", std::nullopt).managerId);
}

TEST(LiveFeedTimeText, CallDurationFormat) {
  struct Case {
    qint64 seconds;
    const char* text;
  };
  // Hours appear, in two digits, only when there are some, and minutes are not padded: 3725 = 3600
  // + 2 * 60 + 5 gives "01h 2m 05s". Whole days are dropped, so 86399 is the last value before the
  // text starts over and 86405 reads like 5. Negative input shows as zero.
  const Case cases[] = {{0, "0m 00s"},         {5, "0m 05s"},       {65, "1m 05s"},   {3725, "01h 2m 05s"},
                        {86405, "0m 05s"},     {36000, "10h 0m 00s"}, {-3, "0m 00s"}, {86399, "23h 59m 59s"}};
  for (const auto& c : cases) EXPECT_EQ(callDurationFormat(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

}  // namespace
