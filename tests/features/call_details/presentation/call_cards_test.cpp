// The CALL PARTICIPANT and CALL INFORMATION cards offscreen on the virtual clock: names,
// initials, numbers and lines as the cards show them, the call-back button that wakes
// after 3.5 s, the 5-second tap guards, the records each card dials and the SMS rules.

#include "components/icon_tap.h"
#include "core/time/virtual_clock.h"
#include "features/call_details/presentation/widgets/call_card_texts.h"
#include "features/call_details/presentation/widgets/call_cards.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "utils/user_locale_provider.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace call_details {
namespace {

using namespace std::chrono_literals;

// Builds call records from one baseline and passes them to the text helpers in cards or to the two
// card widgets. The text tests compare the returned strings. The widget tests tap a card and look
// at what its callbacks left in the fixture: a count, a dialled record, a tracked event or an
// opened SMS thread. Time in those tests is moved by hand on a virtual clock, so delays and guards
// are checked to the millisecond. Tests copy the baseline and change the fields they are about, so
// a new baseline value (65 s, "1001", "me-1") shifts expectations in many places.
entities::Call baseCall() {
  entities::Call c;
  c.id = QStringLiteral("ucd-1");
  c.callId = QStringLiteral("sess-1");
  c.typeName = QStringLiteral("ExternalCall");
  c.status = QStringLiteral("COMPLETED");
  c.direction = QStringLiteral("INBOUND");
  c.calleeName = QStringLiteral("Avery Hughes");
  c.calleePhoneNumber = QStringLiteral("+12125550177");
  c.callerName = QStringLiteral("Robin Demo");
  c.callerPhoneNumber = QStringLiteral("1001");
  c.userId = QStringLiteral("me-1");
  c.duration = entities::Number(qint64(65));
  return c;
}

// Keeps threads opened by number and threads opened by contact in separate lists, so a test can
// tell which of the two ways a card took.
struct RecordingSms : call_activity::SmsThreadOpener {
  QStringList numbers;
  std::vector<entities::Contact> contacts;
  void withNumber(const QString& n) override { numbers << n; }
  void withContact(const entities::Contact& c) override { contacts.push_back(c); }
};

class CallCardsTest : public ::testing::Test {
 protected:
  // The callbacks capture this and p.sms points into the fixture, so a card built from the result
  // must not outlive it. The tests hold their cards as locals, which are gone before the fixture
  // is.
  CallCardPorts ports() {
    CallCardPorts p;
    p.resetCall = [this] { ++resets; };
    // Read at the moment of the call, like smsOn below, so a test can flip the flag after the
    // ports are built.
    p.hasActiveCall = [this] { return activeCall; };
    p.makeCall = [this](const Json& j) { calls.push_back(j); };
    p.navigateToKeypad = [this] { ++keypads; };
    // One entry per event, joined as event@source, for example "Initiate Call@callDetails".
    p.track = [this](const QString& e, const QString& source) { tracked << e + u'@' + source; };
    p.smsEnabled = [this] { return smsOn; };
    // Equals the userId of baseCall(), which makes the baseline the user's own call. Tests that
    // need a working call button on the information card change userId first.
    p.currentUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    p.selectDefaultContact = [this](const QString& phone, const QString& id) { selected << phone + u'|' + id; };
    p.sms = &sms;
    return p;
  }

  // Declared before the scoped provider built from it, as the clock is before its scope. Members
  // are initialised in declaration order and destroyed in reverse, so swapping a pair would use an
  // object before it exists.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  RecordingSms sms;
  std::vector<Json> calls;
  int resets = 0;
  int keypads = 0;
  // Not bound in ports(): the participant card takes this callback as its own constructor
  // argument.
  int summaryResets = 0;
  bool activeCall = false;
  bool smsOn = true;
  QStringList tracked;
  QStringList selected;
};

// Runs both helpers on the same names because their rules differ. extractInitials keeps the letter
// case, takes the first and last word and doubles a lone letter; formatCalleeShortName turns
// letters to upper case, takes the first two words and leaves a lone letter single. "avery jo
// hughes" gives "ah" and "AJ", "Ann" gives "AA" and "A".
TEST(CallCardTexts, NamesAndInitials) {
  struct Case {
    const char* name;
    QString extract;
    QString shortName;
  };
  // An empty name and a leading blank fall back to "U" in both helpers. A double blank between
  // words does so in extractInitials alone; the short name still finds "D".
  const Case cases[] = {
      {"Unknown", QStringLiteral("UU"), QStringLiteral("U")},
      {"Ann", QStringLiteral("AA"), QStringLiteral("A")},
      {"avery jo hughes", QStringLiteral("ah"), QStringLiteral("AJ")},
      {"", QStringLiteral("U"), QStringLiteral("U")},
      {" leading", QStringLiteral("U"), QStringLiteral("U")},
      {"double  blank", QStringLiteral("U"), QStringLiteral("D")},
      {"Élodie Ünal", QStringLiteral("ÉÜ"), QStringLiteral("ÉÜ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cards::extractInitials(QString::fromUtf8(c.name)), c.extract);
    EXPECT_EQ(cards::formatCalleeShortName(QString::fromUtf8(c.name)), c.shortName);
  }
  // A character made of several code points stays whole.
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 Paris");  // a flag: two code points
  // The flag takes four UTF-16 units in a QString, so taking the first QChar would cut it apart.
  // The expected text is the whole flag followed by the P of Paris.
  EXPECT_EQ(cards::extractInitials(flag), QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7P"));
  const QString accent = QStringLiteral("e\u0301mile zola");  // e + combining acute
  EXPECT_EQ(cards::formatCalleeShortName(accent), QStringLiteral("E\u0301Z"));
  // The match is wider than the exact word: "John null" and "nullable" also turn into "Unknown",
  // and the case of the letters does not matter.
  for (const char* bad : {"null", "Null", "John null", "nullable"}) EXPECT_EQ(cards::knownName(QString::fromLatin1(bad)), QStringLiteral("Unknown")) << bad;
  EXPECT_EQ(cards::knownName(std::nullopt), QStringLiteral("Unknown"));
  EXPECT_EQ(cards::knownName(QStringLiteral("Nora")), QStringLiteral("Nora"));
}

TEST(CallCardTexts, ParticipantNameAndNumber) {
  // A plain TEST has no fixture, so the locale is installed here for the length of the test.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scoped{locale};
  entities::Call none = baseCall();
  // Absent, not empty: reset() leaves the optional without a value.
  none.calleeName.reset();
  none.calleePhoneNumber.reset();
  const auto t = cards::participantTexts(none);
  EXPECT_EQ(t.name, QStringLiteral("Unknown"));
  EXPECT_EQ(t.numberLine, QStringLiteral("Unknown"));
  // The fallback name goes through the rule for single words, hence two letters.
  EXPECT_EQ(cards::extractInitials(t.name), QStringLiteral("UU"));

  entities::Call mapped = baseCall();
  // calleeName still holds "Avery Hughes", so this shows that the mapped contact's name wins.
  mapped.contactMapping = queue_call::ContactMapping{QStringLiteral("c-9"), QStringLiteral("Carmen Ortiz")};
  EXPECT_EQ(cards::participantTexts(mapped).name, QStringLiteral("Carmen Ortiz"));

  entities::Call internal = baseCall();
  internal.typeName = QStringLiteral("InternalCall");
  internal.calleeName.reset();
  // The last name stands alone without a leading blank when there is no first part. The number
  // "102" of this internal call stays bare, while the external call below gets the "Ext: " prefix.
  internal.calleeLastName = QStringLiteral("Lane");
  internal.calleePhoneNumber = QStringLiteral("102");
  const auto i = cards::participantTexts(internal);
  EXPECT_EQ(i.name, QStringLiteral("Lane"));
  EXPECT_EQ(i.numberLine, QStringLiteral("102"));
  // An extension of an external call reads as one.
  entities::Call ext = baseCall();
  ext.calleePhoneNumber = QStringLiteral("600");
  EXPECT_EQ(cards::participantTexts(ext).numberLine, QStringLiteral("Ext: 600"));
}

TEST(CallCardTexts, InformationDirectionLengthAndLines) {
  entities::Call answeredQueue = baseCall();
  answeredQueue.interactionId = QStringLiteral("int-1");
  answeredQueue.queueName = QStringLiteral("Support");
  answeredQueue.queueNumber = QStringLiteral("+12125550100");
  auto q = cards::informationTexts(answeredQueue);
  EXPECT_EQ(q.length, QStringLiteral("01:05"));
  EXPECT_EQ(q.direction, QStringLiteral("Inbound call answered by"));
  EXPECT_TRUE(q.queueNumber);
  // The shown number is the queue's while the number to call back stays the caller's; mixing the
  // two up would call the queue instead of the person.
  EXPECT_EQ(q.number, QStringLiteral("+12125550100"));
  EXPECT_EQ(q.callBackNumber, QStringLiteral("1001"));
  EXPECT_EQ(q.lines, (QStringList{QStringLiteral("Agent answered [ 01:05 ]"), QStringLiteral("Support")}));

  // Keeps the 65 s duration and the queue fields, so what disappears below does so because of the
  // MISSED status: the length, the direction, the queue number and the bracketed time in the first
  // line.
  entities::Call abandoned = answeredQueue;
  abandoned.status = QStringLiteral("MISSED");
  abandoned.callerName = QStringLiteral("null");
  auto a = cards::informationTexts(abandoned);
  EXPECT_FALSE(a.length);
  EXPECT_FALSE(a.direction);
  EXPECT_FALSE(a.queueNumber);
  EXPECT_EQ(a.name, QStringLiteral("Unknown"));
  EXPECT_EQ(a.lines, (QStringList{QStringLiteral("Agent answered"), QStringLiteral("Support")}));

  entities::Call desk = baseCall();
  desk.direction = QStringLiteral("OUTBOUND");
  desk.deviceType = QStringLiteral("yealink");
  desk.phoneType = QStringLiteral("yealink");
  auto d = cards::informationTexts(desk);
  EXPECT_EQ(d.direction, QStringLiteral("Outbound call from"));
  // Checks the precondition first: without a recognised desk phone the expected second line would
  // fail for another reason. The lower-case device name comes out capitalised.
  ASSERT_TRUE(desk.isDeviceTypeDeskPhone());
  EXPECT_EQ(d.lines, (QStringList{QStringLiteral("Agent answered [ 01:05 ]"), QStringLiteral("Desk phone: Yealink")}));

  entities::Call missed = baseCall();
  missed.status = QStringLiteral("MISSED");
  // A missed call without queue fields keeps a direction text, unlike the abandoned queue call
  // above, which has none.
  EXPECT_EQ(cards::informationTexts(missed).direction, QStringLiteral("Missed call by"));
  entities::Call hour = baseCall();
  // 3725 = 1 * 3600 + 2 * 60 + 5, so an hours field appears in front; 65 s showed minutes and
  // seconds alone.
  hour.duration = entities::Number(qint64(3725));
  EXPECT_EQ(cards::informationTexts(hour).length, QStringLiteral("01:02:05"));
}

// Hits both limits from each side. The ignored taps at 0 and 3499 ms must not start the 5 s guard,
// or the tap at 3500 ms would be swallowed too.
TEST_F(CallCardsTest, CallBackButtonWakesAfter3500msAndIgnoresTapsWithin5s) {
  CallParticipantWidget card(baseCall(), QStringLiteral("CRM"), ports(), [this] { ++summaryResets; });
  DelayedCallButton* button = card.callButton();
  button->button()->click();
  clock.advance(3499ms);
  button->button()->click();
  EXPECT_TRUE(calls.empty()) << "a tap before 3.5 s called";
  EXPECT_FALSE(button->isActive());
  clock.advance(1ms);
  EXPECT_TRUE(button->isActive());
  button->button()->click();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(summaryResets, 1);
  EXPECT_EQ(keypads, 1);
  EXPECT_EQ(tracked, QStringList{QStringLiteral("Initiate Call@callDetails")});
  // The guard counts from the accepted tap: 4999 ms later a tap is still dropped, 5000 ms later it
  // dials. The dropped tap does not start the wait again.
  clock.advance(4999ms);
  button->button()->click();
  EXPECT_EQ(calls.size(), 1u) << "a second tap within 5 s called again";
  clock.advance(1ms);
  button->button()->click();
  EXPECT_EQ(calls.size(), 2u);
}

// The participant card dials the callee (+12125550177) and the information card the caller (1001).
TEST_F(CallCardsTest, EachCardDialsItsOwnRecord) {
  struct Case {
    const char* name;
    QString typeName;
    QString direction;
    bool mapping;
    bool participant;  // else the information card
    const char* participantType;
    QString firstName;
    QString lastName;
    QString number;
  };
  // The participant type flips between the cards: an external call gives CONTACT on the
  // participant card and ANONYMOUS on the information card, an internal call the reverse. A
  // CONTACT record without a mapping carries the names "Unknown" and "Caller" even though the call
  // itself has a name.
  const Case cases[] = {
      {"participant, external inbound without mapping", QStringLiteral("ExternalCall"), QStringLiteral("INBOUND"), false, true,
       "CONTACT", QStringLiteral("Unknown"), QStringLiteral("Caller"), QStringLiteral("+12125550177")},
      {"participant, external outbound with mapping", QStringLiteral("ExternalCall"), QStringLiteral("OUTBOUND"), true, true,
       "CONTACT", QStringLiteral("Carmen Ortiz"), QString(), QStringLiteral("+12125550177")},
      {"participant, internal", QStringLiteral("InternalCall"), QStringLiteral("OUTBOUND"), false, true, "ANONYMOUS",
       QStringLiteral("Avery Hughes"), QString(), QStringLiteral("+12125550177")},
      {"information, internal", QStringLiteral("InternalCall"), QStringLiteral("INBOUND"), false, false, "CONTACT",
       QStringLiteral("Unknown"), QStringLiteral("Caller"), QStringLiteral("1001")},
      {"information, external", QStringLiteral("ExternalCall"), QStringLiteral("INBOUND"), false, false, "ANONYMOUS",
       QStringLiteral("Robin Demo"), QString(), QStringLiteral("1001")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    entities::Call call = baseCall();
    call.typeName = c.typeName;
    call.direction = c.direction;
    // The information card does not dial on the user's own call, so its rows need another user.
    call.userId = QStringLiteral("someone-else");
    if (c.mapping) call.contactMapping = queue_call::ContactMapping{QStringLiteral("c-9"), QStringLiteral("Carmen Ortiz")};
    if (c.participant) {
      CallParticipantWidget card(call, std::nullopt, ports(), {});
      // Lets the delayed button of this new card wake up; the information card needs no such wait.
      clock.advance(3500ms);
      card.callButton()->tap();
    } else {
      CallInformationWidget card(call, ports());
      card.tapCall();
    }
    ASSERT_EQ(calls.size(), 1u);
    const Json& p = calls.front();
    EXPECT_EQ(p["participantType"], c.participantType);
    EXPECT_EQ(p["firstName"], c.firstName.toStdString());
    // A null QString becomes an empty std::string, so QString() in the table means an empty last
    // name in the record.
    EXPECT_EQ(p["lastName"], c.lastName.toStdString());
    EXPECT_EQ(p["number"], c.number.toStdString());
    if (c.mapping) {
      EXPECT_EQ(p["id"], "c-9");
    }
    // Longer than the 5 s guard, so no row starts within the guard time of the tap before it.
    clock.advance(6s);
  }
}

TEST_F(CallCardsTest, ACallBackDuringACallLeavesTheCallStateAndNothingIsDialledWithoutANumber) {
  // With a call in progress the new number is still dialled, but resetCall is left out.
  activeCall = true;
  entities::Call other = baseCall();
  other.userId = QStringLiteral("someone-else");
  CallInformationWidget active(other, ports());
  active.tapCall();
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(resets, 0) << "the connected view was reset during a call";
  // An internal participant whose number cleans to nothing: no reset, no call.
  activeCall = false;
  entities::Call internal = baseCall();
  internal.typeName = QStringLiteral("InternalCall");
  internal.calleePhoneNumber = QStringLiteral("Ext: ");
  CallParticipantWidget participant(internal, std::nullopt, ports(), [this] { ++summaryResets; });
  clock.advance(3500ms);
  participant.callButton()->tap();
  // Still the one call from the first half, since the list is not cleared in between.
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(summaryResets, 0);
}

TEST_F(CallCardsTest, OwnCallAndSmsButtons) {
  // The user's own call: the information card's call button is inert.
  CallInformationWidget own(baseCall(), ports());
  EXPECT_FALSE(own.callButton()->isEnabled());
  // Goes through the card's method although the button is disabled; it must not dial either.
  own.tapCall();
  EXPECT_TRUE(calls.empty());
  // SMS of the information card: only an outbound call from an extension.
  EXPECT_FALSE(own.smsButton()->isEnabled());
  entities::Call outbound = baseCall();
  outbound.direction = QStringLiteral("OUTBOUND");
  CallInformationWidget fromExtension(outbound, ports());
  ASSERT_TRUE(fromExtension.smsButton()->isEnabled());
  fromExtension.tapSms();
  EXPECT_EQ(sms.numbers, QStringList{QStringLiteral("1001")});
  // The participant card: dimmed without a callee number; a contact with a mapping.
  entities::Call noNumber = baseCall();
  noNumber.calleePhoneNumber.reset();
  CallParticipantWidget dimmed(noNumber, std::nullopt, ports(), {});
  EXPECT_FALSE(dimmed.smsButton()->isEnabled());
  entities::Call mapped = baseCall();
  mapped.contactMapping = queue_call::ContactMapping{QStringLiteral("c-9"), QStringLiteral("Carmen Ortiz")};
  CallParticipantWidget withContact(mapped, QStringLiteral("CRM"), ports(), {});
  withContact.tapSms();
  ASSERT_EQ(sms.contacts.size(), 1u);
  EXPECT_EQ(sms.contacts.front().id, QStringLiteral("c-9"));
  // The contact is put together from the mapping's id and the callee number of the call.
  EXPECT_EQ(sms.contacts.front().phoneNumbers, QStringList{QStringLiteral("+12125550177")});
  EXPECT_TRUE(tracked.contains(QStringLiteral("Send Message@callDetails")));
  withContact.tapSms();
  EXPECT_EQ(sms.contacts.size(), 1u) << "a second SMS tap within 5 s opened again";
  // Contact selection: CRM contacts only, and absent on a queue call.
  clock.advance(6s);
  withContact.tapContact();
  EXPECT_EQ(selected, QStringList{QStringLiteral("+12125550177|c-9")});
  // Another contact type leaves the button in place but disabled, whereas the queue call below has
  // no button at all, so callers must expect a null pointer.
  CallParticipantWidget notCrm(mapped, QStringLiteral("Private"), ports(), {});
  EXPECT_FALSE(notCrm.contactButton()->isEnabled());
  // Differs from mapped in interactionId alone, and that is enough to take the contact button
  // away.
  entities::Call queue = mapped;
  queue.interactionId = QString();
  CallParticipantWidget queueCard(queue, QStringLiteral("CRM"), ports(), {});
  EXPECT_EQ(queueCard.contactButton(), nullptr);
  // Without the SMS right nothing opens.
  smsOn = false;
  clock.advance(6s);
  CallParticipantWidget noRight(mapped, QStringLiteral("CRM"), ports(), {});
  noRight.tapSms();
  // The one contact opened earlier in this test; the list is never cleared here.
  EXPECT_EQ(sms.contacts.size(), 1u);
}

}  // namespace
}  // namespace call_details
