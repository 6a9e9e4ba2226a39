// Shared records made from the back end's product, phone-number and summary records.
#include "graphql/conversions/user_records.h"

#include <gtest/gtest.h>

#include "../../utils/qstring_printer.h"

namespace conversions {
namespace {

TEST(UserRecordConversions, ProductWithTextAllowanceValues) {
  // Allowance values arrive as text and leave as numbers: "1000" becomes 1000, while "lots" cannot
  // be read as a number and its key is left out. Null entries are dropped from restrictionSet and
  // from the prefixes, and status does not appear in the result.
  const auto g = graphql::Product::fromJson(Json::parse(R"({"id": "p1", "name": "Pro", "status": "ACTIVE",
    "restrictionSet": ["NO_SMS", null, "NO_INTL"], "callsAllowance": {"national": {"phoneNumberPrefixes": ["+1", null], "allowanceValue": "1000"},
                       "international": {"callingCountryCodes": ["44"], "isAllowanceUnlimited": true,
                                         "allowanceValue": "lots"}}})"));
  EXPECT_EQ(productFromGraphql(g).toJson(), Json::parse(R"({"id": "p1", "name": "Pro", "restrictionSet": ["NO_SMS", "NO_INTL"], "callsAllowance": {
    "national": {"phoneNumberPrefixes": ["+1"], "allowanceValue": 1000},
    "international": {"callingCountryCodes": ["44"], "isAllowanceUnlimited": true}}})"));
  const auto bare = graphql::Product::fromJson(Json::parse(R"({"id": "p2"})"));
  // With only an id given, restrictionSet is still written, as an empty list, while name and
  // callsAllowance are omitted.
  EXPECT_EQ(productFromGraphql(bare).toJson(), Json::parse(R"({"id": "p2", "restrictionSet": []})"));
}

TEST(UserRecordConversions, OwnPhoneNumber) {
  const auto g = graphql::PhoneNumber::fromJson(Json::parse(R"({"id": "n1", "active": true, "number": "+14155550100",
    "routingType": "QUEUE", "routingData": "q1", "createdAt": "2024-05-01T00:00:00Z", "ownershipType": "SHARED"})"));
  const entities::PhoneNumber n = phoneNumberFromGraphql(g);
  EXPECT_EQ(n.routingType, "QUEUE");
  // The input has no name, and the record holds an empty text for it, not an unset value.
  EXPECT_EQ(n.name, "");
  // The input carries routingData "q1", yet the field is unset in the converted record.
  EXPECT_FALSE(n.routingData);
  EXPECT_EQ(n.ownershipType, "SHARED");
  EXPECT_EQ(n.createdAt, core::DateTime::utc(2024, 5, 1));
  auto g2 = g;
  // Resetting the field on a copy leaves g as it was, so the last line can convert g a second time
  // and expect a record equal to the first.
  g2.ownershipType.reset();
  EXPECT_FALSE(phoneNumberFromGraphql(g2).ownershipType);
  EXPECT_EQ(phoneNumberFromGraphql(g), n);
}

TEST(UserRecordConversions, SummaryFromTheBackEndsRecordAndItsJson) {
  const Json in = Json::parse(R"({"status": "PENDING", "direction": "OUTBOUND", "agent": {"firstName": "Ann"},
    "createdAt": "2024-05-01T10:20:30.000Z", "duration": 12, "paragraphs": "[]", "transcript": "x"})");
  const auto g = graphql::CallSummary::fromJson(in);
  const entities::HistoricalSummary direct = summaryFromGraphql(g);
  // The second route writes the back end's record to JSON and reads the shared record from that;
  // both routes must end in the same JSON.
  const entities::HistoricalSummary viaJson = entities::HistoricalSummary::fromJson(g.toJson());
  EXPECT_EQ(direct.toJson(), viaJson.toJson());
  EXPECT_EQ(direct.status->value, "PENDING");
  // createdAt is kept as text here, unlike the phone number's DateTime above, so the milliseconds
  // must match character for character.
  EXPECT_EQ(direct.createdAt, "2024-05-01T10:20:30.000Z");
  // An empty object is a valid summary: the missing time and status stay unset and no error is
  // raised.
  EXPECT_FALSE(summaryFromGraphql(graphql::CallSummary::fromJson(Json::object())).createdAt);
  EXPECT_FALSE(summaryFromGraphql(graphql::CallSummary::fromJson(Json::object())).status);
}

TEST(UserRecordConversions, TranscriptParagraphKeepsSentenceTexts) {
  const auto g = graphql::TranscribedParagraph::fromJson(Json::parse(R"({"start": 1.5, "speaker": 2,
    "sentences": [{"text": "Hello", "start": 1.5, "end": 2}, null]})"));
  // A sentence keeps only its text; its start and end are dropped. A null sentence keeps its place
  // in the list, and the paragraph's own missing end and num_words are written as null instead of
  // being left out.
  EXPECT_EQ(paragraphFromGraphql(g).toJson(), Json::parse(R"({"end": null, "start": 1.5, "speaker": 2,
    "num_words": null, "sentences": [{"text": "Hello"}, null]})"));
}

}  // namespace
}  // namespace conversions
