// The desk-phone account "desk" of ./run.sh's demo seed on the local stack: Busy chosen
// in the drawer turns the avatar's dot red and reaches the back end; a dial link opened
// with xdg-open is confirmed with "Call", dialled on the desk phone through the back end
// (createDeskPhoneCall with the caller id, no SIP call), and when the back end reports
// the call over, the notes panel applies the note typed in it.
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

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

namespace {

using kqtest::waitUntil;
using U = bloc::UserPresenceStatusEnum;

using DeskPhonePresence = kqtest::StackClientTest;

TEST_F(DeskPhonePresence, BusyInTheDrawerAndADialLinkOnTheDeskPhoneWithItsNotes) {
  const QString state = stack->state();
  {
    // Start-up as main runs it: the running instance receives the links later starts hand over.
    QWidget window;
    window.resize(400, 700);
    app::InstanceStart instance = app::claimInstance({QStringLiteral("kestrelio")});
    ASSERT_FALSE(instance.handedOver);
    app::wireAppBloc(instance.links.get(), [&window] { window.raise(); });
    QCoro::waitFor(app::initializeCredentials());
    QCoro::waitFor(app_storage::AppStorage::instance().createDatabases());
    platform::window::QtAppWindow appWindow(&window);
    appWindow.initialize();
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    app::RootView* root = app::composeProgram(&window, &appWindow);
    l->addWidget(root);
    ::RootHost::install(&window);
    window.show();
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
    ASSERT_TRUE(waitUntil([&] {
      auto* b = visibleOne(static_cast<presence::PresenceStatusView*>(nullptr));
      // The avatar's dot shows once the drawer has the user's profile.
      auto* dot = visibleOne(static_cast<presence::UserPresenceStatusIndicator*>(nullptr));
      return b && b->shownStatus() == U::BUSY && !b->isUpdating() && (!dot || dot->shownStatus() == U::BUSY);
    }, 15000)) << kqtest::simulatorCalls(state, "updateUserPresenceStatus").dump() << "\n" << said();
    const Json presenceCalls = kqtest::simulatorCalls(state, "updateUserPresenceStatus");
    ASSERT_FALSE(presenceCalls.empty());
    EXPECT_EQ(presenceCalls.back()["input"][0]["status"], "busy");
    EXPECT_EQ(presenceCalls.back()["input"][0]["id"], "demo-desk");
    kqtest::screenshot(&window, QStringLiteral("e2e_presence_busy"));
    bloc::nav::closeDrawerOrProfileBottomSheet();
    bloc::nav::changeTab(bloc::KEYPAD, QStringLiteral("/dialpad"));

    // The desktop opens a dial link with the program registered for "kestrelio:".
    ASSERT_TRUE(url_scheme::registerUrlScheme(QStringLiteral(KQ_APP_BINARY)).ok);
    QTest::qWait(5100);  // links closer than 5 s to the last are dropped
    QProcess opener;
    opener.setProcessChannelMode(QProcess::MergedChannels);
    opener.start(QStringLiteral("xdg-open"),
                 {QStringLiteral("kestrelio://dial?number=%2B12125550121&extensionC2cMode=C2C")});
    ASSERT_TRUE(waitUntil([&] { return opener.state() == QProcess::NotRunning; }, 30000)) << said();
    AppAlertDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          confirm = window.findChild<AppAlertDialog*>(QStringLiteral("dialConfirmation"));
          return confirm && confirm->isVisible();
        },
        30000))
        << opener.readAll().toStdString() << said();
    const int before = int(kqtest::simulatorCalls(state, "createDeskPhoneCall").size());
    auto* callButton = confirm->findChild<AppButton*>(QStringLiteral("call"));
    ASSERT_TRUE(callButton);
    QTest::mouseClick(callButton, Qt::LeftButton, Qt::NoModifier, callButton->rect().center());

    // The back end dials on the desk phone, from the user's caller id; the softphone
    // places no call of its own.
    ASSERT_TRUE(waitUntil([&] { return int(kqtest::simulatorCalls(state, "createDeskPhoneCall").size()) > before; }, 30000))
        << said();
    const Json input = kqtest::receivedByServer(state, "createDeskPhoneCall")["input"];
    EXPECT_EQ(input["toNumber"], "+12125550121");
    EXPECT_EQ(input["fromNumber"], "+12125550100");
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

}  // namespace
