// The KEYPAD tab on a real X server (Xvfb): the screenshots of its states, written
// under KQ_SCREENSHOT_DIR for the developer to look at, and the number field's copy,
// cut and paste against the real X clipboard, read and written by xclip.

#include "../../../../components/ui_fixture.h"
#include "x_clipboard.h"
#include "app_storage/app_storage.h"
#include "components/call_keypad.h"
#include "components/number_input.h"
#include "components/tween.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"
#include "sip/call.h"
#include "sip/connectivity_source.h"
#include "utils/user_locale_provider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

namespace {

using bloc::UserPhoneNumbersState;

// Takes pictures of the dial page in its various states and checks the number field against the
// real X clipboard. DialScreens places a fake call manager and connectivity source in CallButton's
// static overrides, and makePage() builds the page over ports that mostly do nothing; tests then
// push states and save() grabs the window. XClipboard needs no page: it sends keys to a single
// number field while xclip plays the other program. The overrides are shared by the whole process,
// so they are set before a page is built and cleared after it is deleted.
class ScriptedNumbers : public bloc::UserPhoneNumbersBloc {
 public:
  explicit ScriptedNumbers(app_storage::AppStorage& s) : UserPhoneNumbersBloc(s, nullptr) {}
  void push(UserPhoneNumbersState s) { emit(std::move(s)); }
};

entities::PhoneNumber phone(const char* number, const char* name, const char* ownership) {
  entities::PhoneNumber p;
  p.number = QString::fromUtf8(number);
  p.name = QString::fromUtf8(name);
  p.ownershipType = QString::fromUtf8(ownership);
  return p;
}

class Manager final : public dial::CallButtonCallManager {
 public:
  // One flag answers for both registered and connected, so the two cannot disagree in these
  // pictures.
  bool registered = true;
  bool hasUserAgent() const override { return true; }
  bool isRegistered() const override { return registered; }
  bool isConnected() const override { return registered; }
  // Listeners are dropped, so a change of the registered flag is announced to nobody; a test has
  // to build a new page to show it.
  void addListener(sip::CallManagerListener*) override {}
  void removeListener(sip::CallManagerListener*) override {}
};

class DialScreens : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dial::CallButton::callManagerOverride() = &manager;
    dial::CallButton::connectivityOverride() = &online;
    // Reset to its default, so that nothing set by an earlier test carries over.
    dial::CallButton::tracker() = {};
    // Reads the field at each call, which lets the pop-up test switch between its two variants.
    dialPorts.allowNewEntityForUnknownNumber = [this] { return allowCrm; };
    dialPorts.crmContactsRestricted = [] { return false; };
    dialPorts.showModal = [](core::navigation::ViewRef) {};
    dialPorts.dismissModal = [] {};
  }
  void TearDown() override {
    // The page goes first, while the objects its call button was given are still in place.
    delete page;
    page = nullptr;
    // The manager and the connectivity source are members of this fixture and die with it, so
    // pointers left here would dangle in the next test.
    dial::CallButton::callManagerOverride() = nullptr;
    dial::CallButton::connectivityOverride() = nullptr;
    UiTest::TearDown();
  }
  void save(const QString& name) {
    settle();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    // The whole window is grabbed, so sheets opened over the page are in the picture. The name
    // "keypad_empty" gives dial_keypad_empty.png.
    ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/dial_") + name + QStringLiteral(".png")));
  }
  dial::DialPadWidget* makePage() {
    dial::DialPagePorts ports;
    ports.makeCall = [](const Json&) {};
    ports.searchName = [](const QString&) {};
    ports.currentUser = [] {
      auth::User u;
      auth::PhoneNumber d;
      d.name = QStringLiteral("Main line");
      d.number = QStringLiteral("+12125550100");
      u.defaultPhoneNumber = d;
      u.defaultOutboundCallerId = QStringLiteral("+12125550100");
      return std::optional<auth::User>(u);
    };
    ports.phoneNumbers = &numbers;
    // Fetching does nothing, so the caller id list changes only when a test pushes a state into
    // numbers.
    ports.callerId.fetchNumbers = [] {};
    ports.dial = &dialPorts;
    // The pointer is overwritten without a delete, so a test that wants a second page must delete
    // the first, as KeypadStates does.
    page = new dial::DialPadWidget(ports, window.get());
    page->setGeometry(0, 0, 400, 700);
    page->show();
    advance(0);
    return page;
  }
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider useUs{us};
  app_storage::AppStorage storage;
  // Takes a reference to storage, which is therefore declared before it.
  ScriptedNumbers numbers{storage};
  Manager manager;
  sip::ManualConnectivitySource online;
  dial::DialPorts dialPorts;
  bool allowCrm = true;
  dial::DialPadWidget* page = nullptr;
};

TEST_F(DialScreens, KeypadStates) {
  makePage();
  save(QStringLiteral("keypad_empty"));

  page->numberController().setText(QStringLiteral("2125550147"));
  dial::DialPageState named;
  named.facts.kind = dial::DialStateKind::ContactNameSearchedState;
  named.contactName = QStringLiteral("Ann Lee");
  named.stampMicros = 2;
  page->setState(named);
  save(QStringLiteral("keypad_masked_number_with_name"));

  manager.registered = false;
  // The fake manager announces no changes, so the page is rebuilt to pick up the lost
  // registration.
  delete page;
  makePage();
  save(QStringLiteral("keypad_call_button_grey"));
}

TEST_F(DialScreens, CallerIdSheet) {
  makePage();
  const std::vector<entities::PhoneNumber> list{phone("+12125550100", "Main line", "PRIVATE"),
                                                phone("+442079460018", "London office", "PRE_PROVISIONED"),
                                                phone("+4930123456", "Berlin", "SHARED")};
  // Loading already carries the full list, so the first picture shows the rows together with the
  // loading state.
  numbers.push(UserPhoneNumbersState::loading(list, list[0]));
  auto* line = page->findChild<dial::CallerIdLine*>();
  ASSERT_NE(line, nullptr);
  line->open();
  advance(400);
  save(QStringLiteral("caller_id_sheet_loading"));
  // Pushed while the sheet is open, and with the London entry instead of the first, so the second
  // picture shows the open sheet taking in a new state.
  numbers.push(UserPhoneNumbersState::loaded(list, list[1]));
  advance(0);
  save(QStringLiteral("caller_id_sheet_loaded"));
}

TEST_F(DialScreens, DeskPhoneRedirect) {
  makePage();
  dial::DialPageState desk;
  desk.facts.kind = dial::DialStateKind::C2CDeskPhoneCallInitiatedState;
  desk.stampMicros = 3;
  // The participant is built in place from number, names, formatted number, id and type.
  desk.participants.emplace_back(QStringLiteral("+12125550147"), QStringLiteral("Ann"), QStringLiteral("Lee"),
                                 QStringLiteral("+1 (212) 555-0147"), QStringLiteral("c-1"),
                                 models::ParticipantTypeEnum::Contact);
  page->setState(desk);
  advance(750);
  save(QStringLiteral("desk_phone_redirect"));
}

TEST_F(DialScreens, AddCallerPopUp) {
  for (bool crm : {true, false}) {
    allowCrm = crm;
    auto* dim = place(new QWidget, 0, 0, 400, 700);
    dim->setAutoFillBackground(true);
    QPalette pal = dim->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppHomeStyle::modalDim));
    dim->setPalette(pal);
    QWidget* popup = dial::addNonCRMContactPopUp(QStringLiteral("2125550147"), dialPorts, dim);
    // The height comes from the pop-up itself, since the two variants may differ. The width is the
    // 400 of the backdrop less 16 on each side, 368.
    popup->setGeometry(16, 60, 368, popup->sizeHint().height());
    popup->show();
    save(crm ? QStringLiteral("add_caller_popup_with_crm") : QStringLiteral("add_caller_popup_without_crm"));
    // The pop-up is a child of the backdrop and is deleted with it before the next variant.
    delete dim;
  }
}

TEST_F(DialScreens, InCallKeypad) {
  auto call = std::make_shared<sip::Call>(QStringLiteral("c"), nullptr, true);
  // Starting at y = 140 with a height of 560, the keypad ends at 700, the same bottom edge as the
  // dial page.
  auto* panel = place(new CallKeypad(call), 0, 140, 400, 560);
  advance(0);
  panel->controller().setText(QStringLiteral("1234#"));
  save(QStringLiteral("call_keypad"));
}

// ---- The X clipboard.

void keys(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods) {
  // The event goes straight to the widget, not through the X server, and sendEvent returns only
  // after it is handled. The text is the control character that goes with the shortcut, such as
  // \x03 for Ctrl+C.
  QKeyEvent down(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &up);
}

class XClipboard : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Other Qt platforms do not use the X clipboard, so xclip would not see what the field copies.
    // Both assertions stop the setup before a field exists.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty());
    field = place(numberInput(&controller), 0, 100, 400);
    field->setFocus();
  }
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider useUs{us};
  InputPhoneNumberController controller;
  NumberInputWidget* field = nullptr;
};

TEST_F(XClipboard, CopyAndCutReachOtherPrograms) {
  // The selection runs from 1 up to but not including 4, which in 5551234 covers "551".
  controller.setValue({QStringLiteral("5551234"), {1, 4}});
  keys(field, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
  EXPECT_EQ(kqtest::readXClipboard(), QStringLiteral("551"));
  // Copying left the selection in place, so the cut takes the same "551" and leaves "5" and "234",
  // joined as 5234.
  keys(field, Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
  EXPECT_EQ(kqtest::readXClipboard(), QStringLiteral("551"));
  EXPECT_EQ(controller.text(), QStringLiteral("5234"));
}

TEST_F(XClipboard, PasteTakesWhatAnotherProgramCopiedFiltered) {
  // The label and its colon are dropped on paste, and the digits with their plus sign end up in
  // the US format.
  kqtest::writeXClipboard(QStringLiteral("tel: +1 (555) 123-4567"));
  keys(field, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
  advance(0);
  EXPECT_EQ(controller.text(), QStringLiteral("+1 (555) 123-4567"));
}

TEST_F(XClipboard, TheBubblePastesFilteredTextAndLeavesTheClipboardAlone) {
  kqtest::writeXClipboard(QStringLiteral("call me on 020 7946 0018 today"));
  advance(1000);
  QTest::mousePress(field->inputField(), Qt::RightButton);
  // The right click must have opened the bubble; asserting it here keeps the next line from using
  // a null pointer.
  ASSERT_NE(field->pasteBubble(), nullptr);
  field->pasteBubble()->paste();
  advance(0);
  EXPECT_EQ(controller.text(), QStringLiteral("02079460018"));  // 11 digits outgrow the national mask
  // Filtering applies to the pasted text only: the other program's sentence is still on the
  // clipboard, words included.
  EXPECT_EQ(kqtest::readXClipboard(), QStringLiteral("call me on 020 7946 0018 today"));
}

}  // namespace
