// The SMS records read from the operations' replies and from the pushed SMS, the date
// texts of the threads list, and the controller registry.

#include "controller_features/controller_registry.h"
#include "controller_features/legacy_graphql/base_loader.h"
#include "controller_features/legacy_models/ql_contact.h"
#include "controller_features/legacy_models/ql_sms.h"
#include "controller_features/legacy_models/ql_thread.h"
#include "controller_features/legacy_models/ql_thread_chat.h"
#include "controller_features/messages/models/ql_message.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "core/time/clock.h"
#include "core/time/virtual_clock.h"
#include "graphql/schema_types.h"
#include "utils/formatter.h"
#include "utils/phone_number_formatter.h"
#include "utils/user_locale_provider.h"

#include <gtest/gtest.h>

namespace legacy_models {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// fromJSON takes a pointer, so each parsed document is held in a named local that outlives the
// call, and nullptr stands for a record that is absent. A default-made record is the receiver each
// time, so a key missing from the JSON shows up as that type's default.
TEST(QlThreadReading, DatesMappingsAndDefaults) {
  const Json j = parse(R"({"id":"c1","name":"+14155550101","unreadCount":3,"updatedAt":"2024-03-05 14:07:09",
                           "lastMessage":"hi"})");
  const QlThread t = QlThread{}.fromJSON(&j);
  EXPECT_EQ(t.id, QStringLiteral("c1"));
  EXPECT_EQ(t.unreadCount, 3);
  ASSERT_TRUE(t.updatedAt);
  EXPECT_EQ(*t.updatedAt, core::DateTime::local(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(t.contactMapping, ContactMapping{});
  // The three keys here are present but not in the form the reader takes. The form with T and Z
  // leaves updatedAt empty, although the same instant with a space was read above as local time;
  // the text "2" gives an unreadCount of 0; a null mapping gives the default one.
  const Json iso = parse(R"({"updatedAt":"2024-03-05T14:07:09Z","contactMapping":null,"unreadCount":"2"})");
  const QlThread t2 = QlThread{}.fromJSON(&iso);
  EXPECT_FALSE(t2.updatedAt);
  EXPECT_EQ(t2.unreadCount, 0);
  EXPECT_EQ(t2.contactMapping, ContactMapping{});
  EXPECT_EQ(QlThread{}.fromJSON(nullptr), QlThread{});
  // A wrong kind inside the mapping is not forgiven the way a wrong unreadCount is: the number 5
  // for contactId makes the whole read throw.
  const Json badMapping = parse(R"({"contactMapping":{"contactId":5}})");
  EXPECT_THROW(QlThread{}.fromJSON(&badMapping), legacy_graphql::LoadError);
}

TEST(QlThreadTitle, ShortNamesInBracketsNumbersFormattedWordsAsTheyAre) {
  {
    // Before the session knows the user's locale: the numbers as they are.
    QlThread t;
    t.name = QStringLiteral("4155550101");
    EXPECT_EQ(t.nameFormatted(), QStringLiteral("4155550101"));
  }
  utils::FixedUserLocale us(QStringLiteral("en-US"));
  // From here to the end of the test the locale is en-US. The block above has to run before this,
  // because it expects the digits back untouched. The pin is declared after the locale object, so
  // it is destroyed first.
  utils::ScopedUserLocaleProvider pin(us);
  auto title = [](const char* name) {
    QlThread t;
    t.name = QString::fromUtf8(name);
    return t.nameFormatted();
  };
  using utils::PhoneNumberFormatter;
  // The expected titles are built with the formatter itself, so these lines fix which text is
  // handed to it and when brackets are added, not what its output looks like.
  EXPECT_EQ(title("12345"), u'(' + PhoneNumberFormatter::formatPhoneNumber(QStringLiteral("12345")) + u')');
  // Both short names have five characters, but "+1234" loses its leading +1 and is formatted from
  // "234", while "12345" keeps its leading 1.
  EXPECT_EQ(title("+1234"), u'(' + PhoneNumberFormatter::formatPhoneNumber(QStringLiteral("234")) + u')');
  EXPECT_EQ(title("4155550101"), PhoneNumberFormatter::formatPhoneNumber(QStringLiteral("4155550101")));
  EXPECT_EQ(title("Northwind Traders"), QStringLiteral("Northwind Traders"));
  EXPECT_EQ(title("+44 20 7946 0000"), PhoneNumberFormatter::formatPhoneNumber(QStringLiteral("+44 20 7946 0000")));
  EXPECT_NE(title("4155550101"), QStringLiteral("4155550101"));  // a display form, not the digits
}

TEST(QlThreadChatReading, InstantFromDateAndTimeAndTheFailures) {
  // One date text feeds two fields in different zones: joined with the time it gives messageTime
  // as a UTC instant, and alone it gives messageDate as local midnight. The number 0 is accepted
  // as false for isRead.
  const Json j = parse(R"({"date":"2024-03-05","time":"14:07:09","message":"m","messageId":"i","isRead":0})");
  const QlThreadChat c = QlThreadChat{}.fromJSON(&j);
  EXPECT_EQ(c.messageTime, core::DateTime::utc(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(c.messageDate, core::DateTime::local(2024, 3, 5));
  EXPECT_FALSE(c.isRead);
  // A message that does not say whether it was read counts as read.
  const Json noRead = parse(R"({"date":"2024-03-05","time":"14:07:09"})");
  EXPECT_TRUE(QlThreadChat{}.fromJSON(&noRead).isRead);
  // The time is required: without it no instant can be formed, and the read throws instead of
  // falling back to midnight.
  const Json noTime = parse(R"({"date":"2024-03-05","message":"m"})");
  EXPECT_THROW(QlThreadChat{}.fromJSON(&noTime), std::invalid_argument);
}

TEST(QlMemberInfoReading, TextsNullsAndWrongKinds) {
  EXPECT_EQ(QlMemberInfo{}.fromJSON(nullptr), QlMemberInfo{});
  const Json j = parse(R"({"userId":"u1","name":null})");
  // A null name is read as no value, whereas the number given for phoneNumber below throws.
  const QlMemberInfo m = QlMemberInfo{}.fromJSON(&j);
  EXPECT_EQ(m.userId, QStringLiteral("u1"));
  EXPECT_EQ(m.name, std::nullopt);
  const Json bad = parse(R"({"phoneNumber":12})");
  EXPECT_THROW(QlMemberInfo{}.fromJSON(&bad), legacy_graphql::LoadError);
}

// What the push writes: the schema record's own JSON, with its bare time of day.
TEST(QlSmsReading, ReadsWhatThePushedRecordWrites) {
  graphql::Sms pushed = graphql::Sms::fromJson(parse(
      R"({"conversationId":"c1","messageFrom":"+14155550101","message":"hi","messageId":"m1",
          "direction":"INBOUND","time":"07:08:09.000Z","date":"2024-05-06","contactId":"k","contactName":"Ann Lee"})"));
  const Json written = pushed.toJson();
  // The record's time has no day of its own, so the reader takes it from the date key:
  // "07:08:09.000Z" and "2024-05-06" become 07:08:09 UTC on 6 May.
  const QlSms s = QlSms{}.fromJSON(&written);
  EXPECT_EQ(s.direction, ESmsDirection::eInbound);
  EXPECT_EQ(s.conversationId, QStringLiteral("c1"));
  EXPECT_EQ(s.contactName, QStringLiteral("Ann Lee"));
  EXPECT_EQ(s.time, core::DateTime::utc(2024, 5, 6, 7, 8, 9));
}

TEST(QlSmsReading, DirectionFormsTimesAndFailures) {
  struct Row {
    const char* json;
    // Compared just for the rows that read; in a failing row it is a filler.
    ESmsDirection direction;
    bool reads;
  };
  // The direction may come as bare text or as an object with a value key, and an unknown word
  // becomes eNone without failing. The time is stricter: a missing one, one that cannot be parsed,
  // and a good time of day beside a bad date each throw.
  const std::vector<Row> rows = {
      {R"({"direction":{"value":"OUTBOUND"},"time":"2024-05-06T07:08:09Z"})", ESmsDirection::eOutbound, true},
      {R"({"direction":{"value":"Unknown"},"time":"2024-05-06T07:08:09Z"})", ESmsDirection::eNone, true},
      {R"({"direction":"INBOUND","time":"07:08:09Z"})", ESmsDirection::eInbound, true},  // today in UTC
      {R"({"direction":"INBOUND"})", ESmsDirection::eInbound, false},
      {R"({"direction":"INBOUND","time":"late"})", ESmsDirection::eInbound, false},
      {R"({"direction":"INBOUND","time":"07:08:09Z","date":"someday"})", ESmsDirection::eInbound, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    const Json j = parse(r.json);
    if (!r.reads) {
      EXPECT_THROW(QlSms{}.fromJSON(&j), std::invalid_argument);
      continue;
    }
    const QlSms s = QlSms{}.fromJSON(&j);
    EXPECT_EQ(s.direction, r.direction);
  }
  // With no date key, a bare time of day is placed on the current UTC day, which is why the result
  // is compared with the clock and not with a fixed date.
  const Json bare = parse(R"({"time":"07:08:09Z"})");
  const core::DateTime now = core::DateTime::nowUtc();
  const QlSms s = QlSms{}.fromJSON(&bare);
  EXPECT_EQ(s.time.toUtc().day(), now.day());
  EXPECT_EQ(s.time.toUtc().hour(), 7);
}

TEST(QlContactReading, DeletedNamesNumbersEmailsAndInitials) {
  EXPECT_THROW(QlContact{}.fromJSON(nullptr), std::invalid_argument);
  // A first name of "***" marks the contact as deleted, and both names are then replaced, so the
  // "Lee" that was sent does not survive.
  const Json deleted = parse(R"({"id":"1","firstName":"***","lastName":"Lee"})");
  const QlContact d = QlContact{}.fromJSON(&deleted);
  EXPECT_TRUE(d.isDeleted);
  EXPECT_EQ(d.firstName, QStringLiteral("N/A"));
  EXPECT_EQ(d.lastName, QStringLiteral("(contact deleted)"));
  // Numbers given as plain texts lose their spaces, the single email goes ahead of those in the
  // list, and the number 1 is accepted as true for defaultContact.
  const Json texts = parse(R"({"firstName":"ann","lastName":"lee","phoneNumbers":["+1 415 555 0101"],
                               "email":"a@x.test","emails":["b@x.test"],"contactType":"TEAMMATE","defaultContact":1})");
  const QlContact c = QlContact{}.fromJSON(&texts);
  EXPECT_EQ(c.numbers, QStringList{QStringLiteral("+14155550101")});
  EXPECT_EQ(c.emails, (QStringList{QStringLiteral("a@x.test"), QStringLiteral("b@x.test")}));
  EXPECT_EQ(c.contactType, eContactType::eTeammate);
  EXPECT_TRUE(c.defaultContact);
  EXPECT_EQ(c.initials(), QStringLiteral("AL"));
  // Here the numbers come as objects. The result holds "+1212" and "+44"; neither the stray 7 nor
  // the "+49" after it gets in.
  const Json phones = parse(R"({"firstName":"ann","lastName":"","phoneNumbers":[{"assignedPhoneNumber":"+1 212"},
                                {"assignedPhoneNumber":"+44"},7,{"assignedPhoneNumber":"+49"}]})");
  const QlContact p = QlContact{}.fromJSON(&phones);
  EXPECT_EQ(p.numbers, (QStringList{QStringLiteral("+1212"), QStringLiteral("+44")}));
  // Initials need both names: with an empty last name the result is empty, not "A".
  EXPECT_EQ(p.initials(), QString());
  // One wrong entry in a list of plain texts empties the whole list, so even the valid "+1" is not
  // kept.
  const Json mixed = parse(R"({"phoneNumbers":["+1",2]})");
  EXPECT_TRUE(QlContact{}.fromJSON(&mixed).numbers.isEmpty());
  const Json j = c.toJSON();
  // The keys are compared in order, and the expected order is not alphabetical, so this holds just
  // as long as Json iterates in insertion order. Moving a field in toJSON breaks it. The numbers
  // member is written as phoneNumbers, and the single email has no key of its own.
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "firstName", "lastName", "companyName", "extension", "role",
                                            "phoneNumbers", "callerId", "emails", "TeamsNames", "deeplinkUrl", "entity",
                                            "entityColor", "defaultSetByFullName", "type", "department", "isDeleted",
                                            "defaultContact", "contactType"}));
  EXPECT_EQ(j["contactType"], "TEAMMATE");
}

TEST(QlMessageReading, TextsStayText) {
  // createdAt is carried as the text that came in and is not turned into a DateTime, so nothing
  // about its zone or precision changes.
  const Json j = parse(R"({"id":"m1","text":"hi","createdAt":"2024-05-06T07:08:09Z"})");
  EXPECT_EQ(messages::QlMessage{}.fromJSON(&j),
            (messages::QlMessage{QStringLiteral("m1"), QStringLiteral("hi"), QStringLiteral("2024-05-06T07:08:09Z")}));
  EXPECT_EQ(messages::QlMessage{}.fromJSON(nullptr), messages::QlMessage{});
}

TEST(SmsDateTexts, ClockAndMonthDay) {
  EXPECT_EQ(utils::Formatter::timeJMFormat(core::DateTime::local(2024, 3, 5, 14, 5)), QStringLiteral("02:05 pm"));
  // The day keeps its leading zero. Empty text and text that is not a date both give an empty
  // string, so a caller has no exception to handle.
  EXPECT_EQ(utils::Formatter::dateFormat(QStringLiteral("2024-03-05 14:07:09")), QStringLiteral("Mar 05"));
  EXPECT_EQ(utils::Formatter::dateFormat(QString()), QString());
  EXPECT_EQ(utils::Formatter::dateFormat(QStringLiteral("soon")), QString());
}

TEST(ThreadAvatarInitials, NamesNumbersAndMappings) {
  using messages::SmsThreadsController;
  struct Row {
    const char* name;
    const char* mapped;
    const char* initials;
  };
  // Initials come from the first two words, so "Jane Mary Doe" gives JM and not JD. A name that is
  // a number has none of its own and takes them from the mapped contact, if there is one. Two
  // spaces between words leave just the first letter, as "a  b" gives "A".
  const std::vector<Row> rows = {{"Jane Doe", "", "JD"},        {"jane", "", "J"},
                                 {"Jane Mary Doe", "", "JM"},   {"+14155550101", "", ""},
                                 {"+14155550101", "ann lee", "AL"}, {"  ", "", ""},
                                 {"a  b", "", "A"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QlThread t;
    t.name = QString::fromUtf8(r.name);
    t.contactMapping.contactName = QString::fromUtf8(r.mapped);
    EXPECT_EQ(SmsThreadsController::getAvatarInitial(t), QString::fromUtf8(r.initials));
  }
  // The leading plus and the digits stay; spaces, brackets, the dash and the letters go.
  EXPECT_EQ(SmsThreadsController::cleanNumber(QStringLiteral("+1 (415) 555-0101 ext")), QStringLiteral("+14155550101"));
}

class Probe : public controller_features::Controller {
 public:
  int inits = 0;
  // Points to a counter outside the object, since it has to be read after the object is gone. It
  // may stay null, and then the destruction is not counted.
  int* destroyed = nullptr;
  void onInit() override { ++inits; }
  ~Probe() override {
    if (destroyed) ++*destroyed;
  }
};

TEST(ControllerRegistryRules, FirstKeptHookOnceAndOnlyItsOwnRemoved) {
  // While this object lives, instance() returns its registry, which keeps the probes out of any
  // other one.
  controller_features::ScopedControllerRegistry scoped;
  auto& r = controller_features::ControllerRegistry::instance();
  EXPECT_EQ(&r, &scoped.registry());
  int destroyed = 0;
  auto first = std::make_unique<Probe>();
  first->destroyed = &destroyed;
  // put takes ownership, runs onInit and returns a plain pointer, which is valid until the
  // controller is removed.
  Probe* kept = r.put(std::move(first));
  EXPECT_EQ(kept->inits, 1);
  auto second = std::make_unique<Probe>();
  second->destroyed = &destroyed;
  // A second controller of the same type does not replace the first: put hands back the one
  // already held, destroys the newcomer before the next line checks the count, and does not run
  // the kept one's hook again.
  EXPECT_EQ(r.put(std::move(second)), kept);
  EXPECT_EQ(destroyed, 1);  // the second is dropped
  EXPECT_EQ(r.find<Probe>(), kept);
  EXPECT_EQ(kept->inits, 1);
  Probe other;
  // remove matches the instance as well as the type. Without that, an owner torn down late would
  // take away a controller registered by somebody else.
  EXPECT_FALSE(r.remove<Probe>(&other));  // a late teardown of another instance
  EXPECT_EQ(r.find<Probe>(), kept);
  // This destroys the controller, so kept must not be dereferenced from here on.
  EXPECT_TRUE(r.remove<Probe>(kept));
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(r.find<Probe>(), nullptr);
}

}  // namespace
}  // namespace legacy_models
