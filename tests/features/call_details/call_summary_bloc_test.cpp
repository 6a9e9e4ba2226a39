// The home panels' summary holder over a real AppBloc: requests out as AppBloc events,
// answers back as states, a failed answer ending the wait; and the texts the panels
// show and copy (paragraph times, the transcription and the historical summaries).

#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "core/time/virtual_clock.h"
#include "features/call_details/domain/summary_texts.h"
#include "features/call_details/presentation/bloc/call_details_bloc.h"
#include "features/call_details/presentation/bloc/call_summary_bloc.h"
#include "temp_home.h"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace call_details;

namespace {

// Builds a paragraph whose sentence list is present even when texts is empty. A paragraph with no
// list at all is a different case, which the Sentence test makes from a default
// TranscribedParagraph. Both start and each text are optional, so a missing value can be told
// apart from 0 or an empty string.
entities::TranscribedParagraph paragraph(std::optional<double> start, qint64 speaker, std::vector<std::optional<QString>> texts) {
  entities::TranscribedParagraph p;
  p.start = start;
  p.speaker = speaker;
  p.sentences.emplace();
  for (auto& t : texts) p.sentences->push_back(entities::TranscribedSentence{t});
  return p;
}

// A null pointer leaves its field unset instead of making it an empty string. The agent is set in
// every case, so passing null for both names gives an agent without names, not a summary without
// an agent.
entities::HistoricalSummary summary(const char* createdAt, const char* first, const char* last, const char* text) {
  entities::HistoricalSummary s;
  if (createdAt) s.createdAt = QString::fromUtf8(createdAt);
  historical_summary::Contact agent;
  if (first) agent.firstName = QString::fromUtf8(first);
  if (last) agent.lastName = QString::fromUtf8(last);
  s.agent = agent;
  if (text) s.summary = QString::fromUtf8(text);
  return s;
}

// Puts the holder on a real AppBloc and records what leaves it on each side: requests seen on
// AppBloc's event stream, states sent to a listener, copied texts and toasts. AppBloc's ports are
// empty here, so a transcription request stays unanswered until a test adds the result or error
// event itself, while a historical request is answered with an empty list.
class CallSummaryBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    // Sees events of many kinds on one stream and keeps the two request kinds. The tests' own
    // result and error events pass through without being counted.
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      if (auto* r = e.as<bloc::AppRequestTranscriptionEvent>()) transcriptionRequests.push_back(r->record);
      if (auto* r = e.as<bloc::AppRequestHistoricalSummaryEvent>()) summaryRequests.push_back(*r);
    });
    CallSummaryPorts ports;
    ports.copyToClipboard = [this](const QString& t) { clipboard << t; };
    // Joins the four toast arguments with a bar, so one string comparison checks their values and
    // their order.
    ports.progressToast = [this](const QString& m, const QString& b, const QString& l, const QString& bl) {
      toasts << m + u'|' + b + u'|' + l + u'|' + bl;
    };
    holder = std::make_unique<CallSummaryBloc>(app.get(), ports);
    // The listener hears changes only, not the state the holder starts in. That is why the first
    // test counts two states after one request.
    holder->listen(holder.get(), [this](const CallSummaryState& s) { states.push_back(s); });
  }
  // Ends the holder while app is still there, since the holder was given app as a plain pointer.
  void TearDown() override { holder.reset(); }
  // Makes several passes because handling one event can lead to another: a request goes from the
  // holder to AppBloc, and its answer comes back as a further event. Tests call this before they
  // look at what a chain of that kind produced.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Gives null when the current state is of another type, so tests assert the pointer before they
  // read through it. It points into the holder's own state, so fetch it again after an event
  // instead of keeping it.
  template <typename T>
  const T* now() const {
    return std::get_if<T>(&holder->state());
  }

  kqtest::TempHome home;
  core::time::VirtualClock clock;
  // Declared ahead of app and holder, so both are created and destroyed while the virtual clock is
  // in place. Tests move the time themselves with setNowMicros() or advance().
  core::time::ScopedClock scoped{clock};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::unique_ptr<CallSummaryBloc> holder;
  std::vector<CallSummaryState> states;
  std::vector<entities::Call> transcriptionRequests;
  std::vector<bloc::AppRequestHistoricalSummaryEvent> summaryRequests;
  QStringList clipboard;
  QStringList toasts;
};

TEST_F(CallSummaryBlocTest, AnOwnCallsRequestIsAnnouncedToThePageAndNotSentToAppBloc) {
  EXPECT_TRUE(now<CallSummaryInitial>());
  holder->add(RequestTranscriptionEvent{QStringLiteral("ucd-7")});
  settle();
  // One request gives two states in a fixed order: Loading first, then TranscriptionRequested with
  // the id that the page needs to answer it.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<CallSummaryLoading>(states[0]));
  ASSERT_TRUE(now<TranscriptionRequested>());
  EXPECT_EQ(now<TranscriptionRequested>()->id, QStringLiteral("ucd-7"));
  EXPECT_TRUE(transcriptionRequests.empty());
}

TEST_F(CallSummaryBlocTest, AMissedQueueCallGoesStraightToAppBlocWithTheCallItself) {
  entities::Call call;
  call.id = QStringLiteral("q-1");
  call.interactionId = QStringLiteral("int-1");
  call.status = QStringLiteral("MISSED");
  // Set so that the comparison of whole calls below also covers the voicemail text. This event
  // carries the full call, and it must reach AppBloc unchanged.
  call.vmTranscriptions = QStringLiteral("[]");
  holder->add(RequestQueueMissedCallTranscriptionEvent{call});
  settle();
  EXPECT_TRUE(now<CallSummaryLoading>());
  ASSERT_EQ(transcriptionRequests.size(), 1u);
  EXPECT_EQ(transcriptionRequests[0], call);
}

TEST_F(CallSummaryBlocTest, TheLoadSendsAPlaceholderCallKeyedByTheIdAlone) {
  // Must come before the event is added, because the placeholder call takes its createdAt from the
  // clock.
  clock.setNowMicros(core::DateTime::local(2025, 3, 4, 10, 0, 0).microsecondsSinceEpoch());
  holder->add(LoadTranscriptionEvent{QStringLiteral("ucd-9")});
  settle();
  ASSERT_EQ(transcriptionRequests.size(), 1u);
  // The event holds nothing but an id, so it fills both id and callId, and the other fields are
  // fixed values describing an inbound, completed, recorded call.
  const entities::Call& c = transcriptionRequests[0];
  EXPECT_EQ(c.id, QStringLiteral("ucd-9"));
  EXPECT_EQ(c.callId, QStringLiteral("ucd-9"));
  EXPECT_EQ(c.direction, QStringLiteral("INBOUND"));
  EXPECT_EQ(c.status, QStringLiteral("COMPLETED"));
  EXPECT_TRUE(c.isRecorded);
  EXPECT_TRUE(c.typeName.isEmpty());
  EXPECT_FALSE(c.isQueueCall()) << "the voicemail fallback must not apply to the placeholder";
  ASSERT_TRUE(c.createdAt);
  EXPECT_EQ(*c.createdAt, core::DateTime::local(2025, 3, 4, 10, 0, 0));
}

TEST_F(CallSummaryBlocTest, AppBlocResultsBecomeStatesAndAnEqualAnswerOnlyRepeatsTheState) {
  holder->add(LoadHistoricalSummaryEvent{QStringLiteral("c-1"), QStringLiteral("+12125550100")});
  settle();
  ASSERT_EQ(summaryRequests.size(), 1u);
  EXPECT_EQ(summaryRequests[0].contactId, QStringLiteral("c-1"));
  EXPECT_EQ(summaryRequests[0].phoneNumber, QStringLiteral("+12125550100"));
  // AppBloc without a summary list answers an empty one.
  ASSERT_TRUE(now<HistoricalSummaryLoaded>());
  EXPECT_TRUE(now<HistoricalSummaryLoaded>()->summaries.empty());

  const std::vector<entities::HistoricalSummary> two{summary("2025-03-04T10:00:00Z", "Ann", "Lee", "First"),
                                                     summary("2025-03-03T10:00:00Z", "Bo", "Kim", "Second")};
  // Taken after the empty answer, so the count below covers the two added answers alone. The first
  // changes the list from none to two summaries, and the second compares equal to the current
  // state.
  const std::size_t before = states.size();
  app->add(bloc::AppResultHistoricalSummaryEvent{two});
  app->add(bloc::AppResultHistoricalSummaryEvent{two});
  settle();
  EXPECT_EQ(states.size(), before + 1) << "a second equal answer emits nothing new";
  ASSERT_TRUE(now<HistoricalSummaryLoaded>());
  EXPECT_EQ(now<HistoricalSummaryLoaded>()->summaries.size(), 2u);

  // An empty answer is still an answer: the paragraphs are present and empty, which is a different
  // state from having no paragraphs.
  app->add(bloc::AppResultTranscriptionEvent{{}});
  settle();
  ASSERT_TRUE(now<TranscriptionLoaded>());
  ASSERT_TRUE(now<TranscriptionLoaded>()->paragraphs);
  EXPECT_TRUE(now<TranscriptionLoaded>()->paragraphs->empty());

  // There is no settle() before the state is read, so the holder has to handle this event within
  // add(). The state before it held an empty list, so turning none into an empty list would show
  // up here.
  holder->add(UpdateTranscriptionEvent{std::nullopt});
  ASSERT_TRUE(now<TranscriptionLoaded>());
  EXPECT_FALSE(now<TranscriptionLoaded>()->paragraphs) << "none stays none";
}

TEST_F(CallSummaryBlocTest, AFailedTranscriptionAnswerShowsNotAvailableAndALaterAnswerReplacesIt) {
  holder->add(LoadTranscriptionEvent{QStringLiteral("ucd-1")});
  settle();
  ASSERT_TRUE(now<CallSummaryLoading>()) << "no call details page answers here";
  // The error event does not say which panel it belongs to. The holder goes by what it is waiting
  // for: here the wait is for a transcription, so it ends in TranscriptionLoaded with an empty
  // list, and the error's text does not show in the state.
  app->add(bloc::AppResultSummaryErrorEvent{QStringLiteral("boom")});
  settle();
  ASSERT_TRUE(now<TranscriptionLoaded>());
  ASSERT_TRUE(now<TranscriptionLoaded>()->paragraphs);
  EXPECT_TRUE(now<TranscriptionLoaded>()->paragraphs->empty());
  // Results are taken even when no wait is open, unlike errors, so an answer that comes after a
  // failure still reaches the panel.
  app->add(bloc::AppResultTranscriptionEvent{{paragraph(0, 0, {QStringLiteral("Hi")})}});
  settle();
  ASSERT_TRUE(now<TranscriptionLoaded>());
  EXPECT_EQ(now<TranscriptionLoaded>()->paragraphs->size(), 1u);
}

TEST_F(CallSummaryBlocTest, AFailedHistoricalAnswerEndsItsOwnPanelUntilAppBlocsAnswerArrives) {
  // AppBloc's own answer takes a second; the page's failure comes first.
  bloc::AppBlocPorts ports;
  // Sleeps on the virtual clock, so the answer is held back until the test advances the time. This
  // gives the failure a certain place before it.
  ports.callSummaryList = [](Json) -> QCoro::Task<Json> {
    co_await core::time::sleep(std::chrono::seconds(1));
    Json item = summary("2025-03-04T10:00:00Z", "Ann", "Lee", "First").toJson();
    item.erase("paragraphs");
    co_return Json::array({item});
  };
  bloc::AppBloc slow(ports, &tabs, &feeds, &net);
  // A second holder on the slow AppBloc, with no clipboard or toast ports because nothing is
  // copied here. It is declared after slow and so is destroyed before it.
  CallSummaryBloc b(&slow, {});
  b.add(LoadHistoricalSummaryEvent{QStringLiteral("c-1"), std::nullopt});
  settle();
  ASSERT_TRUE(std::holds_alternative<CallSummaryLoading>(b.state()));
  // The same event as in the transcription test, but the open wait is for historical summaries, so
  // it has to end in HistoricalSummaryLoaded.
  slow.add(bloc::AppResultSummaryErrorEvent{QStringLiteral("page failed")});
  settle();
  ASSERT_TRUE(std::holds_alternative<HistoricalSummaryLoaded>(b.state())) << "not 'being processed' for good";
  EXPECT_TRUE(std::get<HistoricalSummaryLoaded>(b.state()).summaries.empty());
  // Exactly the length of the port's sleep. AppBloc's answer now arrives with one summary and
  // replaces the empty list that the failure left.
  clock.advance(std::chrono::seconds(1));
  settle();
  ASSERT_TRUE(std::holds_alternative<HistoricalSummaryLoaded>(b.state()));
  EXPECT_EQ(std::get<HistoricalSummaryLoaded>(b.state()).summaries.size(), 1u);
  b.close();
}

TEST_F(CallSummaryBlocTest, AnErrorOutsideAWaitForAppBlocChangesNothing) {
  holder->add(RequestTranscriptionEvent{QStringLiteral("a")});
  app->add(bloc::AppResultSummaryErrorEvent{QStringLiteral("late")});
  settle();
  EXPECT_TRUE(now<TranscriptionRequested>()) << "the page answers this one, not AppBloc";
  // Even with neither contact id nor phone number the request is answered, with an empty list.
  // That answer closes the wait, so the next error finds none to end.
  holder->add(LoadHistoricalSummaryEvent{});
  settle();
  ASSERT_TRUE(now<HistoricalSummaryLoaded>());
  const std::size_t before = states.size();
  app->add(bloc::AppResultSummaryErrorEvent{QStringLiteral("late")});
  settle();
  EXPECT_EQ(states.size(), before);
}

TEST_F(CallSummaryBlocTest, CopyingATranscriptionPutsTheTextAndShowsTheToast) {
  const core::DateTime base = core::DateTime::local(2025, 3, 4, 9, 30, 0);
  // With nothing to copy, the clipboard keeps its content and no toast claims a copy.
  holder->copyTranscription({}, base);
  EXPECT_TRUE(clipboard.isEmpty());
  EXPECT_TRUE(toasts.isEmpty());
  // Sentences are joined by a space and paragraphs by an empty line. The second start, 12.7, loses
  // its fraction before it is added to 09:30:00, which gives 09:30:12 and not 09:30:13.
  holder->copyTranscription({paragraph(0, 0, {QStringLiteral("Hello"), QStringLiteral("there.")}),
                             paragraph(12.7, 1, {QStringLiteral("Hi.")})},
                            base);
  ASSERT_EQ(clipboard.size(), 1);
  EXPECT_EQ(clipboard[0], QStringLiteral("Speaker 0,  09:30:00\nHello there.\n\nSpeaker 1,  09:30:12\nHi."));
  EXPECT_EQ(toasts, QStringList{QStringLiteral(
                        "Transcription copied to the clipboard|Ok|Copied toast message|Toast message ok button")});
}

TEST(SummaryTexts, TranscriptionText) {
  const core::DateTime base = core::DateTime::local(2025, 3, 4, 9, 30, 0);
  struct Case {
    const char* name;
    std::vector<entities::TranscribedParagraph> paragraphs;
    QString expected;
  };
  // A start of 3.9 gives 09:30:03, since fractions are cut and not rounded. A missing, negative or
  // NaN start falls back to the base time. NaN needs its own check, as it is not below 0 and
  // converting it to an integer is undefined in C++.
  const Case cases[] = {
      {"one paragraph, no trailing line", {paragraph(3.9, 2, {QStringLiteral("Only.")})},
       QStringLiteral("Speaker 2,  09:30:03\nOnly.")},
      {"markup stays text", {paragraph(0, 0, {QStringLiteral("<b>bold</b>")})},
       QStringLiteral("Speaker 0,  09:30:00\n<b>bold</b>")},
      {"no start counts 0", {paragraph(std::nullopt, 1, {QStringLiteral("a")})}, QStringLiteral("Speaker 1,  09:30:00\na")},
      {"negative start counts 0", {paragraph(-5, 1, {QStringLiteral("a")})}, QStringLiteral("Speaker 1,  09:30:00\na")},
      {"NaN start counts 0", {paragraph(std::numeric_limits<double>::quiet_NaN(), 1, {QStringLiteral("a")})},
       QStringLiteral("Speaker 1,  09:30:00\na")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transcriptionText(c.paragraphs, base), c.expected);
  }
}

TEST(SummaryTexts, AVoicemailParagraphWhoseStartIsNoNumberStartsAtTheCallsStart) {
  // A start of the wrong type costs only the offset: the paragraph keeps its place, speaker and
  // text. The negative start is a number but counts as 0 as well, so both headings show the base
  // time.
  const auto list = voicemailParagraphs(QStringLiteral(
      R"([{"start":"soon","speaker":0,"sentences":[{"text":"a"}]},{"start":-3,"speaker":1,"sentences":[{"text":"b"}]}])"));
  ASSERT_EQ(list.size(), 2u);
  const core::DateTime base = core::DateTime::local(2025, 3, 4, 9, 30, 0);
  EXPECT_EQ(transcriptionText(list, base), QStringLiteral("Speaker 0,  09:30:00\na\n\nSpeaker 1,  09:30:00\nb"));
}

TEST(SummaryTexts, Sentence) {
  struct Case {
    std::vector<std::optional<QString>> texts;
    QString expected;
  };
  // Empty and missing texts are left out before joining, so an empty text followed by "b" gives
  // "b" without a leading space.
  const Case cases[] = {
      {{}, QString()},
      {{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a b")},
      {{QString(), QStringLiteral("b")}, QStringLiteral("b")},
      {{std::nullopt, QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("b c")},
  };
  for (const Case& c : cases) EXPECT_EQ(getSentence(paragraph(0, 0, c.texts)), c.expected);
  // Has no sentence list at all, which must read like an empty one.
  entities::TranscribedParagraph none;
  EXPECT_EQ(CallSummaryBloc::getSentence(none), QString());
}

TEST(SummaryTexts, ParagraphClockFollowsTheCallStart) {
  const core::DateTime start = core::DateTime::local(2025, 3, 4, 14, 2, 10);
  // The start counts in seconds from the call's start: 65.7 is cut to 65, and 14:02:10 plus 1
  // minute 5 seconds is 14:03:15.
  EXPECT_EQ(paragraphClock(start, paragraph(65.7, 0, {})), QStringLiteral("14:03:15"));
  EXPECT_EQ(paragraphClock(start, paragraph(std::nullopt, 0, {})), QStringLiteral("14:02:10"));
  // An unreadable answer time gives offsets from the start.
  EXPECT_EQ(paragraphClock(transcriptionBase(QStringLiteral("not a date")), paragraph(3725.2, 0, {})),
            QStringLiteral("01:02:05"));
  EXPECT_EQ(paragraphClock(transcriptionBase(std::nullopt), paragraph(0, 0, {})), QStringLiteral("00:00:00"));
  EXPECT_EQ(paragraphClock(transcriptionBase(QStringLiteral("2025-03-04T14:02:10")), paragraph(1, 0, {})),
            QStringLiteral("14:02:11"));
}

TEST(SummaryTexts, HistoricalSummaryCopy) {
  const std::vector<entities::HistoricalSummary> two{summary("2025-03-04T14:07:00", "Ann", "Lee", "First call."),
                                                     summary("2025-02-01T09:05:00", "Bo", "Kim", "Second call.")};
  // The times are given without a zone and come out as written. The hour has no leading zero, so
  // 14:07 shows as 2:07 pm and 09:05 as 9:05 am, while the day keeps its zero, as in 04 March.
  EXPECT_EQ(historicalSummaryText(two), QStringLiteral("04 March 2025\n2:07 pm | Ann Lee\nFirst call.\n\n"
                                                       "01 February 2025\n9:05 am | Bo Kim\nSecond call."));
  EXPECT_EQ(historicalSummaryText({}), QString());
  struct Case {
    const char* name;
    entities::HistoricalSummary summary;
    QString date, meta;
  };
  // The bar appears only between a time and a name that are both there. An unreadable or missing
  // date takes the time away with it, which leaves an empty date and the agent's name alone.
  const Case cases[] = {
      {"no agent names", summary("2025-03-04T14:07:00", nullptr, nullptr, "x"), QStringLiteral("04 March 2025"),
       QStringLiteral("2:07 pm")},
      {"first name only", summary("2025-03-04T14:07:00", "Ann", nullptr, "x"), QStringLiteral("04 March 2025"),
       QStringLiteral("2:07 pm | Ann")},
      {"not a date", summary("yesterday", "Ann", "Lee", "x"), QString(), QStringLiteral("Ann Lee")},
      {"no date", summary(nullptr, "Ann", "Lee", nullptr), QString(), QStringLiteral("Ann Lee")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summaryDate(c.summary), c.date);
    EXPECT_EQ(summaryMeta(c.summary), c.meta);
  }
}

}  // namespace
