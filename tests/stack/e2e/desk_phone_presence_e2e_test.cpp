// The desk-phone account "desk" of ./run.sh's demo seed on the local stack: Busy chosen
// in the drawer turns the avatar's dot red and reaches the back end; a dial link opened
// with xdg-open is confirmed with "Call", dialled on the desk phone through the back end
// (createDeskPhoneCall with the caller id and the number's contact, no SIP call), and
// when the back end reports the call over, the notes panel applies the note typed in it.
// A second case (softphone_dial_link_e2e): the
// demo user's (softphone) dial link becomes a SIP call that SIPp receives through
// Kamailio, and no desk-phone call is asked for.
#include "app/call_wiring.h"
#include "app/desk_phone_wiring.h"
#include "app/entry.h"
#include "app/platform_wiring.h"
#include "app/root_view.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/nav_manager.h"
#include "components/app_alert_dialog.h"
#include "components/dialog_layer.h"
#include "components/app_button.h"
#include "components/icon_tap.h"
#include "components/text_controller.h"
#include "features/deskphone/presentation/bloc/desk_phone_bloc.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/deskphone/presentation/pages/desk_phone_notes_bottom_sheet.h"
#include "features/deskphone/presentation/widgets/desk_phone_call_overlay.h"
#include "features/home/presentation/pages/home_screen.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/presence/presentation/widgets/presence_status_view.h"
#include "features/presence/presentation/widgets/user_presence_status_indicator.h"
#include "platform/url_scheme/desktop_entry.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "e2e_support.h"
#include "echo_free_engine.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

namespace {

using kqtest::waitUntil;
using U = bloc::UserPresenceStatusEnum;

using DeskPhonePresence = kqtest::StackClientTest;

// Start-up as main runs it: the running instance receives the links later starts hand over.
struct Started {
  QWidget window;
  app::InstanceStart instance;
  std::unique_ptr<platform::window::QtAppWindow> appWindow;
  app::RootView* root = nullptr;
  Started() {
    window.resize(400, 700);
    instance = app::claimInstance({QStringLiteral("kestrelio")});
    if (instance.handedOver) return;
    app::wireAppBloc(instance.links.get(), [this] { window.raise(); });
    QCoro::waitFor(app::initializeCredentials());
    QCoro::waitFor(app_storage::AppStorage::instance().createDatabases());
    appWindow = std::make_unique<platform::window::QtAppWindow>(&window);
    appWindow->initialize();
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    root = app::composeProgram(&window, appWindow.get());
    l->addWidget(root);
    ::RootHost::install(&window);
    window.show();
  }
};

// The desktop opens a dial link with the program registered for "kestrelio:"; the
// confirmation's "Call" is pressed. False, with what went wrong, when it did not come.
::testing::AssertionResult openDialLinkAndCall(QWidget& window, const QString& link) {
  if (!url_scheme::registerUrlScheme(QStringLiteral(KQ_APP_BINARY)).ok)
    return ::testing::AssertionFailure() << "the link scheme was not registered";
  QTest::qWait(5100);  // links closer than 5 s to the last are dropped
  QProcess opener;
  opener.setProcessChannelMode(QProcess::MergedChannels);
  opener.start(QStringLiteral("xdg-open"), {link});
  if (!waitUntil([&] { return opener.state() == QProcess::NotRunning; }, 30000))
    return ::testing::AssertionFailure() << "xdg-open did not end";
  AppAlertDialog* confirm = nullptr;
  if (!waitUntil([&] {
        confirm = window.findChild<AppAlertDialog*>(QStringLiteral("dialConfirmation"));
        return confirm && confirm->isVisible();
      }, 30000))
    return ::testing::AssertionFailure() << "no confirmation; xdg-open said: " << opener.readAll().toStdString();
  auto* callButton = confirm->findChild<AppButton*>(QStringLiteral("call"));
  if (!callButton) return ::testing::AssertionFailure() << "the confirmation has no \"Call\"";
  QTest::mouseClick(callButton, Qt::LeftButton, Qt::NoModifier, callButton->rect().center());
  return ::testing::AssertionSuccess();
}

TEST_F(DeskPhonePresence, BusyInTheDrawerAndADialLinkOnTheDeskPhoneWithItsNotes) {
  const QString state = stack->state();
  {
    Started program;
    ASSERT_FALSE(program.instance.handedOver);
    QWidget& window = program.window;
    app::RootView* root = program.root;
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);

    ASSERT_TRUE(signIn(root, QStringLiteral("desk")));
    ASSERT_TRUE(registered(calls));

    // Busy in the drawer: the box spins until the back end accepted it, then the box and
    // the avatar's dot show it.
    // The drawer, opened by the CONTACTS tab's menu button as a user opens it.
    bloc::nav::changeTab(bloc::CONTACTS, QStringLiteral("/contacts"));
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/contacts"); }, 10000));
    auto visibleOne = [&]<typename T>(T*) -> T* {
      for (T* w : window.findChildren<T*>())
        if (w->isVisible()) return w;
      return nullptr;
    };
    QAbstractButton* menuButton = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (auto* b : window.findChildren<QAbstractButton*>(QStringLiteral("menu")))
        if (b->isVisible()) menuButton = b;
      return menuButton != nullptr;
    }, 10000));
    menuButton->click();
    presence::PresenceStatusView* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = visibleOne(static_cast<presence::PresenceStatusView*>(nullptr))) != nullptr; }, 10000));
    // Signed in: the session fetched and its first status confirmed.
    ASSERT_TRUE(waitUntil([&] {
      box = visibleOne(static_cast<presence::PresenceStatusView*>(nullptr));
      return box && box->shownStatus() == U::AVAILABLE &&
             !kqtest::simulatorCalls(state, "updateUserPresenceStatus").empty();
    }, 20000));
    QTest::qWait(600);  // the drawer slides in
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(box->menu());
    QTest::qWait(400);
    kqtest::screenshot(&window, QStringLiteral("e2e_presence_menu"));
    QWidget* busy = box->menu()->findChild<QWidget*>(QStringLiteral("item1"));
    ASSERT_TRUE(busy);
    QTest::mouseClick(busy, Qt::LeftButton, {}, busy->rect().center());
    presence::UserPresenceStatusIndicator* dot = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      auto* b = visibleOne(static_cast<presence::PresenceStatusView*>(nullptr));
      dot = visibleOne(static_cast<presence::UserPresenceStatusIndicator*>(nullptr));
      return b && b->shownStatus() == U::BUSY && !b->isUpdating() && dot && dot->shownStatus() == U::BUSY;
    }, 15000)) << kqtest::simulatorCalls(state, "updateUserPresenceStatus").dump() << "\n"
               << (dot ? "" : "no presence dot on the drawer's avatar\n") << said();
    // The dot as drawn: red.
    {
      QTest::qWait(100);
      const QImage drawn = dot->grab().toImage();
      const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
      EXPECT_TRUE(middle.red() > 180 && middle.green() < 110 && middle.blue() < 110) << middle.name().toStdString();
    }
    // The profile block names the user; LOG OUT no longer spins.
    auto* drawer = visibleOne(static_cast<KestrelioDrawer*>(nullptr));
    ASSERT_TRUE(drawer);
    auto* fullName = drawer->findChild<QLabel*>(QStringLiteral("fullName"));
    ASSERT_TRUE(fullName);
    EXPECT_EQ(fullName->text(), QStringLiteral("Dana Desk"));
    auto* spinner = drawer->findChild<QWidget*>(QStringLiteral("logoutSpinner"));
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(waitUntil([&] { return !spinner->isVisible(); }, 10000));
    const Json presenceCalls = kqtest::simulatorCalls(state, "updateUserPresenceStatus");
    ASSERT_FALSE(presenceCalls.empty());
    EXPECT_EQ(presenceCalls.back()["input"][0]["status"], "busy");
    EXPECT_EQ(presenceCalls.back()["input"][0]["id"], "demo-desk");
    kqtest::screenshot(&window, QStringLiteral("e2e_presence_busy"));
    bloc::nav::closeDrawerOrProfileBottomSheet();
    bloc::nav::changeTab(bloc::KEYPAD, QStringLiteral("/dialpad"));

    // A dial link, confirmed with "Call".
    const int before = int(kqtest::simulatorCalls(state, "createDeskPhoneCall").size());
    ASSERT_TRUE(openDialLinkAndCall(window, QStringLiteral("kestrelio://dial?number=%2B12125550121&extensionC2cMode=C2C")))
        << said();

    // The back end dials on the desk phone, from the user's caller id; the softphone
    // places no call of its own.
    ASSERT_TRUE(waitUntil([&] { return int(kqtest::simulatorCalls(state, "createDeskPhoneCall").size()) > before; }, 30000))
        << said();
    const Json input = kqtest::receivedByServer(state, "createDeskPhoneCall")["input"];
    EXPECT_EQ(input["toNumber"], "+12125550121");
    EXPECT_EQ(input["fromNumber"], "+12125550100");
    // The number's contact in the seed, looked up before the call was placed.
    EXPECT_EQ(input["contactId"], "contact-2") << input.dump();
    EXPECT_EQ(input["contactName"], "Blake Morrison") << input.dump();
    EXPECT_TRUE(calls.callList.empty()) << "the softphone places no call of its own";
    kqtest::screenshot(&window, QStringLiteral("e2e_desk_phone_redirect"));

    // The back end reports the call in progress: the banner floats over the pages.
    ASSERT_TRUE(waitUntil([] {
      auto* banner = deskphone::DeskPhoneCallOverlay::current();
      return banner && banner->isVisible();
    }, 30000)) << "no banner for the call in progress\n" << said();
    waitUntil([] { return false; }, 300);
    kqtest::screenshot(&window, QStringLiteral("e2e_desk_phone_banner"));

    // Then over: the banner goes, and the live feed opens the notes panel, which applies the
    // note typed in it.
    deskphone::DeskPhoneNotesBottomSheet* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = window.findChild<deskphone::DeskPhoneNotesBottomSheet*>()) != nullptr; }, 40000))
        << said();
    deskphone::DeskPhoneBloc* holder = app::programDeskPhoneBloc();
    ASSERT_TRUE(holder);
    ASSERT_TRUE(waitUntil([&] { return holder->chosenCategory().has_value(); }, 15000)) << said();
    ASSERT_TRUE(waitUntil([&] { return !panel->callInProgress(); }, 10000));
    EXPECT_TRUE(waitUntil([] { return !deskphone::DeskPhoneCallOverlay::current(); }, 5000)) << "the banner stayed";
    const QString text = QStringLiteral("Quoted the renewal; call back on Monday.");
    panel->noteController()->setText(text);
    holder->add(deskphone::OnNoteChangeEvent{text, panel->currentNote()});
    QTest::qWait(300);
    kqtest::screenshot(&window, QStringLiteral("e2e_desk_phone_notes_apply"));
    panel->handleSave();
    ASSERT_TRUE(waitUntil([&] { return !kqtest::simulatorCalls(state, "createNote").empty(); }, 20000)) << said();
    const Json note = kqtest::receivedByServer(state, "createNote")["input"];
    EXPECT_EQ(note["notes"], text.toStdString()) << note.dump();
    EXPECT_EQ(note["sessionId"], "desk-call-1") << note.dump();

    root->holders().appBloc()->add(bloc::AppLogoutEvent{});
    EXPECT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/login"); }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  stack->stop();
}

// The demo user's click-to-call device is the softphone: the same link dials through
// SIP (Kamailio hands the INVITE to the echo extension, SIPp), and the back end is asked
// for no desk-phone call.
TEST_F(DeskPhonePresence, ASoftphoneUsersDialLinkIsASipCallAndNoDeskPhoneCall) {
  const QString state = stack->state();
  // A tone for a microphone and a collecting sink for a speaker: no sound card here.
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    Started program;
    ASSERT_FALSE(program.instance.handedOver);
    app::RootView* root = program.root;
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    calls.iceServers = Json::array();
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));
    auto echoLog = [&] {
      QFile f(state + QStringLiteral("/logs/sipp_messages.log"));
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QRegularExpression invite(QStringLiteral("^INVITE sips?:600@"), QRegularExpression::MultilineOption);
    ASSERT_FALSE(echoLog().contains(invite));

    ASSERT_TRUE(openDialLinkAndCall(program.window, QStringLiteral("kestrelio://dial?number=600&extensionC2cMode=C2C")))
        << said();
    ASSERT_TRUE(waitUntil([&] { return !calls.callList.empty() && calls.callList.front()->isConfirmed; }, 20000))
        << said();
    EXPECT_TRUE(waitUntil([&] { return echoLog().contains(invite); }, 10000)) << "SIPp logged no INVITE for 600\n"
                                                                               << echoLog().left(3000).toStdString();
    auto* page = program.window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 10000));
    waitUntil([] { return false; }, 600);
    kqtest::screenshot(&program.window, QStringLiteral("e2e_softphone_dial_link_call"));
    EXPECT_TRUE(kqtest::simulatorCalls(state, "createDeskPhoneCall").empty())
        << kqtest::simulatorCalls(state, "createDeskPhoneCall").dump();
    EXPECT_FALSE(deskphone::DeskPhoneCallOverlay::current());

    calls.terminateCalls();
    EXPECT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 15000)) << said();
    root->holders().appBloc()->add(bloc::AppLogoutEvent{});
    EXPECT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/login"); }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  stack->stop();
}

}  // namespace
