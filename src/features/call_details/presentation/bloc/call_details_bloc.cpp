/*
 * Runs the call details page's work as event handlers. An event reaches a coroutine that awaits
 * the use case, stores side results in the public fields and emits a new state; since the sections
 * read those fields directly, an emission is also what makes them look again. Loading comes first:
 * it replaces the state, and the recording and note handlers do nothing until that state holds a
 * call. Requests from AppBloc are put on this object's own queue and answered back through toApp.
 * After each wait the owner and the call may be gone, hence the guards and the repeated checks of
 * the state's call.
 */
#include "features/call_details/presentation/bloc/call_details_bloc.h"

#include "bloc/app_bloc.h"
#include "core/time/clock.h"
#include "services/service_support.h"

#include <set>
#include <tuple>

namespace call_details {

namespace {

using std::chrono::milliseconds;

void console(const QString& line) { services::console(QStringLiteral("[ CallDetailsBloc ] ") + line); }

// Reads the message as UTF-8, which matches the toStdString used where a read error is thrown
// below.
QString textOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A fresh state: every field not given takes its default.
CallDetailsState fresh(CallDetailsStatus status, std::optional<entities::Call> call = std::nullopt,
                       std::optional<QString> errorMessage = std::nullopt) {
  // Starting from defaults keeps the previous call's recording link, note and error out of the new
  // state.
  CallDetailsState s;
  s.status = status;
  s.call = std::move(call);
  s.errorMessage = std::move(errorMessage);
  return s;
}

// Joins the texts without blanks because the result only serves as part of the key that finds
// duplicates; it is not meant for display.
QString paragraphText(const entities::TranscribedParagraph& p) {
  QString text;
  if (p.sentences)
    for (const auto& s : *p.sentences)
      if (s && s->text) text += *s->text;
  return text;
}

}  // namespace

std::vector<entities::TranscribedParagraph> voicemailParagraphs(const QString& json) {
  const std::optional<Json> decoded = core::parseJson(json);
  // Unparsable text and valid JSON of another kind, such as an object, both end here.
  // answerTranscription turns the exception into an error answer for the panel.
  if (!decoded || !decoded->is_array()) throw std::runtime_error("The voicemail transcription is not a list of paragraphs");
  std::vector<entities::TranscribedParagraph> out;
  // Missing values take part in the comparison: two paragraphs that both lack a start count as
  // equal in that field.
  std::set<std::tuple<std::optional<double>, std::optional<double>, std::optional<qint64>, QString>> seen;
  for (const Json& element : *decoded) {
    // A stray element, such as a number or null, is skipped so that the remaining paragraphs still
    // come through.
    if (!element.is_object()) continue;
    // A start that is not a number counts as the beginning rather than losing the
    // whole transcription.
    Json paragraph = element;
    if (auto at = paragraph.find("start"); at != paragraph.end() && !at->is_number()) *at = nullptr;
    entities::TranscribedParagraph p = entities::TranscribedParagraph::fromJson(paragraph);
    // insert reports false for a key it already holds, so the first copy stays and the order is
    // kept. Two paragraphs from 0.5 to 2.0 by speaker 1 with the text "Hello" give one; a
    // different end gives two.
    if (!seen.insert({p.start, p.end, p.speaker, paragraphText(p)}).second) continue;
    out.push_back(std::move(p));
  }
  return out;
}

// A null paragraph becomes an empty one and a null sentence stays null, so the result has as many
// entries as the input, in the same order.
std::vector<entities::TranscribedParagraph> transcriptionParagraphsOf(
    const std::vector<std::optional<graphql::TranscribedParagraph>>& paragraphs) {
  std::vector<entities::TranscribedParagraph> out;
  for (const auto& p : paragraphs) {
    entities::TranscribedParagraph e;
    if (p) {
      e.end = p->end;
      e.start = p->start;
      e.speaker = p->speaker;
      e.numWords = p->num_words;
      if (p->sentences) {
        e.sentences.emplace();
        for (const auto& s : *p->sentences) {
          if (!s) {
            e.sentences->emplace_back(std::nullopt);
            continue;
          }
          e.sentences->push_back(entities::TranscribedSentence{s->text});
        }
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

CallDetailsBloc::CallDetailsBloc(bloc::AppBloc* appBloc, CallDetailsUseCase useCase, CallDetailsPorts ports,
                                 QObject* parent)
    : Bloc(CallDetailsState{}, parent), app_(appBloc), useCase_(std::move(useCase)), ports_(std::move(ports)) {
  // Fills the switches before any event runs, so that they can be read right after construction.
  checkUserPermission();
  if (appBloc)
    appEvents_ = QObject::connect(&appBloc->stream(), &bloc::AppEventStream::event, this,
                                  [this](const bloc::AppEventEnvelope& e) { onAppEvent(e); });
  registerHandlers();
}

// Disconnecting again after onClose has no effect; this covers destruction without a preceding
// close.
CallDetailsBloc::~CallDetailsBloc() { QObject::disconnect(appEvents_); }

void CallDetailsBloc::onClose() { QObject::disconnect(appEvents_); }

template <typename E>
void CallDetailsBloc::toApp(E event) {
  // app_ is a QPointer and turns null when AppBloc is destroyed, so later events are dropped
  // instead of reaching a dead object.
  if (app_) app_->add(std::move(event));
}

// Copies the user's and the company's switches into the fields. If a source is unset or has
// nothing to give, the fields keep their last values; a company whose settings lack the recording
// entry turns company recording off. It is called again before recordings load and on app events,
// because the settings can change while the page is open.
void CallDetailsBloc::checkUserPermission() {
  const auto settings = ports_.user.userSettings ? ports_.user.userSettings() : std::nullopt;
  if (settings) {
    isUserCallSummaryEnabled = settings->callSummary && settings->callSummary->enabled;
    isUserCallTranscriptionEnabled = settings->callTranscription && settings->callTranscription->enabled;
    isUserCallRecordingEnabled = settings->callRecording && settings->callRecording->enabled;
  }
  const auto company = ports_.user.company ? ports_.user.company() : std::nullopt;
  if (company && company->settings) {
    const auto& rec = company->settings->callRecording;
    isCompanyCallRecordingEnabled = rec && rec->enabled.value_or(false);
  }
}

// Clears what belongs to the previous call's summary and gives the next one its full number of
// retries. It changes fields only and emits nothing, so the page sees the result with the next
// state.
void CallDetailsBloc::resetSummaryVariables() {
  isSummaryAutoRequested = false;
  callSummary = entities::HistoricalSummary{};
  summaryRetryCount = 0;
  isRecordingAvailable = false;
  isTranscriptionAvailable = false;
  isHistoricalSummaryAvailable = false;
  transcriptionParagraphs.reset();
}

void CallDetailsBloc::copySummary(const QString& text) {
  if (ports_.copyToClipboard) ports_.copyToClipboard(text);
  if (ports_.progressToast)
    ports_.progressToast(QStringLiteral("Summary copied to the clipboard"), QStringLiteral("Ok"),
                         QStringLiteral("Copied toast message"), QStringLiteral("Toast message ok button"));
}

QCoro::Task<std::optional<entities::Call>> CallDetailsBloc::checkIfUserAllowedToAccess(std::optional<QString> id) {
  // A missing or empty id counts as no access, without asking the back end.
  if (!id || id->isEmpty()) co_return std::nullopt;
  // Both look-ups run at once; the call log's answer wins.
  auto own = useCase_.isCallDetailsAccessibleByUser(*id);
  auto queue = useCase_.isQueueCallDetailsAccessibleByUser(*id);
  std::optional<entities::Call> first = co_await std::move(own);
  // Awaited even when the first look-up has found the call, so the answer takes as long as the
  // slower of the two.
  std::optional<entities::Call> second = co_await std::move(queue);
  if (first) co_return first;
  co_return second;
}

// Asks until a non-empty address arrives. The pause follows each empty answer, the last one
// included, so six tries of 200 ms spend at least 1.2 seconds before giving up. An exception is
// not retried; it goes straight to the caller.
QCoro::Task<std::optional<QString>> CallDetailsBloc::fetchCallRecordingUrl(QString callId, int tries) {
  auto alive = guard();
  for (int left = tries; left >= 1; --left) {
    std::optional<QString> url = co_await alive(useCase_.getCallRecordingUrl(callId));
    if (url && !url->isEmpty()) co_return url;
    // The sleep is not wrapped by the guard, so the owner is checked by hand before the loop
    // touches useCase_ again.
    co_await core::time::sleep(kRecordingRetryDelay);
    alive.check();
  }
  co_return std::nullopt;
}

QCoro::Task<double> CallDetailsBloc::getWavDuration(QString url) {
  // Without a probe the length is 0, which the duration handler does not count as a known
  // duration.
  if (!ports_.probeWav) co_return 0.0;
  const double seconds = co_await ports_.probeWav(url);
  co_return seconds;
}

void CallDetailsBloc::registerHandlers() {
  on<LoadCallDetailsEvent>([this](LoadCallDetailsEvent e) -> QCoro::Task<> { return loadCallDetails(std::move(e)); });
  on<LoadCallRecordingEvent>([this](LoadCallRecordingEvent e) -> QCoro::Task<> { return loadCallRecording(std::move(e)); });
  on<LoadVMRecordingEvent>([this](LoadVMRecordingEvent e) -> QCoro::Task<> { return loadVoicemailRecording(std::move(e)); });
  on<RequestCallSummaryEvent>([this](RequestCallSummaryEvent e) -> QCoro::Task<> { return requestCallSummary(std::move(e)); });
  on<LoadCallNoteEvent>([this](LoadCallNoteEvent e) -> QCoro::Task<> { return loadCallNote(std::move(e)); });
  on<bloc::AppRequestHistoricalSummaryEvent>([this](bloc::AppRequestHistoricalSummaryEvent e) -> QCoro::Task<> {
    return answerHistoricalSummary(std::move(e));
  });
  on<bloc::AppRequestTranscriptionEvent>(
      [this](bloc::AppRequestTranscriptionEvent e) -> QCoro::Task<> { return answerTranscription(std::move(e)); });
  on<LoadNoteFromNotesBottomSheetEvent>([this](const LoadNoteFromNotesBottomSheetEvent& e) {
    if (!state().call) return;
    // The note fields are set before the emission, because a section redrawn by it reads them from
    // here.
    callNote = e.note;
    hasNoteText = !e.note.notes.isEmpty();
    isNoteFetched = true;
    emit(state().copyWith({.isNoteLoaded = hasNoteText}));
  });
  on<OnOpenTranscriptionBottomSheet>(
      [this](const OnOpenTranscriptionBottomSheet& e) { toApp(bloc::AppShowTranscriptionSlidingBoxEvent{e.call}); });
  on<OnOpenVoicemailTranscriptionBottomSheet>([this](const OnOpenVoicemailTranscriptionBottomSheet& e) {
    toApp(bloc::AppShowTranscriptionSlidingBoxEvent{e.call});
  });
  on<OnOpenHistoricalSummaryBottomSheet>([this](const OnOpenHistoricalSummaryBottomSheet& e) {
    toApp(bloc::AppShowHistoricalSummarySlidingBoxEvent{e.call});
  });
  // The event carries no data: isTranscriptionAvailable was set before it was queued, and this
  // emission makes the sections read it. The historical summary event below works the same way.
  on<UpdateCallTranscriptionEvent>([this](const UpdateCallTranscriptionEvent&) {
    if (state().call) emit(state().copyWith({.transcriptionStatus = TranscriptionStatus::success}));
  });
  on<UpdateHistoricalSummaryEvent>([this](const UpdateHistoricalSummaryEvent&) {
    if (state().call) emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::success}));
  });
  on<UpdateAudioDurationEvent>([this](const UpdateAudioDurationEvent& e) {
    if (!state().call) return;
    // Only a length above zero marks the audio as measured; the state takes the value in either
    // case.
    if (e.seconds > 0) hasAudioDuration = true;
    emit(state().copyWith({.audioDuration = e.seconds}));
  });
  // Resets the emitted state only. The fields beside it are cleared by ResetCallSummaryEvent,
  // which in turn emits nothing.
  on<ResetCallDetailsEvent>([this](const ResetCallDetailsEvent&) { emit(CallDetailsState{}); });
  on<ResetCallSummaryEvent>([this](const ResetCallSummaryEvent&) { resetSummaryVariables(); });
}

// Any app event refreshes the switches. The two requests are queued here rather than answered on
// the spot, so they run through the registered handlers like the page's own events.
void CallDetailsBloc::onAppEvent(const bloc::AppEventEnvelope& e) {
  checkUserPermission();
  if (const auto* h = e.as<bloc::AppRequestHistoricalSummaryEvent>()) {
    add(*h);
  } else if (const auto* t = e.as<bloc::AppRequestTranscriptionEvent>()) {
    add(*t);
  }
}

QCoro::Task<> CallDetailsBloc::loadCallDetails(LoadCallDetailsEvent e) {
  auto alive = guard();
  checkUserPermission();
  // This state has no call, so events that need one are ignored until loading has finished.
  emit(fresh(CallDetailsStatus::loading));
  resetSummaryVariables();
  const std::shared_ptr<CallDetailsArguments> a =
      e.arguments ? e.arguments : std::make_shared<CallDetailsArguments>();
  try {
    // Thrown so that unreadable arguments end in the same error state as a failed request.
    if (a->readError) throw std::runtime_error(a->readError->toStdString());
    std::optional<entities::Call> call;
    if (a->isDeepLink) {
      // A deep link brings only an id, so the access check also supplies the call. No call means
      // denied, which is a state of its own and not an error.
      call = co_await alive(checkIfUserAllowedToAccess(a->id));
      if (!call) {
        emit(fresh(CallDetailsStatus::denied));
        const auto me = ports_.user.storedUserId ? ports_.user.storedUserId() : std::nullopt;
        console(QStringLiteral("CallId: ") + a->id.value_or(QString()) + QStringLiteral(", access denied for userId:") +
                me.value_or(QStringLiteral("null")));
        co_return;
      }
      if (a->loadSummary && ports_.user.callSummaryRestricted && ports_.user.callSummaryRestricted()) {
        if (ports_.toast) ports_.toast(kSummaryRestricted);
        // Has to happen before the loaded state goes out, because the sections then read the
        // shared arguments and would otherwise request the summary.
        a->loadSummary = false;
      } else if (!a->loadSummary && a->loadTranscription) {
        // Can be queued before the loaded state, since the event carries its own copy of the call
        // and its handler does not look at the state.
        add(OnOpenTranscriptionBottomSheet{*call});
      }
      emit(fresh(CallDetailsStatus::loaded, call));
      co_return;
    }
    if (a->isQueueCall) {
      if (a->queueCall()) {
        // C++ does not allow co_await inside a catch block, so the failure is noted here and the
        // second attempt follows after it. That attempt has no inner catch: if it fails too, the
        // outer one emits the error state.
        bool failed = false;
        try {
          call = co_await alive(useCase_.getCallDetails(*a));
        } catch (const core::OwnerGone&) {
          // Caught ahead of std::exception so that the end of the owner is not taken for a failed
          // request, which would retry or emit on an object that is gone. The other handlers do
          // the same.
          throw;
        } catch (const std::exception& ex) {
          console(textOf(ex));
          failed = true;
        }
        if (failed) call = co_await alive(useCase_.getCallDetails(*a));
      } else if (const auto* c = a->call()) {
        call = *c;
      }
    } else if (const auto* c = a->call()) {
      // A call handed over by the page is shown as it is; the back end is asked only when there is
      // none.
      call = *c;
    } else {
      call = co_await alive(useCase_.getCallDetails(*a));
    }
    emit(fresh(CallDetailsStatus::loaded, call));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    emit(fresh(CallDetailsStatus::error, std::nullopt, textOf(ex)));
  }
}

void CallDetailsBloc::recordingFailed(const QString& message) {
  // Only the recording's own fields change: the summary and note states stay.
  CallDetailsState s = state().copyWith({.recordingLinkStatus = RecordingLinkStatus::error});
  s.errorMessage = message;
  emit(std::move(s));
}

QCoro::Task<> CallDetailsBloc::loadCallRecording(LoadCallRecordingEvent e) {
  auto alive = guard();
  checkUserPermission();
  // Both the company and the user must have recording switched on; otherwise the link status stays
  // as it was.
  if (!(isCompanyCallRecordingEnabled && isUserCallRecordingEnabled) || !state().call) co_return;
  emit(state().copyWith({.recordingLinkStatus = RecordingLinkStatus::loading}));
  try {
    const std::optional<QString> url = co_await alive(fetchCallRecordingUrl(e.id, kRecordingTries));
    // The call is checked again because a reset or a new load may have removed it during the
    // retries.
    if (url && state().call) {
      emit(state().copyWith({.recordingLinkStatus = RecordingLinkStatus::success, .audioUrl = url}));
    } else {
      recordingFailed(kNoRecording);
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    const QString text = textOf(ex);
    // A back end that reports a missing recording gets the same message as one that returned no
    // address; any other error shows its own text.
    const bool notFound = text.contains(u"NOT_FOUND") || text.contains(u"Recordings not found");
    if (state().call) recordingFailed(notFound ? kNoRecording : text);
  }
}

QCoro::Task<> CallDetailsBloc::loadVoicemailRecording(LoadVMRecordingEvent e) {
  auto alive = guard();
  checkUserPermission();
  if (!(isCompanyCallRecordingEnabled && isUserCallRecordingEnabled) || !state().call) co_return;
  emit(state().copyWith({.recordingLinkStatus = RecordingLinkStatus::loading}));
  try {
    const double seconds = co_await alive(getWavDuration(e.url));
    // Queued, so the length arrives in a state of its own through the handler that also sets
    // hasAudioDuration.
    add(UpdateAudioDurationEvent{seconds});
    // Set before the state goes out, so the page that renders it sees the voicemail.
    isRecordingAvailable = true;
    emit(state().copyWith({.recordingLinkStatus = RecordingLinkStatus::success, .audioUrl = e.url}));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    // Withdraws the flag before the error state goes out, so the sections do not offer a voicemail
    // that could not be read.
    isRecordingAvailable = false;
    if (state().call) recordingFailed(textOf(ex));
  }
}

// Fetches the call's summary and moves the section between waiting, offering a link and showing
// the text. The repeats for a summary still being prepared come back through this same handler as
// new events.
QCoro::Task<> CallDetailsBloc::requestCallSummary(RequestCallSummaryEvent e) {
  auto alive = guard();
  if (state().call)
    emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::loading, .isSummaryButtonClicked = true}));
  // Once viewed, the summary is not fetched again; clearing isSummaryNotRequested is enough to
  // open it.
  if (state().summaryViewedOnce) {
    if (state().call)
      emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::loading, .isSummaryNotRequested = false}));
    co_return;
  }
  try {
    callSummary = co_await alive(useCase_.getCallSummary(e.request));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    // The request ends here: the section stops waiting and offers the summary again.
    console(QStringLiteral("Call summary request failed: ") + textOf(ex));
    if (state().call)
      emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::success,
                             .isSummaryNotRequested = true,
                             .isSummaryButtonClicked = false}));
    co_return;
  }
  // A missing status reads as empty text and is handled below like a summary that is not ready.
  const QString status = callSummary.status ? callSummary.status->value.value_or(QString()) : QString();
  // If the answer stays PENDING, the count goes from 0 to 3: one request and three repeats, with
  // at least 12 seconds of pauses. The fourth PENDING starts no timer. resetSummaryVariables sets
  // the count back.
  if (status == u"PENDING" && summaryRetryCount < kSummaryRetries) {
    ++summaryRetryCount;
    // The back end is still preparing it: ask again after a pause.
    core::time::singleShot(kSummaryRetryDelay, this, [this, request = e.request] {
      // The page may have closed during the pause, and a closed state holder must not get new
      // events. The repeat passes false, so a summary that arrives late is offered and not opened
      // by itself.
      if (!isClosed()) add(RequestCallSummaryEvent{request, false});
    }).detach();
  }
  const bool hasCall = state().call.has_value();
  // COMPLETED without any text is treated as not ready, so an empty summary is not opened.
  if (status == u"COMPLETED" && !callSummary.summary.value_or(QString()).isEmpty()) {
    if (hasCall) {
      // With loadSummary the summary opens at once. Without it only summaryViewedOnce is set, and
      // the next request takes the early return above, which opens it.
      if (e.loadSummary) {
        emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::loading, .isSummaryNotRequested = false}));
      } else {
        emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::loading,
                               .isSummaryButtonClicked = false,
                               .summaryViewedOnce = true}));
      }
    }
    // The summary's answer can bring paragraphs too. The flag is only raised here, so an answer
    // without paragraphs does not withdraw a transcription found earlier.
    if (isUserCallTranscriptionEnabled && !callSummary.paragraphs.empty()) isTranscriptionAvailable = true;
  } else if (hasCall) {
    // Back to the offer to request. A PENDING answer comes here as well, while its timer is
    // already running.
    emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::loading,
                           .isSummaryNotRequested = true,
                           .isSummaryButtonClicked = false}));
  }
  // Ends the loading status set above and is the first emission after isTranscriptionAvailable may
  // have changed, so it also brings that flag to the sections.
  if (state().call) emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::success}));
}

QCoro::Task<> CallDetailsBloc::loadCallNote(LoadCallNoteEvent e) {
  auto alive = guard();
  if (!state().call) co_return;
  // Only the note's own fields change, so a recording link or a summary that arrived
  // first stays.
  emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::loading, .isNoteLoaded = false}));
  callNote = co_await alive(useCase_.getCallNotes(e.sessionId));
  hasNoteText = !callNote.notes.isEmpty();
  // Tells a note that was looked up and found empty from one not looked up yet; hasNoteText is
  // false for both.
  isNoteFetched = true;
  // The fields keep the note even if the call has gone meanwhile; only the emission is left out.
  if (state().call)
    emit(state().copyWith({.historicalSummaryStatus = HistoricalSummaryStatus::success, .isNoteLoaded = hasNoteText}));
}

QCoro::Task<> CallDetailsBloc::answerHistoricalSummary(bloc::AppRequestHistoricalSummaryEvent e) {
  auto alive = guard();
  try {
    SummaryFilter filter;
    const bool shown = ports_.user.rootShown && ports_.user.rootShown();
    const bool agent = ports_.user.isAgent && ports_.user.isAgent();
    // The list is narrowed to the stored user only while the root view is shown and the user is
    // not an agent. In other cases userIds keeps its default.
    if (shown && !agent && ports_.user.storedUserId) filter.userIds = ports_.user.storedUserId();
    filter.phoneNumber = e.phoneNumber;
    filter.contactId = e.contactId;
    std::vector<entities::HistoricalSummary> list = co_await alive(useCase_.getHistoricalSummary(filter));
    // Undated summaries go after the dated ones instead of failing the answer.
    bloc::AppBloc::sortSummaries(list);
    // Read before the list is moved into the answer below. An empty list is still sent, so the
    // panel gets its reply, but the page's status is not updated.
    isHistoricalSummaryAvailable = !list.empty();
    if (isHistoricalSummaryAvailable) add(UpdateHistoricalSummaryEvent{});
    toApp(bloc::AppResultHistoricalSummaryEvent{std::move(list)});
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    // The panel gets an answer on failure too, in the form of an error event.
    toApp(bloc::AppResultSummaryErrorEvent{textOf(ex)});
  }
}

QCoro::Task<> CallDetailsBloc::answerTranscription(bloc::AppRequestTranscriptionEvent e) {
  auto alive = guard();
  try {
    const std::optional<graphql::MutationTranscriptionResult> result =
        co_await alive(useCase_.getTranscription(e.record.id));
    // The voicemail text further down is used only when the result has no paragraph list at all. A
    // list that is present but empty is a valid answer and is passed on as such.
    if (result && result->value && result->value->paragraphs) {
      const auto& paragraphs = *result->value->paragraphs;
      if (paragraphs.empty()) {
        toApp(bloc::AppResultTranscriptionEvent{{}});
        co_return;
      }
      transcriptionParagraphs = transcriptionParagraphsOf(paragraphs);
      isTranscriptionAvailable = !transcriptionParagraphs->empty();
      if (isTranscriptionAvailable) add(UpdateCallTranscriptionEvent{});
      // Sends a copy, because the paragraphs are also kept here for the sections.
      toApp(bloc::AppResultTranscriptionEvent{*transcriptionParagraphs});
      co_return;
    }
    const entities::Call& k = e.record;
    // A missed queue call brings its voicemail text in the request itself; for other records the
    // text of the call open on the page is used.
    if (k.isQueueCall() && k.isMissed()) {
      if (!k.vmTranscriptions.value_or(QString()).isEmpty()) transcriptionParagraphs = voicemailParagraphs(*k.vmTranscriptions);
    } else if (state().call && state().call->vmTranscriptions) {
      transcriptionParagraphs = voicemailParagraphs(*state().call->vmTranscriptions);
    }
    // If no paragraphs are held, an empty list goes out, so the request is still answered.
    toApp(bloc::AppResultTranscriptionEvent{transcriptionParagraphs.value_or(std::vector<entities::TranscribedParagraph>{})});
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    toApp(bloc::AppResultSummaryErrorEvent{textOf(ex)});
  }
}

}  // namespace call_details
