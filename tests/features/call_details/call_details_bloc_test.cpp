// The call details state holder over a scripted repository on the virtual clock: the
// deep-link access check, the recording tries, the summary's re-requests, the note,
// the voicemail probe's header reading and the answers to the home panels.

#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "call_details_fakes.h"
#include "core/time/virtual_clock.h"
#include "features/call_details/data/wav_header_probe.h"
#include "features/call_details/presentation/bloc/call_details_bloc.h"
#include "temp_home.h"

#include <QCoreApplication>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>

using namespace call_details;
using namespace call_details::testing;
using namespace std::chrono_literals;

namespace {

// Drives the holder through its events and reads back its state, the requests recorded by the
// scripted repository and the texts caught by the ports. A test sets the scripted answers first,
// then calls make(), mostly openWith(), adds the event under test and lets it run with settle() or
// clock.advance(). Time moves only when a test moves it, so counts and gaps of requests can be
// compared exactly. The last test needs none of this: it feeds WAV headers built in memory to the
// length reading.
entities::Call answeredCall(const QString& id = QStringLiteral("ucd-1")) {
  entities::Call c;
  c.id = id;
  c.callId = QStringLiteral("sess-") + id;
  c.typeName = QStringLiteral("ExternalCall");
  c.status = QStringLiteral("COMPLETED");
  c.direction = QStringLiteral("INBOUND");
  return c;
}

// Holds what outlives a single holder: the application holder, the repository, the clock and the
// recorded answers. Tests that loop over cases call make() again on the same fixture, so they must
// clear or replace what an earlier pass recorded.
class CallDetailsBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    // Catches the answers the holders send to the home panels through the application's event
    // stream. An event matches at most the branch of its own type; the others are ignored.
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppShowTranscriptionSlidingBoxEvent>()) ++transcriptionPanels;
      if (auto* r = e.as<bloc::AppResultHistoricalSummaryEvent>()) historyAnswers.push_back(r->summaries);
      if (auto* r = e.as<bloc::AppResultTranscriptionEvent>()) transcriptionAnswers.push_back(r->paragraphs);
      if (auto* r = e.as<bloc::AppResultSummaryErrorEvent>()) errors.push_back(r->error);
    });
    // Recording is allowed on both sides, for the user and the company, because a recording is
    // requested only with both. A test that wants it refused switches one off.
    settings.callRecording = auth::UserPermissionSetting{true};
    settings.callTranscription = auth::UserPermissionSetting{true};
    auth::Settings companySettings;
    companySettings.callRecording = auth::CompanySetting{true};
    company.settings = companySettings;
  }
  // The holder goes first, while the lists its listener and ports write to still exist. Left to
  // the members' destruction, states and the toast lists would be gone before it, being declared
  // later.
  void TearDown() override { holder.reset(); }

  // The callbacks read the fixture's fields when they are called, not when the ports are built, so
  // a test can change a permission or role without rebuilding them.
  CallDetailsPorts ports() {
    CallDetailsPorts p;
    p.user.userSettings = [this] { return std::optional<auth::UserSettings>(settings); };
    p.user.company = [this] { return std::optional<auth::Company>(company); };
    p.user.isAgent = [this] { return agent; };
    p.user.storedUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    p.user.callSummaryRestricted = [this] { return summaryRestricted; };
    p.user.rootShown = [] { return true; };
    p.toast = [this](const QString& m) { toasts << m; };
    // Answers at once with the scripted length whatever link it is given; no file is read.
    p.probeWav = [this](QString) -> QCoro::Task<double> { co_return probed; };
    p.copyToClipboard = [this](const QString& text) { clipboard << text; };
    // Joins the four texts with bars into one entry, so that a single comparison checks them all
    // and their order.
    p.progressToast = [this](const QString& m, const QString& b, const QString& l, const QString& bl) {
      toasts << m + u'|' + b + u'|' + l + u'|' + bl;
    };
    return p;
  }
  // The new holder is built before the old one is destroyed, so for a moment both hang on the same
  // application holder. The repository and the recorded lists carry over; only the holder's own
  // state starts afresh.
  void make() {
    holder = std::make_unique<CallDetailsBloc>(app.get(), CallDetailsUseCase(repo), ports());
    holder->listen(holder.get(), [this](const CallDetailsState& s) { states.push_back(s); });
  }
  // Handling one event can queue another, hence several rounds before the clock is flushed. This
  // does not get through a scripted delay: the deep-link test still sees the loading state after
  // it and needs clock.advance() to go on.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    clock.flush();
  }
  // Opens the page on an answered call from the history.
  void openWith(const entities::Call& call) {
    auto args = std::make_shared<CallDetailsArguments>();
    args->id = call.id;
    args->callData = call;
    // The reset comes before the load, so that the summary's state is fresh when the call arrives.
    holder->add(ResetCallSummaryEvent{});
    holder->add(LoadCallDetailsEvent{args});
    settle();
  }
  const CallDetailsState& state() const { return holder->state(); }

  // The order of these members matters, as they are destroyed from the last to the first. The
  // scoped clock ends before the clock it points to, and the application holder before the tabs,
  // feeds and connectivity whose addresses it was given.
  kqtest::TempHome home;
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<CallDetailsBloc> holder;
  std::vector<CallDetailsState> states;
  auth::UserSettings settings;
  auth::Company company;
  bool agent = true;
  bool summaryRestricted = false;
  // Zero stands for a length the probe could not find.
  double probed = 0;
  QStringList toasts;
  QStringList clipboard;
  int transcriptionPanels = 0;
  std::vector<std::vector<entities::HistoricalSummary>> historyAnswers;
  std::vector<std::vector<entities::TranscribedParagraph>> transcriptionAnswers;
  QStringList errors;
};

// No access answer is scripted, so both look-ups come back empty and the page is denied.
TEST_F(CallDetailsBlocTest, DeepLinkRunsBothLookUpsAtOnceAndDeniesAnUnknownCallWithoutToast) {
  make();
  auto args = std::make_shared<CallDetailsArguments>();
  args->id = QStringLiteral("id-\"quoted\"-é");
  args->isDeepLink = true;
  args->loadSummary = true;
  holder->add(LoadCallDetailsEvent{args});
  settle();
  EXPECT_EQ(state().status, CallDetailsStatus::loading);
  // Both must have started before any time has passed. Run one after the other, the second would
  // start only after the first had slept its 100 ms, and this count would be 1 here.
  EXPECT_EQ(repo->accessStarted, 2);
  EXPECT_EQ(repo->accessFinishedWhenSecondStarted, 0) << "the queue look-up waited for the call-log one";
  // One delay is enough for both, since they sleep side by side; in sequence they would need 200
  // ms.
  clock.advance(100ms);
  settle();
  EXPECT_EQ(state().status, CallDetailsStatus::denied);
  EXPECT_FALSE(state().call);
  EXPECT_TRUE(toasts.isEmpty());
}

// Each case is a deep link to a call the user may open; what varies is which panel the link asks
// for and whether summaries are restricted.
TEST_F(CallDetailsBlocTest, DeepLinkWithASummaryTheUserMayNotSeeWarnsOnceAndClearsTheFlag) {
  struct Case {
    const char* name;
    bool restricted;
    bool loadSummary;
    bool loadTranscription;
    int toasts;
    bool loadSummaryAfter;
    int panels;
  };
  // The summary takes precedence over the transcription. With both asked for, no transcription
  // panel opens, whether the summary is allowed (second case) or refused (fourth case). Only the
  // third case, with the transcription alone, opens it.
  const Case cases[] = {
      {"restricted summary", true, true, false, 1, false, 0},
      {"allowed summary", false, true, true, 0, true, 0},
      {"transcription asked", false, false, true, 0, false, 1},
      {"restricted, transcription not opened either", true, true, true, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    transcriptionPanels = 0;
    summaryRestricted = c.restricted;
    // Only the queue look-up finds the call, as ownAccess stays empty. One hit of the two is
    // enough to load the page.
    repo->queueAccess = answeredCall(QStringLiteral("q-1"));
    make();
    // The test keeps its share of the arguments because the holder writes to them: a refused
    // summary sets loadSummary back to false, and that is read here after the load.
    auto args = std::make_shared<CallDetailsArguments>();
    args->id = QStringLiteral("q-1");
    args->isDeepLink = true;
    args->loadSummary = c.loadSummary;
    args->loadTranscription = c.loadTranscription;
    holder->add(LoadCallDetailsEvent{args});
    clock.advance(100ms);
    settle();
    EXPECT_EQ(state().status, CallDetailsStatus::loaded);
    ASSERT_TRUE(state().call);
    EXPECT_EQ(state().call->id, QStringLiteral("q-1"));
    EXPECT_EQ(toasts.size(), c.toasts);
    if (c.toasts) {
      EXPECT_EQ(toasts.front(), QStringLiteral("The Call Summary feature is not available with your company or user settings."));
    }
    EXPECT_EQ(args->loadSummary, c.loadSummaryAfter);
    EXPECT_EQ(transcriptionPanels, c.panels);
  }
}

TEST_F(CallDetailsBlocTest, ArgumentsOfTheWrongKindGiveTheErrorState) {
  // One wrong kind for each field: a number as the id, text as the call, text as the flag, and
  // last a list where an object is expected.
  const Json extras[] = {Json{{"id", 12}}, Json{{"call_data", "not a call"}}, Json{{"isQueueCall", "yes"}},
                         Json::array()};
  for (const Json& extra : extras) {
    SCOPED_TRACE(extra.dump());
    make();
    // Reading the arguments must not throw, as nothing here would catch it. The mistake travels
    // inside them and comes out as the error state once the load event is handled.
    auto args = std::make_shared<CallDetailsArguments>(CallDetailsArguments::fromExtra(extra));
    holder->add(LoadCallDetailsEvent{args});
    settle();
    EXPECT_EQ(state().status, CallDetailsStatus::error);
    ASSERT_TRUE(state().errorMessage);
    EXPECT_TRUE(state().errorMessage->startsWith(QStringLiteral("The call details were opened"))) << state().errorMessage->toStdString();
  }
}

TEST_F(CallDetailsBlocTest, ARecordingNeverFoundCostsSixRequests200msApart) {
  make();
  openWith(answeredCall());
  holder->add(LoadCallRecordingEvent{QStringLiteral("ucd-1")});
  settle();
  EXPECT_EQ(state().recordingLinkStatus, RecordingLinkStatus::loading);
  // With no answer scripted each request finds nothing. The six fall at 0, 200, 400, 600, 800 and
  // 1000 ms, so 2 s leaves room for more and the exact count shows that the tries stop.
  clock.advance(2s);
  settle();
  ASSERT_EQ(repo->recordingTimes.size(), 6u);
  for (size_t i = 1; i < repo->recordingTimes.size(); ++i)
    EXPECT_EQ(repo->recordingTimes[i] - repo->recordingTimes[i - 1], 200);
  EXPECT_EQ(state().recordingLinkStatus, RecordingLinkStatus::error);
  EXPECT_EQ(state().errorMessage, QStringLiteral("No recording available for this call"));
  // The failure changes only the recording's fields: the page stays loaded.
  EXPECT_EQ(state().status, CallDetailsStatus::loaded);
  ASSERT_TRUE(state().call);
}

TEST_F(CallDetailsBlocTest, ARecordingFoundOnTheThirdTryIsStoredAndSurvivesTheNote) {
  // Two misses and then a link: the requests fall at 0, 200 and 400 ms, all within the first 500
  // ms advanced below.
  repo->recordingAnswers = {std::nullopt, std::nullopt, QStringLiteral("https://rec.test/a.wav")};
  make();
  openWith(answeredCall());
  holder->add(LoadCallRecordingEvent{QStringLiteral("ucd-1")});
  // Makes the note slower than the recording, so that its answer lands on a state that already
  // holds the link. A note that wrote back an older copy of the state would lose it.
  repo->noteDelay = 1s;
  holder->add(LoadCallNoteEvent{QStringLiteral("sess-ucd-1")});
  clock.advance(500ms);
  settle();
  EXPECT_EQ(repo->recordingTimes.size(), 3u);
  EXPECT_EQ(state().recordingLinkStatus, RecordingLinkStatus::success);
  EXPECT_EQ(state().audioUrl, QStringLiteral("https://rec.test/a.wav"));
  clock.advance(1s);
  settle();
  // The note answered last and kept the link.
  EXPECT_EQ(state().historicalSummaryStatus, HistoricalSummaryStatus::success);
  EXPECT_EQ(state().audioUrl, QStringLiteral("https://rec.test/a.wav"));
  EXPECT_EQ(state().recordingLinkStatus, RecordingLinkStatus::success);
  // No note is scripted, so the repository gives an empty one carrying the session id it was asked
  // for. That counts as fetched but as having no text, and the state does not report a loaded
  // note.
  EXPECT_TRUE(holder->isNoteFetched);
  EXPECT_FALSE(holder->hasNoteText);
  EXPECT_EQ(holder->callNote.sessionId, QStringLiteral("sess-ucd-1"));
  EXPECT_TRUE(holder->callNote.notes.isEmpty());
  EXPECT_FALSE(state().isNoteLoaded);
}

TEST_F(CallDetailsBlocTest, NoRecordingIsAskedWithoutBothRecordingSwitches) {
  // The user's own switch stays on, so the company's alone is enough to stop the requests. The
  // link's status then stays initial: nothing was tried, so nothing failed.
  company.settings->callRecording = auth::CompanySetting{false};
  make();
  openWith(answeredCall());
  holder->add(LoadCallRecordingEvent{QStringLiteral("ucd-1")});
  clock.advance(2s);
  settle();
  EXPECT_TRUE(repo->recordingTimes.empty());
  EXPECT_EQ(state().recordingLinkStatus, RecordingLinkStatus::initial);
}

TEST_F(CallDetailsBlocTest, APendingSummaryIsAskedFourTimes4sApartAndAgainAfterTheReset) {
  // The repository repeats its last scripted answer, so this single one keeps every request
  // pending.
  repo->summaryAnswers = {summaryWith(QStringLiteral("PENDING"))};
  make();
  openWith(answeredCall());
  const SummaryRequest request{QStringLiteral("ucd-1"), QString(), false};
  holder->add(RequestCallSummaryEvent{request, false});
  settle();
  // The first pending answer already ends the wait and offers the button again, while the repeats
  // go on behind it.
  EXPECT_EQ(state().historicalSummaryStatus, HistoricalSummaryStatus::success);
  EXPECT_TRUE(state().isSummaryNotRequested);
  // The requests fall at 0, 4, 8 and 12 s. Going on to 30 s would show a fifth at 16 s if the
  // limit did not hold.
  clock.advance(30s);
  settle();
  ASSERT_EQ(repo->summaryTimes.size(), 4u);
  for (size_t i = 1; i < repo->summaryTimes.size(); ++i)
    EXPECT_EQ(repo->summaryTimes[i] - repo->summaryTimes[i - 1], 4000);
  // The reset gives the next request a full set of tries: four more, which makes eight in all.
  holder->add(ResetCallSummaryEvent{});
  holder->add(RequestCallSummaryEvent{request, false});
  clock.advance(30s);
  settle();
  EXPECT_EQ(repo->summaryTimes.size(), 8u);
}

TEST_F(CallDetailsBlocTest, SummaryAnswers) {
  entities::HistoricalSummary withParagraphs = summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("They agreed."));
  // An empty paragraph is enough: the transcription counts as available because the list has an
  // entry, not because of its text.
  withParagraphs.paragraphs.push_back(entities::TranscribedParagraph{});
  struct Case {
    const char* name;
    // Text stands for a failure: the repository throws it as the error of the request.
    std::variant<entities::HistoricalSummary, QString> answer;
    bool loadSummary;
    bool notRequested;
    bool viewedOnce;
    bool transcription;
  };
  // The first two cases get the same answer and differ only in who asked. From the button the
  // summary is marked as viewed and the button stays on offer; through the deep link neither
  // holds. Without text, with an unknown status or after a failure nothing is marked as viewed.
  const Case cases[] = {
      {"completed from the button", withParagraphs, false, true, true, true},
      {"completed by the deep link", withParagraphs, true, false, false, true},
      {"completed without text", summaryWith(QStringLiteral("COMPLETED")), false, true, false, false},
      {"unknown status", summaryWith(QStringLiteral("SOMETHING_NEW"), QStringLiteral("x")), false, true, false, false},
      {"failed request ends the wait", QStringLiteral("network down"), false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo->summaryAnswers = {c.answer};
    make();
    openWith(answeredCall());
    holder->add(RequestCallSummaryEvent{SummaryRequest{QStringLiteral("ucd-1"), QString(), false}, c.loadSummary});
    settle();
    // Holds for the failed request as well, so this status says that the waiting is over and not
    // that a summary came.
    EXPECT_EQ(state().historicalSummaryStatus, HistoricalSummaryStatus::success);
    EXPECT_EQ(state().isSummaryNotRequested, c.notRequested);
    EXPECT_EQ(state().summaryViewedOnce, c.viewedOnce);
    // Checks the button's flag only for requests made from the button; for the deep link the
    // condition is false whatever the flag says.
    EXPECT_FALSE(state().isSummaryButtonClicked && !c.loadSummary);
    EXPECT_EQ(holder->isTranscriptionAvailable, c.transcription);
  }
  // Once viewed, the button shows it again without a request.
  repo->summaryAnswers = {withParagraphs};
  make();
  openWith(answeredCall());
  holder->add(RequestCallSummaryEvent{SummaryRequest{QStringLiteral("ucd-1"), QString(), false}, false});
  settle();
  // The count is taken after the first answer, so an unchanged value shows that the second press
  // was served from what the holder already had. What changes instead is isSummaryNotRequested,
  // which turns false.
  const size_t asked = repo->summaryTimes.size();
  holder->add(RequestCallSummaryEvent{SummaryRequest{QStringLiteral("ucd-1"), QString(), false}, false});
  settle();
  EXPECT_EQ(repo->summaryTimes.size(), asked);
  EXPECT_FALSE(state().isSummaryNotRequested);
}

TEST_F(CallDetailsBlocTest, VoicemailProbeStoresTheLinkEvenWithoutALength) {
  struct Case {
    double seconds;
    bool hasDuration;
  };
  // A probe without a result must not cost the user the recording: with 0 s the link is stored and
  // playable just as with 12.5 s, and only hasAudioDuration differs.
  for (const Case c : {Case{0, false}, Case{12.5, true}}) {
    SCOPED_TRACE(c.seconds);
    probed = c.seconds;
    make();
    entities::Call queue = answeredCall(QStringLiteral("q-2"));
    queue.interactionId = QStringLiteral("int-2");
    queue.status = QStringLiteral("MISSED");
    openWith(queue);
    holder->add(LoadVMRecordingEvent{QStringLiteral("q-2"), QStringLiteral("https://vm.test/q2.wav")});
    settle();
    EXPECT_EQ(state().recordingLinkStatus, RecordingLinkStatus::success);
    EXPECT_EQ(state().audioUrl, QStringLiteral("https://vm.test/q2.wav"));
    EXPECT_EQ(state().audioDuration, c.seconds);
    EXPECT_EQ(holder->hasAudioDuration, c.hasDuration);
    EXPECT_TRUE(holder->isRecordingAvailable);
  }
}

// Newest first is the order expected of the answer, with the undated summary after the dated ones.
TEST_F(CallDetailsBlocTest, HistoricalSummaryRequestsCarryTheUserOnlyForSupervisors) {
  entities::HistoricalSummary undated = summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("undated"));
  entities::HistoricalSummary older = summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("older"));
  older.createdAt = QStringLiteral("2025-03-01T10:00:00.000Z");
  entities::HistoricalSummary newer = summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("newer"));
  newer.createdAt = QStringLiteral("2025-03-02T10:00:00.000Z");
  repo->history = {undated, older, newer};
  for (bool isAgent : {true, false}) {
    SCOPED_TRACE(isAgent ? "agent" : "supervisor");
    agent = isAgent;
    // Otherwise the search below could find the agent's list during the supervisor's pass.
    historyAnswers.clear();
    make();
    app->add(bloc::AppRequestHistoricalSummaryEvent{QStringLiteral("contact-1"), QStringLiteral("+12125550100")});
    settle();
    ASSERT_TRUE(repo->lastFilter);
    // An agent's request names no user, while a supervisor's carries the stored id, here "me-1".
    EXPECT_EQ(repo->lastFilter->userIds, isAgent ? std::nullopt : std::optional<QString>(QStringLiteral("me-1")));
    EXPECT_EQ(repo->lastFilter->contactId, QStringLiteral("contact-1"));
    EXPECT_EQ(repo->lastFilter->phoneNumber, QStringLiteral("+12125550100"));
    // Both the application holder (with nothing here) and this one answer; this one's
    // list is sorted.
    const auto it = std::find_if(historyAnswers.begin(), historyAnswers.end(), [](const auto& l) { return !l.empty(); });
    // Stops the test before the end iterator is dereferenced, and prints the reported errors, as a
    // failed request would leave no list to find.
    ASSERT_NE(it, historyAnswers.end()) << "errors: " << errors.join(u';').toStdString();
    const auto& list = *it;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].summary, QStringLiteral("newer"));
    EXPECT_EQ(list[1].summary, QStringLiteral("older"));
    EXPECT_EQ(list[2].summary, QStringLiteral("undated"));
    EXPECT_TRUE(holder->isHistoricalSummaryAvailable);
  }
}

TEST_F(CallDetailsBlocTest, QueueVoicemailTranscriptionDropsOnlyTrueDuplicates) {
  // Five entries leave three. The third repeats the first and is dropped although another stands
  // between them, and the last is no object and is skipped. The fourth has null sentences and
  // stays, as a paragraph without a sentence list.
  const QString paragraphs = QStringLiteral(
      R"([{"start":0,"end":1,"speaker":0,"num_words":2,"sentences":[{"text":"Hello there"}]},)"
      R"({"start":1,"end":2,"speaker":1,"num_words":2,"sentences":[{"text":"Hi you"}]},)"
      R"({"start":0,"end":1,"speaker":0,"num_words":2,"sentences":[{"text":"Hello there"}]},)"
      R"({"start":2,"end":3,"speaker":0,"num_words":1,"sentences":null},)"
      R"("not a paragraph"])");
  make();
  entities::Call queue = answeredCall(QStringLiteral("q-3"));
  queue.interactionId = QStringLiteral("int-3");
  queue.status = QStringLiteral("MISSED");
  queue.vmTranscriptions = paragraphs;
  // No page was opened before: the request brings its own call, and the paragraphs come from the
  // text in that call.
  app->add(bloc::AppRequestTranscriptionEvent{queue});
  settle();
  ASSERT_EQ(transcriptionAnswers.size(), 1u);
  const auto& got = transcriptionAnswers.front();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].sentences->front()->text, QStringLiteral("Hello there"));
  EXPECT_EQ(got[1].sentences->front()->text, QStringLiteral("Hi you"));
  EXPECT_FALSE(got[2].sentences);
  // Text that is not a list is reported, not thrown.
  queue.vmTranscriptions = QStringLiteral("{oops");
  app->add(bloc::AppRequestTranscriptionEvent{queue});
  settle();
  // The count covers both requests, so it also shows that the first one reported no error.
  EXPECT_EQ(errors.size(), 1);
}

// Covers the way from the generated reply types to the holder's own paragraphs, including the
// nulls the schema allows in lists.
TEST_F(CallDetailsBlocTest, TranscriptionFromTheBackEndMarksItAvailable) {
  graphql::MutationTranscriptionResult result;
  result.success = true;
  graphql::Transcription t;
  graphql::TranscribedParagraph p;
  p.start = 0.5;
  p.num_words = 3;
  p.sentences = std::vector<std::optional<graphql::TranscribedSentence>>{graphql::TranscribedSentence{0, 1, QStringLiteral("One two three")}, std::nullopt};
  // A null paragraph is kept as an empty one, so the answer has two entries and the second has no
  // start.
  t.paragraphs = std::vector<std::optional<graphql::TranscribedParagraph>>{p, std::nullopt};
  result.value = t;
  repo->transcription = result;
  make();
  openWith(answeredCall());
  app->add(bloc::AppRequestTranscriptionEvent{answeredCall()});
  settle();
  ASSERT_EQ(transcriptionAnswers.size(), 1u);
  ASSERT_EQ(transcriptionAnswers.front().size(), 2u);
  EXPECT_EQ(transcriptionAnswers.front()[0].numWords, 3);
  EXPECT_FALSE(transcriptionAnswers.front()[1].start);
  EXPECT_TRUE(holder->isTranscriptionAvailable);
  EXPECT_EQ(state().transcriptionStatus, TranscriptionStatus::success);
}

TEST_F(CallDetailsBlocTest, CopySummaryPutsTheTextOnTheClipboardThenSaysSo) {
  make();
  // Called directly and not through an event, so both effects are expected at once, without
  // settling.
  holder->copySummary(QStringLiteral("They agreed on a date."));
  EXPECT_EQ(clipboard, QStringList{QStringLiteral("They agreed on a date.")});
  EXPECT_EQ(toasts, QStringList{QStringLiteral(
                        "Summary copied to the clipboard|Ok|Copied toast message|Toast message ok button")});
}

// A WAV header: RIFF or RIFX, optional LIST chunk first, fmt with the byte rate, data.
QByteArray wav(quint32 byteRate, quint32 dataSize, bool big = false, int listBytes = 0) {
  QByteArray b;
  // The flag turns the byte order of every number, while the chunk names are written the same way
  // in both. The length is passed to append because the bytes contain zeros, which would end a
  // plain C string early.
  auto u32 = [&](quint32 v) {
    char buf[4];
    if (big) qToBigEndian(v, buf); else qToLittleEndian(v, buf);
    b.append(buf, 4);
  };
  auto u16 = [&](quint16 v) {
    char buf[2];
    if (big) qToBigEndian(v, buf); else qToLittleEndian(v, buf);
    b.append(buf, 2);
  };
  b += big ? "RIFX" : "RIFF";
  u32(36 + dataSize);
  b += "WAVE";
  if (listBytes > 0) {
    b += "LIST";
    u32(quint32(listBytes));
    b += QByteArray(listBytes, 'i');
    if (listBytes % 2) b += '\0';  // RIFF pads a chunk of odd length to an even one
  }
  b += "fmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  // At 8000 samples of 2 bytes the true rate would be 16000. It is a parameter so that a test can
  // give 0.
  u32(byteRate);
  u16(2);
  u16(16);
  b += "data";
  u32(dataSize);
  return b;
}

TEST(WavHeader, LengthFromTheFirstBytes) {
  struct Case {
    const char* name;
    QByteArray head;
    // The size of the whole file, where known. It lets the length be worked out when the header
    // does not give the data size: less the 44 bytes of a plain header, the rest is sound.
    std::optional<qint64> total;
    double seconds;
  };
  // The length is the data size over the byte rate: 32000 / 16000 = 2 s. A size of 0 or 0xFFFFFFFF
  // counts as unknown and needs the total. With the 20-byte LIST chunk, 12 + 28 + 24 = 64, so the
  // cut falls just before the data chunk; its 8 header bytes make 72, and 16072 - 72 leaves 16000
  // bytes, or 1 s. The 30-byte head ends inside the byte rate, at bytes 28 to 31, and gives 0, as
  // does a rate of 0.
  const Case cases[] = {
      {"plain", wav(16000, 32000), std::nullopt, 2.0},
      {"big-endian RIFX", wav(16000, 48000, true), std::nullopt, 3.0},
      {"byte rate 0", wav(0, 32000), 100000, 0.0},
      {"unknown data size from the total", wav(16000, 0xFFFFFFFFu), 44 + 64000, 4.0},
      {"zero data size from the total", wav(16000, 0), 44 + 16000, 1.0},
      {"unknown size without total", wav(16000, 0xFFFFFFFFu), std::nullopt, 0.0},
      {"LIST chunk of odd length, padded, first", wav(16000, 32000, false, 5), std::nullopt, 2.0},
      {"LIST chunk first, data past the bytes read", wav(16000, 16000, false, 20).left(64), 72 + 16000, 1.0},
      {"30 bytes", wav(16000, 32000).left(30), std::nullopt, 0.0},
      {"not a WAV", QByteArray(64, 'x'), std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(wavSecondsFromHeader(c.head, c.total), c.seconds);
  }
  // The total is the number after the slash. A star there means that the server does not know the
  // length, which gives no value and not zero.
  EXPECT_EQ(contentRangeTotal("bytes 0-63/123456"), 123456);
  EXPECT_FALSE(contentRangeTotal("bytes 0-63/*"));
}

}  // namespace
