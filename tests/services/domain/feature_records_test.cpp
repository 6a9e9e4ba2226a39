// The records the contact services hand out, in their JSON forms.

#include "services/feature_records.h"

#include <gtest/gtest.h>

using namespace services;

namespace {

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
