// A voicemail drop of ./run.sh's demo account end to end, on a real X server: the echo
// extension called from the KEYPAD tab, the call's drop button opening "SELECT VM TO
// DROP" with the demo's drops, and "Drop" on one of them reaching the GraphQL service's
// playVoicemailDrop with the call's platform id (for this outgoing call the one the back
// end's call record names) and the drop's key, the sheet closed at once. A call the
// platform places for the user rings in through Kamailio and rtpengine with the platform's
// id in "X-Orvix-Call-Id" (its live feed OUTBOUND, which offers the drop): its drop is
// played under that id.
#include "rtpengine_control.h"
#include "app/call_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "core/time/date_time.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "components/app_button.h"
#include "components/text_area.h"
#include "components/text_controller.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/play_voice_mail_drop_tile.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voice_mail_drop_bottom_sheet.h"
#include <QPushButton>
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "widgets/keypad_widget.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QProcess>
#include <QTest>

namespace {

using kqtest::kDemoPassword;
using kqtest::screenshot;
using kqtest::simulatorCalls;
using kqtest::waitUntil;

using VoicemailDropEndToEnd = kqtest::StackClientTest;

// The drop sheet shown over the window, none when it is closed.
voicemail_drop::VoiceMailDropBottomSheet* shownSheet(QWidget& window) {
  for (auto* s : window.findChildren<voicemail_drop::VoiceMailDropBottomSheet*>())
    if (s->isVisible()) return s;
  return nullptr;
}
QList<voicemail_drop::PlayVoiceMailDropTile*> shownTiles(QWidget& window) {
  QList<voicemail_drop::PlayVoiceMailDropTile*> out;
  if (auto* s = shownSheet(window))
    for (auto* t : s->findChildren<voicemail_drop::PlayVoiceMailDropTile*>())
      if (t->isVisible()) out << t;
  return out;
}
// Presses the connected call's drop button on `page`: the sheet lists the demo's drops.
::testing::AssertionResult openDropSheet(QWidget& window, dial::DialPadWidget* page) {
  QAbstractButton* drop = nullptr;
  if (!waitUntil([&] {
        QWidget* v = page->currentViewWidget();
        drop = v ? v->findChild<QAbstractButton*>(QStringLiteral("dropVoicemail")) : nullptr;
        return drop && drop->isVisible();
      }, 10000))
    return ::testing::AssertionFailure() << "no drop button in the connected call";
  QTest::mouseClick(drop, Qt::LeftButton, Qt::NoModifier, drop->rect().center());
  if (!waitUntil([&] { return shownTiles(window).size() >= 2; }, 15000))
    return ::testing::AssertionFailure() << "the demo's drops are not listed";
  return ::testing::AssertionSuccess();
}
// Chooses the sheet's first drop and presses its "Drop": the sheet closes at once.
::testing::AssertionResult dropFirst(QWidget& window) {
  voicemail_drop::PlayVoiceMailDropTile* first = shownTiles(window).value(0);
  if (!first) return ::testing::AssertionFailure() << "no drop offered";
  QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(40, first->height() / 2));
  if (!waitUntil([&] { return first->dropButton()->isVisible(); }, 3000))
    return ::testing::AssertionFailure() << "choosing the drop shows no Drop button";
  QTest::mouseClick(first->dropButton(), Qt::LeftButton);
  if (!waitUntil([&] { return shownSheet(window) == nullptr; }, 3000))
    return ::testing::AssertionFailure() << "the sheet stays open after the drop";
  return ::testing::AssertionSuccess();
}

// One stack a process: each case runs alone in its program (its CTest entry picks it).
TEST_F(VoicemailDropEndToEnd, ADropChosenInTheCallReachesTheServiceWithTheCallsId) {
  const QString state = stack->state();
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    bloc::AppBloc* app = root->holders().appBloc();
    int loggedOut = 0;
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, &window, [&](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
    });

    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));

    // 6, 0, 0 on the KEYPAD tab's keys, then the call button.
    auto* page = window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(page);
    auto* keypad = page->findChild<KeypadWidget*>();
    ASSERT_TRUE(keypad);
    ASSERT_TRUE(kqtest::pressKeys(keypad, QStringLiteral("600")));
    ASSERT_TRUE(kqtest::pressCallButton(page));
    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 10000)) << said();

    auto count = [&](const char* field) { return simulatorCalls(state, field).size(); };
    // The platform id comes with the back end's record of the call (the view is built
    // again then: the button is looked up afterwards).
    ASSERT_TRUE(waitUntil([&] { return !call->orvixCallId().isEmpty(); }, 20000)) << said();
    waitUntil([] { return false; }, 500);
    // The drop button of the connected call opens the sheet over the window.
    ASSERT_TRUE(openDropSheet(window, page)) << said();
    EXPECT_EQ(shownSheet(window)->callId(), call->orvixCallId());
    waitUntil([] { return false; }, 300);
    screenshot(&window, QStringLiteral("voicemail-drop-sheet"));
    EXPECT_EQ(shownTiles(window).first()->shownName(), QStringLiteral("Sorry I missed you"));
    const size_t before = count("playVoicemailDrop");
    ASSERT_TRUE(dropFirst(window)) << said();
    ASSERT_TRUE(waitUntil([&] { return count("playVoicemailDrop") > before; }, 10000)) << said();
    const Json played = simulatorCalls(state, "playVoicemailDrop").back()["input"];
    EXPECT_EQ(played["callId"], call->orvixCallId().toStdString());
    EXPECT_EQ(played["vdRefKey"], "demo-drop-1");
    waitUntil([] { return false; }, 500);
    screenshot(&window, QStringLiteral("voicemail-drop-played"));

    app->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
}

TEST_F(VoicemailDropEndToEnd, ADropInACallWhoseInviteCarriesThePlatformIdIsPlayedUnderThatId) {
  const QString state = stack->state();
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    bloc::CallBloc& machine = session->callBloc();
    bloc::AppBloc* app = root->holders().appBloc();
    int loggedOut = 0;
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, &window, [&](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
    });
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));
    auto* page = window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(page);

    // The platform's caller through Kamailio and rtpengine, its id in the INVITE.
    // The demo's back end keeps a record of this call under the same id.
    const QString platformId = QStringLiteral("demo-platform-call");
    QProcess caller;
    caller.setProcessChannelMode(QProcess::MergedChannels);
    caller.start(QStringLiteral("sipp"),
                 {QStringLiteral("127.0.0.1:%1").arg(stack->base() + 1), QStringLiteral("-s"), QStringLiteral("demo"),
                  QStringLiteral("-sf"), QStringLiteral(KQ_TEST_PEERS_DIR "/sipp/uac_platform_call_until_bye.xml"),
                  QStringLiteral("-key"), QStringLiteral("platform_id"), platformId, QStringLiteral("-i"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(kqtest::freeUdpPort()),
                  QStringLiteral("-mi"), QStringLiteral("127.0.0.1"), QStringLiteral("-mp"),
                  QString::number(kqtest::freeUdpPort() & ~1), QStringLiteral("-rtp_echo"), QStringLiteral("-m"),
                  QStringLiteral("1"), QStringLiteral("-nostdin"), QStringLiteral("-timeout"), QStringLiteral("90s")});
    ASSERT_TRUE(caller.waitForStarted(10000)) << caller.errorString().toStdString();
    bloc::CallPtr inbound;
    ASSERT_TRUE(waitUntil(
        [&] {
          if (const auto* s = machine.state().as<bloc::CallConnectingState>();
              s && s->call && s->call->direction == sip::CallDirectionEnum::INBOUND)
            inbound = s->call;
          return inbound != nullptr;
        },
        20000))
        << caller.readAll().right(3000).toStdString() << said();
    EXPECT_EQ(inbound->orvixCallId(), platformId);
    // The platform placed this call for the user: its live feed names it OUTBOUND, which
    // is what offers the drop in a call that rings in. Pushed until the holder has it.
    auto* feed = qobject_cast<live_feed::LiveFeedBloc*>(root->holders().get(app::Holder::LiveFeedBloc));
    ASSERT_TRUE(feed);
    const Json placed = {{"customerId", "demo-customer"}, {"callId", platformId.toStdString()}, {"userId", "demo-user"},
                         {"status", "IN_PROGRESS"}, {"direction", "OUTBOUND"}, {"phoneType", "web"},
                         {"remoteCallerIdNumber", "+12125550149"}, {"localCallerIdNumber", "+12125550100"},
                         {"createdAt", core::DateTime::nowUtc().toIso8601String().toStdString()}};
    ASSERT_TRUE(waitUntil([&] {
      kqtest::publishOnSimulator(state, "callCreated", placed);
      return waitUntil([&] { return feed->ownCallDirection() == QStringLiteral("OUTBOUND"); }, 1000);
    }, 20000)) << said();
    machine.add(bloc::OnAcceptCallEvent(inbound));
    ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 15000))
        << dial::viewName(page->currentView()).toStdString() << said();
    waitUntil([] { return false; }, 500);

    ASSERT_TRUE(openDropSheet(window, page)) << said();
    EXPECT_EQ(shownSheet(window)->callId(), platformId);
    waitUntil([] { return false; }, 500);  // the sheet slides up
    screenshot(&window, QStringLiteral("voicemail-drop-sheet-platform-call"));
    const size_t before = simulatorCalls(state, "playVoicemailDrop").size();
    ASSERT_TRUE(dropFirst(window)) << said();
    ASSERT_TRUE(waitUntil([&] { return simulatorCalls(state, "playVoicemailDrop").size() > before; }, 10000)) << said();
    const Json received = kqtest::receivedByServer(state, "playVoicemailDrop");
    EXPECT_EQ(received["input"]["callId"], platformId.toStdString()) << received.dump();
    EXPECT_EQ(received["input"]["vdRefKey"], "demo-drop-1");

    // Hung up here: the caller takes the BYE and ends cleanly.
    calls.terminateCalls();
    EXPECT_TRUE(waitUntil([&] { return caller.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(caller.exitCode(), 0) << caller.readAll().right(3000).toStdString();
    EXPECT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 15000)) << said();

    app->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  stack->stop();
}

}  // namespace
