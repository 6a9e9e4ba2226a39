// A voicemail drop of ./run.sh's demo account end to end, on a real X server: the echo
// extension called from the KEYPAD tab, the call's drop button opening "SELECT VM TO
// DROP" with the demo's drops, and "Drop" on one of them reaching the GraphQL service's
// playVoicemailDrop with the call's platform id (for this outgoing call the one the back
// end's call record names) and the drop's key, the sheet closed at once.
#include "app/call_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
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
#include <QTest>

namespace {

using kqtest::kDemoPassword;
using kqtest::screenshot;
using kqtest::simulatorCalls;
using kqtest::waitUntil;

using VoicemailDropEndToEnd = kqtest::StackClientTest;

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
    QAbstractButton* drop = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      QWidget* v = page->currentViewWidget();
      drop = v ? v->findChild<QAbstractButton*>(QStringLiteral("dropVoicemail")) : nullptr;
      return drop && drop->isVisible();
    }, 10000)) << "no drop button in the connected call\n" << said();
    QTest::mouseClick(drop, Qt::LeftButton, Qt::NoModifier, drop->rect().center());
    auto shownSheet = [&]() -> voicemail_drop::VoiceMailDropBottomSheet* {
      for (auto* s : window.findChildren<voicemail_drop::VoiceMailDropBottomSheet*>())
        if (s->isVisible()) return s;
      return nullptr;
    };
    auto tiles = [&] {
      QList<voicemail_drop::PlayVoiceMailDropTile*> out;
      if (auto* s = shownSheet())
        for (auto* t : s->findChildren<voicemail_drop::PlayVoiceMailDropTile*>())
          if (t->isVisible()) out << t;
      return out;
    };
    ASSERT_TRUE(waitUntil([&] { return tiles().size() >= 2; }, 15000)) << "the demo's drops are not listed\n" << said();
    EXPECT_EQ(shownSheet()->callId(), call->orvixCallId());
    waitUntil([] { return false; }, 300);
    screenshot(&window, QStringLiteral("voicemail-drop-sheet"));
    voicemail_drop::PlayVoiceMailDropTile* first = tiles().first();
    EXPECT_EQ(first->shownName(), QStringLiteral("Sorry I missed you"));
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(40, first->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return first->dropButton()->isVisible(); }, 3000));
    const size_t before = count("playVoicemailDrop");
    QTest::mouseClick(first->dropButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return shownSheet() == nullptr; }, 3000)) << "the sheet closes at once";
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

}  // namespace
