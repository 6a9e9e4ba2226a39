// The desk-phone redirect view, the add-caller pop-up with its two openers faked,
// the entity badge of a connecting CRM contact, and the in-call keypad in the
// home screen's slide-up panel.

#include "../../../components/ui_fixture.h"
#include "bloc/app_state.h"
#include "components/call_keypad.h"
#include "features/dial/presentation/widgets/call_keypad_panel.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "components/app_alert_dialog.h"
#include "components/icon_tap.h"
#include "components/tween.h"
#include "components/widget_view.h"
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"
#include "features/dial/presentation/widgets/entity_widget/entity_widget.h"
#include "utils/user_locale_provider.h"

#include <QLabel>
#include <QPushButton>

namespace {

using models::Participant;
using models::ParticipantTypeEnum;

// Every participant made here has the same number and the same id "p-1", so the cases differ only
// in names, shown number, type and data. Leaving out the data gives a participant without any CRM
// record, which is a case of its own in the entity table below.
Participant party(const char* first, const char* last, const char* shown, ParticipantTypeEnum type,
                  std::optional<Json> data = std::nullopt) {
  return Participant(QStringLiteral("+12125550100"), QString::fromUtf8(first), QString::fromUtf8(last),
                     QString::fromUtf8(shown), QStringLiteral("p-1"), type, std::nullopt, std::nullopt, std::nullopt,
                     std::move(data));
}

// Stands in for the contact form: it notes each number it is asked to open with and finishes at
// once with the preset result. A contact in result means the user saved, an empty optional means
// the form was left.
class FakeContactForm final : public dial::ContactFormOpener {
 public:
  QStringList opened;
  std::optional<entities::Contact> result;
  // The number is taken by value, so the coroutine frame owns its own copy. Nothing is awaited
  // inside, so the task is already complete when the caller gets it back.
  QCoro::Task<std::optional<entities::Contact>> open(QString phoneNumber) override {
    opened << phoneNumber;
    co_return result;
  }
};

class FakeCrmSheet final : public dial::CrmEntitySheetOpener {
 public:
  int made = 0;
  // The label belongs to the parent passed in, and its object name is what the CRM test looks for
  // under the window. The counter shows how often the sheet was built.
  QWidget* content(QWidget* parent) override {
    ++made;
    auto* w = new QLabel(QStringLiteral("CRM entity picker"), parent);
    w->setObjectName(QStringLiteral("crmPicker"));
    return w;
  }
};

// The ports are wired to members of this fixture, so a test steers the pop-up by setting
// form.result, allowNew or restricted and reads the outcome from modal, dismissed, toasts and the
// two fakes.
class DialPiecesTest : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ports.contactForm = &form;
    ports.crmSheet = &crm;
    // The view is only stored, not shown; openPopup builds it into a widget afterwards.
    ports.showModal = [this](core::navigation::ViewRef v) { modal = v; };
    // Dismissing only counts. The pop-up widget stays alive, which lets a test press a second
    // button on the same pop-up.
    ports.dismissModal = [this] { ++dismissed; };
    ports.toast = [this](const QString& t, const QString& b) { toasts << t + "|" + b; };
    // The two rights are read when the port is called, not when it is set up, so a test may still
    // change the flags after SetUp as long as it does so before opening the pop-up.
    ports.allowNewEntityForUnknownNumber = [this] { return allowNew; };
    ports.crmContactsRestricted = [this] { return restricted; };
  }
  QStringList buttonTexts(QWidget* popup) {
    QStringList out;
    for (auto* b : popup->findChildren<QPushButton*>()) out << b->text();
    return out;
  }
  // Runs the real opener with a ten-digit number, picks up the view that the showModal port
  // stored, and places the widget built from it in the test window. The modal check comes first
  // because there is nothing to build without a stored view.
  QWidget* openPopup() {
    dial::showAddNonCRMContactPopUp(window.get(), QStringLiteral("2125550100"), ports);
    EXPECT_TRUE(modal);
    return place(ui::buildView(modal, nullptr), 0, 60, 368);
  }
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  // Refers to the locale declared just above, so the two must stay in this order: the provider is
  // then destroyed before the locale it uses.
  utils::ScopedUserLocaleProvider useUs{us};
  FakeContactForm form;
  FakeCrmSheet crm;
  dial::DialPorts ports;
  core::navigation::ViewRef modal;
  int dismissed = 0;
  QStringList toasts;
  bool allowNew = true;
  bool restricted = false;
};

TEST_F(DialPiecesTest, ARedirectForAPartyWithoutANameShowsTheDefaultAvatarAndALightNumber) {
  // The test makes no call to start the tween itself; it only hands its address to the view and
  // then expects it to be running.
  Tween ring(3000);
  auto* view = place(new dial::DeskPhoneCallConnecting({party("", "", "+1 (212) 555-0100", ParticipantTypeEnum::Anonymous)}, &ring),
                     0, 0, 400, 600);
  EXPECT_TRUE(ring.isRunning());
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("defaultAvatar")), nullptr);
  auto* number = view->findChild<QLabel*>(QStringLiteral("number"));
  EXPECT_EQ(number->text(), QStringLiteral("+1 (212) 555-0100"));
  // A party without a name has only the number to show, in light type; the next test expects
  // medium weight once a name is there.
  EXPECT_EQ(number->font().weight(), QFont::Light);
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("strip"))->text(),
            QStringLiteral("Redirecting this call to the desk phone..."));
  // The info button does nothing: no modal, no toast, the view stays.
  view->findChild<IconTap*>(QStringLiteral("infoButton"))->click();
  // Pending work gets a chance to run first, so a modal or toast that came late would still be
  // caught by the checks below.
  settle();
  EXPECT_FALSE(modal);
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(DialPiecesTest, ANamedPartyShowsItsNameAndAMediumNumber) {
  Tween ring(3000);
  auto* view = place(new dial::DeskPhoneCallConnecting({party("Ann", "<b>Lee</b>", "+1 (212) 555-0100", ParticipantTypeEnum::Contact)}, &ring),
                     0, 0, 400, 600);
  auto* name = view->findChild<QLabel*>(QStringLiteral("name"));
  // The markup sits in the last name on purpose: with plain text format the tags appear as typed
  // characters and are not rendered as bold.
  EXPECT_EQ(name->text(), QStringLiteral("Ann <b>Lee</b>"));
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("number"))->font().weight(), QFont::Medium);
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("partyAvatar")), nullptr);
}

struct PopupCase {
  const char* name;
  bool allowNew, restricted;
  QStringList buttons;
};

class PopupButtons : public DialPiecesTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(PopupButtons, DependOnTheCompanyAndTheRights) {
  // Both flags must be set before openPopup, because the buttons are chosen while the pop-up is
  // being made.
  allowNew = GetParam().allowNew;
  restricted = GetParam().restricted;
  QWidget* popup = openPopup();
  // The lists are compared whole, so the order of the buttons counts and an extra button fails the
  // case too.
  EXPECT_EQ(buttonTexts(popup), GetParam().buttons);
  EXPECT_EQ(qobject_cast<AppAlertDialog*>(popup)->message(), QStringLiteral("Choose how you want to save this contact"));
}

// The CRM button appears only in the row where the company allows new entities and the user is not
// restricted; changing either flag alone removes it and leaves the other two buttons.
INSTANTIATE_TEST_SUITE_P(
    Table, PopupButtons,
    ::testing::Values(
        PopupCase{"allowed", true, false, {"Add contact in Kestrelio", "Add contact in CRM", "Cancel"}},
        PopupCase{"companyForbids", false, false, {"Add contact in Kestrelio", "Cancel"}},
        PopupCase{"userRestricted", true, true, {"Add contact in Kestrelio", "Cancel"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the same click twice, first with a contact as the form's result and then with none. The
// toasts and opened numbers are cleared each round, but dismissed is not, so it ends at 2: one
// dismissal per round, whether or not the user saved.
TEST_F(DialPiecesTest, SavingTheNewContactShowsTheToastAndLeavingTheFormShowsNothing) {
  for (bool saves : {true, false}) {
    toasts.clear();
    form.opened.clear();
    if (saves) {
      entities::Contact c;
      c.id = QStringLiteral("new");
      form.result = c;
    } else {
      form.result.reset();
    }
    QWidget* popup = openPopup();
    // The button is found by object name, which therefore has to equal its caption.
    popup->findChild<QPushButton*>(QStringLiteral("Add contact in Kestrelio"))->click();
    settle();
    EXPECT_EQ(form.opened, QStringList{"+12125550100"});  // the number in dialling form
    EXPECT_EQ(toasts, saves ? QStringList{"Contact created successfully|Ok"} : QStringList{});
    // Each round opens its own pop-up, so the finished one is removed before the next is placed.
    delete popup;
  }
  EXPECT_EQ(dismissed, 2);
}

// The CRM click brings dismissed to 1 and builds the sheet once; the Cancel click on the same,
// still living pop-up brings it to 2. The contact form must stay unopened through both.
TEST_F(DialPiecesTest, TheCrmButtonOpensTheEntitySheetAndCancelOnlyDismisses) {
  QWidget* popup = openPopup();
  popup->findChild<QPushButton*>(QStringLiteral("Add contact in CRM"))->click();
  settle();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(crm.made, 1);
  EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("crmPicker")), nullptr);
  popup->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
  EXPECT_EQ(dismissed, 2);
  EXPECT_TRUE(form.opened.isEmpty());
}

struct EntityCase {
  const char* name;
  bool hasCall;
  std::vector<Participant> parties;
  // An empty optional means that no badge text is expected, in which case the widget must also
  // have zero height.
  std::optional<const char*> shown;
};

class EntityBadge : public kqtest::UiTest, public ::testing::WithParamInterface<EntityCase> {};

// The badge widget is returned in every case, even with nothing to show; the hidden cases are told
// by a missing label and a height of 0.
TEST_P(EntityBadge, NamesTheCrmEntityOfAKnownContact) {
  const auto& ec = GetParam();
  QWidget* badge = place(dial::entityWidget(ec.hasCall, ec.parties), 0, 0, 400);
  auto* text = badge->findChild<QLabel*>(QStringLiteral("entity"));
  if (ec.shown) {
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString::fromUtf8(*ec.shown));
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("entity-widget"));
  } else {
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(badge->height(), 0);
  }
}

// Shared by three rows, so that only the participant type or the running call can explain why the
// entity is shown in one and not in the others.
const Json candidate = Json{{"id", "c-1"}, {"firstName", "Ann"}, {"entity", "candidate"}};

// The entity is shown in upper case, "candidate" as "CANDIDATE", and markup is treated as plain
// characters, so "<b>x</b>" becomes "<B>X</B>". A teammate, a running call, no parties, no data
// and an empty entity each give an empty badge.
INSTANTIATE_TEST_SUITE_P(
    Table, EntityBadge,
    ::testing::Values(
        EntityCase{"crmCandidate", false, {party("Ann", "", "", ParticipantTypeEnum::Contact, candidate)}, "CANDIDATE"},
        EntityCase{"markupEntity", false,
                   {party("Ann", "", "", ParticipantTypeEnum::Contact, Json{{"id", "c-2"}, {"entity", "<b>x</b>"}})},
                   "<B>X</B>"},
        EntityCase{"teammate", false, {party("Bo", "", "", ParticipantTypeEnum::Teammate, candidate)}, std::nullopt},
        EntityCase{"withCall", true, {party("Ann", "", "", ParticipantTypeEnum::Contact, candidate)}, std::nullopt},
        EntityCase{"noParties", false, {}, std::nullopt},
        EntityCase{"noData", false, {party("Ann", "", "", ParticipantTypeEnum::Contact)}, std::nullopt},
        EntityCase{"emptyEntity", false,
                   {party("Ann", "", "", ParticipantTypeEnum::Contact, Json{{"id", "c-3"}, {"entity", ""}})},
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace


namespace {

TEST_F(DialPiecesTest, TheSlideUpPanelBuildsTheInCallKeypadForTheKeyboardState) {
  dial::registerCallKeypadPanel();
  bloc::AppState state;
  state.kind = bloc::AppStateKind::ShowKeyboardCall;
  auto call = std::make_shared<bloc::AppCall>();
  // The id matches no call, so the panel must be built even though the lookup finds nothing.
  call->id = QStringLiteral("no-such-call");
  state.call = call;
  QWidget* panel = home::PanelRegistry::build(state, window.get());
  ASSERT_NE(panel, nullptr);
  // findChild does not look at the object it is called on, so the panel itself is tried first and
  // its descendants after that.
  auto* keypad = qobject_cast<CallKeypad*>(panel) ? qobject_cast<CallKeypad*>(panel) : panel->findChild<CallKeypad*>();
  ASSERT_NE(keypad, nullptr);
  // A call the manager does not hold leaves the keypad unbound: no touch tone can go anywhere.
  EXPECT_EQ(keypad->keypad()->call(), nullptr);
  // The registry is reached through static functions, so its content is cleared here rather than
  // carried on past this test.
  home::PanelRegistry::clearContent(bloc::AppStateKind::ShowKeyboardCall);
}

}  // namespace
