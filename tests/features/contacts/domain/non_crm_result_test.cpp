// The write results of the service-kept contacts: their JSON both ways, what a bad
// element does to a read, and the rule that turns a mutation's reply envelope into the
// feature's outcome.
#include <gtest/gtest.h>

#include "../../../utils/qstring_printer.h"
#include "entities/json_read.h"
#include "features/contacts/data/non_crm_writes.h"

namespace contacts {
namespace {

// Builds the smallest contact the nested lists need. The id and first name vary so a test can tell
// which contact came back, and the one phone lets a round trip be followed down to a list inside a
// contact.
Json contactMap(const char* id, const char* first) {
  return Json{{"id", id}, {"firstName", first}, {"entity", "Local"}, {"type", "Private"},
              {"updatedAt", "2024-05-06T07:08:09.000Z"},
              {"phones", Json::array({Json{{"name", "work"}, {"number", "+15550100"}}})}};
}

TEST(NonCrmValues, ReadingKeepsAbsentApartFromEmpty) {
  // A present but empty array must give an engaged optional holding an empty list, while a key
  // that is left out gives a disengaged one. Callers rely on the difference between "nothing was
  // saved" and "nothing was said".
  const NonCrmValues empty = NonCrmValues::fromJson(Json{{"successIds", Json::array()}});
  ASSERT_TRUE(empty.successIds);
  EXPECT_TRUE(empty.successIds->isEmpty());
  EXPECT_FALSE(empty.exactDuplicateContacts);

  // An explicit null reads like a missing key, so the two cannot be told apart after reading.
  const NonCrmValues none = NonCrmValues::fromJson(Json{{"successIds", nullptr}});
  EXPECT_FALSE(none.successIds);
  // The whole object is compared, so a fourth key, such as a null failedIds, would fail here as
  // surely as a missing one.
  const Json written = none.toJson();
  EXPECT_EQ(written, (Json{{"successIds", nullptr}, {"exactDuplicateContacts", nullptr}, {"partialDuplicateContacts", nullptr}}))
      << "the three lists always, null when absent; the other two only when present";
}

TEST(NonCrmValues, ReportsAndErrorsRoundTrip) {
  // The input mixes the awkward shapes: two reports whose order matters, a report that is an empty
  // object, and a message list holding a string and a number.
  const Json in = {
      {"successIds", Json::array({"a", "b"})},
      {"exactDuplicateContacts", Json::array({Json{{"contacts", Json::array({contactMap("d1", "Dee")})}},
                                              Json{{"contacts", Json::array({contactMap("d2", "Dan")})}}})},
      {"partialDuplicateContacts", Json::array({Json::object()})},
      {"validationErrors", Json::array({Json{{"indexOfContact", 2}, {"messages", Json::array({"Too long", 7})},
                                             {"contact", contactMap("v1", "Val")}}})},
      {"failedIds", Json::array({Json{{"contact", contactMap("f1", "Fay")}, {"error", "Not allowed"}}})},
  };
  const NonCrmValues v = NonCrmValues::fromJson(in);
  EXPECT_EQ(*v.successIds, (QStringList{"a", "b"}));
  ASSERT_EQ(v.exactDuplicateContacts->size(), 2u);
  // The second report is the one looked into, so a read that kept only the first report or changed
  // their order would fail.
  ASSERT_EQ((*v.exactDuplicateContacts)[1].contacts->size(), 1u);
  EXPECT_EQ((*v.exactDuplicateContacts)[1].contacts->front().firstName, "Dan");
  ASSERT_EQ(v.partialDuplicateContacts->size(), 1u);
  EXPECT_FALSE((*v.partialDuplicateContacts)[0].contacts) << "a report without contacts";
  EXPECT_EQ((*v.partialDuplicateContacts)[0].toJson(), Json::object());
  const ValidationErrors& e = v.validationErrors->front();
  EXPECT_EQ(e.indexOfContact, 2);
  // The number 7 becomes the text "7" only in messageTexts(); the stored message stays a number,
  // which the check on the written JSON below confirms.
  EXPECT_EQ(e.messageTexts(), (QStringList{"Too long", "7"}));
  EXPECT_EQ(e.contact->id, "v1");
  EXPECT_EQ(v.failedIds->front().error, "Not allowed");

  // Written and read again: the same values.
  const NonCrmValues again = NonCrmValues::fromJson(v.toJson());
  // Both sides have gone through toJson(), so a value lost by the first read would be missing from
  // both and go unnoticed. The literal checks that follow cover a message and a nested phone for
  // that reason.
  EXPECT_EQ(again.toJson(), v.toJson());
  EXPECT_EQ(v.toJson()["validationErrors"][0]["messages"], Json::array({"Too long", 7}));
  EXPECT_EQ((*again.exactDuplicateContacts)[0].contacts->front().toJson()["phones"][0]["number"], "+15550100");
}

TEST(NonCrmValues, PartsWriteTheirNullsAsTheyShould) {
  // The contact key is left out while error is written as null. This form cannot be read back,
  // because a failure without its contact makes the read throw.
  EXPECT_EQ(FailedIds{}.toJson(), (Json{{"error", nullptr}}));
  EXPECT_EQ(ValidationErrors{}.toJson(), (Json{{"indexOfContact", nullptr}, {"messages", nullptr}}));
}

TEST(NonCrmValues, BadElementsFailTheWholeRead) {
  // Each row has one fault in otherwise readable JSON. In {"a", 1} the good id does not save the
  // list: bad elements are neither skipped nor turned into text.
  const struct {
    const char* name;
    Json json;
  } cases[] = {
      {"a number among the ids", Json{{"successIds", Json::array({"a", 1})}}},
      {"a null id", Json{{"successIds", Json::array({"a", nullptr})}}},
      {"a report that is no object", Json{{"exactDuplicateContacts", Json::array({"x"})}}},
      {"a null report", Json{{"partialDuplicateContacts", Json::array({nullptr})}}},
      {"a contact that is no object", Json{{"exactDuplicateContacts", Json::array({Json{{"contacts", Json::array({3})}}})}}},
      {"a validation error without contact", Json{{"validationErrors", Json::array({Json{{"messages", Json::array()}}})}}},
      {"a failure without contact", Json{{"failedIds", Json::array({Json{{"error", "x"}}})}}},
      {"a list that is an object", Json{{"failedIds", Json::object()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(NonCrmValues::fromJson(c.json), entities::JsonTypeError);
  }
}

// Turns a row's JSON into the typed reply. It works on a copy because the type name has to be
// added, and adding it here keeps it out of the table.
graphql::MutationNonCrmUpsertContactResult envelope(const Json& json) {
  Json j = json;
  j["__typename"] = "MutationNonCrmUpsertContactResult";
  return graphql::MutationNonCrmUpsertContactResult::fromJson(j);
}

TEST(NonCrmEnvelope, TheOneRuleTable) {
  const Json value = {{"successIds", Json::array({"n1"})}};
  const Json error = {{"code", "BAD_REQUEST"}, {"message", "Contact exists"}};
  // Success takes both the flag and a value. Otherwise the message is that of the first error,
  // "Failed" when the error list is there but empty, and empty text when the list is absent or
  // null. So {"success": true} alone is a failure without text, and adding "errors": [] turns its
  // text into "Failed".
  const struct {
    const char* name;
    Json json;
    bool success;
    QString message;
  } cases[] = {
      {"success with a value", {{"success", true}, {"value", value}}, true, "Contact created successfully"},
      {"success without a value", {{"success", true}}, false, ""},
      {"success without a value, errors empty", {{"success", true}, {"errors", Json::array()}}, false, "Failed"},
      {"refused with an error", {{"success", false}, {"errors", Json::array({error, error})}}, false, "Contact exists"},
      {"refused, errors absent", {{"success", false}, {"value", value}}, false, ""},
      {"refused, errors null", {{"success", false}, {"errors", nullptr}}, false, ""},
      {"refused, errors empty", {{"success", false}, {"errors", Json::array()}}, false, "Failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The caller hands in the success text; the failure texts come from the envelope alone.
    const Result<NonCrmValues> r = resultOf(envelope(c.json), contactCreatedText());
    EXPECT_EQ(r.isSuccess(), c.success);
    EXPECT_EQ(r.message(), c.message);
    // Only a success is sure to hold a value, so the value is dereferenced under this condition.
    if (c.success) {
      EXPECT_EQ(*r.value()->successIds, QStringList{"n1"});
    }
  }
  // A written value that cannot be read leaves by a throw.
  EXPECT_THROW(resultOf(envelope({{"success", true}, {"value", {{"validationErrors", Json::array({Json{{"indexOfContact", 1}}})}}}}),
                        contactCreatedText()),
               entities::JsonTypeError);
}

TEST(NonCrmEnvelope, DeletionFollowsTheSameRule) {
  // Deletion has its own reply type and an overload of resultOf that takes no text, since its
  // success message is fixed.
  const auto del = [](const Json& json) {
    Json j = json;
    j["__typename"] = "MutationNonCrmDeleteContactResult";
    return resultOf(graphql::MutationNonCrmDeleteContactResult::fromJson(j));
  };
  // Unlike the upsert, a deletion carries no value, so the success flag is enough here.
  const Result<bool> ok = del({{"success", true}});
  EXPECT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.message(), "Contact deleted successfully");
  EXPECT_EQ(del({{"success", false}}).message(), "");
  EXPECT_EQ(del({{"success", false}, {"errors", Json::array()}}).message(), "Failed");
  EXPECT_EQ(del({{"success", false}, {"errors", Json::array({Json{{"code", "NOT_FOUND"}, {"message", "Gone"}}})}}).message(), "Gone");
}

}  // namespace
}  // namespace contacts
