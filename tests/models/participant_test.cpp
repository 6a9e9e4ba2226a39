// Call participants and the participant maps of the place-call events.
#include "models/participant.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "../utils/qstring_printer.h"
#include "entities/contact.h"
#include "entities/json_read.h"
#include "entities/teammate.h"
#include "utils/phone_number_formatter.h"
#include "utils/user_locale_provider.h"

namespace models {
namespace {

using utils::PhoneNumberFormatter;

// Accepts a random UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a
// or b. The string test comes first, so a value of another type gives false instead of being
// converted.
bool isUuid(const Json& v) {
  static const QRegularExpression re("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return v.is_string() && re.match(core::qstr(v)).hasMatch();
}

class ParticipantTest : public ::testing::Test {
 protected:
  // A fixed region keeps the results independent of the machine: national numbers such as
  // 4155550124 are expected with +1 in front. It is declared before the scope object that refers
  // to it.
  utils::FixedUserLocale locale_{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scoped_{locale_};
};

entities::Contact contact(const char* json) { return entities::Contact::fromJson(Json::parse(json)); }

// Has both an extension and a phone number, so a test can remove one and see what the other does.
// The last name and the other fields stay unset.
entities::Teammate colleague() {
  entities::Teammate t;
  t.id = "t1";
  t.firstName = "Tom";
  t.extension = "205";
  entities::TeammatePhoneNumber main;
  main.id = "n1";
  main.name = "Main";
  main.number = "+14155550199";
  t.phoneNumbers = std::vector<entities::TeammatePhoneNumber>{main};
  return t;
}

TEST_F(ParticipantTest, KeypadMapOfAnExtension) {
  const Json input = Json::parse(R"({"number": "2045"})");
  const Json m = Participant::makeCallParticipant(input);
  std::vector<std::string> keys;
  for (const auto& [k, v] : m.items()) keys.push_back(k);
  // Comparing vectors checks the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"number", "e164phoneOrExtension", "formattedPhoneNumber", "data",
                                            "participantType", "firstName", "lastName", "externalContactId", "id"}));
  EXPECT_EQ(m["number"], "2045");
  EXPECT_EQ(m["e164phoneOrExtension"], "2045");
  EXPECT_EQ(m["formattedPhoneNumber"], "Ext: 2045");
  EXPECT_EQ(m["participantType"], "ANONYMOUS");
  EXPECT_EQ(m["data"], input);
  EXPECT_EQ(m["firstName"], "");
  EXPECT_EQ(m["externalContactId"], "");
  EXPECT_TRUE(isUuid(m["id"])) << m["id"];
  // An id is made at each call, so the same input gives two different participants.
  EXPECT_NE(m["id"], Participant::makeCallParticipant(input)["id"]);
  // A number of the wrong JSON type is an error and is not turned into text. With a number passed
  // separately, as in the next line, even an array is accepted as input.
  EXPECT_THROW(Participant::makeCallParticipant(Json::parse(R"({"number": 2045})")), entities::JsonTypeError);
  EXPECT_EQ(Participant::makeCallParticipant(Json::parse("[1]"), "911")["number"], "911");
}

TEST_F(ParticipantTest, ExtPrefixByProcessedLength) {
  struct Row {
    const char* typed;
    bool prefixed;
  };
  // The limit lies between six and seven digits: 123456 gets the prefix, 1234567 is formatted as a
  // phone number.
  const Row rows[] = {{"911", true}, {"123456", true}, {"1234567", false}, {"4155550123", false}};
  for (const Row& r : rows) {
    const Json m = Participant::makeCallParticipant(Json::object(), r.typed);
    const QString n = core::qstr(m["number"]);
    // Built from the number in the map and not from the typed text, because the number may have
    // been changed on its way there.
    const QString expected = r.prefixed ? "Ext: " + n : PhoneNumberFormatter::formatPhoneNumber(n);
    EXPECT_EQ(core::qstr(m["formattedPhoneNumber"]), expected) << r.typed;
    // fromJson recomputes the display form instead of trusting the map.
    EXPECT_EQ(Participant::fromJson(m).formattedPhoneNumber, PhoneNumberFormatter::formatPhoneNumber(n));
  }
}

// The first entry of `phones` goes before `phoneNumbers`, and in it `e164number` before `number`.
// An `e164number` that is present but empty still wins and gives an empty number. An entry with
// neither, or null, falls back to the first of `phoneNumbers`.
TEST_F(ParticipantTest, ContactNumberChoice) {
  struct Row {
    const char* json;
    const char* number;  // nullptr: no usable number
  };
  const Row rows[] = {
      {R"({"id": "c", "phoneNumbers": ["4155550100"], "phones": [{"e164number": "+14155550123", "number": "x"}]})",
       "+14155550123"},
      {R"({"id": "c", "phoneNumbers": ["4155550100"], "phones": [{"number": "4155550124"}]})", "+14155550124"},
      {R"({"id": "c", "phoneNumbers": ["4155550100"], "phones": [{"e164number": "", "number": "4155550124"}]})", ""},
      {R"({"id": "c", "phoneNumbers": ["4155550100"], "phones": [{}]})", "+14155550100"},
      {R"({"id": "c", "phoneNumbers": ["4155550100"], "phones": [null]})", "+14155550100"},
      {R"({"id": "c", "phoneNumbers": ["4155550100"], "phones": []})", "+14155550100"},
      {R"({"id": "c", "phoneNumbers": ["4155550100"]})", "+14155550100"},
      {R"({"id": "c", "phoneNumbers": [], "phones": [{"e164number": "+14155550123"}]})", nullptr},
      {R"({"id": "c", "phones": []})", nullptr},
  };
  for (const Row& r : rows) {
    const entities::Contact c = contact(r.json);
    if (!r.number) {
      // Without any `phoneNumbers` the contact is rejected, even when `phones` holds a complete
      // number.
      EXPECT_THROW(Participant::makeCallParticipant(c), std::invalid_argument) << r.json;
      continue;
    }
    const Json m = Participant::makeCallParticipant(c);
    EXPECT_EQ(m["number"], r.number) << r.json;
    EXPECT_EQ(m["participantType"], "CONTACT");
    EXPECT_EQ(m["id"], "c");
    // The type is written in two ways: CONTACT at the top of the map and Contact inside `data`.
    EXPECT_EQ(m["data"]["participantType"], "Contact");
  }
  try {
    Participant::fromContact(contact(R"({"id": "c"})"));
    // Reached only if nothing was thrown. The try block is used because the text of the error is
    // checked too.
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Contact must have at least one phone number");
  }
}

TEST_F(ParticipantTest, FromContactCarriesTheContact) {
  const entities::Contact c = contact(R"({"id": "c1", "firstName": "Ann", "entity": "Lead",
    "externalContactId": "x9", "phoneNumbers": ["4155550100", "4155550101"], "deeplinkUrl": "https://crm/1"})");
  const Participant p = Participant::fromContact(c);
  EXPECT_EQ(p.number, "+14155550100");
  EXPECT_EQ(p.formattedPhoneNumber, PhoneNumberFormatter::formatPhoneNumber("+14155550100"));
  EXPECT_EQ(p.lastName, "");
  EXPECT_EQ(p.entity, "Lead");
  EXPECT_FALSE(p.imageUrl);
  EXPECT_EQ(p.data, c.toJson());
  // A number passed in replaces the contact's first one and is brought to the same international
  // form. An empty one counts as not given.
  EXPECT_EQ(Participant::fromContact(c, "4155550101").number, "+14155550101");
  EXPECT_EQ(Participant::fromContact(c, "").number, "+14155550100");
  EXPECT_EQ(p.toJson()["deeplinkUrl"], "https://crm/1");

  const Json map = Participant::makeCallParticipant(c, "4155550101");
  EXPECT_EQ(map["number"], "+14155550101");
  EXPECT_EQ(map["externalContactId"], "x9");
}

TEST_F(ParticipantTest, Colleagues) {
  const entities::Teammate t = colleague();
  const Json m = Participant::makeCallParticipant(t);
  // A colleague goes out as ANONYMOUS with a new id. Who it is can be read from `data`, which
  // carries the Teammate type, the real id and the whole record.
  EXPECT_EQ(m["participantType"], "ANONYMOUS");
  EXPECT_EQ(m["number"], "205");
  EXPECT_TRUE(isUuid(m["id"]));
  EXPECT_EQ(m["data"]["participantType"], "Teammate");
  EXPECT_EQ(m["data"]["id"], "t1");
  EXPECT_EQ(m["data"]["data"], t.toJson());

  const Participant p = Participant::fromTeammate(t);
  EXPECT_EQ(p.imageUrl, "");
  EXPECT_EQ(p.lastName, "");
  EXPECT_EQ(p.participantType, ParticipantTypeEnum::Teammate);
  // fromTeammate takes the extension, 205 here, while this variant takes the phone number.
  EXPECT_EQ(Participant::fromTeammateByNumber(t).number, "+14155550199");

  // A copy, because the full record is still needed for the JSON checks at the end.
  entities::Teammate noExtension = t;
  noExtension.extension.reset();
  EXPECT_THROW(Participant::fromTeammate(noExtension), std::invalid_argument);
  // Without an extension a colleague is still called on the number given for them (their
  // direct or first number); without either there is nothing to call.
  EXPECT_EQ(Participant::makeCallParticipant(noExtension, "205")["number"], "205");
  // The colleague still has a phone number at this point, yet the call throws: it goes by the
  // extension or the number passed in and does not look through `phoneNumbers` itself.
  EXPECT_THROW(Participant::makeCallParticipant(noExtension), std::invalid_argument);
  noExtension.phoneNumbers.reset();
  // Unlike the calls above, this one does not throw when there is nothing to call; it gives an
  // empty number.
  EXPECT_EQ(Participant::fromTeammateByNumber(noExtension).number, "");
  const Json tj = t.toJson();
  // Just a few fields are set in colleague(), so the count shows that unset ones are written out
  // too. A field added to the JSON changes this number.
  EXPECT_EQ(tj.size(), 18u);
  EXPECT_EQ(tj["presenceStatus"], "NONE");
  EXPECT_EQ(tj["phoneNumbers"][0].size(), 9u);
}

TEST_F(ParticipantTest, JsonRoundTripAndTypes) {
  // The display form given here is deliberately no phone number: after the round trip it must have
  // been worked out again from `number`.
  const Participant p("+14155550123", "Ann", "Lee", "whatever", "id1", ParticipantTypeEnum::KestrelioUser,
                      "https://img", "Lead", "x9", Json::parse(R"({"k": 1})"));
  const Json j = p.toJson();
  EXPECT_EQ(j["participantType"], "KestrelioUser");
  EXPECT_TRUE(j["deeplinkUrl"].is_null());
  // `entity` is not written, so it is lost on the way back, as checked below. An unset
  // `deeplinkUrl`, by contrast, is written as null.
  EXPECT_FALSE(j.contains("entity"));
  const Participant back = Participant::fromJson(j);
  EXPECT_EQ(back.participantType, ParticipantTypeEnum::KestrelioUser);
  EXPECT_EQ(back.number, p.number);
  EXPECT_EQ(back.fullName(), "Ann Lee");
  EXPECT_EQ(back.id, p.id);
  EXPECT_EQ(back.imageUrl, p.imageUrl);
  EXPECT_EQ(back.externalContactId, p.externalContactId);
  EXPECT_EQ(back.data, p.data);
  EXPECT_FALSE(back.entity);
  EXPECT_EQ(back.formattedPhoneNumber, PhoneNumberFormatter::formatPhoneNumber(p.number));

  // Missing keys do not all end alike: number and image become empty strings, whereas id and data
  // stay absent, and an absent `data` is left out when writing.
  const Participant empty = Participant::fromJson(Json::object());
  EXPECT_EQ(empty.participantType, ParticipantTypeEnum::Anonymous);
  EXPECT_EQ(empty.number, "");
  EXPECT_EQ(empty.imageUrl, "");
  EXPECT_FALSE(empty.id);
  EXPECT_FALSE(empty.data);
  EXPECT_FALSE(empty.toJson().contains("data"));

  struct Type {
    const char* text;
    ParticipantTypeEnum type;
  };
  // Upper and lower case do not matter, but the whole word must match: Contac is not taken for a
  // contact and falls back to Anonymous.
  const Type types[] = {{"contact", ParticipantTypeEnum::Contact},      {"TeamMate", ParticipantTypeEnum::Teammate},
                        {"KESTRELIOUSER", ParticipantTypeEnum::KestrelioUser},
                        {"Contac", ParticipantTypeEnum::Anonymous},     {"", ParticipantTypeEnum::Anonymous}};
  for (const Type& t : types) EXPECT_EQ(participantTypeFromJson(t.text), t.type) << t.text;

  // One field of the wrong type per text. A missing field gets a default, a mistyped one throws.
  for (const char* bad : {R"({"number": 1})", R"({"data": [1]})", R"({"participantType": 3})", R"({"id": {}})"}) {
    EXPECT_THROW(Participant::fromJson(Json::parse(bad)), entities::JsonTypeError) << bad;
  }
}

TEST_F(ParticipantTest, NamesAndInitials) {
  const auto make = [](const char* f, const char* l) {
    return Participant("1", f, l, "", std::nullopt, ParticipantTypeEnum::Anonymous);
  };
  // Initials need both names and come out in capitals. The full name does with one and then has no
  // stray blank.
  EXPECT_EQ(make("anna", "berg").initials(), "AB");
  EXPECT_FALSE(make("Anna", "").initials());
  EXPECT_FALSE(make("", "Berg").initials());
  EXPECT_EQ(make("", "Berg").fullName(), "Berg");
  EXPECT_EQ(make("Anna", "").fullName(), "Anna");
}

}  // namespace
}  // namespace models
