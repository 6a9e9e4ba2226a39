// Screenshots of the recording, insights and notes sections and of the transcription and
// historical-summary panels on a real X server at 400 by 700: the recording loading and
// ready, the summary asked for, being processed and shown, the note collapsed and
// expanded, abandoned queue calls with and without a voicemail, the download dialog, and
// each panel body.

#include "../../call_details_fakes.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/app_fonts.h"
#include "components/audio_player/widgets/audio_player.h"
#include "components/clipboard.h"
#include "components/widget_view.h"
#include "features/call_details/presentation/pages/call_details_root.h"
#include "features/call_details/presentation/widgets/call_details_historical_summary_bottom_panel.h"
#include "features/call_details/presentation/widgets/call_details_transcription_bottom_panel.h"
#include "features/call_details/presentation/widgets/call_recording_widget.h"
#include "features/call_details/presentation/widgets/call_summary_widget.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "features/call_details/presentation/widgets/note_widget.h"
#include "temp_home.h"
#include "utils/user_locale_provider.h"
#include "x_clipboard.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QStandardPaths>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace call_details {
namespace {

using namespace call_details::testing;
using namespace std::chrono_literals;

// Drives the sections of the call details page, and then two bottom panels on their own, into
// chosen states and saves a PNG of each. CallSectionsScreens opens a full page over a scripted
// repository and acts on its child widgets; SummaryPanelScreens needs no page and feeds events to
// a CallSummaryBloc and an AppBloc that the panels listen to. In both, the order is the same:
// script the answer, trigger the state, wait a little, check, grab. The last test checks text
// instead of pictures, reading the X clipboard from outside the application's own clipboard code.
entities::Call call(const QString& status, bool queue, bool voicemail = true) {
  entities::Call c = echoCall(status);
  if (queue) {
    c.interactionId = QStringLiteral("int-7");
    c.queueName = QStringLiteral("Support");
    c.queueNumber = QStringLiteral("+12125550100");
    c.callerName = QStringLiteral("Avery Hughes");
    c.callerPhoneNumber = QStringLiteral("+12125550177");
    if (voicemail) c.vmRecordingUrl = QStringLiteral("https://vm.test/7.wav");
  }
  return c;
}

// The literals are read as UTF-8, so text beyond ASCII can be used in a paragraph.
entities::TranscribedParagraph paragraph(double start, qint64 speaker, const char* text) {
  return paragraphOf(start, speaker, QString::fromUtf8(text));
}

// Both fixtures write here. The folder is made on each call because saving an image does not
// create it.
QString shotDir() {
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(dir);
  return dir;
}

class CallSectionsScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    switchesOn(settings, company);
  }
  // The page is destroyed while settings, company and modals still exist. They are declared after
  // root, so leaving this to the destructor would end them first, with the page's ports still
  // pointing at them.
  void TearDown() override { root.reset(); }
  void open(const Json& extra) {
    root.reset();
    CallDetailsPorts b;
    b.user = userSource(&settings, &company);
    // Answers with the fixture's value at the time of the call, so a test can set probed before it
    // opens a page.
    b.probeWav = [this](QString) -> QCoro::Task<double> { co_return probed; };
    b.copyToClipboard = ui::copyToClipboard;
    CallDetailsScreenPorts s;
    s.cards.currentUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    s.cards.smsEnabled = [] { return true; };
    s.sections.companyCallSummaryEnabled = [] { return true; };
    // The modal is only recorded, not shown. A test can then count what was asked for and build
    // the view in a window of its own.
    s.sections.showModal = [this](core::navigation::ViewRef v) { modals.push_back(v); };
    s.sections.downloads.downloadsFolder = []() -> std::optional<QString> { return QStringLiteral("/tmp"); };
    // Nothing is fetched or written: the port answers with the path a finished download would
    // have, for example /tmp/ followed by the proposed name.
    s.sections.downloads.download = [](QUrl, QString folder, QString name) -> QCoro::Task<QString> {
      co_return folder + u'/' + name;
    };
    auto args = std::make_shared<CallDetailsArguments>(CallDetailsArguments::fromExtra(extra));
    root = std::make_unique<CallDetailsRoot>(app.get(), args, std::move(b), std::move(s), CallDetailsUseCase(repo));
    root->resize(400, 700);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    QTest::qWait(150);
  }
  void save(QWidget* w, const QString& name) {
    // Gives pending layout and repaint events time to run, so the grab shows the state the test
    // has just set.
    QTest::qWait(60);
    ASSERT_TRUE(w->grab().save(shotDir() + QStringLiteral("/call_details_") + name + QStringLiteral(".png")));
  }
  void scrollTo(QWidget* target) {
    auto* scroll = root->findChild<QScrollArea*>(QStringLiteral("callDetailsScroll"));
    // Keeps a 40 pixel margin above and below the target. With no scroll area or no target this
    // does nothing, so callers check the widget themselves.
    if (scroll && target) scroll->ensureWidgetVisible(target, 0, 40);
    QTest::qWait(50);
  }
  // The player as if the media were open: ready, six seconds long.
  void playerReady() {
    auto* rec = root->findChild<CallRecordingWidget*>();
    ASSERT_TRUE(rec);
    // No media is opened; the events that a real load would cause are added by hand, in the order
    // loaded, then length known. The same length is given in two units: 6000 ms to the player and
    // 6 seconds to the recording widget.
    rec->playerBloc()->add(audio_player::AudioLoadCompleted{});
    rec->playerBloc()->add(audio_player::AudioDurationChanged{6000ms});
    rec->onDurationLoaded(6);
    QTest::qWait(100);
  }
  static Json history(const entities::Call& c) {
    return Json{{"id", c.id.toStdString()}, {"isQueueCall", false}, {"contactType", "CRM"}, {"call_data", c.toJson()}};
  }

  kqtest::TempHome home;
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<CallDetailsRoot> root;
  auth::UserSettings settings;
  auth::Company company;
  double probed = 9.5;
  std::vector<core::navigation::ViewRef> modals;
};

TEST_F(CallSectionsScreens, RecordingSummaryAndNote) {
  // The recording link still on its way: the placeholder spins.
  repo->recordingAnswers = {};
  // The summary is already scripted here, but this shot is about the recording, whose list of
  // answers is empty.
  repo->summaryAnswers = {summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("Robin called the echo test to check the line. The audio came back clearly on both sides, and no follow-up is needed."))};
  open(history(call(QStringLiteral("COMPLETED"), false)));
  ASSERT_TRUE(root->findChild<AudioPlayerLoading*>());
  save(root.get(), QStringLiteral("recording_loading"));

  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  // The automatic request waits for this test's own taps.
  settings.callSummary = auth::UserPermissionSetting{true};
  open(history(call(QStringLiteral("COMPLETED"), false)));
  // This has to come after open(), since the flag belongs to the new page's state holder and a
  // value set on the previous page went away with it.
  root->bloc().isSummaryAutoRequested = true;
  root->bloc().isRecordingAvailable = true;
  playerReady();
  auto* insights = root->findChild<CallSummaryWidget*>();
  ASSERT_TRUE(insights);
  // The tap further down only means something if the link accepts it, so that is checked first.
  ASSERT_TRUE(insights->summaryLink()->linkEnabled());
  save(root.get(), QStringLiteral("recording_ready_request_summary"));

  // Being processed: the request waits on a summary still pending.
  repo->summaryAnswers = {summaryWith(QStringLiteral("PENDING"))};
  // The delay outlasts the 100 ms wait below and the 60 ms in save(), so the processing state
  // cannot end before it is grabbed.
  repo->summaryDelay = 60s;
  insights->tapSummary();
  QTest::qWait(100);
  ASSERT_EQ(insights->area(), SummaryArea::processing);
  save(root.get(), QStringLiteral("summary_processing"));
}

TEST_F(CallSectionsScreens, TheSummaryAndTheNote) {
  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  repo->summaryAnswers = {summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("Robin called the echo test to check the line. The audio came back clearly on both sides, and no follow-up is needed."))};
  entities::Note note;
  note.sessionId = QStringLiteral("sess-7");
  // Six lines of text, so that the collapsed and the expanded note have something to differ by.
  note.notes = QStringLiteral(
      "Checked the line with the echo test.\nThe audio came back clearly.\nThe headset volume was raised a little.\n"
      "Asked to try again tomorrow morning.\nNo follow-up needed.\nFiled under Support.");
  note.callCategory = QStringLiteral("Support");
  note.createdDateTime = QStringLiteral("2025-03-04T14:05:00");
  repo->note = note;
  // Written out instead of using history(), because the arguments need loadSummary as well. With
  // it the summary is there without a tap on the link.
  open(Json{{"id", "ucd-7"}, {"isQueueCall", false}, {"contactType", "CRM"}, {"loadSummary", true},
            {"call_data", call(QStringLiteral("COMPLETED"), false).toJson()}});
  playerReady();
  QTest::qWait(100);
  auto* insights = root->findChild<CallSummaryWidget*>();
  ASSERT_TRUE(insights);
  ASSERT_EQ(insights->area(), SummaryArea::summary);
  scrollTo(insights);
  save(root.get(), QStringLiteral("summary_shown"));
  insights->tapCopy();
  // Read back from the X server and compared with the label itself, so the test does not depend on
  // the wording of the summary.
  EXPECT_EQ(kqtest::readXClipboard(), insights->summaryText()->text());
  auto* noteView = root->findChild<NoteWidget*>();
  ASSERT_TRUE(noteView);
  scrollTo(noteView->category());
  save(root.get(), QStringLiteral("note_collapsed"));
  noteView->toggle();
  QTest::qWait(100);
  // Expanding changes the height of the content, so the category is brought into view again before
  // the grab.
  scrollTo(noteView->category());
  save(root.get(), QStringLiteral("note_expanded"));

  // The download and its dialog.
  auto* rec = root->findChild<CallRecordingWidget*>();
  rec->tapDownload();
  QTest::qWait(100);
  // Has to be an ASSERT: calling back() on an empty vector below would be undefined behaviour.
  ASSERT_EQ(modals.size(), 1u);
  // The dialog was only recorded, so it gets a window of the page's size here. The view has frame
  // as its parent, and the stretch on either side centres it vertically.
  QWidget frame;
  frame.resize(400, 700);
  auto* box = new QVBoxLayout(&frame);
  box->addStretch(1);
  box->addWidget(ui::buildView(modals.back(), &frame));
  box->addStretch(1);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  save(&frame, QStringLiteral("download_dialog"));
}

TEST_F(CallSectionsScreens, AbandonedQueueCalls) {
  // The third argument leaves vmRecordingUrl unset. The transcription part is still there while
  // the recording section is not; the second call has the address and shows both the section and a
  // player.
  open(history(call(QStringLiteral("MISSED"), true, false)));
  ASSERT_TRUE(root->findChild<QWidget*>(QStringLiteral("voicemailTranscription")));
  EXPECT_FALSE(root->findChild<QWidget*>(QStringLiteral("voicemailRecordingSection")));
  save(root.get(), QStringLiteral("abandoned_queue_no_voicemail"));
  open(history(call(QStringLiteral("MISSED"), true, true)));
  QTest::qWait(100);
  ASSERT_TRUE(root->findChild<QWidget*>(QStringLiteral("voicemailRecordingSection")));
  playerReady();
  save(root.get(), QStringLiteral("abandoned_queue_voicemail"));
}

// Shows the panels as windows of their own. The state holder gets empty ports, so what a panel
// displays comes from the events a test adds to it or to AppBloc.
class SummaryPanelScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    summary = std::make_unique<CallSummaryBloc>(app.get(), CallSummaryPorts{});
  }
  // The summary holder was built with a pointer to app, so it goes first. Panels are locals of the
  // test body and are already gone by the time this runs.
  void TearDown() override { summary.reset(); }
  void shoot(QWidget* panel, const QString& name) {
    panel->resize(400, 560);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QTest::qWait(80);
    ASSERT_TRUE(panel->grab().save(shotDir() + QStringLiteral("/call_details_panel_") + name + QStringLiteral(".png")));
  }

  kqtest::TempHome home;
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::unique_ptr<CallSummaryBloc> summary;
};

TEST_F(SummaryPanelScreens, TranscriptionPanel) {
  CallDetailsTranscriptionBottomPanel panel(call(QStringLiteral("COMPLETED"), false), summary.get(), {});
  summary->add(LoadTranscriptionEvent{QStringLiteral("ucd-7")});
  shoot(&panel, QStringLiteral("transcription_processing"));
  // An empty list is an answer, unlike the load still waiting above, so the panel moves on from
  // processing to saying there is no transcription.
  summary->add(UpdateTranscriptionEvent{std::vector<entities::TranscribedParagraph>{}});
  shoot(&panel, QStringLiteral("transcription_not_available"));
  // The starts lie on both sides of a minute (3.6 s and 65.7 s), and the last text holds tags,
  // which must appear as characters and not as bold type.
  summary->add(UpdateTranscriptionEvent{std::vector{
      paragraph(0.4, 0, "Hello, this is the echo test."),
      paragraph(3.6, 1, "Your voice comes back to you, a little later than you said it."),
      paragraph(65.7, 0, "<b>Markup</b> shows as it was said."),
  }});
  shoot(&panel, QStringLiteral("transcription_paragraphs"));

  entities::Call vm = call(QStringLiteral("MISSED"), true);
  vm.vmTranscriptions = QStringLiteral(R"([{"start":0,"speaker":0,"sentences":[{"text":"x"}]}])");
  CallDetailsTranscriptionBottomPanel voicemail(vm, summary.get(), {});
  // The paragraph goes in through AppBloc here, not as an update event on summary as above. Its
  // text differs from the x in the call's own JSON, so the picture tells which of the two is
  // shown.
  app->add(bloc::AppResultTranscriptionEvent{
      {paragraph(0, 0, "Good morning, our order number is 4417. The tracking page has not updated since Monday.")}});
  shoot(&voicemail, QStringLiteral("transcription_voicemail"));
}

TEST_F(SummaryPanelScreens, HistoricalSummaryPanel) {
  // Made before the load event so that it is already listening when the answer comes.
  CallDetailsHistoricalSummaryBottomPanel panel(QStringLiteral("c-1"), QStringLiteral("600"), true, summary.get(), {});
  summary->add(LoadHistoricalSummaryEvent{});
  // AppBloc answered at once; show the wait by asking without it.
  CallSummaryBloc waiting(nullptr, {});
  CallDetailsHistoricalSummaryBottomPanel processing(QStringLiteral("c-1"), QStringLiteral("600"), true, &waiting, {});
  shoot(&processing, QStringLiteral("historical_processing"));
  // This panel's holder does have an AppBloc, so its wait is over and the list is empty.
  shoot(&panel, QStringLiteral("historical_empty"));
  entities::HistoricalSummary a;
  a.createdAt = QStringLiteral("2025-03-04T14:07:00");
  a.agent = historical_summary::Contact{QStringLiteral("Robin"), QStringLiteral("Demo")};
  a.summary = QStringLiteral("Robin called the echo test to check the line. The audio came back clearly on both sides.");
  // A copy of a, so the agent stays the same and only the date and the text differ between the two
  // entries.
  entities::HistoricalSummary b = a;
  b.createdAt = QStringLiteral("2025-03-01T09:05:00");
  b.summary = QStringLiteral("First test of the new headset; the echo was faint and the volume was raised.");
  app->add(bloc::AppResultHistoricalSummaryEvent{{a, b}});
  shoot(&panel, QStringLiteral("historical_list"));
  CallDetailsHistoricalSummaryBottomPanel assist(QStringLiteral("c-1"), QStringLiteral("600"), false, summary.get(), {});
  // Sent a second time because the assist panel did not exist when the first result went out. Its
  // third argument is false, where the panels above pass true.
  app->add(bloc::AppResultHistoricalSummaryEvent{{a, b}});
  shoot(&assist, QStringLiteral("historical_ai_assist_no_copy"));
}

TEST_F(SummaryPanelScreens, CopiedTextsReachTheXClipboardAsPlainText) {
  // Both are needed before anything is checked: another platform plugin would not use the X
  // clipboard, and without xclip it could not be read from outside.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty());
  CallSummaryPorts clip;
  clip.copyToClipboard = ui::copyToClipboard;
  // A holder of its own, because the fixture's summary was built without a clipboard port. It
  // shares the fixture's AppBloc, so results added to app reach it too.
  CallSummaryBloc copying(app.get(), clip);
  SummaryPanelPorts ports;
  ports.copyToClipboard = ui::copyToClipboard;

  // Puts foreign text on the clipboard first, so a copy that did nothing could not pass on text
  // left from an earlier run.
  kqtest::writeXClipboard(QStringLiteral("left by another program"));
  CallDetailsTranscriptionBottomPanel panel(call(QStringLiteral("COMPLETED"), false), &copying, ports);
  copying.add(UpdateTranscriptionEvent{std::vector{paragraph(0, 0, "<b>Hello</b>, this is the echo test."),
                                                   paragraph(65.7, 1, "Your voice comes back.")}});
  panel.tapCopy();
  // Each paragraph's clock time is the call's time plus its start. Start 0 gives 14:02:10, and
  // 65.7 s later is 14:03:15.7, written as 14:03:15 with the fraction dropped. The tags come
  // through as typed, and a blank line parts the paragraphs.
  EXPECT_EQ(kqtest::readXClipboard(),
            QStringLiteral("Speaker 0,  14:02:10\n<b>Hello</b>, this is the echo test.\n\nSpeaker 1,  14:03:15\nYour voice comes back."));
  // TARGETS asks the clipboard's owner for the formats it offers. Comparing the text alone would
  // not show an HTML version offered beside it, in which the tags would count as markup.
  const QString targets = kqtest::runXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                            QStringLiteral("-t"), QStringLiteral("TARGETS")});
  EXPECT_FALSE(targets.contains(QStringLiteral("text/html"))) << targets.toStdString();

  CallDetailsHistoricalSummaryBottomPanel history(QStringLiteral("c-1"), QStringLiteral("600"), true, &copying, ports);
  entities::HistoricalSummary a;
  a.createdAt = QStringLiteral("2025-03-04T14:07:00");
  a.agent = historical_summary::Contact{QStringLiteral("Robin"), QStringLiteral("Demo")};
  a.summary = QStringLiteral("First.");
  entities::HistoricalSummary b = a;
  b.createdAt = QStringLiteral("2025-03-01T09:05:00");
  b.summary = QStringLiteral("Second.");
  app->add(bloc::AppResultHistoricalSummaryEvent{{a, b}});
  history.tapCopy();
  // Each entry has the date on one line, then time and agent, then the text, with a blank line
  // between entries. 14:07 becomes 2:07 pm and 09:05 becomes 9:05 am, without a leading zero.
  EXPECT_EQ(kqtest::readXClipboard(),
            QStringLiteral("04 March 2025\n2:07 pm | Robin Demo\nFirst.\n\n01 March 2025\n9:05 am | Robin Demo\nSecond."));
}

}  // namespace
}  // namespace call_details
