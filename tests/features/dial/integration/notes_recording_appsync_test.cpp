// The notes holder and the recording holder against the GraphQL test server, whose
// fixture resolvers (tests/peers/appsync/notes_recording.json) answer by the call id's
// prefix: "ok-" success, "refused-" success false with errors, "broken-" a GraphQL
// error, and the connector by customer ("vincere-co" is a Vincere integration).

#include "../../../services/support/service_fixture.h"
#include "features/dial/presentation/blocs/call_recording/call_recording_bloc.h"
#include "features/dial/presentation/blocs/notes_category/notes_category_bloc.h"

using namespace services::testing;
using namespace notes_category;
using call_recording::CallRecordingBloc;
using call_recording::CallRecordingEnum;
using call_recording::RecordingSettings;

namespace {

// The server is started once for the suite and serves all its tests, so its record of calls grows
// from test to test and from row to row.
class NotesRecordingAppSync : public ServiceAppSync {
 protected:
  static void SetUpTestSuite() {
    server = new graphql::testing::AppSyncTestServer(
        {QStringLiteral("--fixtures=" KQ_TEST_PEERS_DIR "/appsync/notes_recording.json")});
  }
  // The server picks the connector by the customer in the token. The cache is reset because an
  // answer fetched for the customer before could otherwise be used again.
  void signInAs(const char* customer) {
    tokens.token = makeJwt({{"userId", "u1"}, {"customerId", customer}});
    client->cache().reset();
  }
  // A total, not the calls of one step. Tests take it before they act and compare the difference.
  size_t callCount(const char* field) { return server->calls(field).size(); }
};

// ---------------------------------------------------------------- notes

struct NotesHarness {
  // Empty stands for a user holder that cannot be asked. The port reads this member at each call,
  // so a row may set it after the harness is built.
  std::optional<bool> restricted = false;
  QStringList toasts;
  QStringList tracked;
  // Declared after the members its ports use, so it is built after them and destroyed before them.
  NotesCategoryBloc bloc;
  NotesHarness()
      : bloc(NotesCategoryPorts{[this] { return restricted; }, [this](const QString& e) { tracked << e; },
                                [this](const QString& m) { toasts << m; }}) {}
};

// The session does double work: its prefix selects the server's answer, and the contact is made
// from it, so "ok-A" gives "contact-ok-A" and a test can tell which call a contact came from.
entities::Note callNote(const QString& session, const QString& category, const QString& text) {
  NotesCall call;
  call.present = true;
  call.confirmed = true;
  call.platformCallId = session;
  call.contactId = QStringLiteral("contact-") + session;
  call.participantNumber = QStringLiteral("+15550001111");
  return noteFromCall(call, category, text);
}

std::vector<QString> names(const std::vector<categories::Category>& list) {
  std::vector<QString> out;
  for (const auto& c : list) out.push_back(c.name);
  return out;
}

// A failed fetch also ends in the loaded state, with an empty list, so this wait serves both
// outcomes. Callers pass a new holder, so no earlier loaded state can satisfy it. An ASSERT in a
// helper returns from the helper alone, and the calling test goes on.
void fetch(NotesCategoryBloc& bloc, std::optional<QString> entity, std::optional<QString> integration) {
  bloc.add(CategoryFetchEvent{std::move(entity), std::move(integration)});
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<CategoryLoadedState>(bloc.state()); }));
}

// Three results are checked together: the filter that goes to the server, the category chosen and
// the list shown. Generic entity types send no filter, whatever their case, yet for Vincere they
// still count as an entity and lead to a choice. With no entity at all Vincere chooses nothing,
// unless contacts are restricted, when the full list is offered.
TEST_F(NotesRecordingAppSync, CategoryPreselectionTable) {
  const QString interview = QStringLiteral("Interview");
  // The third name holds markup characters and has to come through unchanged.
  const std::vector<QString> all = {interview, QStringLiteral("Support"), QStringLiteral("<b>Billing</b> & more")};
  struct Row {
    const char* name;
    const char* customer;
    const char* integration;
    std::optional<bool> restricted;
    std::optional<QString> draftCategory;
    std::optional<QString> entity;
    Json filter;
    std::optional<QString> chosen;
    std::vector<QString> shown;
  };
  // Json null is the expected input when the query goes out without a filter.
  const Json none = nullptr;
  const std::vector<Row> rows = {
      {"generic LOCAL: no filter", "vincere-co", "Vincere", false, {}, QStringLiteral("LOCAL"), none, interview, {interview}},
      {"generic Private", "vincere-co", "vincere", false, {}, QStringLiteral("Private"), none, interview, {interview}},
      {"generic unknown", "vincere-co", "VINCERE", false, {}, QStringLiteral("unknown"), none, interview, {interview}},
      {"generic sHaReD", "vincere-co", "Vincere", false, {}, QStringLiteral("sHaReD"), none, interview, {interview}},
      {"other types pass unchanged", "vincere-co", "Vincere", false, {}, QStringLiteral("Candidate"),
       Json{{"entity", "Candidate"}}, interview, {interview}},
      {"a matching entity filters", "vincere-co", "Vincere", false, {}, QStringLiteral("candidate"),
       Json{{"entity", "candidate"}}, interview, {interview}},
      {"vincere without an entity: nothing chosen", "vincere-co", "Vincere", false, {}, {}, none, {}, {interview}},
      {"vincere restricted: every category, the first chosen", "vincere-co", "Vincere", true, {}, {}, none, interview, all},
      {"vincere with the user holder unreachable", "vincere-co", "Vincere", std::nullopt, {}, {}, none, {}, {interview}},
      {"another integration", "c1", "Salesforce", false, {}, {}, none, interview, all},
      {"the draft's category", "c1", "Salesforce", false, QStringLiteral("Support"), {}, none, QStringLiteral("Support"), all},
      {"the draft's category gone", "c1", "Salesforce", false, QStringLiteral("Gone"), {}, none, interview, all},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    signInAs(r.customer);
    NotesHarness h;
    h.restricted = r.restricted;
    // The draft must be in place before the fetch, because the choice is made when the list
    // arrives. The draft's category is looked up there by name: "Support" is found and chosen,
    // while "Gone" is not in the list and gives way to the first, Interview.
    if (r.draftCategory) {
      h.bloc.add(CategorySelectedEvent{categories::Category{*r.draftCategory, {}, {}},
                                       callNote(QStringLiteral("ok-draft"), *r.draftCategory, QString())});
    }
    fetch(h.bloc, r.entity, QString::fromLatin1(r.integration));
    EXPECT_EQ(server->received("categories")["input"], r.filter);
    EXPECT_EQ(h.bloc.chosenCategory() ? std::optional<QString>(h.bloc.chosenCategory()->name) : std::nullopt, r.chosen);
    EXPECT_EQ(names(h.bloc.shownCategories()), r.shown);
    EXPECT_EQ(h.bloc.crmIntegrationName(), QString::fromLatin1(r.integration));
  }
}

// The failure does not leave the holder loading: it reaches the loaded state with nothing to
// choose from.
TEST_F(NotesRecordingAppSync, AFailedFetchOffersNothing) {
  signInAs("c1");
  NotesHarness h;
  server->setNext("categories", "error");
  fetch(h.bloc, std::nullopt, QStringLiteral("Salesforce"));
  EXPECT_TRUE(h.bloc.categories().empty());
  EXPECT_FALSE(h.bloc.chosenCategory());
}

// The note and the call category are saved by two requests that can fail separately. The toast
// reports on both, while the final state's success follows the note alone. In the "catfail-call"
// row the note is saved and the category is not, so the state says success and the toast tells of
// the part that is missing.
TEST_F(NotesRecordingAppSync, ApplyTable) {
  const QString saved = QStringLiteral("Your note was saved successfully.");
  const QString notSaved = QStringLiteral("Sorry, this note can not be saved.");
  const QString partly = QStringLiteral("Your note was saved, but the call category could not be saved.");
  struct Row {
    const char* session;
    bool queue;
    const char* interaction;
    bool noteSuccess;
    const char* messageStart;
    QString toast;
  };
  const std::vector<Row> rows = {
      {"ok-call", false, "", true, "true", saved},
      {"ok-queue", true, "int-7", true, "true", saved},
      {"refused-note", false, "", false, "false", notSaved},
      {"broken-note", false, "", false, "Error in saving note ", notSaved},
      {"catfail-call", false, "", true, "true", partly},
      {"ok-queue-refused", true, "refused-int", true, "true", partly},
  };
  signInAs("c1");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.session);
    NotesHarness h;
    fetch(h.bloc, std::nullopt, QStringLiteral("Salesforce"));
    const QString session = QString::fromLatin1(r.session);
    h.bloc.setSessionId(session);
    // The queue flag decides which category request is sent, and the interaction id takes the
    // place of the session in it.
    h.bloc.checkIfCurrentCallIsQueueCall(r.queue, QString::fromLatin1(r.interaction));
    // Interview comes first, and its external id and entity are expected again in the note's input
    // below.
    const categories::Category chosen = h.bloc.categories().front();
    const QString typed = QStringLiteral("  secret words of the call ");
    h.bloc.add(CategorySelectedEvent{chosen, callNote(session, chosen.name, QString())});
    // The event carries the text as typed, with its outer spaces, while the note in it holds the
    // trimmed text. The checks below tell the two apart: the server gets the trimmed one and the
    // holder keeps the typed one.
    h.bloc.add(OnNoteChangeEvent{typed, callNote(session, chosen.name, typed.trimmed())});
    const size_t notesBefore = callCount("createNote");
    // Earlier console lines are dropped, so the checks at the end of the row see this save's
    // output.
    lines.clear();
    h.bloc.add(OnApplyClickedEvent{callNote(session, chosen.name, typed.trimmed())});
    // The wording of the toast depends on how both saves went, so once it is there the requests
    // have been made and can be read from the server.
    ASSERT_TRUE(waitFor([&] { return !h.toasts.isEmpty(); }));
    EXPECT_EQ(h.toasts, QStringList{r.toast});
    EXPECT_EQ(callCount("createNote"), notesBefore + 1);
    const Json noteInput = server->received("createNote")["input"];
    EXPECT_EQ(noteInput["sessionId"], r.session);
    EXPECT_EQ(noteInput["callCategory"], "Interview");
    EXPECT_EQ(noteInput["interactionType"], "CallNotes");
    EXPECT_EQ(noteInput["subject"], "Call Note");
    EXPECT_EQ(noteInput["notes"], "secret words of the call");
    EXPECT_EQ(noteInput["callCategoryExternalId"], "goal-1");
    EXPECT_EQ(noteInput["callCategoryEntity"], "candidate");
    // The category request is expected in the rows where the note fails as well, so a failed note
    // does not hold it back.
    if (r.queue) {
      EXPECT_EQ(server->received("createQueueCategory"),
                (Json{{"input", {{"category_name", "Interview"}, {"interaction_id", r.interaction}}}}));
    } else {
      EXPECT_EQ(server->received("createCallCategory"),
                (Json{{"input", {{"category_name", "Interview"}, {"call_id", r.session}}}}));
    }
    const auto* state = std::get_if<NoteSavedOrFailedState>(&h.bloc.state());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->success, r.noteSuccess);
    // Only the beginning is compared, because a failure message goes on with details after "Error
    // in saving note ".
    EXPECT_TRUE(state->message.startsWith(QString::fromLatin1(r.messageStart))) << state->message.toStdString();
    EXPECT_TRUE(state->note.createdDateTime.has_value());
    EXPECT_TRUE(h.tracked.contains(QStringLiteral("Save Notes")));
    // The reset follows the note's success alone. When just the category failed, the text, the
    // draft, the session and the queue mark are cleared all the same.
    if (r.noteSuccess) {
      EXPECT_FALSE(h.bloc.noteText()) << "reset after a saved note";
      EXPECT_FALSE(h.bloc.draftNote());
      EXPECT_TRUE(h.bloc.sessionId().isEmpty());
      EXPECT_FALSE(h.bloc.isQueueCall());
    } else {
      EXPECT_EQ(h.bloc.noteText(), typed) << "a failed save keeps the text";
      ASSERT_TRUE(h.bloc.draftNote());
      EXPECT_EQ(h.bloc.draftNote()->sessionId, session);
      EXPECT_EQ(h.bloc.sessionId(), session);
    }
    // The console names the session and lengths only.
    for (const QString& l : lines) {
      // The row's text and number are both distinctive, so finding either in a line means that the
      // content of a note reached the console. The number is searched without its plus and country
      // code.
      EXPECT_FALSE(l.contains(QStringLiteral("secret words"))) << l.toStdString();
      EXPECT_FALSE(l.contains(QStringLiteral("5550001111"))) << l.toStdString();
    }
    // This line has to be present, so the two checks above cannot pass merely because nothing was
    // printed.
    EXPECT_TRUE(printedStartingWith(QStringLiteral("NoteService: createNote: sessionId: ") + session));
  }
}

TEST_F(NotesRecordingAppSync, ADraftBelongsToItsCall) {
  signInAs("c1");
  NotesHarness h;
  fetch(h.bloc, std::nullopt, QStringLiteral("Salesforce"));
  const categories::Category chosen = h.bloc.categories().front();
  // Typing alone makes the draft; no save is needed for it.
  h.bloc.add(OnNoteChangeEvent{QStringLiteral("about A"), callNote(QStringLiteral("ok-A"), chosen.name, "about A")});
  ASSERT_TRUE(h.bloc.draftNote());
  NotesPanelInputs panelB{QStringLiteral("ok-B"), QStringLiteral("contact-B"), QStringLiteral("+1555000222"), {}};
  // Sent for call B, A's draft lends nothing.
  const entities::Note toB = h.bloc.noteToApply(panelB, QStringLiteral("about B"), std::nullopt);
  EXPECT_EQ(toB.sessionId, QStringLiteral("ok-B"));
  EXPECT_EQ(toB.contactId, QStringLiteral("contact-B"));
  EXPECT_EQ(toB.notes, QStringLiteral("about B"));
  // Sent for call A, the draft's contact is kept.
  NotesPanelInputs panelA{QStringLiteral("ok-A"), QStringLiteral("contact-other"), {}, {}};
  const entities::Note toA = h.bloc.noteToApply(panelA, QStringLiteral("about A"), OwnLiveFeedEntry{"+1555", {}});
  // The draft's contact wins over the panel's "contact-other", but the phone number comes from the
  // live feed entry, "+1555", and not from the draft's +15550001111.
  EXPECT_EQ(toA.contactId, QStringLiteral("contact-ok-A"));
  EXPECT_EQ(toA.participantPhoneNumber, QStringLiteral("+1555"));
  // Shown for the same call it stays; for another call it goes with its text.
  h.bloc.dropDraftOfOtherCall(QStringLiteral("ok-A"));
  EXPECT_TRUE(h.bloc.draftNote());
  h.bloc.dropDraftOfOtherCall(QString());
  EXPECT_TRUE(h.bloc.draftNote()) << "no call known: nothing to compare";
  // The ids differ, ok-A against ok-B, so the draft is dropped and the typed text with it.
  // Otherwise the words about A would appear in the panel of B.
  h.bloc.dropDraftOfOtherCall(QStringLiteral("ok-B"));
  EXPECT_FALSE(h.bloc.draftNote());
  EXPECT_FALSE(h.bloc.noteText());
  // A note without a call never becomes the draft.
  h.bloc.add(OnSaveDraftClickedEvent{callNote(QString(), chosen.name, "x")});
  EXPECT_FALSE(h.bloc.draftNote());
}

// The categories are fetched through the working client first, and the client is replaced just
// before the save. The failure must end like a refused note: one toast, and the text still there
// for another try.
TEST_F(NotesRecordingAppSync, ANetworkFailureIsAFailedSave) {
  signInAs("c1");
  NotesHarness h;
  fetch(h.bloc, std::nullopt, QStringLiteral("Salesforce"));
  // A client pointed at a port where nothing listens.
  services::ServiceSettings s;
  s.graphqlEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/graphql"));
  s.realtimeEndpoint = QUrl(QStringLiteral("ws://127.0.0.1:9/graphql/realtime"));
  s.apiKey = QStringLiteral("k");
  // The holder is not handed a client, so the new one has to be installed to take the place of the
  // old. It shares the same tokens and stays signed in.
  client = std::make_unique<services::ServiceClient>(s, &tokens);
  client->install();
  h.bloc.add(OnNoteChangeEvent{QStringLiteral("kept"), callNote(QStringLiteral("ok-net"), "Interview", "kept")});
  h.bloc.add(OnApplyClickedEvent{callNote(QStringLiteral("ok-net"), "Interview", "kept")});
  // The limit is raised here because a connection that fails may take longer to report than a
  // server that answers.
  ASSERT_TRUE(waitFor([&] { return !h.toasts.isEmpty(); }, 60000));
  EXPECT_EQ(h.toasts, QStringList{QStringLiteral("Sorry, this note can not be saved.")});
  EXPECT_EQ(h.bloc.noteText(), QStringLiteral("kept"));
}

// ---------------------------------------------------------------- recording

// The call states as the call state machine would give them.
class Calls : public core::bloc::StateHolder<bloc::CallBlocState> {
 public:
  // Begins with a default state, so a test must set a confirmed call before it announces that the
  // call can be recorded.
  Calls() : StateHolder(bloc::CallBlocState()) {}
  void set(bloc::CallBlocState s) { emit(std::move(s)); }
};

// Carries both ids, since the start request sends both: the platform id as "callId", whose prefix
// picks the server's answer, and the SIP id as "sipCallId".
bloc::CallPtr makeCall(const QString& platformId, const QString& sipId) {
  auto call = std::make_shared<sip::Call>(sipId, nullptr, true);
  call->storedOrvixCallId = platformId;
  call->isConfirmed = true;
  call->state = sip::CallStateEnum::CONFIRMED;
  return call;
}

// The list holds the calls that still exist and the first argument is the current one. Leaving a
// call out of the list is how a test makes it go away without an end or a failure.
bloc::CallBlocState confirmed(const bloc::CallPtr& current, std::vector<bloc::CallPtr> all) {
  return bloc::CallConfirmedState(current, sip::CallStateEnum::CONFIRMED, std::move(all), Json::object(), {});
}

struct RecordingHarness {
  Calls calls;
  bloc::CallBlocStreams streams;
  // The flags are, in order, the user's setting, the company's setting, and the permission to
  // pause and resume. The holder asks for them through a callback, so a row can change them after
  // construction.
  RecordingSettings settings{true, true, true};
  std::unique_ptr<CallRecordingBloc> bloc;
  std::vector<CallRecordingEnum> seen;
  RecordingHarness() {
    bloc = std::make_unique<CallRecordingBloc>(calls, streams, [this] { return settings; });
    // Records the statuses as they are emitted. A holder that never leaves its initial status
    // leaves the list empty.
    bloc->listen(bloc.get(), [this](const call_recording::CallRecordingState& s) { seen.push_back(s.status); });
  }
  // Stands for the moment a call becomes ready. The holder listens to this stream and sends the
  // start request by itself.
  void ready(const bloc::CallPtr& call) { Q_EMIT streams.event(std::make_shared<const bloc::CallReadyToRecordEvent>(call)); }
  CallRecordingEnum status() const { return bloc->state().status; }
};

// Start and pause work differently. A start changes the status after the server has agreed, so a
// refused one leaves no trace in the list. Pause and resume change it at once and take it back on
// failure, which is why a failed pause reads RECORDING, PAUSE, RECORDING.
TEST_F(NotesRecordingAppSync, RecordingTable) {
  using E = CallRecordingEnum;
  struct Row {
    const char* name;
    RecordingSettings settings;
    const char* platformId;
    bool pause;      // then pause
    bool resume;     // then resume
    size_t starts;   // start requests sent
    size_t pauses;
    size_t resumes;
    std::vector<E> seen;
  };
  const std::vector<Row> rows = {
      {"company off", {true, false, true}, "ok-1", true, false, 0, 0, 0, {}},
      {"user off", {false, true, true}, "ok-2", true, false, 0, 0, 0, {}},
      {"pause and resume off", {true, true, false}, "ok-3", true, true, 1, 0, 0, {E::RECORDING}},
      {"pause and resume", {true, true, true}, "ok-4", true, true, 1, 1, 1, {E::RECORDING, E::PAUSE, E::RECORDING}},
      {"a failed pause rolls back", {true, true, true}, "nopause-5", true, false, 1, 1, 0,
       {E::RECORDING, E::PAUSE, E::RECORDING}},
      {"a refused resume rolls back", {true, true, true}, "ok-6", true, true, 1, 1, 1,
       {E::RECORDING, E::PAUSE, E::RECORDING, E::PAUSE}},
      {"a refused start", {true, true, true}, "refused-7", true, false, 1, 0, 0, {}},
      {"a start with errors beside success", {true, true, true}, "mixed-8", false, false, 1, 0, 0, {}},
      {"a failing start", {true, true, true}, "broken-9", false, false, 1, 0, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingHarness h;
    h.settings = r.settings;
    const auto call = makeCall(QString::fromLatin1(r.platformId), QStringLiteral("sip-") + r.platformId);
    h.calls.set(confirmed(call, {call}));
    const size_t starts = callCount("startCallRecording");
    const size_t pauses = callCount("pauseCallRecording");
    const size_t resumes = callCount("resumeCallRecording");
    h.ready(call);
    if (r.starts) {
      ASSERT_TRUE(waitFor([&] { return callCount("startCallRecording") == starts + 1; }));
    }
    // A condition that is never true makes this a fixed wait. It gives the answer time to arrive,
    // and in the rows that expect no request it gives an unwanted one time to show itself.
    waitFor([&] { return false; }, 300);
    if (r.starts) {
      EXPECT_EQ(server->received("startCallRecording"),
                (Json{{"input", {{"recordingId", ""}, {"callId", r.platformId}, {"sipCallId", call->sipCallId().toStdString()}}}}));
    }
    if (r.pause) {
      // Sent also in rows where recording is off or the start was refused. There the holder must
      // ignore it, so no pause request is counted.
      h.bloc->add(call_recording::CallRecordingPauseEvent{call});
      waitFor([&] { return false; }, 300);
    }
    if (r.resume) {
      // By its prefix this call would be resumed with success. The override is set just before the
      // resume and after the start and pause are answered, so it meets the request it is meant
      // for.
      if (QString::fromLatin1(r.platformId) == u"ok-6") server->setNext("resumeCallRecording", {{"value", {{"success", false}}}});
      h.bloc->add(call_recording::CallRecordingResumeEvent{call});
      waitFor([&] { return false; }, 300);
    }
    EXPECT_EQ(callCount("startCallRecording"), starts + r.starts);
    EXPECT_EQ(callCount("pauseCallRecording"), pauses + r.pauses);
    EXPECT_EQ(callCount("resumeCallRecording"), resumes + r.resumes);
    EXPECT_EQ(h.seen, r.seen);
    // The call is marked as recorded once a start has succeeded. A later pause or a rollback does
    // not take the mark away.
    EXPECT_EQ(call->isRecorded, !r.seen.empty());
  }
}

TEST_F(NotesRecordingAppSync, OutOfOrderAnswersApplyAsTheyComplete) {
  RecordingHarness h;
  const auto call = makeCall(QStringLiteral("ok-order"), QStringLiteral("sip-order"));
  h.calls.set(confirmed(call, {call}));
  h.ready(call);
  ASSERT_TRUE(waitFor([&] { return h.status() == CallRecordingEnum::RECORDING; }));
  // The pause answer is held back and fails; the resume sent after it answers first.
  server->setNext("pauseCallRecording", {{"delay", 800}, {"then", "error"}});
  lines.clear();
  // Drops the RECORDING of the start, so the list holds just what the pause and the resume bring
  // about.
  h.seen.clear();
  h.bloc->add(call_recording::CallRecordingPauseEvent{call});
  // The resume is accepted although the pause has no answer yet, because the status turned to
  // PAUSE as soon as the pause was sent.
  h.bloc->add(call_recording::CallRecordingResumeEvent{call});
  ASSERT_TRUE(waitFor([&] { return printedStartingWith(QStringLiteral("Failed recording pause for ")); }));
  // The late failure rolls the pause back to RECORDING. The resume has already brought the status
  // there, so no third entry appears.
  EXPECT_EQ(h.seen, (std::vector<CallRecordingEnum>{CallRecordingEnum::PAUSE, CallRecordingEnum::RECORDING}));
  EXPECT_EQ(h.status(), CallRecordingEnum::RECORDING);
  const auto resumed = lines.indexOf(QStringLiteral("Recording successfully Resumed for sip-order,  ok-order"));
  const auto failed = lines.indexOf(QStringLiteral("Failed recording pause for sip-order  ok-order"));
  // indexOf gives -1 for a missing line. Without this check a missing resume line would let the
  // comparison below pass.
  EXPECT_GE(resumed, 0);
  EXPECT_GT(failed, resumed) << lines.join(u'\n').toStdString();
}

// The holder does not skip a call it already records: a second event sends a second start. The
// status is RECORDING already, so its success adds nothing to the list.
TEST_F(NotesRecordingAppSync, ASecondReadyEventStartsAgain) {
  RecordingHarness h;
  const auto call = makeCall(QStringLiteral("ok-twice"), QStringLiteral("sip-twice"));
  h.calls.set(confirmed(call, {call}));
  const size_t starts = callCount("startCallRecording");
  h.ready(call);
  ASSERT_TRUE(waitFor([&] { return h.status() == CallRecordingEnum::RECORDING; }));
  h.ready(call);
  // Counted from before the first event, so the two starts together make the difference of 2.
  ASSERT_TRUE(waitFor([&] { return callCount("startCallRecording") == starts + 2; }));
  waitFor([&] { return false; }, 300);
  EXPECT_EQ(h.status(), CallRecordingEnum::RECORDING);
  EXPECT_EQ(h.seen, std::vector<CallRecordingEnum>{CallRecordingEnum::RECORDING});
  EXPECT_TRUE(printed(QStringLiteral("Recording successfully Started for sip-twice,  ok-twice")));
}

// The holder keeps one status and the call it belongs to. Asking about another call gives INITIAL,
// even when that call is the current one. Once the owning call ends, fails or drops out of the
// list, the status falls back to INITIAL without a request to the server.
TEST_F(NotesRecordingAppSync, TheStatusBelongsToItsCall) {
  using E = CallRecordingEnum;
  struct Row {
    const char* name;
    E before;  // the first call's status when it goes
    std::function<void(RecordingHarness&, const bloc::CallPtr& first, const bloc::CallPtr& second)> end;
  };
  const std::vector<Row> rows = {
      {"the call ends while recording", E::RECORDING,
       [](RecordingHarness& h, const bloc::CallPtr& first, const bloc::CallPtr&) {
         // The call is marked before the state is sent, so a listener that looks at the call while
         // handling the state already finds it ended.
         first->isEnded = true;
         h.calls.set(bloc::CallEndedState());
       }},
      {"the call ends while paused", E::PAUSE,
       [](RecordingHarness& h, const bloc::CallPtr& first, const bloc::CallPtr&) {
         first->isEnded = true;
         h.calls.set(bloc::CallEndedState());
       }},
      {"the call fails", E::RECORDING,
       [](RecordingHarness& h, const bloc::CallPtr& first, const bloc::CallPtr&) {
         first->state = sip::CallStateEnum::FAILED;
         h.calls.set(bloc::CallFailedState());
       }},
      {"the call leaves the calls", E::PAUSE,
       [](RecordingHarness& h, const bloc::CallPtr&, const bloc::CallPtr& second) {
         h.calls.set(confirmed(second, {second}));
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    lines.clear();  // an earlier row's "Paused" line must not stand for this row's pause
    RecordingHarness h;
    const auto first = makeCall(QStringLiteral("ok-first"), QStringLiteral("sip-first"));
    const auto second = makeCall(QStringLiteral("ok-second"), QStringLiteral("sip-second"));
    h.calls.set(confirmed(first, {first}));
    h.ready(first);
    ASSERT_TRUE(waitFor([&] { return h.status() == E::RECORDING; }));
    if (r.before == E::PAUSE) {
      h.bloc->add(call_recording::CallRecordingPauseEvent{first});
      // The status shows PAUSE before the server has answered, so the wait is for the printed
      // line. Otherwise the answer could still be on its way when the calls are switched below.
      ASSERT_TRUE(waitFor([&] { return printedStartingWith(QStringLiteral("Recording successfully Paused")); }));
      ASSERT_EQ(h.status(), E::PAUSE);
    }
    // While both calls are there, the second reads INITIAL and cannot be paused or resumed.
    h.calls.set(confirmed(second, {first, second}));
    EXPECT_EQ(h.bloc->statusFor(second), E::INITIAL);
    EXPECT_EQ(h.bloc->statusFor(first), r.before);
    const size_t pauses = callCount("pauseCallRecording");
    const size_t resumes = callCount("resumeCallRecording");
    // The second call is current but has no recording of its own. Acting on these events would
    // pause or resume the first call's recording by mistake, so the request counts must not move.
    h.bloc->add(call_recording::CallRecordingPauseEvent{second});
    h.bloc->add(call_recording::CallRecordingResumeEvent{second});
    waitFor([&] { return false; }, 300);
    EXPECT_EQ(callCount("pauseCallRecording"), pauses);
    EXPECT_EQ(callCount("resumeCallRecording"), resumes);
    EXPECT_EQ(h.status(), r.before);
    // Makes the first call current again, so that the row's ending strikes the call that owns the
    // status.
    h.calls.set(confirmed(first, {first, second}));
    const size_t starts = callCount("startCallRecording");
    r.end(h, first, second);
    // Read with no wait in between: the status must be dropped while the new call state is being
    // handled, not after some later answer.
    EXPECT_EQ(h.status(), E::INITIAL);
    EXPECT_EQ(h.bloc->statusFor(first), E::INITIAL);
    waitFor([&] { return false; }, 300);
    EXPECT_EQ(callCount("startCallRecording"), starts) << "no request at the end";
    EXPECT_EQ(callCount("pauseCallRecording"), pauses);
    EXPECT_EQ(callCount("resumeCallRecording"), resumes);
    // The next call starts from INITIAL and offers no resume.
    h.calls.set(confirmed(second, {second}));
    EXPECT_EQ(h.bloc->statusFor(second), E::INITIAL);
    // Nothing of the first call may stand in the way here: the second starts its own recording and
    // gets its own status.
    h.ready(second);
    ASSERT_TRUE(waitFor([&] { return h.bloc->statusFor(second) == E::RECORDING; }));
  }
}

}  // namespace
