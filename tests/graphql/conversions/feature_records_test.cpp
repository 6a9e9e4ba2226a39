// Contact, voicemail, campaign and colleague records made from the back end's records.
#include "graphql/conversions/feature_records.h"

#include <gtest/gtest.h>

#include "../../utils/qstring_printer.h"
#include "models/participant.h"
#include "utils/user_locale_provider.h"

namespace conversions {
namespace {

// Compares two routes from the same JSON: through graphql::Contact and contactFromGraphql, and
// straight through entities::Contact::fromJson. The input mixes an empty list, a null list item, a
// partly filled phone and address, and times with and without milliseconds, so the two routes have
// to agree on those cases too.
TEST(FeatureRecordConversions, ContactKeepsEveryFieldAsItsJsonFormWould) {
  const Json in = Json::parse(R"({"__typename": "Contact", "id": "c1", "firstName": "Ann", "entity": "Lead",
    "phoneNumbers": ["+14155550123"], "emails": [], "updatedAt": "2024-05-01T10:20:30.123Z",
    "lastSyncDate": "2024-05-02T00:00:00Z", "phones": [null, {"name": "work", "dialCountryCode": 44}],
    "address": {"zipCode": "12345"}, "type": "CRM", "teamId": "t"})");
  const entities::Contact direct = contactFromGraphql(graphql::Contact::fromJson(in));
  EXPECT_EQ(direct, entities::Contact::fromJson(in));
  EXPECT_TRUE(direct.isCRM());
  ASSERT_TRUE(direct.phones);
  // A null entry in the phones list keeps its place as an empty element, so the phone after it is
  // still found at index 1.
  EXPECT_FALSE((*direct.phones)[0]);
  EXPECT_EQ((*direct.phones)[1]->dialCountryCode, 44);
  // With no phones key the field stays unset, which is a different state from an empty list.
  EXPECT_FALSE(contactFromGraphql(graphql::Contact::fromJson(Json::parse(
                   R"({"__typename": "Contact", "id": "c2", "updatedAt": "2024-05-01T10:20:30Z"})")))
                   .phones);
}

TEST(FeatureRecordConversions, VoicemailFlagsAndMapping) {
  const auto g = graphql::Voicemail::fromJson(Json::parse(R"({"__typename": "Voicemail", "id": "v1",
    "createdAt": "2024-05-01T10:20:30Z", "updatedAt": "2024-05-01T10:21:00Z", "userId": "u", "customerId": "cu",
    "duration": 17, "contactMapping": {"contactId": "k", "contactName": "Kay Lee"}, "fileSize": 2048})"));
  const entities::Voicemail v = voicemailFromGraphql(g);
  // The JSON has neither an isRead nor an isDeleted key, so these two lines fix what an absent
  // flag becomes: false.
  EXPECT_FALSE(v.isRead);
  EXPECT_FALSE(v.isDeleted);
  EXPECT_EQ(v.duration, 17);
  EXPECT_EQ(v.fileSize, 2048);
  // The mapping holds one text, "Kay Lee", and getContactName gives it back as two parts, "Kay"
  // and "Lee".
  EXPECT_EQ(v.getContactName(), (entities::NameParts{"Kay", "Lee"}));
  // The time came in without milliseconds; toJson writes them out, so 10:20:30Z becomes
  // 10:20:30.000Z.
  EXPECT_EQ(v.toJson()["createdAt"], "2024-05-01T10:20:30.000Z");
}

TEST(FeatureRecordConversions, CampaignMatchesItsJsonRoundTrip) {
  const auto g = graphql::Campaign::fromJson(Json::parse(R"({"__typename": "Campaign", "campaignName": "Spring",
    "createdAt": "2024-04-01T00:00:00Z", "wrapUpTime": 30, "agentCount": 3, "active": true, "isDraft": false,
    "startDate": "2024-05-01", "deletedAt": "2024-07-01T00:00:00Z"})"));
  const entities::Campaign c = campaignFromGraphql(g);
  EXPECT_EQ(c.wrapUpTime, 30.0);
  EXPECT_EQ(c.agentCount, 3);
  // Writing the converted record to JSON and reading it back must give an equal record, so a
  // compared field that only one of toJson and fromJson handles would show up here.
  EXPECT_EQ(entities::Campaign::fromJson(c.toJson()), c);
}

TEST(FeatureRecordConversions, ColleagueBecomesACallParty) {
  // The locale is declared before the scoped provider that is given it, so it is still alive when
  // the provider is destroyed.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scoped{locale};
  const auto g = graphql::Teammate::fromJson(Json::parse(R"({"id": "t1", "firstName": "Tom", "lastName": "Ray",
    "active": true, "email": "t@x.io", "role": "AGENT", "status": "ACTIVE", "extension": "205",
    "image": {"url": "https://img/t1"}, "presence": "busy",
    "phoneNumbers": [{"id": "n1", "active": true, "number": "+14155550199", "routingType": "EXTENSION",
                      "createdAt": "2024-01-01T00:00:00Z"}],
    "createdAt": "2024-01-01T00:00:00Z", "updatedAt": "2024-01-02T00:00:00Z"})"));
  const entities::Teammate t = teammateFromGraphql(g);
  // The nested image object is flattened: only its url reaches the record, as imageUrl.
  EXPECT_EQ(t.imageUrl, "https://img/t1");
  EXPECT_EQ(t.role, "AGENT");
  // The presence is held as a JSON value, so it is compared with Json("busy") and not with plain
  // text.
  EXPECT_EQ(t.presence, Json("busy"));
  const Json tj = t.toJson();
  EXPECT_EQ(tj["phoneNumbers"][0]["routingType"], "EXTENSION");
  EXPECT_EQ(tj["createdAt"], "2024-01-01T00:00:00.000Z");
  const models::Participant p = models::Participant::fromTeammate(t);
  // fromTeammate picks the extension, "205", as the number to call, even though the colleague also
  // has a full phone number.
  EXPECT_EQ(p.number, "205");
  EXPECT_EQ(p.imageUrl, "https://img/t1");
  EXPECT_EQ(p.initials(), "TR");
  // The by-number variant takes the number from the phoneNumbers list instead of the extension.
  EXPECT_EQ(models::Participant::fromTeammateByNumber(t).number, "+14155550199");
}

}  // namespace
}  // namespace conversions
