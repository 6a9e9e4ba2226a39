// The back end's contact as the contact service reads it: the id it insists on, the
// plain numbers a contact with only structured ones gets, the times it fills in, and
// its JSON and entity forms.
#include <gtest/gtest.h>

#include "../../utils/qstring_printer.h"
#include "core/time/virtual_clock.h"
#include "entities/json_read.h"
#include "services/contact_model.h"

namespace services {
namespace {

// Feeds hand-written JSON to ContactModel::fromJson and checks the model, the entity made from it
// and the JSON it writes back. Wrongly typed fields throw, while an unreadable date is dropped,
// and the phone numbers come from one of two lists. phone builds an entry of the structured list;
// with a null argument the entry has no number.
Json phone(const char* number) { return number ? Json{{"name", "work"}, {"number", number}} : Json{{"name", "fax"}}; }

TEST(ContactModel, ReadingRulesTable) {
  const struct {
    const char* name;
    Json json;
    // Expected of both the model and its entity. An entry without a number still takes a place as
    // empty text, so positions match the structured list.
    QStringList phoneNumbers;
  } cases[] = {
      {"structured numbers only: their numbers, in order",
       {{"id", "c1"}, {"phones", Json::array({phone("+1555"), phone("+1666")})}}, {"+1555", "+1666"}},
      {"plain numbers win", {{"id", "c1"}, {"phoneNumbers", Json::array({"+1777"})}, {"phones", Json::array({phone("+1555")})}},
       {"+1777"}},
      {"an empty plain list falls back", {{"id", "c1"}, {"phoneNumbers", Json::array()}, {"phones", Json::array({phone("+1555")})}},
       {"+1555"}},
      {"a null entry or one without number: an empty text",
       {{"id", "c1"}, {"phones", Json::array({nullptr, phone(nullptr), phone("+1555")})}}, {"", "", "+1555"}},
      {"neither: none", {{"id", "c1"}, {"phones", nullptr}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ContactModel m = ContactModel::fromJson(c.json);
    EXPECT_EQ(m.phoneNumbers, c.phoneNumbers);
    EXPECT_EQ(m.toEntity().phoneNumbers, c.phoneNumbers) << "the entity carries them too";
  }
}

TEST(ContactModel, TheIdIsRequiredText) {
  // No id, a null one and a number are all refused; 7 is not turned into "7".
  for (const Json& j : {Json::object(), Json{{"id", nullptr}}, Json{{"id", 7}}}) {
    SCOPED_TRACE(j.dump());
    EXPECT_THROW(ContactModel::fromJson(j), entities::JsonTypeError);
  }
  // A wrong type is refused in an optional field too.
  EXPECT_THROW(ContactModel::fromJson(Json{{"id", "c1"}, {"firstName", 3}}), entities::JsonTypeError);
}

TEST(ContactModel, TimesAndTheBareForm) {
  // With the clock fixed, the filled-in time can be compared exactly.
  core::time::VirtualClock clock{1'750'000'000'000'000LL};
  core::time::ScopedClock scoped{clock};
  const ContactModel m = ContactModel::fromJson(Json{{"id", "c1"}, {"lastSyncDate", "not a date"}});
  ASSERT_TRUE(m.updatedAt);
  EXPECT_EQ(m.updatedAt->microsecondsSinceEpoch(), clock.nowMicros()) << "no updatedAt: the time of reading";
  EXPECT_FALSE(m.lastSyncDate) << "an unreadable date is none";
  const Json bare = m.toJson();
  QStringList keys;
  for (auto it = bare.begin(); it != bare.end(); ++it) keys << QString::fromStdString(it.key());
  // The order counts as well. Unset fields are left out, while the two lists are written even when
  // empty.
  EXPECT_EQ(keys, (QStringList{"id", "phoneNumbers", "emails", "updatedAt"}));
  EXPECT_EQ(m.toEntity().updatedAt->microsecondsSinceEpoch(), m.updatedAt->microsecondsSinceEpoch());
}

}  // namespace
}  // namespace services
