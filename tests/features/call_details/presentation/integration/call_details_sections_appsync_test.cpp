// The call details sections and the home panels against the GraphQL test server, with
// the real data source, the app-wide summary holder and the page's listener between
// them: a deep link's summary shown once the recording's length is known, a deep link
// opening the transcription panel, the transcription answered from the summary with no
// request to the server, an abandoned queue call's voicemail transcription fetched from
// queueVoicemails, and the note with its category replaced by a saved one.

#include "../../../../services/support/service_fixture.h"
#include "../../call_details_fakes.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "features/call_details/presentation/bloc/summary_transcription_requests.h"
#include "features/call_details/presentation/pages/call_details_root.h"
#include "features/call_details/presentation/widgets/call_details_transcription_bottom_panel.h"
#include "features/call_details/presentation/widgets/call_recording_widget.h"
#include "features/call_details/presentation/widgets/call_summary_widget.h"
#include "features/call_details/presentation/widgets/note_text_view.h"
#include "features/call_details/presentation/widgets/note_widget.h"
#include "features/call_details/presentation/widgets/transcription_paragraph_widget.h"
#include "features/calls/call_activity/data/services/queue_call_service.h"
#include "temp_home.h"
#include "utils/user_locale_provider.h"

#include <QLabel>

namespace {

using namespace services::testing;
using namespace call_details;
using namespace call_details::testing;

// Both ways of getting a transcription draw on these two paragraphs: the summary carries them as a
// JSON string, the transcribe answer as a nested array. A panel that shows them therefore has two
// paragraph widgets, in this order.
const Json kParagraphs = Json::array({
    {{"start", 0.4}, {"end", 3.1}, {"speaker", 0}, {"num_words", 6}, {"sentences", {{{"text", "Hello, this is the echo test."}}}}},
    {{"start", 3.6}, {"end", 6.0}, {"speaker", 1}, {"num_words", 6}, {"sentences", {{{"text", "Your voice comes back."}}}}},
});

// Starts from the seeded answer and replaces three fields, so the rest keeps its seeded shape. A
// null text or a false paragraphs flag becomes JSON null, not an empty string or array.
Json summaryAnswer(const char* status, const char* text, bool paragraphs) {
  Json s = seed("query", "callSummary");
  s["status"] = status;
  s["summary"] = text ? Json(text) : Json();
  // dump() makes this field a string that holds JSON, so the reader has to parse it a second time.
  s["paragraphs"] = paragraphs ? Json(kParagraphs.dump()) : Json();
  return {{"value", s}};
}

// The deep link's look-ups: the call log has the answered echo call, the queue log nothing.
void answerDeepLink(graphql::testing::AppSyncTestServer& server) {
  // The seeded row supplies the fields not set below. The id has to match the "ucd-echo" that the
  // deep link tests pass to open().
  Json r = seed("query", "callLogs")["items"][0];
  r["id"] = "ucd-echo";
  r["user_call_data_id"] = "ucd-echo";
  r["call_id"] = "sess-echo";
  r["kestrelio_user_id"] = "u1";
  r["contact_name"] = "Echo test";
  r["contact_number"] = "600";
  r["direction"] = "INBOUND";
  r["is_missed_call"] = false;
  r["is_recorded"] = true;
  r["call_type"] = "external";
  r["created_on"] = "2025-03-04T14:02:10.000Z";
  r["answered_on"] = "2025-03-04T14:02:10.000Z";
  // Wraps the rows as one page whose totalCount agrees with them: 1 for the call log below, 0 for
  // the queue log.
  auto page = [](Json items) {
    const std::size_t n = items.size();
    return Json{{"value", {{"items", items}, {"csvData", nullptr}, {"totalCount", n}, {"errors", Json::array()}}}};
  };
  // Tests call this before open(), so both answers are in place when the page starts its look-ups.
  server.setNext("callLogs", page(Json::array({r})));
  server.setNext("queueLogs", page(Json::array()));
}

// Keeps the callback instead of connecting it to a signal, so a test plays a saved note by calling
// fn. One callback is held, and a later registration replaces it. Since the context object is
// ignored, fn does not go away with it; call fn while the page still exists.
struct SavedNotes : SavedNoteSource {
  std::function<void(const entities::Note&)> fn;
  QMetaObject::Connection onNoteSaved(QObject*, std::function<void(const entities::Note&)> f) override {
    fn = std::move(f);
    return {};
  }
};

// Holds the app-wide objects (AppBloc, the summary holder) and builds the page on them in open().
// A request for the transcription panel travels through AppBloc's event stream and is recorded in
// panels; no widget appears by itself. A test then hands the recorded call to
// showTranscriptionPanel(), which plays the home screen's part.
class CallDetailsSectionsAppSync : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    // The connection ends when AppBloc's stream is destroyed in TearDown, which comes before
    // panels goes, so the captured this stays valid.
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      if (auto* t = e.as<bloc::AppShowTranscriptionSlidingBoxEvent>()) panels.push_back(t->record);
    });
    summary = std::make_unique<CallSummaryBloc>(app.get(), CallSummaryPorts{});
    switchesOn(settings, company);
  }
  // Users go before what they point to: the panel holds the summary holder's raw pointer, and the
  // page and the summary holder both hold AppBloc's. They are released here, not left to the
  // member destructors, because those run after the base TearDown.
  void TearDown() override {
    panel.reset();
    root.reset();
    summary.reset();
    app.reset();
    ServiceAppSync::TearDown();
  }
  // Builds the page from the same kind of JSON extra that a route would pass. An earlier panel and
  // page are dropped first, so a test may call this again.
  void open(const Json& extra) {
    panel.reset();
    root.reset();
    CallDetailsPorts b;
    b.user = userSource(&settings, &company, QStringLiteral("u1"));
    b.toast = [](const QString&) {};
    // Gives a fixed length of 6.0 without opening the address, so no recording has to exist. It
    // matches the end of the last paragraph in kParagraphs.
    b.probeWav = [](QString) -> QCoro::Task<double> { co_return 6.0; };
    CallDetailsScreenPorts s;
    s.cards.currentUserId = [] { return std::optional<QString>(QStringLiteral("u1")); };
    // The id is taken by value so that it lives in the coroutine's own frame. The captured this
    // lives in the closure, which is moved into the page with the other ports.
    s.fetchQueueVoicemail = [this](QString id) -> QCoro::Task<std::optional<QString>> {
      auto text = co_await queueCalls.fetchQueueVoicemail(id);
      co_return text;
    };
    // The page gets plain pointers here; the fixture keeps ownership and outlives the page.
    s.notes = &notes;
    s.transcriptions = &transcriptions;
    s.sections.companyCallSummaryEnabled = [] { return true; };
    auto args = std::make_shared<CallDetailsArguments>(CallDetailsArguments::fromExtra(extra));
    root = std::make_unique<CallDetailsRoot>(app.get(), args, std::move(b), std::move(s));
    root->resize(400, 700);
  }
  // The home screen's transcription panel for the call AppBloc was asked to show.
  void showTranscriptionPanel(const entities::Call& call) {
    panel = std::make_unique<CallDetailsTranscriptionBottomPanel>(call, summary.get(), SummaryPanelPorts{});
  }
  // Gives an empty list when there is no panel, so it can be polled. The widgets are looked up
  // again on each call, which picks up paragraphs added since the last one.
  QStringList paragraphTexts() const {
    QStringList out;
    if (!panel) return out;
    for (auto* p : panel->findChildren<TranscriptionParagraphWidget*>()) out << p->text()->text();
    return out;
  }
  // Null until the page has built the widget, so wait for it before using the result. The page
  // itself must exist, which means open() comes first.
  CallRecordingWidget* recording() const { return root->findChild<CallRecordingWidget*>(); }
  CallSummaryWidget* insights() const { return root->findChild<CallSummaryWidget*>(); }
  // A running count: take it before a step and compare the difference afterwards.
  int requests(const char* field) { return int(server->calls(field).size()); }

  kqtest::TempHome home;
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  // Takes the locale declared above by reference, so the two must stay in this order.
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::unique_ptr<CallSummaryBloc> summary;
  // The holder is still null when this member is built. The lambda reads it at the time of a
  // request, after SetUp has made it.
  SummaryTranscriptionRequests transcriptions{[this] { return summary.get(); }};
  SavedNotes notes;
  call_activity::QueueCallService queueCalls;
  std::unique_ptr<CallDetailsRoot> root;
  std::unique_ptr<CallDetailsTranscriptionBottomPanel> panel;
  auth::UserSettings settings;
  auth::Company company;
  std::vector<entities::Call> panels;
};

TEST_F(CallDetailsSectionsAppSync, ADeepLinksSummaryShowsOnceTheLengthIsKnownAndAnswersTheTranscription) {
  server->setNext("getCallRecordingUrl", {{"value", {{"url", "https://127.0.0.1/recordings/echo.wav"}}}});
  server->setNextAnswers("callSummary", Json::array({summaryAnswer("COMPLETED", "The echo test came back clearly.", true)}));
  const int summariesBefore = requests("callSummary");
  answerDeepLink(*server);
  open(Json{{"id", "ucd-echo"}, {"isDeepLink", true}, {"loadSummary", true}});
  // The length is reported straight to the recording widget below, so its player and address must
  // be there first.
  ASSERT_TRUE(waitFor([&] { return recording() && recording()->playerView() &&
                                   root->bloc().state().audioUrl == QStringLiteral("https://127.0.0.1/recordings/echo.wav"); }));
  EXPECT_EQ(requests("callSummary"), summariesBefore) << "asked before the length was known";
  // Plays the player's report of a six-second recording, the event that releases the summary
  // request.
  recording()->onDurationLoaded(6);
  // Shown without a tap.
  ASSERT_TRUE(waitFor([&] { return insights()->area() == SummaryArea::summary; }, 10000))
      << int(insights()->area()) << " " << server->calls("callSummary").dump();
  EXPECT_EQ(insights()->summaryText()->text(), QStringLiteral("The echo test came back clearly."));
  const Json asked = server->received("callSummary");
  EXPECT_EQ(asked["checkStatus"], true);
  EXPECT_EQ(asked["id"], "ucd-echo");
  // Exactly one request: learning the length must not ask twice.
  EXPECT_EQ(requests("callSummary"), summariesBefore + 1);

  // The panel's request is answered from the summary's paragraphs: no transcribe request.
  const int transcribes = requests("transcribe");
  showTranscriptionPanel(*root->bloc().state().call);
  ASSERT_TRUE(waitFor([&] { return paragraphTexts().size() == 2; }));
  EXPECT_EQ(paragraphTexts(), (QStringList{QStringLiteral("Hello, this is the echo test."), QStringLiteral("Your voice comes back.")}));
  EXPECT_EQ(requests("transcribe"), transcribes);
}

TEST_F(CallDetailsSectionsAppSync, ADeepLinkWithLoadTranscriptionOpensThePanelWhichTheServerAnswers) {
  // This answer has a value inside the value, and its paragraphs are a plain array, not a string.
  Json transcribe = seed("mutation", "transcribe");
  transcribe["errors"] = Json::array();
  transcribe["value"]["paragraphs"] = kParagraphs;
  server->setNext("transcribe", {{"value", transcribe}});
  answerDeepLink(*server);
  open(Json{{"id", "ucd-echo"}, {"isDeepLink", true}, {"loadTranscription", true}});
  ASSERT_TRUE(waitFor([&] { return !panels.empty(); }));
  // Counted after the page asked for the panel, so the one extra request below belongs to showing
  // it.
  const int transcribes = requests("transcribe");
  showTranscriptionPanel(panels.front());
  // Nothing at hand: the page turns the request into a load through AppBloc.
  ASSERT_TRUE(waitFor([&] { return paragraphTexts().size() == 2; }));
  EXPECT_EQ(requests("transcribe"), transcribes + 1);
  EXPECT_TRUE(root->bloc().isTranscriptionAvailable);
}

TEST_F(CallDetailsSectionsAppSync, AnAbandonedQueueCallsViewTranscriptionShowsItsVoicemail) {
  Json vm = seed("query", "queueVoicemails");
  vm["interactionId"] = "interaction-4";
  vm["voicemailData"]["transcriptions"] =
      Json::array({{{"start", 0}, {"end", 6}, {"speaker", 0}, {"num_words", 5},
                    {"sentences", {{{"text", "Please call me back today."}}}}}})
          .dump();
  server->setNext("queueVoicemails", {{"value", vm}});
  // The transcription service has nothing for it: the voicemail's own paragraphs answer.
  Json transcribe = seed("mutation", "transcribe");
  transcribe["errors"] = Json::array();
  transcribe["value"] = nullptr;
  server->setNext("transcribe", {{"value", transcribe}});
  entities::Call c;
  c.id = QStringLiteral("queue-ucd-4");
  c.callId = QStringLiteral("queue-call-id-4");
  c.status = QStringLiteral("MISSED");
  c.interactionId = QStringLiteral("interaction-4");
  c.vmRecordingUrl = QStringLiteral("https://127.0.0.1/voicemail.wav");
  c.typeName = QStringLiteral("queueLogs");
  // The call is passed in whole, so this test sets up no call log or queue log answers.
  open(Json{{"id", "queue-ucd-4"}, {"isQueueCall", false}, {"call_data", c.toJson()}});
  ASSERT_TRUE(waitFor([&] { return root->findChild<QWidget*>(QStringLiteral("voicemailRecordingSection")) != nullptr; }));
  root->screen().openVoicemailTranscription();
  ASSERT_TRUE(waitFor([&] { return !panels.empty(); }));
  // The voicemail is looked up by the call's interactionId, not by its id or callId.
  EXPECT_EQ(server->received("queueVoicemails")["id"], "interaction-4");
  showTranscriptionPanel(panels.front());
  ASSERT_TRUE(waitFor([&] { return paragraphTexts().size() == 1; }));
  EXPECT_EQ(paragraphTexts().front(), QStringLiteral("Please call me back today."));
  // Holds even though the voicemail's paragraph names speaker 0.
  EXPECT_FALSE(panel->findChild<TranscriptionParagraphWidget*>()->speaker()) << "a voicemail has no speaker lines";
}

TEST_F(CallDetailsSectionsAppSync, TheServersNoteShowsWithItsCategoryAndASavedNoteReplacesIt) {
  Json note = seed("query", "findNoteBySessionId");
  // The same value as the call's callId below, which is what the page sends as the session id.
  note["sessionId"] = "sess-echo";
  note["notes"] = "Checked the line.";
  note["callCategory"] = "Support";
  server->setNext("findNoteBySessionId", {{"value", note}});
  entities::Call c;
  c.id = QStringLiteral("ucd-echo");
  c.callId = QStringLiteral("sess-echo");
  c.status = QStringLiteral("COMPLETED");
  c.typeName = QStringLiteral("ExternalCall");
  open(Json{{"id", "ucd-echo"}, {"isQueueCall", false}, {"call_data", c.toJson()}});
  ASSERT_TRUE(waitFor([&] { return root->findChild<NoteWidget*>() != nullptr; }));
  EXPECT_EQ(server->received("findNoteBySessionId")["sessionId"], "sess-echo");
  EXPECT_EQ(root->findChild<NoteWidget*>()->text()->text(), QStringLiteral("Checked the line."));
  EXPECT_EQ(root->findChild<NoteWidget*>()->category()->text(), QStringLiteral("Support"));
  entities::Note saved;
  saved.sessionId = QStringLiteral("sess-echo");
  saved.notes = QStringLiteral("Called back; resolved.");
  saved.callCategory = QStringLiteral("Billing");
  // Set once the page has subscribed; calling an empty std::function would throw.
  ASSERT_TRUE(notes.fn);
  notes.fn(saved);
  // Finds the widget afresh at each poll, because a pointer kept from before the save could dangle
  // if the page rebuilds it.
  ASSERT_TRUE(waitFor([&] {
    auto* w = root->findChild<NoteWidget*>();
    return w && w->text()->text() == QStringLiteral("Called back; resolved.");
  }));
  EXPECT_EQ(root->findChild<NoteWidget*>()->category()->text(), QStringLiteral("Billing"));
}

}  // namespace
