// The recording, insights and notes sections of CALL DETAILS and the home screen's
// transcription and historical-summary panels, offscreen over a scripted repository:
// the player area by recording state, the length title, the automatic summary request,
// Download and its dialog, the summary area and the links, the note's four lines, and
// the panels' bodies, rows and copies.

#include "../call_details_fakes.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/audio_player/widgets/audio_player.h"
#include "components/icon_tap.h"
#include "components/widget_view.h"
#include "core/time/virtual_clock.h"
#include "features/call_details/presentation/pages/call_details_root.h"
#include "features/call_details/presentation/widgets/call_details_historical_summary_bottom_panel.h"
#include "features/call_details/presentation/widgets/call_details_transcription_bottom_panel.h"
#include "features/call_details/presentation/widgets/call_recording_widget.h"
#include "features/call_details/presentation/widgets/call_summary_widget.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "features/call_details/presentation/widgets/details_section_title_widget.h"
#include "features/call_details/presentation/widgets/historical_summary_widget.h"
#include "features/call_details/presentation/widgets/note_text_view.h"
#include "features/call_details/presentation/widgets/note_widget.h"
#include "features/call_details/presentation/widgets/transcription_paragraph_widget.h"
#include "temp_home.h"
#include "utils/user_locale_provider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace call_details {
namespace {

using namespace call_details::testing;
using namespace std::chrono_literals;

// Checks the sections of the page and the two summary panels, each over fakes that record what
// would leave the app. The page tests open a CallDetailsRoot, report a recording length as the
// player would, and follow the chain from there: the length updates the title, the first positive
// one may send the summary request, and the answer decides which link or text is shown. The panel
// tests need no page; they join an AppBloc and a CallSummaryBloc and feed events into them.
// Scripted answers must be in place before the step that uses them.
entities::Call ownCall(const QString& status = QStringLiteral("COMPLETED")) { return echoCall(status); }

// The loadSummary key is left out unless asked for, so most tests run with an extra that does not
// mention it.
Json historyExtra(const entities::Call& c, bool loadSummary = false) {
  Json j{{"id", c.id.toStdString()}, {"isQueueCall", false}, {"contactType", "CRM"}, {"call_data", c.toJson()}};
  if (loadSummary) j["loadSummary"] = true;
  return j;
}

entities::TranscribedParagraph paragraph(double start, qint64 speaker, const QString& text) {
  return paragraphOf(start, speaker, text);
}

class CallSectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    // Starts every test with the user and company switches on; a test that needs a right missing
    // takes it away before open().
    switchesOn(settings, company);
  }
  // The order matters: window is the parent of root, and a Qt parent deletes its children.
  // Destroying window first would leave root pointing at a deleted page, which would then be
  // deleted twice.
  void TearDown() override {
    root.reset();
    window.reset();
  }

  // Wires the sections to the fixture's lists. companySummary and downloadsFolder are read at each
  // call, so changing them after open() still takes effect.
  CallSectionPorts sectionPorts() {
    CallSectionPorts p;
    p.companyCallSummaryEnabled = [this] { return companySummary; };
    p.track = [this](const QString& e, const QString& s) { tracked << e + u'|' + s; };
    p.showModal = [this](core::navigation::ViewRef v) { modals.push_back(v); };
    p.dismissModal = [this] { ++dismissals; };
    p.openFolder = [this](const QString& f) { folders << f; };
    // Has three outcomes the tests use: a path, an empty path (the download works but no folder
    // can be opened) and no value (no download dialog at all).
    p.downloads.downloadsFolder = [this]() -> std::optional<QString> { return downloadsFolder; };
    // The arguments are taken by value, so they live in the coroutine and do not depend on the
    // caller. The entry joins address, folder and file name with a bar, and the result is the path
    // of the saved file.
    p.downloads.download = [this](QUrl url, QString folder, QString name) -> QCoro::Task<QString> {
      downloads << url.toString() + u'|' + folder + u'|' + name;
      co_return folder + u'/' + name;
    };
    return p;
  }

  void open(Json extra) {
    // Must come before window is replaced: the old window would delete the old page with it while
    // root still held the pointer.
    root.reset();
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    CallDetailsPorts b;
    b.user = userSource(&settings, &company);
    b.toast = [](const QString&) {};
    b.copyToClipboard = [this](const QString& t) { clipboard << t; };
    b.progressToast = [this](const QString& m, const QString&, const QString&, const QString&) { toasts << m; };
    CallDetailsScreenPorts s;
    s.cards.currentUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    s.cards.track = [this](const QString& e, const QString& src) { tracked << e + u'|' + src; };
    s.sections = sectionPorts();
    auto args = std::make_shared<CallDetailsArguments>(CallDetailsArguments::fromExtra(extra));
    root = std::make_unique<CallDetailsRoot>(app.get(), args, std::move(b), std::move(s), CallDetailsUseCase(repo),
                                             window.get());
    root->resize(400, 700);
    settle();
  }
  // Handles queued events before and after the clock flush without moving time forward; a delayed
  // answer needs clock.advance() first.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    clock.flush();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  template <class W = QWidget>
  W* find(const char* name) const {
    return root->findChild<W*>(QString::fromLatin1(name));
  }
  // Null when the section is not on the page, which some tests use as their check. Fetch it again
  // after open(), since the former widget is gone.
  CallRecordingWidget* recording() const { return root->findChild<CallRecordingWidget*>(); }
  CallSummaryWidget* insights() const { return root->findChild<CallSummaryWidget*>(); }

  kqtest::TempHome home;
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<QWidget> window;
  std::unique_ptr<CallDetailsRoot> root;
  auth::UserSettings settings;
  auth::Company company;
  bool companySummary = true;
  std::optional<QString> downloadsFolder = QStringLiteral("/home/user/Downloads");
  QStringList tracked, folders, downloads, clipboard, toasts;
  std::vector<core::navigation::ViewRef> modals;
  int dismissals = 0;
};

TEST(CallRecordingLength, Table) {
  struct Row {
    double seconds;
    const char* shown;
  };
  // Fractions are cut, not rounded: 65.7 shows "01:05" and 599.99 shows "09:59". The hours field
  // comes in for 3725 s, and a length that is not a finite number shows dashes.
  const Row rows[] = {{0, "00:00"},       {65.7, "01:05"},    {599.99, "09:59"},
                      {3725, "01:02:05"}, {NAN, "--:--"},     {INFINITY, "--:--"}};
  for (const Row& r : rows) EXPECT_EQ(CallRecordingWidget::getCallDuration(r.seconds), QString::fromLatin1(r.shown));
}

TEST_F(CallSectionsTest, ThePlayerAreaFollowsTheRecordingAndKeepsItsPlayer) {
  // No address in any of the six answers, so the page runs out of tries.
  repo->recordingAnswers = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  open(historyExtra(ownCall()));
  ASSERT_TRUE(recording());
  // Six empty answers: the fetch failed, the placeholder has a plain play icon.
  clock.advance(2s);
  settle();
  // The cast gives null for another class, so the check also tells which of the two views stands
  // in the player area.
  auto* failed = qobject_cast<AudioPlayerLoading*>(recording()->playerView());
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->isLoading());

  // The same repository serves the second page, so its answers are replaced before it opens.
  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  repo->summaryAnswers = {summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("Done"))};
  open(historyExtra(ownCall()));
  auto* player = qobject_cast<AudioPlayer*>(recording()->playerView());
  ASSERT_TRUE(player);
  // The key contains the call's id, so the player is tied to this call.
  EXPECT_EQ(player->property("viewKey").toString(), QStringLiteral("audio_player_ucd-7"));
  EXPECT_EQ(player->params().audioUrl, QStringLiteral("https://rec.test/7.wav"));
  EXPECT_TRUE(player->params().downloadBeforePlay);
  EXPECT_TRUE(player->params().showSpeedButton);
  EXPECT_EQ(recording()->titleRow()->title(), QStringLiteral("CALL RECORDING"));
  EXPECT_EQ(recording()->titleRow()->subtitle(), QStringLiteral("00:00"));

  // The length from the player: the title shows it, the summary is asked once.
  recording()->onDurationLoaded(65.7);
  settle();
  EXPECT_EQ(recording()->titleRow()->subtitle(), QStringLiteral("01:05"));
  // Compares the pointer taken before: a rebuilt player would lose its position and stop playing.
  EXPECT_EQ(recording()->playerView(), player) << "a later state must not restart the player";
  EXPECT_EQ(repo->summaryTimes.size(), 1u);
  EXPECT_TRUE(root->bloc().isRecordingAvailable);
  // The same length again and then a length of 0: neither sends another request, and the 0 does
  // not overwrite the title.
  recording()->onDurationLoaded(65.7);
  root->bloc().add(UpdateAudioDurationEvent{0});
  settle();
  EXPECT_EQ(repo->summaryTimes.size(), 1u) << "asked again";
  EXPECT_EQ(recording()->titleRow()->subtitle(), QStringLiteral("01:05")) << "a 0 length keeps the last one";
  // Calls the player's callback directly, so the tracking is tested without any sound being
  // played.
  player->params().onPlay();
  EXPECT_TRUE(tracked.contains(QStringLiteral("Play Recording|callDetails")));
}

TEST_F(CallSectionsTest, TheAutomaticRequestWaitsForAPositiveLengthAndTheSummaryRight) {
  struct Case {
    const char* name;
    bool summaryRight;
    double length;
    std::size_t requests;
  };
  // Each of the first two rows lacks one condition: a positive length or the right to summaries.
  // The third has both and sends exactly one request.
  const Case cases[] = {{"0 seconds", true, 0, 0}, {"no summary right", false, 12, 0}, {"12 seconds", true, 12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.callSummary = auth::UserPermissionSetting{c.summaryRight};
    // The repository is shared by all rows, so the count has to start from zero in each.
    repo->summaryTimes.clear();
    repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
    repo->summaryAnswers = {summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("Done"))};
    open(historyExtra(ownCall()));
    recording()->onDurationLoaded(c.length);
    settle();
    EXPECT_EQ(repo->summaryTimes.size(), c.requests);
    // Follows the same two conditions: with 12 seconds but no summary right it stays false.
    EXPECT_EQ(root->bloc().isRecordingAvailable, c.requests == 1);
    // A completed summary is offered as "View Summary".
    EXPECT_EQ(insights()->summaryLink()->linkEnabled(), c.requests == 1);
  }
}

TEST_F(CallSectionsTest, LoadSummaryShowsTheSummaryWithoutATap) {
  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  repo->summaryAnswers = {summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("<b>Customer</b> asked for a refund."))};
  open(historyExtra(ownCall(), true));
  // The page was asked to load the summary, but without a known length nothing has been requested,
  // so the link still stands.
  EXPECT_EQ(insights()->area(), SummaryArea::requestLink);
  recording()->onDurationLoaded(30);
  settle();
  EXPECT_EQ(insights()->area(), SummaryArea::summary);
  EXPECT_EQ(insights()->summaryText()->text(), QStringLiteral("<b>Customer</b> asked for a refund."));
  // Without this format a QLabel would detect the tags and show bold text. The summary must
  // appear, and be copied, with its tags as plain characters.
  EXPECT_EQ(insights()->summaryText()->textFormat(), Qt::PlainText);
  insights()->tapCopy();
  EXPECT_EQ(clipboard, QStringList{QStringLiteral("<b>Customer</b> asked for a refund.")});
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Summary copied to the clipboard")});
}

TEST_F(CallSectionsTest, RequestSummaryShowsProcessingThenTheSummary) {
  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  // The first answer is unfinished and forces a second request; the second one ends the chain.
  repo->summaryAnswers = {summaryWith(QStringLiteral("PENDING")), summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("Done"))};
  repo->summaryDelay = 1s;
  open(historyExtra(ownCall()));
  // The length without the automatic request (as if it was made already).
  root->bloc().isSummaryAutoRequested = true;
  root->bloc().isRecordingAvailable = true;
  recording()->onDurationLoaded(30);
  settle();
  ASSERT_TRUE(insights()->summaryLink()->linkEnabled());
  // The trailing blanks belong to the link's text and must match exactly.
  EXPECT_EQ(insights()->summaryLink()->text(), QStringLiteral("Request Summary    "));
  insights()->tapSummary();
  settle();
  EXPECT_TRUE(tracked.contains(QStringLiteral("View Call Summary|callDetails")));
  EXPECT_EQ(insights()->area(), SummaryArea::processing);
  EXPECT_TRUE(insights()->processing()->isVisibleTo(insights()));
  EXPECT_EQ(insights()->processing()->text(), QStringLiteral("Summary is being processed.."));
  // Pending: offered again meanwhile, asked again after a pause, then completed and offered.
  clock.advance(1s);
  settle();
  EXPECT_EQ(insights()->area(), SummaryArea::requestLink);
  clock.advance(4s);
  settle();
  EXPECT_EQ(repo->summaryTimes.size(), 2u);
  EXPECT_EQ(insights()->area(), SummaryArea::processing);
  clock.advance(1s);
  settle();
  // The finished summary is only offered, not opened, because this page was opened without
  // loadSummary.
  EXPECT_EQ(insights()->area(), SummaryArea::viewLink);
  EXPECT_EQ(insights()->summaryLink()->text(), QStringLiteral("View Summary    "));
  // Shows the stored summary, so the number of requests stays at two.
  insights()->tapSummary();
  settle();
  EXPECT_EQ(insights()->area(), SummaryArea::summary);
  EXPECT_EQ(insights()->summaryText()->text(), QStringLiteral("Done"));
  EXPECT_EQ(repo->summaryTimes.size(), 2u) << "a viewed summary is not asked again";
}

TEST_F(CallSectionsTest, AMissedOwnCallHasGreyLinksThatDoNothing) {
  open(historyExtra(ownCall(QStringLiteral("MISSED"))));
  ASSERT_TRUE(insights());
  EXPECT_FALSE(recording());
  EXPECT_FALSE(insights()->summaryLink()->linkEnabled());
  EXPECT_FALSE(insights()->transcriptionLink()->linkEnabled());
  // The historical summaries stay available on a missed call, although the call's own summary and
  // transcription do not.
  EXPECT_TRUE(insights()->historicalLink()->linkEnabled());
  EXPECT_EQ(insights()->historicalLink()->text(), QStringLiteral("Request historical summaries    "));
  // Taps the links by method, past their disabled look: neither a request nor a tracked event may
  // follow.
  insights()->summaryLink()->tap();
  insights()->transcriptionLink()->tap();
  settle();
  EXPECT_TRUE(repo->summaryTimes.empty());
  EXPECT_FALSE(tracked.contains(QStringLiteral("View Transcription|callDetails")));
  // Switched off after the page was built; the tap asks again, so it does nothing and is not
  // tracked.
  companySummary = false;
  insights()->historicalLink()->tap();
  EXPECT_FALSE(tracked.contains(QStringLiteral("View Historical Summary|callDetails")));
}

TEST_F(CallSectionsTest, DownloadSavesAsTheCallIdAndItsDialogComesOncePerDownload) {
  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  open(historyExtra(ownCall()));
  // The second round shows that the first one left the player ready: had the download status
  // stayed at complete, a new download would bring no new dialog.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    recording()->tapDownload();
    settle();
    ASSERT_EQ(downloads.size(), round + 1);
    // The file is named after the call's id, not after the "7.wav" in the address.
    EXPECT_EQ(downloads.last(), QStringLiteral("https://rec.test/7.wav|/home/user/Downloads|ucd-7.wav"));
    ASSERT_EQ(modals.size(), std::size_t(round + 1));
    // The port stored only a reference to the view. It is built here without a parent, so the
    // unique_ptr owns the dialog and ends it with the round.
    std::unique_ptr<QWidget> dialog(ui::buildView(modals.back(), nullptr));
    ASSERT_TRUE(dialog);
    auto* message = dialog->findChild<QLabel*>();
    ASSERT_TRUE(message);
    QStringList texts;
    for (auto* l : dialog->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Download Complete")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Your call recording has been downloaded successfully.")));
    // A state of the player while the dialog stands does not show it again.
    recording()->playerBloc()->add(audio_player::AudioPositionChanged{1000ms});
    settle();
    EXPECT_EQ(modals.size(), std::size_t(round + 1));
    auto* show = dialog->findChild<QAbstractButton*>(QStringLiteral("showFile"));
    ASSERT_TRUE(show);
    // One click does three things: it opens the folder, dismisses the dialog and sets the download
    // status back to initial.
    QTest::mouseClick(show, Qt::LeftButton);
    settle();
    EXPECT_EQ(folders.size(), round + 1);
    EXPECT_EQ(dismissals, round + 1);
    EXPECT_EQ(recording()->playerBloc()->state().downloadStatus, audio_player::DownloadStatus::initial);
  }
  EXPECT_EQ(folders.first(), QStringLiteral("/home/user/Downloads"));
  EXPECT_EQ(recording()->downloadLink()->text(), QStringLiteral("Download"));
}

TEST_F(CallSectionsTest, ShowFileWithoutAKnownFolderOpensNothing) {
  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  open(historyExtra(ownCall()));
  // A value is present but empty. The download still runs and its dialog still appears; only the
  // opening of the folder is left out.
  downloadsFolder = QString();
  recording()->tapDownload();
  settle();
  ASSERT_EQ(modals.size(), 1u);
  std::unique_ptr<QWidget> dialog(ui::buildView(modals.back(), nullptr));
  QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("showFile")), Qt::LeftButton);
  settle();
  EXPECT_TRUE(folders.isEmpty()) << "the file explorer got an empty path";
  // The dialog closes even though there was nothing to open.
  EXPECT_EQ(dismissals, 1);
  // No Downloads folder at all: the link goes back to Download, no dialog.
  downloadsFolder.reset();
  recording()->tapDownload();
  settle();
  EXPECT_EQ(modals.size(), 1u);
  EXPECT_EQ(recording()->downloadLink()->text(), QStringLiteral("Download"));
}

TEST_F(CallSectionsTest, ASavedNoteReplacesTheSectionAndOpensToItsWholeText) {
  open(historyExtra(ownCall()));
  EXPECT_FALSE(root->findChild<NoteWidget*>());
  entities::Note note;
  note.sessionId = QStringLiteral("sess-7");
  // Six lines by their own breaks, two more than the collapsed box shows, so the footer has
  // something to offer.
  note.notes = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix");
  note.callCategory = QStringLiteral("Sales");
  note.createdDateTime = QStringLiteral("2025-03-04T14:05:00");
  root->bloc().add(LoadNoteFromNotesBottomSheetEvent{note});
  settle();
  auto* w = root->findChild<NoteWidget*>();
  ASSERT_TRUE(w);
  // The window has to be shown before the heights below are read, because hidden widgets are not
  // laid out.
  window->show();
  settle();
  w->resize(368, 400);
  const int width = 340;
  EXPECT_EQ(w->text()->shownLines(width).size(), 4);
  EXPECT_EQ(w->footer()->text(), QStringLiteral("SHOW MORE"));
  // The note's time 14:05 is shown on a 12-hour clock.
  EXPECT_EQ(w->dateText(), QStringLiteral("Mar 04, 02:05 PM"));
  EXPECT_EQ(w->category()->text(), QStringLiteral("Sales"));
  // 15 % of the window's height of 700 is 105.
  EXPECT_EQ(w->box()->height(), 105) << "15 % of the window";
  w->toggle();
  EXPECT_TRUE(w->expanded());
  EXPECT_EQ(w->text()->shownLines(width).size(), 6);
  EXPECT_EQ(w->footer()->text(), QStringLiteral("SHOW LESS"));
  EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("noteFade"))->isVisibleTo(w));
  // These events are tracked with an empty source, so the entry ends in the bar.
  EXPECT_TRUE(tracked.contains(QStringLiteral("Click OnNotesShowMore|")));
  w->toggle();
  EXPECT_EQ(w->text()->shownLines(width).size(), 4);
  // Folding the note back counts as well, so two toggles leave two entries.
  EXPECT_EQ(tracked.count(QStringLiteral("Click OnNotesShowMore|")), 2);
}

TEST_F(CallSectionsTest, TheNotesSectionByKindOfCall) {
  entities::Note note;
  note.sessionId = QStringLiteral("sess-7");
  note.notes = QStringLiteral("Called about the invoice.");
  note.callCategory = QStringLiteral("Billing");
  // The interactionId makes an own call a queue call here; the status then decides between
  // answered and abandoned.
  auto queue = [](const QString& status) {
    entities::Call c = ownCall(status);
    c.interactionId = QStringLiteral("int-7");
    return c;
  };
  struct Row {
    const char* kind;
    entities::Call call;
    bool notes, insights;
  };
  const Row rows[] = {
      {"answered own call", ownCall(), true, true},
      {"missed own call", ownCall(QStringLiteral("MISSED")), false, true},
      {"answered queue call", queue(QStringLiteral("COMPLETED")), true, true},
      {"abandoned queue call", queue(QStringLiteral("MISSED")), false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    // Every row has the note ready, so a missing section comes from the kind of call and not from
    // a missing note.
    repo->note = note;
    open(historyExtra(r.call));
    EXPECT_EQ(root->findChild<NoteWidget*>() != nullptr, r.notes);
    EXPECT_EQ(insights() != nullptr, r.insights);
    if (r.notes) {
      EXPECT_EQ(root->findChild<NoteWidget*>()->category()->text(), QStringLiteral("Billing"));
    }
  }
  // A note without text shows no section.
  note.notes.clear();
  repo->note = note;
  open(historyExtra(ownCall()));
  EXPECT_FALSE(root->findChild<NoteWidget*>());
  EXPECT_FALSE(root->findChild<QWidget*>(QStringLiteral("notesLoaderSection")));
}

TEST_F(CallSectionsTest, ATenThousandCharacterNoteOpensWithinThePagesScroll) {
  open(historyExtra(ownCall()));
  entities::Note note;
  note.sessionId = QStringLiteral("sess-7");
  // Ten characters, repeated 1000 times.
  note.notes = QStringLiteral("Long note ").repeated(1000);
  root->bloc().add(LoadNoteFromNotesBottomSheetEvent{note});
  window->show();
  settle();
  auto* w = root->findChild<NoteWidget*>();
  ASSERT_TRUE(w);
  auto* scroll = root->findChild<QScrollArea*>(QStringLiteral("callDetailsScroll"));
  ASSERT_TRUE(scroll);
  // Taken before the note is opened, as the height to compare with afterwards.
  const int collapsed = scroll->widget()->height();
  EXPECT_EQ(w->box()->height(), w->collapsedHeight());
  w->toggle();
  settle();
  // Counted at the width the text really has on the page, since the number of lines depends on it.
  const int lines = w->text()->lineCount(w->text()->width());
  EXPECT_GT(lines, 50);
  EXPECT_GE(w->box()->height(), lines * w->text()->fontMetrics().lineSpacing()) << "the whole text in the box";
  // More than 50 lines in full against at most 4 collapsed means growth of at least 47 lines.
  // Asking for 40 leaves room for margins and other small changes in the layout.
  EXPECT_GT(scroll->widget()->height(), collapsed + 40 * w->text()->fontMetrics().lineSpacing())
      << "the page grows and scrolls instead of cutting the note";
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST(NoteText, ALongNoteCollapsesToFourLinesAndOpensInFull) {
  // Has no blank to break at, so the view must break inside the word to stay within its width.
  const QString longWord = QString(10000, u'x');
  const QString words = QStringLiteral("word ").repeated(2000);
  for (const QString& text : {longWord, words, QStringLiteral("<b>markup</b> stays")}) {
    NoteTextView view(text, 4);
    const int all = view.lineCount(300);
    const QStringList collapsed = view.shownLines(300);
    // A text shorter than the limit is shown with the lines it has, without filling up to four.
    EXPECT_EQ(collapsed.size(), std::min(4, all));
    if (all > 4) {
      EXPECT_TRUE(collapsed.last().endsWith(QChar(0x2026))) << "the fourth line ends in an ellipsis";
      // Collapsed, the height is exactly four lines; opened in full it may be larger than its
      // lines, hence the looser check further down.
      EXPECT_EQ(view.heightForWidth(300), 4 * view.fontMetrics().lineSpacing());
    } else {
      // A short text stays complete, and its tags are kept as characters.
      EXPECT_EQ(collapsed.join(u' '), text);
    }
    // 0 stands for no limit.
    view.setMaxLines(0);
    EXPECT_EQ(view.shownLines(300).size(), all);
    EXPECT_GE(view.heightForWidth(300), all * view.fontMetrics().lineSpacing());
  }
}

// Runs the panels without a page. The CallSummaryBloc holds the state a panel shows, and the
// AppBloc passes requests out and results in.
class SummaryPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      if (auto* r = e.as<bloc::AppRequestTranscriptionEvent>()) requested.push_back(r->record);
    });
    CallSummaryPorts sp;
    // The bloc and the panel write to the same two lists, so a single entry after a tap proves
    // that only one of them made the copy.
    sp.copyToClipboard = [this](const QString& t) { clipboard << t; };
    sp.progressToast = [this](const QString& m, const QString&, const QString&, const QString&) { toasts << m; };
    summary = std::make_unique<CallSummaryBloc>(app.get(), sp);
    ports.dismiss = [this] { ++dismissed; };
    ports.copyToClipboard = [this](const QString& t) { clipboard << t; };
    ports.progressToast = [this](const QString& m, const QString&, const QString&, const QString&) { toasts << m; };
  }
  // The bloc was built on the AppBloc and its callbacks write to lists declared after it, so it
  // goes before all of them.
  void TearDown() override { summary.reset(); }
  // Runs the event loop alone; this fixture has no virtual clock.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  static QString bodyText(QWidget* panel) {
    auto* l = panel->findChild<QLabel*>(QStringLiteral("panelText"));
    return l ? l->text() : QStringLiteral("<none>");
  }

  kqtest::TempHome home;
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::unique_ptr<CallSummaryBloc> summary;
  SummaryPanelPorts ports;
  QStringList clipboard, toasts;
  std::vector<entities::Call> requested;
  int dismissed = 0;
};

TEST_F(SummaryPanelsTest, TranscriptionBodiesByState) {
  CallDetailsTranscriptionBottomPanel panel(ownCall(), summary.get(), ports);
  settle();
  // Building the panel is enough to send the request; no tap is needed.
  EXPECT_TRUE(std::holds_alternative<TranscriptionRequested>(summary->state()));
  EXPECT_TRUE(requested.empty()) << "an own call's request goes to the page first";
  EXPECT_FALSE(panel.copyButton()->isVisibleTo(&panel));
  summary->add(LoadTranscriptionEvent{QStringLiteral("ucd-7")});
  settle();
  EXPECT_EQ(bodyText(&panel), QStringLiteral("Transcription is being processed"));
  // No value means the answer is still awaited, while the empty list below means it came and held
  // nothing; the two must not be merged. The texts are read without settle(), so the panel has to
  // change within add().
  summary->add(UpdateTranscriptionEvent{std::nullopt});
  EXPECT_EQ(bodyText(&panel), QStringLiteral("Transcription is being processed"));
  summary->add(UpdateTranscriptionEvent{std::vector<entities::TranscribedParagraph>{}});
  EXPECT_EQ(bodyText(&panel), QStringLiteral("Transcription is \r\nnot available"));
  summary->add(UpdateTranscriptionEvent{std::vector{paragraph(0, 0, QStringLiteral("<i>Hello</i>")),
                                                    paragraph(65.7, 1, QStringLiteral("Hi."))}});
  const auto rows = panel.findChildren<TranscriptionParagraphWidget*>();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1]->speaker()->text(), QStringLiteral("Speaker 1, "));
  // The call's start, 14:02:10 as the copied text shows, plus 65.7 s gives 14:03:15 with the
  // fraction cut.
  EXPECT_EQ(rows[1]->clock()->text(), QStringLiteral("14:03:15"));
  EXPECT_EQ(rows[0]->text()->text(), QStringLiteral("<i>Hello</i>"));
  EXPECT_EQ(rows[0]->text()->textFormat(), Qt::PlainText);
  ASSERT_TRUE(panel.copyButton()->isVisibleTo(&panel));
  panel.tapCopy();
  ASSERT_EQ(clipboard.size(), 1);
  // Each paragraph is a heading line and its text, with an empty line between paragraphs and none
  // at the end. The two blanks before the time are part of the format.
  EXPECT_EQ(clipboard[0], QStringLiteral("Speaker 0,  14:02:10\n<i>Hello</i>\n\nSpeaker 1,  14:03:15\nHi."));
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Transcription copied to the clipboard")});
  panel.tapClose();
  EXPECT_EQ(dismissed, 1);
}

TEST_F(SummaryPanelsTest, AQueueVoicemailAsksWithTheCallAndShowsNoSpeakerLines) {
  entities::Call vm = ownCall(QStringLiteral("MISSED"));
  vm.interactionId = QStringLiteral("int-7");
  vm.vmTranscriptions = QStringLiteral(R"([{"start":0,"speaker":0,"sentences":[{"text":"Please call back."}]}])");
  // Without a readable start there is no time of day to add to, so the copied times count from
  // zero.
  vm.answeredAt = QStringLiteral("not a date");
  CallDetailsTranscriptionBottomPanel panel(vm, summary.get(), ports);
  settle();
  // A voicemail request goes out to the AppBloc at once with the whole call, unlike that of an own
  // call, which waits for the page.
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0].vmTranscriptions, vm.vmTranscriptions);
  EXPECT_TRUE(panel.isVoiceMail());
  // Starts at 3.2 s where the call's own text says 0, so the copied 00:00:03 proves that the panel
  // shows the answer and not the field it sent.
  app->add(bloc::AppResultTranscriptionEvent{{paragraph(3.2, 0, QStringLiteral("Please call back."))}});
  settle();
  const auto rows = panel.findChildren<TranscriptionParagraphWidget*>();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_FALSE(rows[0]->speaker());
  EXPECT_FALSE(rows[0]->clock());
  panel.tapCopy();
  ASSERT_EQ(clipboard.size(), 1);
  // The rows have no speaker or clock label, yet the copy still contains both.
  EXPECT_EQ(clipboard[0], QStringLiteral("Speaker 0,  00:00:03\nPlease call back.")) << "offsets from the start";
}

TEST_F(SummaryPanelsTest, HistoricalBodiesRowsAndCopy) {
  CallDetailsHistoricalSummaryBottomPanel panel(QStringLiteral("c-1"), QStringLiteral("600"), true, summary.get(), ports);
  settle();
  // AppBloc without a summary list answers an empty one.
  EXPECT_EQ(bodyText(&panel), QStringLiteral("Historical summary is \r\nnot available"));
  EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("panelPicture")));
  {
    // Nobody answers: the wait shows.
    CallSummaryBloc alone(nullptr, {});
    CallDetailsHistoricalSummaryBottomPanel waiting(QStringLiteral("c-1"), QString(), true, &alone, ports);
    EXPECT_EQ(bodyText(&waiting), QStringLiteral("Historical summary is being processed"));
    EXPECT_FALSE(waiting.copyButton()->isVisibleTo(&waiting));
  }
  entities::HistoricalSummary a;
  a.createdAt = QStringLiteral("2025-03-04T14:07:00");
  a.agent = historical_summary::Contact{QStringLiteral("Ann"), QStringLiteral("Lee")};
  a.summary = QStringLiteral("First.");
  // Takes the agent over from the first summary, so both rows show "Ann Lee".
  entities::HistoricalSummary b = a;
  b.createdAt = QStringLiteral("2025-02-01T09:05:00");
  b.summary = QStringLiteral("Second.");
  app->add(bloc::AppResultHistoricalSummaryEvent{{a, b}});
  settle();
  const auto rows = panel.findChildren<HistoricalSummaryWidget*>();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->date()->text(), QStringLiteral("04 March 2025"));
  // 14:07 becomes "2:07 pm", without a leading zero and in lower case.
  EXPECT_EQ(rows[0]->meta()->text(), QStringLiteral("2:07 pm | Ann Lee"));
  EXPECT_EQ(rows[1]->text()->text(), QStringLiteral("Second."));
  ASSERT_TRUE(panel.copyButton()->isVisibleTo(&panel));
  panel.tapCopy();
  // The entries follow the order of the list they came in, here the later date first.
  EXPECT_EQ(clipboard, QStringList{QStringLiteral("04 March 2025\n2:07 pm | Ann Lee\nFirst.\n\n"
                                                  "01 February 2025\n9:05 am | Ann Lee\nSecond.")});
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Historical summary copied to the clipboard")});
  // From the AI assist: no copy icon.
  CallDetailsHistoricalSummaryBottomPanel assist(QStringLiteral("c-1"), QStringLiteral("600"), false, summary.get(), ports);
  app->add(bloc::AppResultHistoricalSummaryEvent{{a, b}});
  settle();
  EXPECT_EQ(assist.findChildren<HistoricalSummaryWidget*>().size(), 2);
  EXPECT_FALSE(assist.copyButton()->isVisibleTo(&assist));
}

}  // namespace
}  // namespace call_details
