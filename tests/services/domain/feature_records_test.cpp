// The features' records the services hand out, read from the back end's JSON forms:
// a reader refuses a missing or mistyped key and names it.

#include "services/feature_records.h"

#include "entities/json_read.h"

#include <gtest/gtest.h>

using namespace services;

namespace {

QString refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const entities::JsonTypeError& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

TEST(FeatureRecords, ReadersRefuseAndNameTheKey) {
  const Json teammate = Json::parse(R"({"id":"t","role":{"value":"SUPERVISOR"},"status":"ACTIVE",
      "phoneNumbers":[{"id":"p","number":"+1","active":false}],"teamIds":["a"]})");
  const TeammateModel t = TeammateModel::fromJson(teammate);
  EXPECT_EQ(t.role, "SUPERVISOR");
  EXPECT_EQ(t.status, "ACTIVE");
  ASSERT_EQ(t.phoneNumbers.size(), 1u);
  EXPECT_FALSE(t.phoneNumbers[0].active);

  struct Row {
    const char* name;
    std::function<void()> read;
    const char* key;
  };
  auto without = [](Json j, const char* key) {
    j.erase(key);
    return j;
  };
  auto with = [](Json j, const char* key, Json v) {
    j[key] = std::move(v);
    return j;
  };
  const std::vector<Row> rows = {
      {"teammate without id", [&] { TeammateModel::fromJson(without(teammate, "id")); }, "\"id\""},
      {"teammate with a null number", [&] { TeammateModel::fromJson(with(teammate, "phoneNumbers", Json::array({nullptr}))); },
       "\"phoneNumbers\""},
      {"teammate number without number",
       [&] { TeammateModel::fromJson(with(teammate, "defaultPhoneNumber", Json::object())); }, "\"number\""},
      {"teammate role of the wrong kind", [&] { TeammateModel::fromJson(with(teammate, "role", 3)); }, "\"role\""},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(refusal(r.read).startsWith(QString::fromLatin1(r.key))) << r.name << ": " << refusal(r.read).toStdString();
  }
}

TEST(FeatureRecords, ContactsResponseJsonForm) {
  ContactsResponse r;
  r.total = 2;
  r.contacts.push_back(ContactModel::fromJson(Json::parse(R"({"id":"k1","firstName":"Ann"})")));
  const Json j = r.toJson();
  EXPECT_EQ(j.begin().key(), "total");
  EXPECT_EQ(j["total"], 2);
  ASSERT_EQ(j["contacts"].size(), 1u);
  EXPECT_EQ(j["contacts"][0]["id"], "k1");
}

}  // namespace
