// The records of a campaign's lists: required keys, the lenient answer time, the
// optional keys written only when set, and equality over every field.

#include "entities/campaign_call.h"
#include "entities/upcoming_call.h"

#include "entities/json_read.h"

#include <gtest/gtest.h>

#include <functional>

using namespace campaigns;

namespace {

// Each test starts from one of two complete JSON objects, edits a copy with the small helpers and
// puts it through fromJson or toJson, so a case differs from a readable record in one key.
// Refusals are turned into text, which lets a table compare them. The two base objects leave the
// optional keys out, and that is why the writing test can compare toJson with them directly.
const Json kCall = Json::parse(R"({"callId":"c","contactId":"k","contactName":"n","contactPrimaryNumber":"+1",
    "contactGroupId":"g","userId":"u","dialledAt":"2024-05-06T07:08:09.000Z","outcome":"Call Answered","duration":3})");
const Json kUpcoming = Json::parse(R"({"contactId":"k","primaryNumber":"+1","groupId":"g","busyRetries":0,
    "noAnswerRetries":1,"voicemailRetries":2,"outcome":"o"})");

// The object is taken by value, so the shared base stays whole. Erasing an absent key does
// nothing: a misspelt key would leave the record readable and its row would fail.
Json without(Json j, const char* key) {
  j.erase(key);
  return j;
}
// Indexing replaces a key that exists and inserts one that does not, so this both mistypes
// "duration" and adds "eventDateTime", which kCall lacks.
Json with(Json j, const char* key, Json v) {
  j[key] = std::move(v);
  return j;
}

// Gives the error's text, or an empty string when the read succeeds. An exception of another type
// is not caught here and fails the running test.
QString refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const entities::JsonTypeError& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

TEST(CampaignRecords, RequiredKeysAreNamedWhenMissingOrMistyped) {
  struct Row {
    const char* name;
    std::function<void()> read;
    // The quotation marks belong to the expected text, so a longer key name with the same
    // beginning cannot match.
    const char* key;
  };
  // The real duration 3.5 must be refused, not cut down to 3.
  const std::vector<Row> rows = {
      {"call without callId", [] { CampaignCall::fromJson(without(kCall, "callId")); }, "\"callId\""},
      {"call without contactGroupId", [] { CampaignCall::fromJson(without(kCall, "contactGroupId")); }, "\"contactGroupId\""},
      {"call without dialledAt", [] { CampaignCall::fromJson(without(kCall, "dialledAt")); }, "\"dialledAt\""},
      {"call without duration", [] { CampaignCall::fromJson(without(kCall, "duration")); }, "\"duration\""},
      {"call with a text duration", [] { CampaignCall::fromJson(with(kCall, "duration", "3")); }, "\"duration\""},
      {"call with a real duration", [] { CampaignCall::fromJson(with(kCall, "duration", 3.5)); }, "\"duration\""},
      {"call with a numeric outcome", [] { CampaignCall::fromJson(with(kCall, "outcome", 1)); }, "\"outcome\""},
      {"upcoming without outcome", [] { UpcomingCall::fromJson(without(kUpcoming, "outcome")); }, "\"outcome\""},
      {"upcoming without busyRetries", [] { UpcomingCall::fromJson(without(kUpcoming, "busyRetries")); }, "\"busyRetries\""},
      {"upcoming with text retries", [] { UpcomingCall::fromJson(with(kUpcoming, "voicemailRetries", "2")); },
       "\"voicemailRetries\""},
  };
  for (const Row& r : rows) {
    // An accepted record gives an empty text, which starts with no key and so fails. The second
    // read runs only to print a failure.
    EXPECT_TRUE(refusal(r.read).startsWith(QString::fromLatin1(r.key))) << r.name << ": " << refusal(r.read).toStdString();
  }
  // The root itself must be an object; here only the fact of the refusal is checked, not its
  // wording.
  EXPECT_FALSE(refusal([] { CampaignCall::fromJson(Json::array()); }).isEmpty());
}

TEST(CampaignRecords, AnswerTimeIsReadLeniently) {
  struct Row {
    const char* name;
    Json value;  // discarded: the key is left out
    std::optional<core::DateTime> expected;
  };
  // A key holding null and a key left out are separate cases, and both must give no time.
  const std::vector<Row> rows = {
      {"missing", Json::value_t::discarded, std::nullopt},
      {"null", nullptr, std::nullopt},
      {"empty", "", std::nullopt},
      {"not a date", "soon", std::nullopt},
      {"a number", 12, std::nullopt},
      {"UTC", "2024-05-06T07:08:09.250Z", core::DateTime::utc(2024, 5, 6, 7, 8, 9, 250)},
      {"blank form", "2024-05-06 07:08:09.000Z", core::DateTime::utc(2024, 5, 6, 7, 8, 9)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Json j = r.value.is_discarded() ? kCall : with(kCall, "eventDateTime", r.value);
    const CampaignCall c = CampaignCall::fromJson(j);
    EXPECT_EQ(c.eventDateTime, r.expected);
    EXPECT_EQ(c.callId, "c") << "the record is still read";
  }
}

TEST(CampaignRecords, WritingKeepsOptionalKeysOutWhenUnset) {
  const CampaignCall bare = CampaignCall::fromJson(kCall);
  EXPECT_EQ(bare.toJson(), kCall);
  std::vector<std::string> keys;
  const Json bareJson = bare.toJson();
  for (auto it = bareJson.begin(); it != bareJson.end(); ++it) keys.push_back(it.key());
  // Order counts in this comparison: "contactPrimaryNumber" before "contactGroupId" is not
  // alphabetical, so a writer that sorted its keys would fail.
  EXPECT_EQ(keys, (std::vector<std::string>{"callId", "contactId", "contactName", "contactPrimaryNumber", "contactGroupId",
                                            "userId", "dialledAt", "outcome", "duration"}));

  CampaignCall full = bare;
  full.userName = "Agent A";
  full.userDefaultOutboundCallerId = "+4420";
  full.campaignDDI = "+4421";
  full.phoneType = "Yealink";
  full.eventDateTime = core::DateTime::utc(2024, 5, 6, 7, 8, 9, 5);
  const Json written = full.toJson();
  // The 5 milliseconds are padded to three digits, and a blank parts date from time. The reader
  // must accept this form for the round trip below to hold.
  EXPECT_EQ(written["eventDateTime"], "2024-05-06 07:08:09.005Z");
  EXPECT_EQ(written["phoneType"], "Yealink");
  EXPECT_EQ(CampaignCall::fromJson(written), full) << "what is written reads back the same";

  const UpcomingCall u = UpcomingCall::fromJson(kUpcoming);
  EXPECT_EQ(u.toJson(), kUpcoming);
  UpcomingCall named = u;
  named.contactName = "Bo";
  named.lastDialled = "2024-05-06T07:08:09Z";
  named.lastAssignedAgentId = "a1";
  EXPECT_EQ(UpcomingCall::fromJson(named.toJson()), named);
}

TEST(CampaignRecords, EqualityTakesEveryField) {
  const UpcomingCall u = UpcomingCall::fromJson(kUpcoming);
  UpcomingCall other = u;
  other.lastDialled = "2024-05-06T07:08:09Z";
  EXPECT_NE(u, other);
  EXPECT_EQ(u, UpcomingCall::fromJson(kUpcoming));
  CampaignCall a = CampaignCall::fromJson(kCall);
  CampaignCall b = a;
  b.eventDateTime = core::DateTime::utc(2024);
  EXPECT_NE(a, b);
  // Restored first, so that the outcome is the only difference; the changed time would make the
  // two unequal by itself.
  b = a;
  b.outcome = "call answered";
  EXPECT_NE(a, b) << "the value compares texts as they are; only the rules ignore case";
}

}  // namespace
