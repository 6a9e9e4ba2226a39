// The conversation menu's items for each kind of thread, the recipient's chips and
// suggestions, and the texts of the SMS transcription panel under several time zones.

#include "controller_features/controller_registry.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/messages/sms_messages/sms_popup_menu.h"
#include "controller_features/messages/sms_messages/sms_recipient.h"
#include "controller_features/messages/sms_transcription/sms_transcription_controller.h"
#include "utils/phone_number_formatter.h"
#include "utils/user_locale_provider.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <time.h>

namespace messages {
namespace {

using legacy_models::QlContact;
using legacy_models::QlThread;
using O = SmsPopupMenuOption;

// --- the conversation menu ---

struct MenuCase {
  // Printed when a check fails, since one loop runs every case and the source line alone would not
  // tell which one broke.
  const char* what;
  QString name;
  QString contactId;
  QString contactName;
  // True puts one default-built entry into unreadChats, so the expectations rest on the list not
  // being empty and not on what a chat holds.
  bool unread;
  // Copied to isUnreadOnly. In the last case it removes both the search and the item that shows
  // unread messages, although an unread chat is present.
  bool unreadView;
  bool crmAllowed;
  std::vector<O> expected;
};

// A call is expected where the name is a phone number: +14155550101 gets makeCall, SHORTCODE does
// not. Contact info needs both the contact's id and its name. Saving is expected only with both
// empty, and the CRM item also needs allowNewEntityForUnknownNumber. The own number, marked
// "(you)", gets neither call nor save even with CRM allowed.
TEST(SmsPopupMenu, ItemsForEachKindOfThread) {
  const MenuCase cases[] = {
      {"known contact with unread", "+14155550101", "c1", "Ada Lovelace", true, false, true,
       {O::makeCall, O::contactInfo, O::search, O::deleteConversation, O::showUnreadMessages}},
      {"number with letters, no contact", "SHORTCODE", "", "", false, false, false,
       {O::search, O::deleteConversation, O::saveKestrelioContact}},
      {"number with letters, CRM allowed", "SHORTCODE", "", "", false, false, true,
       {O::search, O::deleteConversation, O::saveKestrelioContact, O::saveCRMContact}},
      {"plain number, CRM allowed", "+14155550101", "", "", false, false, true,
       {O::makeCall, O::search, O::deleteConversation, O::saveKestrelioContact, O::saveCRMContact}},
      {"own number", "+14155550101 (you)", "", "", false, false, true, {O::search, O::deleteConversation}},
      {"name only, number with letters", "SHORTCODE", "", "Front desk", false, false, true,
       {O::search, O::deleteConversation}},
      {"name only, numeric", "4155550101", "", "Front desk", false, false, true,
       {O::makeCall, O::search, O::deleteConversation}},
      {"contact id without name", "+14155550101", "c1", "", false, false, false,
       {O::makeCall, O::search, O::deleteConversation}},
      {"unread view", "+14155550101", "c1", "Ada Lovelace", true, true, false,
       {O::makeCall, O::contactInfo, O::deleteConversation}},
  };
  controller_features::ScopedControllerRegistry registry;
  for (const auto& mc : cases) {
    // A new controller for each case keeps flags and unread chats from carrying over. The registry
    // is declared outside the loop, so it outlives each controller.
    SmsMessagesController c{SmsMessagesController::Ports{}};
    QlThread t;
    t.id = QStringLiteral("ch1");
    t.name = mc.name;
    t.contactMapping.contactId = mc.contactId;
    t.contactMapping.contactName = mc.contactName;
    c.thread = t;
    if (mc.unread) c.unreadChats.push_back({});
    c.isUnreadOnly = mc.unreadView;
    c.allowNewEntityForUnknownNumber = mc.crmAllowed;
    std::vector<O> got;
    // Only the options are gathered, but their order counts, because the vectors are compared
    // element by element.
    for (const auto& item : smsPopupMenuItems(c)) got.push_back(item.option);
    EXPECT_EQ(got, mc.expected) << mc.what;
  }
}

TEST(SmsPopupMenu, TextsLabelsAndSizes) {
  controller_features::ScopedControllerRegistry registry;
  SmsMessagesController c{SmsMessagesController::Ports{}};
  QlThread t;
  t.id = QStringLiteral("ch1");
  t.name = QStringLiteral("+14155550101");
  t.contactMapping = {QStringLiteral("c1"), QStringLiteral("Ada Lovelace")};
  c.thread = t;
  c.unreadChats.push_back({});
  const auto items = smsPopupMenuItems(c);
  ASSERT_EQ(items.size(), 5u);
  // The visible text takes the contact's name and not the number in the thread's name, while the
  // semantics label leaves the name out.
  EXPECT_EQ(items[0].text, QStringLiteral("Call Ada Lovelace"));
  EXPECT_EQ(items[0].semanticsLabel, QStringLiteral("Kebab menu Call"));
  EXPECT_EQ(items[0].textGap(), 2);
  EXPECT_EQ(items[1].semanticsLabel, QStringLiteral("Kebab menu Contact info"));
  EXPECT_EQ(items[2].text, QStringLiteral("Search"));
  EXPECT_EQ(items[2].width, 32);
  EXPECT_EQ(items[3].text, QStringLiteral("Delete conversation"));
  EXPECT_EQ(items[4].text, QStringLiteral("Show Unread messages"));
  EXPECT_EQ(items[4].semanticsLabel, QStringLiteral("Kebab menu show unread messages"));
  EXPECT_EQ(items[4].width, 20);
  EXPECT_EQ(items[4].textGap(), 6);
  // Without a thread only the search is left.
  c.thread.reset();
  // The unread chats are cleared as well, so that nothing but the missing thread and an empty list
  // decides the single remaining item.
  c.unreadChats.clear();
  const auto none = smsPopupMenuItems(c);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].option, O::search);
}

// --- the recipient ---

TEST(SmsRecipientChips, NumberChipsFromTypedText) {
  using F = utils::PhoneNumberFormatter;
  // Pinning the locale keeps the outcome independent of the machine's settings. gb is declared
  // before pin, so it is destroyed only after the pin built from it.
  utils::FixedUserLocale gb(QStringLiteral("en-GB"));
  utils::ScopedUserLocaleProvider pin(gb);
  const QString eleven = QStringLiteral("07700900123");
  const auto chip = numberChipFromText(eleven);
  ASSERT_TRUE(chip);
  // The expected values come from the formatter itself, so this checks which call feeds which
  // field, the title being the formatted subtitle, and not the exact digits.
  EXPECT_EQ(chip->subtitle, F::processNumberForDestination(eleven));
  EXPECT_EQ(chip->title, F::formatPhoneNumber(F::processNumberForDestination(eleven)));
  EXPECT_FALSE(chip->id);
  EXPECT_TRUE(chip->extraFields.isEmpty());

  struct Case {
    const char* text;
    bool chip;
  };
  // Brackets the accepted length from both sides: 8 digits fail and 9 pass, while 21 fail.
  // Separators do not count, so "(415) 555-0101" is judged as 4155550101.
  const Case cases[] = {
      {"12345678", false},            // eight digits
      {"123456789", true},            // nine
      {"+123456789012345678901", false},  // 21 digits
      {"415-555 0101", true},         // cleaned to ten digits
      {"(415) 555-0101", true},
      {"Echo", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(numberChipFromText(QString::fromUtf8(c.text)).has_value(), c.chip) << c.text;
}

TEST(SmsRecipientChips, ContactSuggestionTitlesAndNumbers) {
  QlContact both;
  both.id = QStringLiteral("c1");
  both.firstName = QStringLiteral("Ada");
  both.lastName = QStringLiteral("Lovelace");
  both.numbers = {QStringLiteral("+14155550101"), QStringLiteral("+14155550102")};
  both.emails = {QStringLiteral("ada@example.com")};
  // "Ada" equals none of the numbers, so the subtitle falls back to the first one.
  auto byName = contactChip(both, QStringLiteral("Ada"));
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->title, QStringLiteral("Ada Lovelace"));
  EXPECT_EQ(byName->subtitle, QStringLiteral("+14155550101"));
  EXPECT_EQ(byName->extraFields, QStringList{QStringLiteral("ada@example.com")});
  EXPECT_EQ(byName->id, QStringLiteral("c1"));
  // Typed text that equals one of the contact's numbers selects that number, here the second,
  // instead of the first.
  EXPECT_EQ(contactChip(both, QStringLiteral("+14155550102"))->subtitle, QStringLiteral("+14155550102"));

  QlContact last = both;
  last.firstName.clear();
  EXPECT_EQ(contactChip(last, {})->title, QStringLiteral("Lovelace"));
  // Copied from last, which has already lost its first name, so clearing the last name leaves no
  // name at all and the first number becomes the title.
  QlContact nameless = last;
  nameless.lastName.clear();
  EXPECT_EQ(contactChip(nameless, {})->title, QStringLiteral("+14155550101"));
  // Copied from both, with the full name intact: a name does not make up for having no number to
  // send to.
  QlContact noNumbers = both;
  noNumbers.numbers.clear();
  EXPECT_FALSE(contactChip(noNumbers, {}));
}

TEST(SmsRecipientChips, SuggestionsFromThreeCharactersAndFailedSearchGivesNone) {
  controller_features::ScopedControllerRegistry registry;
  SmsMessagesController c{SmsMessagesController::Ports{}};
  int searches = 0;
  bool fail = false;
  SmsRecipient::Ports ports;
  // The counter and the fail flag are captured by reference, so the test can change the answer
  // between runs and see whether the port was called at all.
  ports.queryContacts = [&](QString) -> QCoro::Task<std::vector<QlContact>> {
    ++searches;
    if (fail) co_return std::vector<QlContact>{};
    QlContact a;
    a.id = QStringLiteral("c1");
    a.firstName = QStringLiteral("Echo");
    a.lastName = QStringLiteral("test");
    a.numbers = {QStringLiteral("*43")};
    // Returned next to a usable contact. It must be dropped on the way to the chips, which is why
    // two contacts give one suggestion below.
    QlContact none;
    none.id = QStringLiteral("c2");
    none.firstName = QStringLiteral("Echo without numbers");
    co_return std::vector<QlContact>{a, none};
  };
  SmsRecipient r(&c, ports);
  auto run = [&](const char* text) {
    std::vector<legacy_models::InputChipModel> out;
    bool done = false;
    // The inner lambda captures nothing and takes its data as parameters, because the closure is a
    // temporary that dies with this statement, while parameters are kept in the coroutine's own
    // frame.
    core::spawn([](SmsRecipient* r, QString t, std::vector<legacy_models::InputChipModel>* out, bool* done)
                    -> QCoro::Task<> {
      *out = co_await r->findSuggestions(t, t);
      *done = true;
    }(&r, QString::fromUtf8(text), &out, &done));
    // No event loop runs here, so findSuggestions must finish within the spawn call. If it stayed
    // suspended, the pointers to out and done would dangle once run returns.
    EXPECT_TRUE(done);
    return out;
  };
  EXPECT_TRUE(run("Ec").empty());
  // An empty result alone could also come from a search without hits; the counter proves that two
  // characters never reached the port.
  EXPECT_EQ(searches, 0);
  const auto three = run("Ech");
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].title, QStringLiteral("Echo test"));
  fail = true;
  EXPECT_TRUE(run("Echx").empty());
}

// --- the transcription panel ---

class LocalZone {
 public:
  // Switches the process's time zone for one scope. The old value is saved in the initialiser,
  // before set overwrites it, and the destructor puts it back. An empty TZ reads the same as an
  // unset one, so both are restored as unset.
  explicit LocalZone(const char* tz) : old_(qgetenv("TZ")) { set(tz); }
  ~LocalZone() { set(old_.isEmpty() ? nullptr : old_.constData()); }

 private:
  static void set(const char* tz) {
    if (tz)
      qputenv("TZ", tz);
    else
      qunsetenv("TZ");
    // The C library may keep the zone it read earlier; tzset makes it read the changed TZ.
    tzset();
  }
  QByteArray old_;
};

TEST(SmsTranscriptionTexts, TimeZoneNamesAndOffsets) {
  // Names of a single word come back as they are, while longer names shrink to their initials:
  // "Central European Summer Time" becomes CEST.
  EXPECT_EQ(transcriptionTimeZoneText(QStringLiteral("UTC")), QStringLiteral("UTC"));
  EXPECT_EQ(transcriptionTimeZoneText(QStringLiteral("CET")), QStringLiteral("CET"));
  EXPECT_EQ(transcriptionTimeZoneText(QStringLiteral("AEST")), QStringLiteral("AEST"));
  EXPECT_EQ(transcriptionTimeZoneText(QStringLiteral("India Standard Time")), QStringLiteral("IST"));
  EXPECT_EQ(transcriptionTimeZoneText(QStringLiteral("Central European Summer Time")), QStringLiteral("CEST"));
  struct Case {
    int seconds;
    const char* text;
  };
  // The part after the point is minutes, not a fraction of an hour: 20700 seconds are 5 hours and
  // 45 minutes, so "+5.45". Full hours show a single 0. Negative offsets split by size, so -12600
  // is "-3.30" and not -4 hours plus 30 minutes.
  const Case offsets[] = {{3600, "+1.0"}, {19800, "+5.30"}, {-12600, "-3.30"}, {0, "+0.0"}, {-9000, "-2.30"},
                          {20700, "+5.45"}};
  for (const auto& o : offsets) EXPECT_EQ(transcriptionOffsetText(o.seconds), QString::fromLatin1(o.text)) << o.seconds;
}

TEST(SmsTranscriptionTexts, DatesUnderThreeZonesAndUnreadableStarts) {
  struct Case {
    const char* tz;
    const char* ms;
    const char* date;
  };
  // 2024-03-05T23:30:00Z: already the 6th in Berlin and Kolkata, still the 5th in St John's.
  const Case cases[] = {
      {"Europe/Berlin", "1709681400000", "03/06/2024"},
      {"Asia/Kolkata", "1709681400000", "03/06/2024"},
      {"America/St_Johns", "1709681400000", "03/05/2024"},
      {"UTC", "0", "01/01/1970"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each zone is undone before the next is set.
    LocalZone zone(c.tz);
    EXPECT_EQ(transcriptionDateText(QString::fromLatin1(c.ms)), QString::fromLatin1(c.date)) << c.tz;
  }
  // A missing start counts as the epoch shown in local time. The expected text is computed the
  // same way because west of Greenwich that moment falls on 12/31/1969.
  EXPECT_EQ(transcriptionDateText(std::nullopt), QDateTime::fromMSecsSinceEpoch(0).toString(QStringLiteral("MM/dd/yyyy")));
  EXPECT_FALSE(transcriptionDateText(QStringLiteral("yesterday")));
  EXPECT_FALSE(transcriptionDateText(QStringLiteral("1.5")));
  // Too long for a 64-bit integer, so the parse itself fails. The 16-digit value after it does
  // fit, yet is refused too, being hundreds of thousands of years ahead.
  EXPECT_FALSE(transcriptionDateText(QStringLiteral("99999999999999999999999")));
  EXPECT_FALSE(transcriptionDateText(QStringLiteral("9999999999999999")));
}

TEST(SmsTranscriptionTexts, OffsetsOfTheThreeZones) {
  struct Case {
    const char* tz;
    qint64 atMs;
    const char* offset;
  };
  const Case cases[] = {
      {"Europe/Berlin", 1709681400000, "+1.0"},      // winter
      {"Europe/Berlin", 1720000000000, "+2.0"},      // summer
      {"Asia/Kolkata", 1709681400000, "+5.30"},
      {"America/St_Johns", 1709681400000, "-3.30"},  // winter
      {"America/St_Johns", 1720000000000, "-2.30"},
  };
  for (const auto& c : cases) {
    LocalZone zone(c.tz);
    // The zone is looked up after LocalZone has changed TZ. The offset is then taken from the
    // moment and not from the zone alone, since Berlin has +1.0 in March and +2.0 in July.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(c.atMs, QTimeZone::systemTimeZone());
    EXPECT_EQ(transcriptionOffsetText(at.offsetFromUtc()), QString::fromLatin1(c.offset)) << c.tz;
  }
}

TEST(SmsTranscriptionButton, TitleAndColourFollowOwnershipAndSmsRight) {
  SmsTranscriptionView v;
  v.isOwnConversation = true;
  v.smsAllowed = true;
  EXPECT_EQ(v.buttonTitle(), QStringLiteral("Continue Conversation"));
  EXPECT_EQ(v.buttonColor(), 0xFF6E4AFCu);
  v.isOwnConversation = false;
  v.smsAllowed = false;
  EXPECT_EQ(v.buttonTitle(), QStringLiteral("Start New Conversation"));
  EXPECT_EQ(v.buttonColor(), 0xFF818181u);
}

TEST(SmsTranscriptionButton, DisallowedButtonDoesNothingAndMissingRecipientToasts) {
  QStringList toasts;
  int routed = 0;
  SmsTranscriptionController::Ports p;
  // Only the first argument is kept, so the list compares against titles alone.
  p.toast = [&](const QString& t, const QString&) { toasts << t; };
  p.routeToSmsScreenWithNumber = [&](QString) -> QCoro::Task<> {
    ++routed;
    co_return;
  };
  int closed = 0;
  p.closePanel = [&] { ++closed; };
  SmsTranscriptionController c(p);
  SmsTranscriptionView v;
  v.smsAllowed = false;
  // With a recipient present, the SMS right is the only thing that can stop the first press.
  v.recipient = legacy_models::QlMemberInfo{std::nullopt, std::nullopt, QStringLiteral("Bob"), QStringLiteral("+1415")};
  c.view = v;
  core::spawn(c.pressButton());
  EXPECT_EQ(routed, 0);
  EXPECT_TRUE(toasts.isEmpty());

  // Changes the controller's own view, as v was only copied into it. The counters are not reset
  // between presses, so the later values are running totals.
  c.view->smsAllowed = true;
  core::spawn(c.pressButton());
  EXPECT_EQ(routed, 1);
  EXPECT_EQ(closed, 1);

  c.view->recipient.reset();
  core::spawn(c.pressButton());
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Something went wrong")});
  // Still 1 from the press before: without a recipient the toast appears and the panel stays open.
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace messages
