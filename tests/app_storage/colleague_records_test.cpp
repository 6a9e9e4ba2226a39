// Teammates, teams, campaigns, notes and the user's own numbers through real files.
#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"
#include "app_storage/realm_storage/campaigns/models/r_campaign.h"
#include "app_storage/realm_storage/notes/models/r_note.h"
#include "app_storage/realm_storage/teammates/models/r_teammate.h"
#include "app_storage_fixture.h"

using namespace app_storage;
using namespace storage_test;

namespace {

// Each stored text takes two paths, the mapping function alone and a whole record turned into an
// entity, and both must give the same name. Three spellings of a status are covered: lower case,
// capitalised and upper case. Text is not trimmed, so " available" with its leading space gives
// NONE, as do an unlisted word, a null string and a missing value.
TEST(ColleagueRecords, PresenceMapping) {
  const struct {
    std::optional<QString> stored;
    const char* expected;
  } cases[] = {{QStringLiteral("available"), "AVAILABLE"}, {QStringLiteral("Available"), "AVAILABLE"},
               {QStringLiteral("AVAILABLE"), "AVAILABLE"}, {QStringLiteral("busy"), "BUSY"},
               {QStringLiteral("Offline"), "OFFLINE"},     {QStringLiteral(" available"), "NONE"},
               {QStringLiteral("away"), "NONE"},          {QString(), "NONE"},
               {std::nullopt, "NONE"}};
  for (const auto& c : cases) {
    EXPECT_EQ(mapPresenceStatusFromString(c.stored), QString::fromLatin1(c.expected)) << c.stored.value_or("<none>").toStdString();
    RTeammate::Fields f;
    f.presenceStatus = c.stored;
    EXPECT_EQ(entities::presenceStatusName(RTeammate(QStringLiteral("t"), f).toTeammate().presenceStatus), QString::fromLatin1(c.expected));
  }
}

// Shows which keys a reader can do without. A number lacking "active" counts as active, but one
// lacking "createdAt" throws; a teammate needs its "id" and a team its "name".
TEST(ColleagueRecords, EmbeddedNumbersReadAndRefuse) {
  EXPECT_TRUE(r_teammate::RPhoneNumber::fromEJson(Json::parse(
                  R"({"id": "n", "number": "1", "routingType": "USER", "createdAt": {"$date": "2024-01-01T00:00:00Z"}})"))
                  .active());
  EXPECT_THROW(r_teammate::RPhoneNumber::fromEJson(Json::parse(R"({"id": "n", "number": "1", "routingType": "USER"})")),
               object_db::Error);
  EXPECT_THROW(RTeammate::fromEJson(Json::parse(R"({"firstName": "A"})")), object_db::Error);
  EXPECT_THROW(r_team::RTeam::fromEJson(Json::parse(R"({"id": "t"})")), object_db::Error);
  EXPECT_EQ(r_team::RTeam::fromEJson(Json::parse(R"({"id": "t", "name": "S"})")).name(), QStringLiteral("S"));
}

class ColleagueFilesTest : public StorageTest {};

// Takes a teammate from entity to record, through the file and back to an entity. The record is
// added inside a plain realm write, so the test depends on no save method of the storage.
TEST_F(ColleagueFilesTest, ATeammateComesBackWithItsNumbersInOrder) {
  auto s = start();
  entities::Teammate t;
  t.id = QStringLiteral("tm1");
  t.firstName = QStringLiteral("Zoë");
  t.extension = QStringLiteral("101");
  t.presence = Json("available");
  t.teamIds = QStringList{QStringLiteral("a"), QStringLiteral("b")};
  t.supervisedTeamIds = QStringList{};
  t.phoneNumbers.emplace();
  for (int i = 0; i < 3; ++i) {
    entities::TeammatePhoneNumber n;
    n.id = QStringLiteral("n%1").arg(i);
    n.number = QStringLiteral("+1%1").arg(i);
    n.routingType = QStringLiteral("USER");
    // Only the middle number is inactive, so a flag that was lost or moved to a neighbour would
    // show. For i = 1 the number is "n1", "+11", created on 2 January.
    n.active = i != 1;
    n.createdAt = core::DateTime::utc(2024, 1, 1 + i);
    t.phoneNumbers->push_back(n);
  }
  // The fourth number is appended to the record after conversion, so it must land behind the three
  // that came from the entity.
  RTeammate r = app_storage::RTeammate::fromEntity(t);
  r_teammate::RPhoneNumber::Fields extra;
  extra.carrier = QStringLiteral("Telco");
  extra.city = QStringLiteral("Köln");
  r.appendPhoneNumber(r_teammate::RPhoneNumber(QStringLiteral("n3"), QStringLiteral("+13"), QStringLiteral("USER"),
                                               core::DateTime::utc(2024, 2, 1), extra));
  s->teammatesRealm().write([&] { s->teammatesRealm().add(r.object()); });
  const entities::Teammate back = s->getTeammates().first().toTeammate();
  // No default number was ever set, and none may be made up from the list on the way back.
  EXPECT_FALSE(back.defaultPhoneNumber);
  // Three numbers from the loop plus the appended one. This is an ASSERT because the lines below
  // index into the list.
  ASSERT_EQ(back.phoneNumbers->size(), 4u);
  EXPECT_EQ((*back.phoneNumbers)[1].id, QStringLiteral("n1"));
  EXPECT_FALSE((*back.phoneNumbers)[1].active);
  // The carrier and city given to the fourth number must not appear in the entity's JSON. It also
  // counts as active, although its extra fields never say so.
  EXPECT_EQ((*back.phoneNumbers)[3].toJson(),
            (entities::TeammatePhoneNumber{"n3", true, {}, "+13", "USER", {}, {}, core::DateTime::utc(2024, 2, 1), {}}.toJson()));
  EXPECT_EQ(back.teamIds, (QStringList{"a", "b"}));
  EXPECT_EQ(back.presenceStatus, entities::TeammatePresenceStatus::NONE);  // the writer leaves the status out
  // The presence JSON is kept apart from the status: it survives the trip even though the status
  // reads NONE.
  EXPECT_EQ(back.presence, Json("available"));
}

// Three saves in a row: two teams, then one of them renamed, then an empty list. A team missing
// from a later list stays stored, so callers can't use a save to remove one.
TEST_F(ColleagueFilesTest, TeamsAreKeptByIdAndNeverDroppedBySync) {
  auto s = start();
  s->saveTeams({r_team::RTeam(QStringLiteral("t1"), QStringLiteral("Sales")), r_team::RTeam(QStringLiteral("t2"), QStringLiteral("Ops"))});
  s->saveTeams({r_team::RTeam(QStringLiteral("t1"), QStringLiteral("Sales EU"))});
  s->saveTeams({});
  const auto teams = s->getTeams().list();
  // Still two: "t1" was updated in place rather than added again, and neither the shorter nor the
  // empty list removed "t2".
  ASSERT_EQ(teams.size(), 2u);
  // The renamed team also keeps its place ahead of "t2".
  EXPECT_EQ(teams[0].name(), QStringLiteral("Sales EU"));
  EXPECT_EQ(teams[1].id(), QStringLiteral("t2"));
}

TEST_F(ColleagueFilesTest, CampaignRemovalAndBareNotes) {
  auto s = start();
  // Deleting an id that isn't stored must pass quietly, here with no campaign saved yet.
  s->deleteCampaign(QStringLiteral("none"));
  s->campaignsRealm().write([&] {
    // The apostrophe in the id checks that deletion matches it as plain text; an id pasted
    // unescaped into a quoted query would break there.
    s->campaignsRealm().add(RCampaign(QStringLiteral("c'1"), QStringLiteral("Spring"), core::DateTime::utc(2024, 3, 1)).object());
    s->campaignsRealm().add(RCampaign(QStringLiteral("c2"), QStringLiteral("Fall"), core::DateTime::utc(2024, 9, 1)).object());
  });
  s->deleteCampaign(QStringLiteral("c'1"));
  ASSERT_EQ(s->campaignsRealm().all(u"RCampaign").count(), 1);
  EXPECT_EQ(RCampaign(s->campaignsRealm().all(u"RCampaign").first()).campaignId(), QStringLiteral("c2"));
  // Pins the number of stored properties, so adding or removing one in the campaign schema has to
  // be matched here.
  EXPECT_EQ(RCampaign::schema().properties().size(), 25u);

  // A note built from one argument alone must be storable, and its optional fields must read back
  // as missing rather than as empty text.
  s->notesRealm().write([&] { s->notesRealm().add(RNote(QStringLiteral("s1")).object()); });
  const RNote note(s->notesRealm().all(u"RNote").first());
  EXPECT_FALSE(note.notes());
  EXPECT_FALSE(note.contactId());
  ASSERT_TRUE(s->clearAllRealmDatabases());
  // The realms are queried straight after the clearing, so they must remain usable and simply hold
  // no records.
  EXPECT_EQ(s->campaignsRealm().all(u"RCampaign").count(), 0);
  EXPECT_EQ(s->notesRealm().all(u"RNote").count(), 0);
}

TEST_F(ColleagueFilesTest, TheUsersNumbersComeBackWithTheirOwnership) {
  auto s = start();
  // Builds numbers that differ only in id, routing text and ownership; an ownership of nullopt
  // leaves that field unset.
  auto number = [](const char* id, const char* routing, std::optional<QString> ownership) {
    r_user_phone_numbers::RPhoneNumber::Fields f;
    f.ownershipType = ownership;
    f.name = QStringLiteral("Main");
    return r_user_phone_numbers::RPhoneNumber(QString::fromLatin1(id), QStringLiteral("+1555"), QString::fromLatin1(routing),
                                              core::DateTime::utc(2024, 1, 1), f);
  };
  s->saveUserPhoneNumbers(RUserPhoneNumbers(
      QStringLiteral("u1"), {number("a", "QUEUE", QStringLiteral("SHARED")), number("b", "NONSENSE", std::nullopt),
                             number("c", "Unknown", QStringLiteral("PRIVATE"))}));
  // Saves the same user again with a shorter list: "a" is unchanged, "b" gets another routing type
  // and "c" is left out.
  s->saveUserPhoneNumbers(
      RUserPhoneNumbers(QStringLiteral("u1"), {number("a", "QUEUE", QStringLiteral("SHARED")), number("b", "EXTENSION", {})}));
  const auto stored = s->getUserPhoneNumbers(QStringLiteral("u1"));
  ASSERT_TRUE(stored);
  const auto numbers = stored->phoneNumbers();
  // The user's list follows the latest save, so "c" is no longer in it.
  ASSERT_EQ(numbers.size(), 2u);
  // Five numbers were listed over both saves, but only three records exist: "a" and "b" were
  // reused, and "c" stays stored without being in the list.
  EXPECT_EQ(s->userPhoneNumbersRealm().all(u"RPhoneNumber").count(), 3);  // reused by id when listed again
  const graphql::PhoneNumber a = numbers[0].toSchemaPhoneNumber();
  EXPECT_EQ(a.routingType, graphql::PhoneNumberRoutingType::QUEUE);
  ASSERT_TRUE(a.ownershipType);
  EXPECT_EQ(*a.ownershipType, graphql::PhoneNumberOwnershipType::SHARED);
  EXPECT_FALSE(numbers[1].toSchemaPhoneNumber().ownershipType);
  // Unrecognised routing text falls back to NOT_ROUTED, while the literal "Unknown" has an enum
  // value of its own. The two must not be merged.
  EXPECT_EQ(number("x", "NONSENSE", {}).toSchemaPhoneNumber().routingType, graphql::PhoneNumberRoutingType::NOT_ROUTED);
  EXPECT_EQ(number("x", "Unknown", {}).toSchemaPhoneNumber().routingType, graphql::PhoneNumberRoutingType::Unknown);
  // The quote and the words after it belong to the id being looked up, so this must find nobody
  // rather than match "u1".
  EXPECT_FALSE(s->getUserPhoneNumbers(QStringLiteral("u1\" OR 1=1")));

  const auto g = graphql::PhoneNumber::fromJson(Json::parse(R"({"id": "n", "active": false, "number": "+1",
      "routingType": "EXTENSION", "routingData": "x", "createdAt": "2024-05-01T00:00:00Z", "ownershipType": "PRIVATE"})"));
  const auto r = r_user_phone_numbers::RPhoneNumber::fromGraphql(g);
  EXPECT_EQ(r.routingType(), QStringLiteral("EXTENSION"));
  EXPECT_EQ(r.ownershipType(), QStringLiteral("PRIVATE"));
  // The JSON carries routing data, yet the record holds none, and the conversion back can't
  // restore it. The explicit false for "active" does survive.
  EXPECT_FALSE(r.routingData());
  EXPECT_FALSE(r.active());
  EXPECT_FALSE(r.toSchemaPhoneNumber().routingData);
}

}  // namespace
