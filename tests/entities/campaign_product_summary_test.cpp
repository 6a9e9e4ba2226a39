// Campaign, product and call-summary records.
#include <gtest/gtest.h>

#include <unordered_set>

#include "../utils/qstring_printer.h"
#include "entities/campaign.h"
#include "entities/historical_summary.h"
#include "entities/json_read.h"
#include "entities/product.h"

namespace entities {
namespace {

// Holds all 25 keys and mixes the forms the reader must accept: whole numbers and reals for the
// same kind of field, a null time, a time with microseconds, and a deletedAt without a zone mark.
const char* kCampaign = R"({"campaignId": "c1", "campaignName": "Spring", "groupId": "g", "active": true,
  "wrapUpTime": 30, "maxBusyRetries": 2, "maxNoAnswerRetries": 3, "maxVoicemailRetries": 1, "maxRingingTime": 25.5,
  "busyRetryInterval": 60, "voicemailRetryInterval": 120.0, "noAnswerRetryInterval": 90, "ddi": "+14155550100",
  "prioritizeUncalled": false, "startDate": "2024-05-01T00:00:00.000Z", "endDate": "2024-06-01T00:00:00.000Z",
  "description": "d", "isDeleted": false, "isDraft": false, "agentCount": 4, "contactCount": 100, "priority": 1,
  "createdAt": "2024-04-01T10:20:30.123456Z", "updatedAt": null, "deletedAt": "2024-07-01T00:00:00.000"})";

TEST(CampaignRecord, RoundTripAndRealsFromWholeNumbers) {
  const Campaign c = Campaign::fromJson(Json::parse(kCampaign));
  EXPECT_EQ(c.wrapUpTime, 30.0);
  // The 30 in the text is whole, but the field is a real and is written as one.
  EXPECT_TRUE(c.toJson()["wrapUpTime"].is_number_float());
  EXPECT_FALSE(c.updatedAt);
  EXPECT_EQ(c.createdAt, core::DateTime::utc(2024, 4, 1, 10, 20, 30, 123, 456));
  ASSERT_TRUE(c.deletedAt);
  // A time without the trailing Z is read as local time.
  EXPECT_FALSE(c.deletedAt->isUtc());
  const Json written = c.toJson();
  // As many keys as were read: the null updatedAt is written too.
  EXPECT_EQ(written.size(), 25u);
  EXPECT_TRUE(written["updatedAt"].is_null());
  EXPECT_EQ(written["createdAt"], "2024-04-01T10:20:30.123456Z");
  // Covers the local deletedAt as well, whose missing zone mark has to survive being written and
  // read again.
  const Campaign back = Campaign::fromJson(written);
  EXPECT_EQ(back, c);
  EXPECT_EQ(back.hash(), c.hash());

  Campaign other = c;
  other.priority = 2;
  EXPECT_NE(other, c);
  // The campaign and its reread copy fall together, which needs equal hashes as well as equality;
  // only the one with another priority adds a second entry.
  EXPECT_EQ((std::unordered_set<Campaign>{c, back, other}).size(), 2u);

  // The name and the creation time are all a campaign needs. The rest stays absent, is written as
  // null, and reads back to an equal record.
  const Campaign minimal = Campaign::fromJson(Json::parse(R"({"campaignName": "M", "createdAt": "2024-04-01T00:00:00Z"})"));
  EXPECT_EQ(Campaign::fromJson(minimal.toJson()), minimal);
  EXPECT_TRUE(minimal.toJson()["campaignId"].is_null());
}

// Each row has one fault: a required key left out, a value of the wrong kind, or a time that
// cannot be read. An unreadable time throws the same JsonTypeError as a wrong kind, so a caller
// has one error to catch. A count such as agentCount refuses 4.5, although real fields accept
// whole numbers.
TEST(CampaignRecord, WrongKindsFail) {
  const char* bad[] = {
      R"({"createdAt": "2024-04-01T00:00:00Z"})",
      R"({"campaignName": 5, "createdAt": "2024-04-01T00:00:00Z"})",
      R"({"campaignName": "M"})",
      R"({"campaignName": "M", "createdAt": "April"})",
      R"({"campaignName": "M", "createdAt": "2024-04-01T00:00:00Z", "updatedAt": "later"})",
      R"({"campaignName": "M", "createdAt": "2024-04-01T00:00:00Z", "updatedAt": 5})",
      R"({"campaignName": "M", "createdAt": "2024-04-01T00:00:00Z", "active": "yes"})",
      R"({"campaignName": "M", "createdAt": "2024-04-01T00:00:00Z", "agentCount": 4.5})",
      R"({"campaignName": "M", "createdAt": "2024-04-01T00:00:00Z", "maxRingingTime": "25"})",
      R"({"campaignName": "M", "createdAt": "2024-04-01T00:00:00Z", "ddi": 1})",
  };
  for (const char* text : bad) EXPECT_THROW(Campaign::fromJson(Json::parse(text)), JsonTypeError) << text;
}

TEST(ProductRecord, JsonWritesPresentPartsOnly) {
  // The restriction list is written even when empty; the absent parts get no key.
  EXPECT_EQ((Product{"p1", {}, {}, {}, {}, {}, {}, {}, {}, {}}.toJson()),
            Json::parse(R"({"id": "p1", "restrictionSet": []})"));
  EXPECT_EQ(Allowance{}.toJson(), Json::object());
  Product p{"p1", "US", "United States", {}, "plan", "Pro", {}, {"SMS", "INTL"}, Allowance{}, Allowance{}};
  // Writing through the arrow needs a calls allowance to be present, which the Allowance{}
  // arguments above provide.
  p.callsAllowance->national = NationalAllowance{{"+1"}, true, {}};
  p.callsAllowance->international = InternationalAllowance{{"44", "33"}, false, 300};
  // A present but empty allowance is written as {}, and the national part has no allowanceValue
  // because none was set, while the international one writes its 300.
  EXPECT_EQ(p.toJson(), Json::parse(R"({"id": "p1", "isoCountryCode": "US", "countryName": "United States",
    "type": "plan", "name": "Pro", "restrictionSet": ["SMS", "INTL"], "smsAllowance": {}, "callsAllowance": {
      "national": {"phoneNumberPrefixes": ["+1"], "isAllowanceUnlimited": true},
      "international": {"callingCountryCodes": ["44", "33"], "isAllowanceUnlimited": false, "allowanceValue": 300}}})"));
}

// The form read and the form written differ. Paragraphs arrive as a text that itself holds JSON
// and leave as a real array, teamId is not written back, and sentences keep only their text,
// losing start and end.
TEST(HistoricalSummaryRecord, ReadsTheBackEndsFormAndWritesItsOwn) {
  const Json in = Json::parse(R"({"status": {"value": "COMPLETED"}, "summary": "Talked", "teamId": "t",
    "contact": {"firstName": "Bob"}, "agent": {"firstName": "Ann", "lastName": "Lee"}, "kestrelioUserId": "u",
    "id": "s1", "direction": {"value": "INBOUND"}, "localCallerIdNumber": "+1", "remoteCallerIdNumber": "+2",
    "recordingId": "r", "duration": 61, "createdAt": "2024-05-01T10:20:30.000Z",
    "paragraphs": "[{\"end\": 2.5, \"start\": 0, \"speaker\": 1.9, \"num_words\": 4, \"sentences\": [{\"text\": \"Hi\", \"start\": 0, \"end\": 1}, null]}]"})");
  const HistoricalSummary s = HistoricalSummary::fromJson(in);
  EXPECT_EQ(s.status->value, "COMPLETED");
  EXPECT_EQ(s.contact->lastName, std::nullopt);
  EXPECT_EQ(s.createdAt, "2024-05-01T10:20:30.000Z");
  ASSERT_EQ(s.paragraphs.size(), 1u);
  // The fraction is cut off, not rounded: 1.9 becomes 1.
  EXPECT_EQ(s.paragraphs[0].speaker, 1);
  EXPECT_EQ(s.paragraphs[0].start, 0.0);
  ASSERT_TRUE(s.paragraphs[0].sentences);
  ASSERT_EQ(s.paragraphs[0].sentences->size(), 2u);
  // A null sentence stays in the list as an absent entry, so the others keep their positions and
  // null is written back.
  EXPECT_FALSE((*s.paragraphs[0].sentences)[1]);
  EXPECT_EQ(s.toJson(), Json::parse(R"({"status": {"value": "COMPLETED"}, "summary": "Talked",
    "contact": {"firstName": "Bob", "lastName": null}, "agent": {"firstName": "Ann", "lastName": "Lee"},
    "kestrelioUserId": "u", "id": "s1", "direction": {"value": "INBOUND"}, "localCallerIdNumber": "+1",
    "remoteCallerIdNumber": "+2", "recordingId": "r", "duration": 61, "createdAt": "2024-05-01T10:20:30.000Z",
    "paragraphs": [{"end": 2.5, "start": 0.0, "speaker": 1, "num_words": 4,
                    "sentences": [{"text": "Hi"}, null]}]})"));
}

TEST(HistoricalSummaryRecord, EmptySummaryHasNoCreationTime) {
  // Missing keys and explicit nulls must give the same record.
  for (const char* text : {"{}", R"({"createdAt": null, "paragraphs": null, "status": null})"}) {
    const HistoricalSummary s = HistoricalSummary::fromJson(Json::parse(text));
    EXPECT_FALSE(s.createdAt) << text;
    EXPECT_FALSE(s.status);
    EXPECT_TRUE(s.paragraphs.empty());
    // Absent plain fields are written as null, but status, contact, agent and direction are left
    // out altogether.
    EXPECT_EQ(s.toJson(), Json::parse(R"({"summary": null, "kestrelioUserId": null, "id": null,
      "localCallerIdNumber": null, "remoteCallerIdNumber": null, "recordingId": null, "duration": null,
      "createdAt": null, "paragraphs": []})"));
  }
  // The creation time is kept as text and not parsed as a date, so a number is taken over as its
  // digits.
  EXPECT_EQ(HistoricalSummary::fromJson(Json::parse(R"({"createdAt": 1714558830})")).createdAt, "1714558830");
  EXPECT_EQ(HistoricalSummary{}.toJson(), HistoricalSummary::fromJson(Json::object()).toJson());
}

TEST(HistoricalSummaryRecord, WrongKindsFail) {
  const char* bad[] = {
      R"({"paragraphs": []})",
      R"({"paragraphs": "not json"})",
      R"({"paragraphs": "{\"a\": 1}"})",
      R"({"paragraphs": "[1]"})",
      R"({"paragraphs": "[{\"speaker\": \"one\"}]"})",
      R"({"paragraphs": "[{\"sentences\": [1]}]"})",
      R"({"paragraphs": "[{\"sentences\": [{\"end\": \"x\"}]}]"})",
      R"({"status": "COMPLETED"})",
      R"({"direction": ["INBOUND"]})",
      R"({"contact": "Bob"})",
      R"({"agent": {"firstName": 1}})",
      R"({"duration": 6.5})",
      R"({"summary": 5})",
  };
  for (const char* text : bad) EXPECT_THROW(HistoricalSummary::fromJson(Json::parse(text)), JsonTypeError) << text;
}

}  // namespace
}  // namespace entities
