// The in-call contact panel: its buttons' looks and toasts by condition, the answered
// flag from the call state machine's states, the parties it lists, and where a CRM
// link goes (the extension, the browser, or nowhere for a link that is not http(s)).

#include "add_to_call_support.h"
#include "in_call_fixture.h"

#include "components/app_button.h"
#include "features/dial/presentation/widgets/participant_info/participant_info.h"

#include <QLabel>

namespace {

using dial::CrmButtonLook;
using dial::CrmLinkRoute;

// Tests the contact panel in two layers. The functions that choose a button's look and a link's
// route are checked against tables of conditions; then a real ParticipantInfo runs over ports that
// answer from the fixture's fields and record what it opens, selects or toasts. Call states reach
// the panel through calls and contact updates through events. The fields are plain values that
// announce nothing, so a test changes them before it builds the panel or emits. The four texts
// here are the exact messages both layers compare with.
const QString kRestricted = QStringLiteral("This feature is not enabled in user or company settings");
const QString kWaitCrm = QStringLiteral("Please wait for call to be answered before opening in CRM");
const QString kLookingUp = QStringLiteral("Looking up contact in CRM...");
const QString kWaitSync = QStringLiteral("Please wait for the call to be answered to select a contact for CRM Sync");

TEST(ParticipantInfoLooks, OpenInCrmByCondition) {
  struct Row {
    bool link, restricted, answered;
    CrmButtonLook look;
  };
  // Restriction comes first: {true, true, true} is grey in spite of its link. After that a link
  // alone enables the button, answered or not. Only without a link does the answered flag matter,
  // choosing between waiting for the answer and looking up. An empty message goes with an enabled
  // button.
  const Row rows[] = {
      {true, false, false, {true, {}}},        {true, false, true, {true, {}}},
      {true, true, true, {false, kRestricted}}, {false, true, false, {false, kRestricted}},
      {false, false, false, {false, kWaitCrm}}, {false, false, true, {false, kLookingUp}},
  };
  for (const Row& r : rows) {
    // Googletest prints a bool as a word, so a failing row reads like truefalsefalse, in the order
    // link, restricted, answered.
    SCOPED_TRACE(testing::Message() << r.link << r.restricted << r.answered);
    EXPECT_EQ(dial::openInCrmLook(r.link, r.restricted, r.answered), r.look);
  }
}

TEST(ParticipantInfoLooks, SelectContactByCondition) {
  // The arguments are restricted, then answered; only an unrestricted, answered call enables the
  // button.
  EXPECT_EQ(dial::selectContactLook(false, true), (CrmButtonLook{true, {}}));
  EXPECT_EQ(dial::selectContactLook(true, true), (CrmButtonLook{false, kRestricted}));
  // Both reasons to grey the button hold here, and the restriction is the one that is told.
  EXPECT_EQ(dial::selectContactLook(true, false), (CrmButtonLook{false, kRestricted}));
  EXPECT_EQ(dial::selectContactLook(false, false), (CrmButtonLook{false, kWaitSync}));
}

TEST(ParticipantInfoLooks, CrmLinkRoutes) {
  struct Row {
    const char* link;
    CrmLinkRoute route;
  };
  const Row rows[] = {
      {"https://cls5.bullhornstaffing.com/BullhornSTAFFING/OpenWindow.cfm?Entity=Candidate&id=7", CrmLinkRoute::Extension},
      {"https://crm.example.com/contacts/7", CrmLinkRoute::Browser},
      {"http://crm.example.com/contacts/7", CrmLinkRoute::Browser},
      {"https://crm.example.com/?next=bullhorn", CrmLinkRoute::Browser},  // the host decides
      {"javascript:alert('bullhorn')", CrmLinkRoute::Refused},
      {"file:///etc/passwd", CrmLinkRoute::Refused},
      {"https:///no-host", CrmLinkRoute::Refused},
      {"bullhorn", CrmLinkRoute::Refused},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.link);
    EXPECT_EQ(dial::crmLinkRoute(QString::fromLatin1(r.link)), r.route);
  }
}

class ParticipantInfoPanel : public kqtest::UiTest {
 protected:
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  // Refers to the locale above, so it must be declared after it and is destroyed first.
  utils::ScopedUserLocaleProvider useUs{us};
  // The panel gets the address of the ports, as it does of calls and events, so all three must
  // stay alive while it is in use.
  dial::ParticipantInfoPorts ports;
  kqtest::Holder<bloc::CallBlocState> calls{bloc::CallBlocState()};
  bloc::CallBlocStreams events;
  std::vector<models::Participant> parties;
  bool confirmed = false;
  bool restricted = false;
  QStringList toasts, browser;
  std::vector<bloc::BrowserExtensionContentStateEvent> extension;
  QStringList selected;
  int dismissed = 0;

  void SetUp() override {
    UiTest::SetUp();
    ports.participants = [this](const dial::CallPtr&) { return parties; };
    ports.isConfirmed = [this](const dial::CallPtr&) { return confirmed; };
    ports.cdrCallId = [](const dial::CallPtr&) { return QStringLiteral("cdr-1"); };
    ports.crmContactsRestricted = [this] { return restricted; };
    ports.openInExtension = [this](const bloc::BrowserExtensionContentStateEvent& e) { extension.push_back(e); };
    ports.openInBrowser = [this](const QString& u) { browser << u; };
    ports.toast = [this](const QString& t) { toasts << t; };
    ports.dismissPanel = [this] { ++dismissed; };
    // One selection appends three entries, so a test compares the whole list, such as "600", an
    // empty id and "cdr-1".
    ports.selectDefaultContact = [this](const QString& n, const QString& id, const QString& cdr) {
      selected << n << id << cdr;
    };
  }
  static models::Participant party(const QString& first, const QString& last, const QString& number,
                                   const QString& link = {}, const QString& contactId = {}) {
    Json data = Json::object();
    // An empty link or contact id is left out of the JSON instead of being stored as an empty
    // string, so the panel meets a missing key.
    if (!link.isEmpty()) data["deeplinkUrl"] = link.toStdString();
    if (!contactId.isEmpty()) data["contactId"] = contactId.toStdString();
    data["entity"] = "Candidate";
    data["entityColor"] = "FF6A00";
    return models::Participant(number, first, last, number, std::nullopt, models::ParticipantTypeEnum::Contact,
                               std::nullopt, std::nullopt, std::nullopt, data);
  }
  dial::ParticipantInfo* panel(const dial::CallPtr& call) {
    auto* p = new dial::ParticipantInfo(call, &calls, &events, &ports, window.get());
    p->setGeometry(0, 0, 400, 560);
    p->show();
    settle();
    return p;
  }
  QStringList names(QWidget* p) {
    QStringList out;
    // isVisibleTo asks whether the label is hidden within the panel, so the result does not depend
    // on the window being on screen.
    for (auto* l : p->findChildren<QLabel*>(QStringLiteral("partyName")))
      if (l->isVisibleTo(p)) out << l->text();
    return out;
  }
};

TEST_F(ParticipantInfoPanel, UnansweredThenConfirmedByTheCallStateMachine) {
  auto call = kqtest::liveCall("c1");
  parties = {party(QStringLiteral("Echo"), QStringLiteral("test"), QStringLiteral("600"))};
  auto* p = panel(call);
  EXPECT_FALSE(p->answered());
  ASSERT_NE(p->syncButton(), nullptr);
  // A greyed button may still be enabled for Qt, so that a click can raise its toast. It counts as
  // active only when it is enabled and carries no message.
  EXPECT_FALSE(p->syncButton()->isEnabled() && dial::ParticipantInfo::markToast(p->syncButton()).isEmpty());
  EXPECT_EQ(dial::ParticipantInfo::markToast(p->syncButton()), kWaitSync);
  EXPECT_EQ(dial::ParticipantInfo::markToast(p->crmButtons().at(0)), kWaitCrm);
  p->selectContact();
  EXPECT_EQ(toasts, QStringList{kWaitSync});
  // Another call's state leaves the flag alone; the panel's call confirmed sets it.
  auto other = kqtest::liveCall("c2");
  calls.set(bloc::CallConnectedState(other, sip::CallStateEnum::CONFIRMED, {other}, Json::object(), {}));
  EXPECT_FALSE(p->answered());
  // The confirmed field is still false, so the answered flag can come only from this state.
  calls.set(bloc::CallConnectedState(call, sip::CallStateEnum::CONFIRMED, {call}, Json::object(), {}));
  EXPECT_TRUE(p->answered());
  EXPECT_TRUE(dial::ParticipantInfo::markToast(p->syncButton()).isEmpty());
  // Answered but without a link, the button moves from waiting to looking up, as in the table's
  // {false, false, true} row.
  EXPECT_EQ(dial::ParticipantInfo::markToast(p->crmButtons().at(0)), kLookingUp);
  p->selectContact();
  // The id is empty because this party was made without a contact id.
  EXPECT_EQ(selected, (QStringList{QStringLiteral("600"), QString(), QStringLiteral("cdr-1")}));
  // The contact arrives: redrawn with the link.
  parties = {party(QStringLiteral("Echo"), QStringLiteral("test"), QStringLiteral("600"),
                   QStringLiteral("https://crm.example.com/c/9"), QStringLiteral("k9"))};
  const int before = p->redraws();
  // Changing parties redraws nothing by itself; this event makes the panel ask its port again.
  Q_EMIT events.event(std::make_shared<bloc::CallUpdateContactUpdateEvent>());
  EXPECT_GT(p->redraws(), before);
  EXPECT_TRUE(dial::ParticipantInfo::markToast(p->crmButtons().at(0)).isEmpty());
  p->crmButtons().at(0)->click();
  EXPECT_EQ(browser, QStringList{QStringLiteral("https://crm.example.com/c/9")});
  EXPECT_TRUE(extension.empty());
}

TEST_F(ParticipantInfoPanel, RestrictedGreysBothAndOpensNothing) {
  restricted = true;
  confirmed = true;
  // The call is confirmed and the party has a link, so the restriction alone can grey the buttons.
  parties = {party(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("+12125550100"),
                   QStringLiteral("https://crm.example.com/c/1"))};
  auto* p = panel(kqtest::liveCall("c"));
  EXPECT_EQ(dial::ParticipantInfo::markToast(p->crmButtons().at(0)), kRestricted);
  EXPECT_EQ(dial::ParticipantInfo::markToast(p->syncButton()), kRestricted);
  p->crmButtons().at(0)->click();
  p->syncButton()->click();
  // Each click on a greyed button is answered with its message, hence the same text twice.
  EXPECT_EQ(toasts, (QStringList{kRestricted, kRestricted}));
  EXPECT_TRUE(browser.isEmpty());
  EXPECT_TRUE(selected.isEmpty());
}

TEST_F(ParticipantInfoPanel, PartiesAndLinks) {
  confirmed = true;
  // The first party has a last name but an empty first name, and is listed as UNKNOWN rather than
  // as Lee.
  parties = {party(QStringLiteral(""), QStringLiteral("Lee"), QStringLiteral("+12125550100")),
             party(QStringLiteral("Bea"), QStringLiteral("Hughes"), QStringLiteral("+12125550177"),
                   QStringLiteral("https://cls5.bullhornstaffing.com/x?id=1")),
             party(QStringLiteral("Evil"), QStringLiteral("Link"), QStringLiteral("+12125550111"),
                   QStringLiteral("javascript:alert(1)"))};
  auto* p = panel(kqtest::liveCall("c"));
  EXPECT_EQ(names(p), (QStringList{QStringLiteral("UNKNOWN"), QStringLiteral("Bea Hughes"), QStringLiteral("Evil Link")}));
  // A party without a usable link still gets its button, so the indexes below match the order of
  // parties.
  EXPECT_EQ(p->crmButtons().size(), 3u);
  p->crmButtons().at(1)->click();
  ASSERT_EQ(extension.size(), 1u);
  // The names come from the participant, the entity and its colour from the JSON that party()
  // fills in.
  EXPECT_EQ(extension.front(), bloc::BrowserExtensionContentStateEvent::openBullhornContactInCrm(
                                   QStringLiteral("https://cls5.bullhornstaffing.com/x?id=1"), QStringLiteral("Bea"),
                                   QStringLiteral("Hughes"), QStringLiteral("Candidate"), QStringLiteral("FF6A00")));
  p->crmButtons().at(2)->click();
  EXPECT_TRUE(browser.isEmpty());
  // The count is still the one from Bea's click, so the javascript link went neither to the
  // browser nor to the extension.
  EXPECT_EQ(extension.size(), 1u);
  // Opening a contact leaves the panel up.
  EXPECT_EQ(dismissed, 0);
}

}  // namespace
