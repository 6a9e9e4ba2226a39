// The CALL DETAILS page offscreen over a scripted repository: what each state shows,
// the sections of each kind of call, the loads sent once per call, every way back,
// the transcription requests of the home panel and the notes saved in the panel.

#include "../call_details_fakes.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/app_button.h"
#include "core/time/virtual_clock.h"
#include "features/call_details/presentation/pages/call_details_root.h"
#include "features/call_details/presentation/widgets/call_cards.h"
#include "temp_home.h"
#include "utils/user_locale_provider.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace call_details {
namespace {

using namespace call_details::testing;
using namespace std::chrono_literals;

// Builds the whole page over fakes and checks which sections stand for a given call and state.
// open() turns a Json extra into arguments, wires the page's ports to the fixture and lets the
// first loads finish. Tests then look widgets up by object name, or act on the page from outside
// through the handlers it registered with the notes and transcription fakes. Panel requests leave
// the page as AppBloc events and are collected in panels. After each action or clock step a test
// has to call settle() before it looks, because much of the work is queued.
entities::Call ownCall(const QString& status = QStringLiteral("COMPLETED")) {
  entities::Call c;
  c.id = QStringLiteral("ucd-7");
  c.callId = QStringLiteral("sess-7");
  c.typeName = QStringLiteral("ExternalCall");
  c.status = status;
  c.direction = QStringLiteral("INBOUND");
  c.calleeName = QStringLiteral("Echo test");
  c.calleePhoneNumber = QStringLiteral("600");
  c.callerName = QStringLiteral("Robin Demo");
  c.callerPhoneNumber = QStringLiteral("1001");
  c.duration = entities::Number(qint64(65));
  c.createdAt = core::DateTime::local(2025, 3, 4, 10, 5, 0);
  return c;
}

// Adds the queue fields to an own call; with missed set this is the abandoned queue call of the
// tests. The voicemail address is set only when one is given, so the default leaves that field
// untouched.
entities::Call queueCall(bool missed, const QString& vmUrl = {}) {
  entities::Call c = ownCall(missed ? QStringLiteral("MISSED") : QStringLiteral("COMPLETED"));
  c.interactionId = QStringLiteral("int-7");
  c.queueName = QStringLiteral("Support");
  c.queueNumber = QStringLiteral("+12125550100");
  if (!vmUrl.isEmpty()) c.vmRecordingUrl = vmUrl;
  return c;
}

// Keeps the page's handler so that a test can play a saved note by calling fn. The returned
// connection is empty and fn stays set after the page is gone, so call it only while the page that
// registered it stands.
struct FakeNotes : SavedNoteSource {
  std::function<void(const entities::Note&)> fn;
  QMetaObject::Connection onNoteSaved(QObject*, std::function<void(const entities::Note&)> f) override {
    fn = std::move(f);
    return {};
  }
};

// Separates the two answers a page can give to a request: updates when it already has paragraphs,
// loads when they must be fetched first.
struct FakeTranscriptions : TranscriptionRequests {
  std::function<void(const QString&)> fn;
  std::vector<std::vector<entities::TranscribedParagraph>> updates;
  QStringList loads;
  QMetaObject::Connection onTranscriptionRequested(QObject*, std::function<void(const QString&)> f) override {
    fn = std::move(f);
    return {};
  }
  void updateTranscription(const std::vector<entities::TranscribedParagraph>& p) override { updates.push_back(p); }
  void loadTranscription(const QString& id) override { loads << id; }
};

class CallDetailsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      // as() gives null for other event types, so panels fills up with sliding-box requests alone.
      if (auto* t = e.as<bloc::AppShowTranscriptionSlidingBoxEvent>()) panels.push_back(t->record);
    });
    // Recording is switched on for both the user and the company before a page is opened; the page
    // reads both through the callbacks in open().
    settings.callRecording = auth::UserPermissionSetting{true};
    auth::Settings companySettings;
    companySettings.callRecording = auth::CompanySetting{true};
    company.settings = companySettings;
  }
  // The page goes first. Several members its callbacks use, such as settings, probed and pops, are
  // declared after root and would otherwise be destroyed before it.
  void TearDown() override { root.reset(); }

  void open(Json extra) {
    // Drops the former page before the new one is built, so two pages never listen to the same
    // AppBloc and fakes at once.
    root.reset();
    CallDetailsPorts b;
    b.user.userSettings = [this] { return std::optional<auth::UserSettings>(settings); };
    b.user.company = [this] { return std::optional<auth::Company>(company); };
    b.user.isAgent = [] { return true; };
    b.user.storedUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    b.user.callSummaryRestricted = [] { return false; };
    b.user.rootShown = [] { return true; };
    b.toast = [](const QString&) {};
    // The voicemail's length as the page sees it. A test sets probed before open(): 9.5 stands for
    // a playable file, 0 for one that cannot be played.
    b.probeWav = [this](QString) -> QCoro::Task<double> { co_return probed; };
    CallDetailsScreenPorts s;
    s.cards.currentUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    s.pop = [this] { ++pops; };
    s.screen = [this](const QString& name) { screens << name; };
    // Notes which id was asked for and answers with a fixed one-sentence transcription, whose "Hi"
    // the test later looks for in the panel's record.
    s.fetchQueueVoicemail = [this](QString id) -> QCoro::Task<std::optional<QString>> {
      voicemailFetches << id;
      co_return std::optional<QString>(QStringLiteral(R"([{"start":0,"end":1,"speaker":0,"num_words":1,"sentences":[{"text":"Hi"}]}])"));
    };
    s.notes = &notes;
    s.transcriptions = &transcriptions;
    auto args = std::make_shared<CallDetailsArguments>(CallDetailsArguments::fromExtra(extra));
    root = std::make_unique<CallDetailsRoot>(app.get(), args, std::move(b), std::move(s), CallDetailsUseCase(repo));
    root->resize(400, 700);
    settle();
  }
  // Runs the event loop on both sides of the clock flush: what is queued now is handled first,
  // then what the flush itself queues. Several passes are made because one handled event can post
  // the next. Delays still need clock.advance() beforehand.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    clock.flush();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  template <class W = QWidget>
  W* find(const char* name) const {
    return root->findChild<W*>(QString::fromLatin1(name));
  }
  QString text(const char* name) const {
    auto* l = find<QLabel>(name);
    // Tells a label that is missing from one that is there but empty.
    return l ? l->text() : QStringLiteral("<none>");
  }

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
  FakeNotes notes;
  FakeTranscriptions transcriptions;
  std::unique_ptr<CallDetailsRoot> root;
  auth::UserSettings settings;
  auth::Company company;
  double probed = 0;
  int pops = 0;
  QStringList screens;
  QStringList voicemailFetches;
  std::vector<entities::Call> panels;
};

// Carries the whole call in call_data. isQueueCall is false even for queue calls, so the page has
// to recognise those from the record itself.
Json historyExtra(const entities::Call& c) {
  return Json{{"id", c.id.toStdString()}, {"isQueueCall", false}, {"contactType", "CRM"}, {"call_data", c.toJson()}};
}

TEST_F(CallDetailsScreenTest, LoadingErrorAndDenied) {
  // Holds back the access answer for one virtual second, which leaves time to see the loading
  // state.
  repo->accessDelay = 1s;
  open(Json{{"id", "nobody"}, {"isDeepLink", true}, {"loadSummary", false}, {"loadTranscription", false}});
  EXPECT_TRUE(find("callDetailsLoading"));
  EXPECT_EQ(screens, QStringList{QStringLiteral("View Call Details")});
  clock.advance(1s);
  settle();
  ASSERT_TRUE(find("callDetailAccessDenied"));
  auto* ok = find<AppButton>("accessDeniedOk");
  ASSERT_TRUE(ok);
  QTest::mouseClick(ok, Qt::LeftButton);
  settle();
  EXPECT_EQ(pops, 1);
  // Closing the denied page also puts the bloc back to its default state, besides the pop.
  EXPECT_EQ(root->bloc().state(), CallDetailsState{});

  // A number where the call object belongs must end in the error page with a text.
  open(Json{{"call_data", 42}});
  EXPECT_TRUE(find("callDetailsError"));
  EXPECT_TRUE(text("callDetailsErrorText").contains(QStringLiteral("unreadable")));
}

TEST_F(CallDetailsScreenTest, SectionsOfEachKindOfCall) {
  struct Case {
    const char* name;
    entities::Call call;
    bool queueFlag;
    QString title;
    bool participant, recording, insights, voicemail, transcriptionLink;
  };
  // A missed own call loses only the recording section. An abandoned queue call also loses the
  // participant card and the insights, and gains the transcription link. No row has a voicemail
  // address, so that section is absent in all four.
  const Case cases[] = {
      {"answered own call", ownCall(), false, QStringLiteral("CALL DETAILS"), true, true, true, false, false},
      {"missed own call", ownCall(QStringLiteral("MISSED")), false, QStringLiteral("CALL DETAILS"), true, false, true, false, false},
      {"answered queue call", queueCall(false), false, QStringLiteral("QUEUE CALL DETAILS"), true, true, true, false, false},
      {"abandoned queue call", queueCall(true), false, QStringLiteral("QUEUE CALL DETAILS"), false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(historyExtra(c.call));
    EXPECT_EQ(text("callDetailsTitle"), c.title);
    EXPECT_EQ(text("callDetailsDate"), QStringLiteral("March 04, 10:05 AM"));
    EXPECT_EQ(bool(find("callParticipantWidget")), c.participant);
    EXPECT_EQ(bool(find("callRecordingSection")), c.recording);
    EXPECT_EQ(bool(find("insightsSection")), c.insights);
    EXPECT_TRUE(find("callInformationWidget"));
    EXPECT_EQ(bool(find("voicemailRecordingSection")), c.voicemail);
    EXPECT_EQ(bool(find("viewTranscriptionLink")), c.transcriptionLink);
    // No row scripts a note, so the section must stay away instead of standing empty.
    EXPECT_FALSE(find("noteSection"));
  }
}

TEST_F(CallDetailsScreenTest, AnAnsweredCallsLoadsGoOutOnceAndASavedNoteShowsAtOnce) {
  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  open(historyExtra(ownCall()));
  EXPECT_EQ(repo->recordingTimes.size(), 1u);
  EXPECT_EQ(root->bloc().state().audioUrl, QStringLiteral("https://rec.test/7.wav"));
  EXPECT_TRUE(root->bloc().isNoteFetched);
  EXPECT_FALSE(find("noteSection"));
  // The participant card stood through the later states: its call button is awake.
  clock.advance(3500ms);
  settle();
  ASSERT_TRUE(find<DelayedCallButton>("delayedCallButton"));
  EXPECT_TRUE(find<DelayedCallButton>("delayedCallButton")->isActive());
  entities::Note note;
  // The callId of ownCall(), so the note belongs to the call on the page.
  note.sessionId = QStringLiteral("sess-7");
  note.notes = QStringLiteral("Called back about the invoice.");
  ASSERT_TRUE(notes.fn);
  notes.fn(note);
  settle();
  EXPECT_TRUE(find("noteSection"));
  EXPECT_EQ(root->bloc().callNote.notes, note.notes);
  // The note produced a new state, and a page that sent its loads on every state would show a
  // second request here.
  EXPECT_EQ(repo->recordingTimes.size(), 1u) << "a later state sent the loads again";
  // The back arrow resets, then pops.
  root->screen().back();
  settle();
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(root->bloc().state().status, CallDetailsStatus::initial);
}

TEST_F(CallDetailsScreenTest, AnAbandonedQueueCallsVoicemailAndItsTranscriptionLink) {
  probed = 9.5;
  open(historyExtra(queueCall(true, QStringLiteral("https://vm.test/7.wav"))));
  ASSERT_TRUE(find("voicemailRecordingSection"));
  auto* link = find<QLabel>("viewTranscriptionLink");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->property("linkEnabled").toBool());
  // The information card comes first.
  root->screen().openVoicemailTranscription();
  settle();
  // The voicemail is fetched by interactionId, not by the call's own id "ucd-7".
  EXPECT_EQ(voicemailFetches, QStringList{QStringLiteral("int-7")});
  ASSERT_EQ(panels.size(), 1u);
  // The record sent to the panel already holds the fetched text; the call as opened had none.
  EXPECT_TRUE(panels.front().vmTranscriptions.value_or(QString()).contains(QStringLiteral("Hi")));

  // Without a playable voicemail the link is grey and does nothing.
  probed = 0;
  // The address is there again; the probed length of 0 alone takes away the section and turns the
  // link off.
  panels.clear();
  open(historyExtra(queueCall(true, QStringLiteral("https://vm.test/8.wav"))));
  EXPECT_FALSE(find("voicemailRecordingSection"));
  EXPECT_FALSE(find<QLabel>("viewTranscriptionLink")->property("linkEnabled").toBool());
  root->screen().openVoicemailTranscription();
  // Lets a wrongly queued event arrive, so that the empty list below means something.
  settle();
  EXPECT_TRUE(panels.empty());
}

TEST_F(CallDetailsScreenTest, TranscriptionRequestsAreAnsweredFromWhatThePageHas) {
  open(historyExtra(ownCall()));
  ASSERT_TRUE(transcriptions.fn);
  // The page has no paragraphs yet, so the request is passed on as a load with the same id.
  transcriptions.fn(QStringLiteral("ucd-7"));
  EXPECT_EQ(transcriptions.loads, QStringList{QStringLiteral("ucd-7")});
  entities::TranscribedParagraph p;
  p.numWords = 2;
  // Put straight into the bloc to stand for a finished load. The same request is now answered with
  // these paragraphs, and numWords 2 shows that they are the ones sent.
  root->bloc().transcriptionParagraphs = std::vector<entities::TranscribedParagraph>{p};
  transcriptions.fn(QStringLiteral("ucd-7"));
  ASSERT_EQ(transcriptions.updates.size(), 1u);
  EXPECT_EQ(transcriptions.updates.front().front().numWords, 2);
}

}  // namespace
}  // namespace call_details
