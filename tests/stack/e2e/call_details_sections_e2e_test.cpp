// The recording, AI summary, transcription and historical summaries of ./run.sh's demo
// seed end to end, on a real X server: the demo account opens its recorded call with the
// echo test; the recording plays from the stack's https media server into a private
// sound server and is downloaded into Downloads, with "Show File" opening the file
// manager there; the summary, still being prepared at the first request, is shown and
// copied to the X clipboard; "View Transcription" opens the home panel with the
// summary's paragraphs; and during a call to the echo extension AI ASSIST opens the
// historical summaries.

#include "app/call_wiring.h"
#include "app/root_view.h"
#include "bloc/nav_manager.h"
#include "components/audio_player/widgets/audio_player.h"
#include "components/icon_tap.h"
#include "features/call_details/presentation/pages/call_details_screen.h"
#include "features/call_details/presentation/widgets/call_cards.h"
#include "features/call_details/presentation/widgets/call_details_historical_summary_bottom_panel.h"
#include "features/call_details/presentation/widgets/call_details_transcription_bottom_panel.h"
#include "features/call_details/presentation/widgets/call_recording_widget.h"
#include "features/call_details/presentation/widgets/call_summary_widget.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "features/call_details/presentation/widgets/details_section_title_widget.h"
#include "features/call_details/presentation/widgets/historical_summary_widget.h"
#include "features/call_details/presentation/widgets/transcription_paragraph_widget.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/in_call/call_control_grid.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "e2e_support.h"
#include "monitor_recorder.h"
#include "pulse_server.h"
#include "x_clipboard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;
using call_activity::HistoryListModel;
using namespace call_details;

using CallDetailsSectionsEndToEnd = kqtest::StackClientTest;

TEST_F(CallDetailsSectionsEndToEnd, TheRecordedEchoCallPlaysItsSummaryTranscriptionAndHistoricalSummaries) {
  kqtest::PulseServer pulse;
  ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
  ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);

  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  auto* session = app::CallSession::current();
  ASSERT_TRUE(session);
  sip::CallManager& calls = kqtest::callSide(*session);
  ASSERT_TRUE(signIn(root));
  ASSERT_TRUE(registered(calls));

  // 1. The recorded call with the echo test, opened as its row's menu opens it.
  bloc::nav::navigateToCalls();
  call_activity::CallsPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<call_activity::CallsPage*>()) != nullptr; }, 10000));
  HistoryListModel* rows = page->callActivityTab()->callsView()->model();
  ASSERT_TRUE(waitUntil([&] { return rows->itemCount() >= 30; }, 20000)) << rows->itemCount();
  std::optional<entities::Call> echo;
  for (int i = 0; i < rows->rowCount() && !echo; ++i) {
    if (rows->kindAt(i) != HistoryListModel::Kind::call) continue;
    const entities::Call c = rows->callAt(i);
    if (c.calleeName.value_or(QString()).contains(QStringLiteral("Echo")) && c.isRecorded && !c.isMissed()) echo = c;
  }
  ASSERT_TRUE(echo) << "no recorded call of the echo test in the history";
  bloc::nav::navigateToCallDetails(call_activity::rows::detailsArguments(*echo, QStringLiteral("Shared")));
  auto screen = [&] { return window.findChild<CallDetailsScreen*>(); };
  auto recording = [&]() -> CallRecordingWidget* { return screen() ? screen()->findChild<CallRecordingWidget*>() : nullptr; };
  AudioPlayer* player = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    player = recording() ? qobject_cast<AudioPlayer*>(recording()->playerView()) : nullptr;
    return player && player->bloc() && player->bloc()->state().status == audio_player::AudioStatus::loaded;
  }, 30000)) << said();
  screenshot(&window, QStringLiteral("call-details-recording-ready"));
  player->togglePlay();
  ASSERT_TRUE(waitUntil([&] { return player->bloc()->state().position.count() >= 500; }, 15000)) << said();
  EXPECT_NE(recording()->titleRow()->subtitle(), QStringLiteral("00:00")) << "the length in the title";

  // Download: saved as the call's id in Downloads; "Show File" runs the file manager, here
  // a script that writes down what it was asked to open.
  QTemporaryDir bin;
  const QString opened = kqtest::recordFileManager(bin);
  ASSERT_FALSE(opened.isEmpty());
  const QDir downloads(home.downloads());
  QDir().mkpath(downloads.path());
  recording()->tapDownload();
  ASSERT_TRUE(waitUntil([&] { return downloads.exists(echo->id + QStringLiteral(".wav")); }, 20000))
      << downloads.entryList(QDir::Files).join(u' ').toStdString() << said();
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<QWidget*>(QStringLiteral("downloadComplete"))) != nullptr; }, 10000));
  screenshot(&window, QStringLiteral("call-details-recording-downloaded"));
  auto* showFile = dialog->findChild<QAbstractButton*>(QStringLiteral("showFile"));
  ASSERT_TRUE(showFile);
  showFile->click();
  EXPECT_TRUE(waitUntil([&] { return kqtest::fileManagerOpened(opened, downloads.absolutePath()); }, 10000))
      << "the file manager on the Downloads folder";
  EXPECT_TRUE(waitUntil([&] { return recording()->downloadLink()->text() == QStringLiteral("Download"); }, 5000));

  // 2. The summary: asked once the length is known, being processed, then offered.
  auto insights = [&]() -> CallSummaryWidget* { return screen() ? screen()->findChild<CallSummaryWidget*>() : nullptr; };
  bool sawProcessing = false;
  ASSERT_TRUE(waitUntil([&] {
    CallSummaryWidget* w = insights();
    if (!w) return false;
    if (w->area() == SummaryArea::processing) {
      if (!sawProcessing) screenshot(&window, QStringLiteral("call-details-summary-processing"));
      sawProcessing = true;
    }
    // Offered as "Request Summary" (a pending answer) or "View Summary" (a complete one).
    if (w->area() == SummaryArea::requestLink && w->summaryLink()->linkEnabled()) w->tapSummary();
    return w->area() == SummaryArea::viewLink;
  }, 30000)) << said();
  EXPECT_TRUE(sawProcessing) << "\"Summary is being processed..\" was never shown";
  insights()->tapSummary();
  ASSERT_TRUE(waitUntil([&] { return insights()->area() == SummaryArea::summary; }, 10000));
  const QString summary = insights()->summaryText()->text();
  EXPECT_TRUE(summary.contains(QStringLiteral("echo test"))) << summary.toStdString();
  waitUntil([] { return false; }, 400);  // painted before the X server is asked
  screenshot(&window, QStringLiteral("call-details-summary"));
  insights()->tapCopy();
  EXPECT_EQ(kqtest::readXClipboard(), summary);

  // 3. The transcription panel, answered from the summary's paragraphs.
  ASSERT_TRUE(insights()->transcriptionLink()->linkEnabled());
  EXPECT_EQ(insights()->transcriptionLink()->text(), QStringLiteral("View Transcription"));
  insights()->transcriptionLink()->tap();
  CallDetailsTranscriptionBottomPanel* transcription = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    transcription = window.findChild<CallDetailsTranscriptionBottomPanel*>();
    return transcription && transcription->findChildren<TranscriptionParagraphWidget*>().size() == 2;
  }, 15000)) << said();
  EXPECT_EQ(transcription->findChildren<TranscriptionParagraphWidget*>().front()->text()->text(),
            QStringLiteral("Hello, this is the echo test."));
  waitUntil([] { return false; }, 600);
  screenshot(&window, QStringLiteral("call-details-transcription-panel"));
  transcription->tapClose();
  ASSERT_TRUE(waitUntil([&] { return !window.findChild<CallDetailsTranscriptionBottomPanel*>() ||
                                     !window.findChild<CallDetailsTranscriptionBottomPanel*>()->isVisible(); }, 10000));

  // 4. A call to the echo extension from the page; AI ASSIST shows the earlier summaries.
  auto callButton = [&]() -> DelayedCallButton* {
    auto* p = screen() ? screen()->findChild<CallParticipantWidget*>() : nullptr;
    return p ? p->callButton() : nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return callButton() && callButton()->isActive(); }, 8000));
  QTest::mouseClick(callButton()->button(), Qt::LeftButton);
  ASSERT_TRUE(established(calls));
  const bloc::CallPtr call = calls.callList.front();
  dial::CallControlGrid* grid = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    grid = window.findChild<dial::CallControlGrid*>();
    return grid && grid->isVisible() && grid->button(QStringLiteral("AI ASSIST"));
  }, 15000)) << said();
  QTest::mouseClick(grid->button(QStringLiteral("AI ASSIST")), Qt::LeftButton);
  CallDetailsHistoricalSummaryBottomPanel* history = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    history = window.findChild<CallDetailsHistoricalSummaryBottomPanel*>();
    return history && history->findChildren<HistoricalSummaryWidget*>().size() == 2;
  }, 15000)) << said();
  EXPECT_FALSE(history->copyButton()->isVisible()) << "no copy icon from the AI assist";
  const auto summaries = history->findChildren<HistoricalSummaryWidget*>();
  EXPECT_TRUE(summaries[0]->text()->text().contains(QStringLiteral("echo test")));
  EXPECT_TRUE(summaries[1]->text()->text().contains(QStringLiteral("headset")));
  waitUntil([] { return false; }, 600);
  screenshot(&window, QStringLiteral("call-details-ai-assist-historical"));
  history->tapClose();
  call->session->terminate();
  EXPECT_TRUE(waitUntil([&] { return call->session->isEnded(); }, 10000)) << said();
}

}  // namespace
