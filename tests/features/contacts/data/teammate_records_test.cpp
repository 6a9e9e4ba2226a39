// The colleague's records: the back end's model read from its JSON form and turned into
// the entity, the entity's own JSON form both ways, the stored record, and a team.
#include "entities/teammate_model.h"

#include <gtest/gtest.h>

#include "app_storage/realm_storage/teammates/models/r_teammate.h"
#include "entities/json_read.h"
#include "entities/team.h"
#include "../../../utils/qstring_printer.h"

namespace contacts {
namespace {

using S = entities::TeammatePresenceStatus;

// The id, such as "p-+15550001", differs from the number on purpose, so a test can tell which of
// the two ends up as the entity's id.
Json phone(const char* number) {
  return Json{{"id", std::string("p-") + number}, {"active", true}, {"name", "Direct"}, {"number", number},
              {"routingType", "EXTENSION"}, {"routingData", nullptr}, {"routingLocationName", nullptr},
              {"createdAt", "2024-05-06T07:08:09.000Z"}, {"updatedAt", nullptr}, {"ownershipType", "PRIVATE"},
              {"carrier", nullptr}, {"isSms", false}, {"status", nullptr}, {"accountName", nullptr},
              {"city", nullptr}, {"state", nullptr}, {"country", "US"}};
}

// A user as the teammate service hands it over (the GraphQL record's JSON form).
Json user() {
  // Enumerations and dates are plain text here, while the model writes them as {"value": ...}; the
  // reader has to take both forms. There is no imageUrl and no emergency key, so those start out
  // absent.
  return Json{{"id", "u1"}, {"firstName", "Ada"}, {"lastName", "Lovelace"}, {"active", true},
              {"email", "ada@company.test"}, {"role", "ADMIN"}, {"status", "ACTIVE"}, {"extension", "2001"},
              {"timezone", "UTC"}, {"image", {{"url", "https://media.test/ada.png"}}},
              {"defaultPhoneNumber", phone("+15550001")}, {"phoneNumbers", Json::array({phone("+15550001")})},
              {"presence", "available"}, {"createdAt", "2024-05-06T07:08:09.000Z"},
              {"updatedAt", "2024-05-07T07:08:09.000Z"}, {"teamIds", Json::array({"t1"})},
              {"supervisedTeamIds", Json::array()}};
}

// Takes the JSON by value and returns the changed copy, so calls can be nested and the caller's
// object stays as it was. A key that is not there yet is added.
Json with(Json j, const char* key, Json v) {
  j[key] = std::move(v);
  return j;
}
// Erasing a key that is not there does nothing, so a misspelt key would leave the JSON unchanged
// without a warning.
Json without(Json j, const char* key) {
  j.erase(key);
  return j;
}

// Returns the exception's message, or an empty string when the read succeeds. Exceptions not
// derived from std::exception pass through to the test.
QString failureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

TEST(TeammateModel, ReadsAndConvertsAsTheBackEndWritesIt) {
  struct Row {
    const char* name;
    Json json;
    // Runs on the converted entity. An ASSERT that fails inside it leaves only this lambda, so the
    // remaining rows still run.
    std::function<void(const entities::Teammate&)> check;
  };
  // An empty imageUrl counts as absent: the picture then comes from image.url, and if that is
  // empty too there is none. Presence ignores case, and a word such as "away" gives NONE instead
  // of an error. Times without a zone are read as local time, and a fraction of .5 means 500
  // milliseconds.
  const std::vector<Row> rows = {
      {"picture from image when imageUrl is empty", with(user(), "imageUrl", ""),
       [](const entities::Teammate& t) { EXPECT_EQ(t.imageUrl, QStringLiteral("https://media.test/ada.png")); }},
      {"no picture when both are empty", with(with(user(), "imageUrl", ""), "image", {{"url", ""}}),
       [](const entities::Teammate& t) { EXPECT_FALSE(t.imageUrl); }},
      {"imageUrl before image", with(user(), "imageUrl", "https://media.test/own.png"),
       [](const entities::Teammate& t) { EXPECT_EQ(t.imageUrl, QStringLiteral("https://media.test/own.png")); }},
      {"presence Available in any case", with(user(), "presence", "AvAiLaBlE"),
       [](const entities::Teammate& t) { EXPECT_EQ(t.presenceStatus, S::AVAILABLE); }},
      {"presence busy", with(user(), "presence", "Busy"),
       [](const entities::Teammate& t) { EXPECT_EQ(t.presenceStatus, S::BUSY); }},
      {"presence offline", with(user(), "presence", "offline"),
       [](const entities::Teammate& t) { EXPECT_EQ(t.presenceStatus, S::OFFLINE); }},
      {"presence away", with(user(), "presence", "away"),
       [](const entities::Teammate& t) { EXPECT_EQ(t.presenceStatus, S::NONE); }},
      {"presence absent", without(user(), "presence"),
       [](const entities::Teammate& t) { EXPECT_EQ(t.presenceStatus, S::NONE); }},
      {"role as {value}", with(user(), "role", {{"value", "SUPERVISOR"}}),
       [](const entities::Teammate& t) { EXPECT_EQ(t.role, QStringLiteral("SUPERVISOR")); }},
      {"role as a number: its text", with(user(), "role", 3),
       [](const entities::Teammate& t) { EXPECT_EQ(t.role, QStringLiteral("3")); }},
      {"no lists", without(without(without(user(), "phoneNumbers"), "teamIds"), "supervisedTeamIds"),
       [](const entities::Teammate& t) {
         // Missing lists must arrive as empty lists, not as null; this check comes first because
         // the next line dereferences all three.
         ASSERT_TRUE(t.phoneNumbers && t.teamIds && t.supervisedTeamIds);
         EXPECT_TRUE(t.phoneNumbers->empty() && t.teamIds->isEmpty() && t.supervisedTeamIds->isEmpty());
       }},
      {"a number's id is its number", user(),
       [](const entities::Teammate& t) {
         ASSERT_EQ(t.phoneNumbers->size(), 1u);
         // The back end's own id, "p-+15550001", is dropped in favour of the number, in the list
         // and in the default number alike.
         EXPECT_EQ((*t.phoneNumbers)[0].id, QStringLiteral("+15550001"));
         EXPECT_EQ(t.defaultPhoneNumber->id, QStringLiteral("+15550001"));
         EXPECT_EQ((*t.phoneNumbers)[0].routingType, QStringLiteral("EXTENSION"));
       }},
      {"inactive number kept", with(user(), "phoneNumbers", Json::array({with(phone("+1"), "active", false)})),
       [](const entities::Teammate& t) { EXPECT_FALSE((*t.phoneNumbers)[0].active); }},
      {"updatedAt {value} with a blank", with(user(), "updatedAt", {{"value", "2024-01-02 10:11:12"}}),
       [](const entities::Teammate& t) { EXPECT_EQ(t.updatedAt, core::DateTime::local(2024, 1, 2, 10, 11, 12)); }},
      {"date and time with a blank", with(user(), "createdAt", "2024-01-02 10:11:12.5"),
       [](const entities::Teammate& t) { EXPECT_EQ(t.createdAt->millisecond(), 500); }},
  };
  for (const Row& r : rows) {
    // Adds the row's name to failures reported inside the check, which otherwise would not tell
    // which row was running.
    SCOPED_TRACE(r.name);
    r.check(TeammateModel::fromJson(r.json).toEntity());
  }
}

TEST(TeammateModel, UnreadableUsersNameTheKey) {
  struct Row {
    const char* name;
    Json json;
    // The start of the expected message. For a fault inside a phone number it opens with the inner
    // key, such as "createdAt", not with "phoneNumbers".
    const char* says;
  };
  // A bare number as role is accepted as its text in the test above, but a number inside {"value":
  // ...} is refused here.
  const std::vector<Row> rows = {
      {"no id", without(user(), "id"), "\"id\""},
      {"id not text", with(user(), "id", 7), "\"id\""},
      {"number createdAt null", with(user(), "phoneNumbers", Json::array({with(phone("+1"), "createdAt", nullptr)})),
       "\"createdAt\": Date cannot be null"},
      {"number routingType null",
       with(user(), "defaultPhoneNumber", with(phone("+1"), "routingType", nullptr)), "\"routingType\": Value cannot be null"},
      {"number without active", with(user(), "phoneNumbers", Json::array({without(phone("+1"), "active")})), "\"active\""},
      {"number without number", with(user(), "phoneNumbers", Json::array({without(phone("+1"), "number")})), "\"number\""},
      {"a non-text team id", with(user(), "teamIds", Json::array({"t1", 5})), "\"teamIds\""},
      {"date object without text", with(user(), "updatedAt", {{"value", 3}}), "\"updatedAt\": Invalid date format: "},
      {"unreadable date", with(user(), "createdAt", "yesterday"), "\"createdAt\": Invalid date format: yesterday"},
      {"role object with a number", with(user(), "role", {{"value", 1}}), "\"role\""},
  };
  for (const Row& r : rows) {
    // Only fromJson is called, so the error has to come from reading and not from toEntity. A row
    // that reads without error gives an empty string, which fails the startsWith check.
    const QString failure = failureOf([&] { TeammateModel::fromJson(r.json); });
    EXPECT_TRUE(failure.startsWith(QString::fromLatin1(r.says))) << r.name << ": " << failure.toStdString();
  }
}

TEST(TeammateModel, WritesTheTwentyKeysAndEnumerationsAsObjects) {
  // Both lists are removed to show that the model keeps them as null; it is toEntity that turns
  // missing lists into empty ones.
  TeammateModel m = TeammateModel::fromJson(without(without(user(), "teamIds"), "phoneNumbers"));
  const Json j = m.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Compares names, count and order, so the JSON type has to keep insertion order. Fifteen keys
  // were read and twenty are written: keys without a value appear as well.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "firstName", "lastName", "active", "email", "role", "status",
                                            "extension", "timezone", "emergencyAddress", "emergencyPhoneNumber",
                                            "imageUrl", "image", "defaultPhoneNumber", "phoneNumbers", "presence",
                                            "createdAt", "updatedAt", "teamIds", "supervisedTeamIds"}));
  EXPECT_EQ(j["role"], Json({{"value", "ADMIN"}}));
  EXPECT_EQ(j["phoneNumbers"], nullptr);
  EXPECT_EQ(j["teamIds"], nullptr);
  EXPECT_EQ(j["createdAt"], Json({{"value", "2024-05-06T07:08:09.000Z"}}));
  EXPECT_EQ(j["image"], Json({{"url", "https://media.test/ada.png"}}));
  const Json p = j["defaultPhoneNumber"];
  // One key fewer than the 17 that phone() supplies.
  EXPECT_EQ(p.size(), 16u);
  EXPECT_EQ(p["routingType"], Json({{"value", "EXTENSION"}}));
  EXPECT_EQ(p["ownershipType"], Json({{"value", "PRIVATE"}}));
  EXPECT_EQ(p["updatedAt"], nullptr);
  // What it writes reads back the same.
  EXPECT_EQ(TeammateModel::fromJson(j).toJson(), j);
}

// updatedAt is cleared so that the tests also carry an empty optional through the JSON form and
// the stored record.
entities::Teammate colleague() {
  entities::Teammate t = TeammateModel::fromJson(user()).toEntity();
  t.updatedAt.reset();
  return t;
}

TEST(TeammateEntity, JsonFormBothWays) {
  const entities::Teammate t = colleague();
  const Json j = t.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Eighteen keys: the model's twenty without active, status and image, plus presenceStatus.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "firstName", "lastName", "email", "role", "extension", "timezone",
                                            "emergencyAddress", "emergencyPhoneNumber", "imageUrl",
                                            "defaultPhoneNumber", "phoneNumbers", "presence", "createdAt", "updatedAt",
                                            "teamIds", "supervisedTeamIds", "presenceStatus"}));
  // contains() must come first: j is const, and indexing a const object with a missing key is not
  // allowed.
  EXPECT_TRUE(j.contains("updatedAt") && j["updatedAt"].is_null());
  EXPECT_EQ(j["presenceStatus"], "AVAILABLE");
  // The entity's phone number is a smaller form than the model's, which writes 16 keys.
  EXPECT_EQ(j["defaultPhoneNumber"].size(), 9u);
  EXPECT_EQ(entities::Teammate::fromJson(j), t);

  struct Row {
    const char* name;
    Json json;
    std::optional<S> status;  // none: the read fails
  };
  // Stricter than the back end's presence: the exact upper-case name is needed, so "busy" fails
  // here although the model takes "Busy". Absent and null both give NONE.
  const std::vector<Row> rows = {
      {"BUSY", with(j, "presenceStatus", "BUSY"), S::BUSY},
      {"busy", with(j, "presenceStatus", "busy"), std::nullopt},
      {"absent", without(j, "presenceStatus"), S::NONE},
      {"null", with(j, "presenceStatus", nullptr), S::NONE},
      {"NONE", with(j, "presenceStatus", "NONE"), S::NONE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.status) {
      EXPECT_EQ(entities::Teammate::fromJson(r.json).presenceStatus, *r.status);
    } else {
      EXPECT_TRUE(failureOf([&] { entities::Teammate::fromJson(r.json); }).startsWith(QStringLiteral("\"presenceStatus\"")));
    }
  }
  // A number without "id" takes its number; one without "createdAt" or "active" is refused.
  Json numbers = j["phoneNumbers"];
  // Edits a copy of the list, so j stays whole for the later checks.
  numbers[0].erase("id");
  EXPECT_EQ((*entities::Teammate::fromJson(with(j, "phoneNumbers", numbers)).phoneNumbers)[0].id, QStringLiteral("+15550001"));
  // The entry now lacks both id and createdAt. The missing id was accepted just above, so the
  // refusal is due to createdAt.
  numbers[0].erase("createdAt");
  EXPECT_FALSE(failureOf([&] { entities::Teammate::fromJson(with(j, "phoneNumbers", numbers)); }).isEmpty());
  EXPECT_TRUE(failureOf([&] { entities::Teammate::fromJson(without(j, "id")); }).startsWith(QStringLiteral("\"id\"")));
  // The display text carries the type name in front, unlike the bare "BUSY" used in JSON.
  EXPECT_EQ(entities::presenceStatusText(S::BUSY), QStringLiteral("TeammatePresenceStatus.BUSY"));
}

TEST(TeammateEntity, StoredRecordHasNoPresenceAndKeepsEveryNumber) {
  entities::Teammate t = colleague();
  // The list still holds numbers, so this shows that the record does not fill an empty default
  // from them.
  t.defaultPhoneNumber.reset();
  // The copy is then given its own number and id, so a record that merged or dropped entries would
  // fail the size check.
  t.phoneNumbers->push_back((*t.phoneNumbers)[0]);
  (*t.phoneNumbers)[1].number = QStringLiteral("+15550002");
  (*t.phoneNumbers)[1].id = QStringLiteral("+15550002");
  // Differs from the t1 in teamIds, so a mix-up of the two lists would show after the round trip.
  t.supervisedTeamIds = QStringList{QStringLiteral("t9")};
  const app_storage::RTeammate r = app_storage::RTeammate::fromEntity(t);
  EXPECT_FALSE(r.defaultPhoneNumber());
  ASSERT_EQ(r.phoneNumbers().size(), 2u);
  EXPECT_EQ(r.phoneNumbers()[1].number(), QStringLiteral("+15550002"));
  // The colleague is AVAILABLE at this point, yet the record holds no status, and reading it back
  // gives NONE.
  EXPECT_FALSE(r.presenceStatus());
  EXPECT_FALSE(r.active());
  const entities::Teammate back = r.toTeammate();
  EXPECT_EQ(back.presenceStatus, S::NONE);
  EXPECT_EQ(back.supervisedTeamIds, QStringList{QStringLiteral("t9")});
  EXPECT_EQ(back.teamIds, QStringList{QStringLiteral("t1")});
}

TEST(TeamRecord, JsonFormBothWays) {
  const Team t{QStringLiteral("t1"), QStringLiteral("Sales")};
  EXPECT_EQ(t.toJson(), Json({{"id", "t1"}, {"name", "Sales"}}));
  EXPECT_EQ(Team::fromJson(t.toJson()), t);
  // Both keys are required and must be text: a numeric id is refused, not turned into text as a
  // numeric role is.
  EXPECT_TRUE(failureOf([] { Team::fromJson(Json{{"id", "t1"}}); }).startsWith(QStringLiteral("\"name\"")));
  EXPECT_TRUE(failureOf([] { Team::fromJson(Json{{"id", 1}, {"name", "x"}}); }).startsWith(QStringLiteral("\"id\"")));
}

}  // namespace
}  // namespace contacts
