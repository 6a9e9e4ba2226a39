// CALL DETAILS of ./run.sh's demo account end to end, on a real X server: the demo
// account signed in, a history row of the echo test opened as the row's menu opens it,
// the page with the party, the direction, the length and the date, its call button
// calling the echo extension 600 (hung up from the connected call's view), the page's
// back arrow returning to CALLS, and a queue row opening QUEUE CALL DETAILS.

#include "app/call_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/nav_manager.h"
#include "components/icon_tap.h"
#include "features/call_details/presentation/pages/call_details_screen.h"
#include "features/call_details/presentation/widgets/call_cards.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace {

using kqtest::kDemoPassword;
using kqtest::screenshot;
using kqtest::waitUntil;
using call_activity::HistoryListModel;

using CallDetailsEndToEnd = kqtest::StackClientTest;

// Looks a label up by object name anywhere below root. A null root or a missing label gives an
// empty string, so a failed lookup shows as a failed text comparison, and the check that the date
// is not empty also proves that its label exists.
QString labelText(QWidget* root, const char* name) {
  auto* l = root ? root->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
  return l ? l->text() : QString();
}

TEST_F(CallDetailsEndToEnd, AnEchoTestRowShowsItsDetailsCallsBackAndGoesBackToCalls) {
  // Declared outside the inner block so that it outlives the window and everything else the block
  // creates.
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    // Declared before appWindow, which is given its address, so the window is destroyed after it.
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);

    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));

    bloc::nav::navigateToCalls();
    call_activity::CallsPage* page = nullptr;
    // The predicate assigns page on each poll, so once the wait succeeds the pointer is set and
    // can be used without another check.
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<call_activity::CallsPage*>()) != nullptr; }, 10000));
    HistoryListModel* rows = page->callActivityTab()->callsView()->model();
    // The history arrives some time after the page does. Scanning a half-filled model could miss
    // the echo row, so the search below waits for at least 30 items.
    ASSERT_TRUE(waitUntil([&] { return rows->itemCount() >= 30; }, 20000)) << rows->itemCount();
    std::optional<entities::Call> echo;
    // Walks all model rows, not just items, because rows of other kinds sit between the calls. It
    // stops at the first match, since echo then holds a value.
    for (int i = 0; i < rows->rowCount() && !echo; ++i) {
      if (rows->kindAt(i) != HistoryListModel::Kind::call) continue;
      const entities::Call c = rows->callAt(i);
      // A call without a callee name counts as an empty string and never matches. Answered and
      // inbound are both required because the direction text checked below is "Inbound call
      // answered by".
      if (c.calleeName.value_or(QString()).contains(QStringLiteral("Echo")) && !c.isMissed() && c.isInbound()) echo = c;
    }
    ASSERT_TRUE(echo) << "no answered inbound call of the echo test in the history";

    // The row's "View Call Details" hands the page the row's call.
    bloc::nav::navigateToCallDetails(call_activity::rows::detailsArguments(*echo, QStringLiteral("Shared")));
    call_details::CallDetailsScreen* screen = nullptr;
    // Waiting for the participant card as well as the screen keeps the label checks below from
    // running on a page whose cards are not built yet.
    ASSERT_TRUE(waitUntil([&] {
      screen = window.findChild<call_details::CallDetailsScreen*>();
      return screen && screen->findChild<call_details::CallParticipantWidget*>();
    }, 10000)) << location().toStdString() << "\n" << said();
    EXPECT_EQ(location(), QStringLiteral("/calls/call-details"));
    EXPECT_EQ(labelText(screen, "callDetailsTitle"), QStringLiteral("CALL DETAILS"));
    EXPECT_FALSE(labelText(screen, "callDetailsDate").isEmpty());
    auto* participant = screen->findChild<call_details::CallParticipantWidget*>();
    ASSERT_TRUE(participant);
    EXPECT_TRUE(labelText(participant, "callCardName").contains(QStringLiteral("Echo"))) << labelText(participant, "callCardName").toStdString();
    EXPECT_EQ(labelText(screen, "callDirection"), QStringLiteral("Inbound call answered by"));
    // Only the leading part of the length is fixed: 00:07 would pass and 01:07 would not, so the
    // seconds may vary.
    EXPECT_TRUE(labelText(screen, "callInformationHeading").contains(QStringLiteral("00:")))
        << labelText(screen, "callInformationHeading").toStdString();
    // The call-back button wakes up after 3.5 s.
    // Found anew each time: the page rebuilds its cards when a section comes or goes.
    auto callButton = [&]() -> call_details::DelayedCallButton* {
      // Each lookup step passes null on, so a poll that lands while the cards are being rebuilt
      // just tries again.
      auto* s = window.findChild<call_details::CallDetailsScreen*>();
      auto* p = s ? s->findChild<call_details::CallParticipantWidget*>() : nullptr;
      return p ? p->callButton() : nullptr;
    };
    // 8 s leaves room for the 3.5 s delay. The click below relies on this wait for a button that
    // is present and active.
    ASSERT_TRUE(waitUntil([&] { return callButton() && callButton()->isActive(); }, 8000));
    screenshot(&window, QStringLiteral("call-details-echo-test"));

    QTest::mouseClick(callButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 10000)) << location().toStdString();
    ASSERT_TRUE(established(calls));
    // Taken only after the call is established, as front() needs a non-empty list. This copy is
    // still used to ask for the session's state once the list has emptied.
    const bloc::CallPtr call = calls.callList.front();
    EXPECT_EQ(session->callBloc().dialledNumber(), QStringLiteral("600"));
    dial::DialPadWidget* keypad = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      keypad = window.findChild<dial::DialPadWidget*>();
      return keypad && keypad->isVisible() && keypad->currentView() == dial::DialViewKind::callConnected;
    }, 10000));
    // The predicate is never true, so this is a plain pause before the screenshot and its result
    // is ignored.
    waitUntil([] { return false; }, 500);
    screenshot(&window, QStringLiteral("call-details-call-back-connected"));
    QWidget* end = nullptr;
    // Finds the button by its accessible name and skips hidden ones. With several visible matches
    // the last one would be used.
    for (QWidget* w : keypad->currentViewWidget()->findChildren<QWidget*>())
      if (w->accessibleName() == QStringLiteral("End call button") && w->isVisible()) end = w;
    ASSERT_TRUE(end);
    QTest::mouseClick(end, Qt::LeftButton, Qt::NoModifier, end->rect().center());
    // Both halves matter: the session has ended and the manager has dropped the call, so the next
    // steps start with no call in progress.
    EXPECT_TRUE(waitUntil([&] { return call->session->isEnded() && calls.callList.empty(); }, 10000)) << said();

    // Opened again, the back arrow returns to CALLS.
    bloc::nav::navigateToCallDetails(call_activity::rows::detailsArguments(*echo, QStringLiteral("Shared")));
    // Looks the screen up again instead of reusing the pointer from the first opening, and checks
    // the location too.
    ASSERT_TRUE(waitUntil([&] {
      screen = window.findChild<call_details::CallDetailsScreen*>();
      return screen && location() == QStringLiteral("/calls/call-details") &&
             screen->findChild<call_details::CallParticipantWidget*>();
    }, 10000));
    waitUntil([] { return false; }, 600);
    screen->back();
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/calls"); }, 10000)) << location().toStdString();

    // A queue row: QUEUE CALL DETAILS (the notes panel the ended call opened is closed first).
    root->holders().appBloc()->add(bloc::AppDismissSlidingBoxEvent{});
    // first() below needs a non-empty list, so this waits until queue calls have reached the
    // storage.
    ASSERT_TRUE(waitUntil([&] { return app_storage::AppStorage::instance().getQueueCalls().count() > 0; }, 20000));
    const entities::QueueCall queue = app_storage::AppStorage::instance().getQueueCalls().first().toEntity();
    bloc::nav::navigateToCallDetails(call_activity::rows::detailsArguments(queue));
    ASSERT_TRUE(waitUntil([&] {
      // The title is compared in full, so a page still showing "CALL DETAILS" does not end the
      // wait.
      screen = window.findChild<call_details::CallDetailsScreen*>();
      return screen && labelText(screen, "callDetailsTitle") == QStringLiteral("QUEUE CALL DETAILS");
    }, 15000)) << said();
    waitUntil([] { return false; }, 600);
    screenshot(&window, QStringLiteral("call-details-queue-call"));
  }
  // The engine factory is set for the whole process, so it is cleared for later tests, after the
  // block has destroyed the window.
  app::setCallEngineFactory({});
  // Checked after the window is gone, so console lines collected during its teardown are searched
  // for the password too.
  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
}

}  // namespace
