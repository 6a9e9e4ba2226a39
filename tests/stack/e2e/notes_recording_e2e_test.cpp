// Notes and recording of ./run.sh's demo account end to end, on a real X server: the
// echo extension called from the KEYPAD tab; the REC badge once the back end has
// answered startCallRecording for the call; RECORD pausing (the badge goes) and
// resuming it, each request reaching the GraphQL service; NOTES opening the panel,
// where a typed note with a category is kept as a draft; and after the call the panel
// back with that draft, whose "Apply" files the note and its category for the call.

#include "app/call_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "components/app_button.h"
#include "components/text_area.h"
#include "components/text_controller.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/notes_bottom_sheet.h"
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

using NotesRecordingEndToEnd = kqtest::StackClientTest;

TEST_F(NotesRecordingEndToEnd, TheEchoCallIsRecordedPausedResumedAndItsNoteFiledAfterIt) {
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

    auto click = [&](const QString& name) {
      QWidget* v = page->currentViewWidget();
      if (!v) return false;
      for (QWidget* w : v->findChildren<QWidget*>())
        if (w->accessibleName() == name && w->isVisible()) {
          QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
          return true;
        }
      return false;
    };
    auto badgeShown = [&] {
      QWidget* v = page->currentViewWidget();
      auto* badge = v ? v->findChild<dial::RecordBadge*>() : nullptr;
      return badge && badge->isShowing();
    };
    auto count = [&](const char* field) { return simulatorCalls(state, field).size(); };

    // 1. The REC badge once startCallRecording has answered, sent for the call.
    ASSERT_TRUE(waitUntil([&] { return count("startCallRecording") >= 1; }, 20000)) << said();
    ASSERT_TRUE(waitUntil(badgeShown, 10000)) << said();
    const Json start = simulatorCalls(state, "startCallRecording").back()["input"];
    EXPECT_EQ(start["callId"], call->orvixCallId().toStdString());
    EXPECT_EQ(start["sipCallId"], call->sipCallId().toStdString());
    EXPECT_EQ(start["recordingId"], "");
    EXPECT_TRUE(call->isRecorded);
    waitUntil([] { return false; }, 300);
    screenshot(&window, QStringLiteral("notes-recording-rec-badge"));

    // 2. RECORD pauses (the badge goes) and resumes.
    ASSERT_TRUE(click(QStringLiteral("Record button")));
    ASSERT_TRUE(waitUntil([&] { return count("pauseCallRecording") >= 1; }, 10000)) << said();
    EXPECT_TRUE(waitUntil([&] { return !badgeShown(); }, 5000));
    waitUntil([] { return false; }, 300);
    screenshot(&window, QStringLiteral("notes-recording-paused"));
    ASSERT_TRUE(click(QStringLiteral("Record button")));
    ASSERT_TRUE(waitUntil([&] { return count("resumeCallRecording") >= 1; }, 10000)) << said();
    EXPECT_TRUE(waitUntil(badgeShown, 5000));
    EXPECT_EQ(simulatorCalls(state, "pauseCallRecording").back()["input"]["callId"], call->orvixCallId().toStdString());

    // 3. NOTES opens the panel; a typed note with a category is kept as a draft.
    ASSERT_TRUE(click(QStringLiteral("Notes button")) || click(QStringLiteral("NOTES"))) << "the NOTES control";
    // The panel on screen (a closed one may linger hidden until it is deleted).
    auto shownPanel = [&]() -> dial::NotesBottomSheet* {
      for (auto* p : window.findChildren<dial::NotesBottomSheet*>())
        if (p->isVisible()) return p;
      return nullptr;
    };
    dial::NotesBottomSheet* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = shownPanel()) != nullptr; }, 10000)) << said();
    auto mainButton = [&] { return panel ? panel->findChild<AppButton*>(QStringLiteral("notesApply")) : nullptr; };
    ASSERT_TRUE(waitUntil([&] { return count("categories") >= 1 && mainButton(); }, 10000));
    EXPECT_EQ(mainButton()->label(), QStringLiteral("Save Draft"));
    QTest::mouseClick(panel->noteField()->field()->viewport(), Qt::LeftButton);
    QTest::keyClicks(panel->noteField()->field(), QStringLiteral("Echo test went well"));
    ASSERT_TRUE(waitUntil([&] { return mainButton() && mainButton()->isEnabled(); }, 5000));
    waitUntil([] { return false; }, 300);
    screenshot(&window, QStringLiteral("notes-recording-panel-draft"));
    QTest::mouseClick(mainButton(), Qt::LeftButton, Qt::NoModifier, mainButton()->rect().center());
    EXPECT_TRUE(waitUntil([&] { return !shownPanel(); }, 5000));
    EXPECT_EQ(count("createNote"), 0u) << "nothing sent during the call";

    // 4. After "End call button" the panel comes back with the draft; Apply sends both.
    ASSERT_TRUE(click(QStringLiteral("End call button")));
    EXPECT_TRUE(waitUntil([&] { return call->session->isEnded() && calls.callList.empty(); }, 10000)) << said();
    ASSERT_TRUE(waitUntil([&] {
      panel = shownPanel();
      return panel && mainButton() && mainButton()->label() == QStringLiteral("Apply");
    }, 10000)) << said();
    EXPECT_EQ(panel->noteController()->text(), QStringLiteral("Echo test went well"));
    ASSERT_TRUE(waitUntil([&] { return mainButton() && mainButton()->isEnabled(); }, 10000));
    waitUntil([] { return false; }, 300);
    screenshot(&window, QStringLiteral("notes-recording-panel-apply"));
    const QString platformId = call->orvixCallId();
    QTest::mouseClick(mainButton(), Qt::LeftButton, Qt::NoModifier, mainButton()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return count("createNote") >= 1 && count("createCallCategory") >= 1; }, 10000)) << said();
    const Json note = simulatorCalls(state, "createNote").back()["input"];
    EXPECT_EQ(note["sessionId"], platformId.toStdString());
    EXPECT_EQ(note["notes"], "Echo test went well");
    EXPECT_EQ(note["callCategory"], "Sales enquiry");
    EXPECT_EQ(simulatorCalls(state, "createCallCategory").back()["input"]["call_id"], platformId.toStdString());
    waitUntil([] { return false; }, 500);
    screenshot(&window, QStringLiteral("notes-recording-saved"));
    EXPECT_FALSE(console.join(u'\n').contains(QStringLiteral("Echo test went well"))) << "no note text on the console";

    app->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
}

}  // namespace
